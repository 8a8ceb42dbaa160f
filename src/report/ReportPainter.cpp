/*
 * Paints one laid-out page onto a QPainter, converting each item's millimetre rectangle to device
 * units with the factor k. Items that are hidden are skipped, and items not marked printable are
 * skipped when painting for print. Lines, rectangles, pictures, barcodes and text each get their
 * own drawing path. Text may shrink to fit one line, be spaced one character per fixed cell, or be
 * rotated about its centre. The painter state is saved and restored around the whole page.
 */
#include "report/ReportPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include "report/Barcode.h"

namespace dd::report {

namespace {

QFont fontOf(const ReportObject& o) {
    QFont f(o.fontFamily);
    f.setPointSizeF(o.fontSize);
    f.setBold(o.bold);
    f.setItalic(o.italic);
    f.setUnderline(o.underline);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Sets a font on `p` in which the object's text fits `width` on one line, never larger than the
// object's own; returns the wrap flag when even the smallest size does not fit.
int shrinkToWidth(QPainter& p, const ReportObject& o, double width) {
    QFont f = p.font();
    const double wide = QFontMetricsF(f, p.device()).horizontalAdvance(o.text);
    if (wide <= width || wide <= 0) return 0;
    // Advance is close to proportional to the size; step down until the measure agrees.
    double size = std::max(o.fontSize * width / wide, ReportObject::kMinShrinkSize);
    for (int i = 0; i < 8; ++i) {
        f.setPointSizeF(size);
        if (QFontMetricsF(f, p.device()).horizontalAdvance(o.text) <= width) break;
        if (size <= ReportObject::kMinShrinkSize) break;
        size = std::max(size * 0.95, ReportObject::kMinShrinkSize);
    }
    p.setFont(f);
    return QFontMetricsF(f, p.device()).horizontalAdvance(o.text) <= width ? 0
                                                                           : int(Qt::TextWordWrap);
}

// The pen is at least one device unit wide so thin frames still show; square caps close the
// corners where separate sides meet.
QPen penOf(const ReportObject& o, double k) {
    QPen pen(o.color);
    pen.setWidthF(std::max(o.frameWidth * k, 1.0));
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

void paintFrame(QPainter& p, const ReportObject& o, const QRectF& r, double k) {
    if (o.frame == FrameNone) return;
    p.setPen(penOf(o, k));
    p.setBrush(Qt::NoBrush);
    if ((o.frame & FrameAll) == FrameAll) {
        p.drawRect(r);
        return;
    }
    if (o.frame & FrameLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (o.frame & FrameTop) p.drawLine(r.topLeft(), r.topRight());
    if (o.frame & FrameRight) p.drawLine(r.topRight(), r.bottomRight());
    if (o.frame & FrameBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// One character per cell of `cell` device units (a run of letters shares one cell), the row
// placed in `box` by the horizontal alignment.
void drawCells(QPainter& p, const QRectF& box, Qt::Alignment align, const QString& text,
               double cell) {
    // A run of ASCII letters becomes one cell, a surrogate pair stays together, and every other
    // character takes its own cell.
    QStringList cells;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i + 1;
        if (text[i].isLetter() && text[i].unicode() < 128)
            while (j < text.size() && text[j].isLetter() && text[j].unicode() < 128)
                ++j;
        else if (text[i].isHighSurrogate() && j < text.size())
            ++j;
        cells << text.mid(i, j - i);
        i = j;
    }
    // Example: 5 cells of 20 units make a 100-unit row; right-aligned in a box ending at 300 it
    // starts at 200.
    const double total = cells.size() * cell;
    double x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() - total;
    else if (align & Qt::AlignHCenter)
        x = box.center().x() - total / 2;
    const int flags = Qt::AlignHCenter | int(align & Qt::AlignVertical_Mask);
    for (const QString& c : cells) {
        // Example with cells of 20 units: the run is right-aligned in a box from x − 60 to x + 17,
        // ending 3 units short of its cell's right edge.
        if (c.size() > 1 && c[0].isLetter()) {
            // A code wider than its cell stands against the digits and reaches to the left.
            const double gap = cell * 0.15;
            p.drawText(QRectF(x - 3 * cell, box.top(), 4 * cell - gap, box.height()),
                       Qt::AlignRight | int(align & Qt::AlignVertical_Mask) | Qt::TextDontClip, c);
        } else {
            p.drawText(QRectF(x, box.top(), cell, box.height()), flags | Qt::TextDontClip, c);
        }
        x += cell;
    }
}

}  // namespace

void ReportPainter::paintPage(QPainter& p, const PreparedPage& page, double k, Target target) {
    p.save();
    // Antialiasing is turned off for shapes, so rules and frames stay sharp, while text stays
    // smoothed.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedItem& o : page.items) {
        if (!o.visible) continue;
        if (!o.printable && target == Target::Print) continue;
        const QRectF r(o.rect.x() * k, o.rect.y() * k, o.rect.width() * k, o.rect.height() * k);
        switch (o.kind) {
            case ObjectKind::Line: {
                p.setPen(penOf(o, k));
                // The line runs from the rectangle's top-left to its bottom-right corner, so a
                // horizontal rule is a rectangle of zero height.
                p.drawLine(r.topLeft(), r.bottomRight());
                break;
            }
            case ObjectKind::Rect: {
                if (o.background.isValid()) p.fillRect(r, o.background);
                paintFrame(p, o, r, k);
                break;
            }
            case ObjectKind::Picture: {
                if (o.background.isValid()) p.fillRect(r, o.background);
                if (!o.picture.isNull()) {
                    QRectF box = r;
                    // The picture is scaled to fit inside the rectangle without distortion and
                    // centred in the space left over.
                    if (o.keepAspect) {
                        const QSizeF s =
                            QSizeF(o.picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
                        box = QRectF(r.x() + (r.width() - s.width()) / 2,
                                     r.y() + (r.height() - s.height()) / 2, s.width(), s.height());
                    }
                    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                    p.drawImage(box, o.picture);
                }
                paintFrame(p, o, r, k);
                break;
            }
            case ObjectKind::Barcode: {
                if (o.background.isValid()) p.fillRect(r, o.background);
                const BarcodeSymbol symbol = Barcode::encode(o.text, o.barcodeType);
                const double pad = o.padding * k;
                Barcode::paint(p, r.adjusted(pad, pad, -pad, -pad), symbol, fontOf(o), o.color,
                               o.barcodeShowText);
                paintFrame(p, o, r, k);
                break;
            }
            case ObjectKind::Text: {
                if (o.background.isValid()) p.fillRect(r, o.background);
                if (!o.text.isEmpty()) {
                    p.setFont(fontOf(o));
                    p.setPen(o.color);
                    const double pad = o.padding * k;
                    // Padding is taken off the left and right only; vertical placement is left to
                    // the alignment flags.
                    const QRectF inner = r.adjusted(pad, 0, -pad, 0);
                    int flags = int(o.align);
                    if (o.wordWrap) flags |= Qt::TextWordWrap;
                    // Shrinking applies only to single-line, unrotated text that is not laid out
                    // in cells; otherwise the object's font is used unchanged.
                    if (o.shrinkToFit && !o.wordWrap && o.rotation == 0 && o.cellWidth <= 0)
                        flags |= shrinkToWidth(p, o, inner.width());
                    p.save();
                    // The clip lies one device unit outside the rectangle; the restore afterwards
                    // also undoes the rotation.
                    p.setClipRect(r.adjusted(-1, -1, 1, 1));
                    if (o.rotation == 0) {
                        if (o.cellWidth > 0)
                            drawCells(p, r, o.align, o.text, o.cellWidth * k);
                        else
                            p.drawText(inner, flags, o.text);
                    } else {
                        // Turn around the centre; the text box has the rotated width and height.
                        const bool sideways = o.rotation == 90 || o.rotation == 270;
                        const QSizeF s = sideways ? QSizeF(r.height(), r.width()) : r.size();
                        p.translate(r.center());
                        p.rotate(o.rotation);
                        if (o.cellWidth > 0)
                            drawCells(
                                p, QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()),
                                o.align, o.text, o.cellWidth * k);
                        else
                            p.drawText(QRectF(-s.width() / 2 + pad, -s.height() / 2,
                                              s.width() - 2 * pad, s.height()),
                                       flags, o.text);
                    }
                    p.restore();
                }
                paintFrame(p, o, r, k);
                break;
            }
        }
    }
    p.restore();
}

}  // namespace dd::report
