/*
 * Turns text into a barcode held as a list of filled rectangles, then paints that list with a
 * QPainter. encode has libzint build a vector symbol and keeps its size and every rectangle that
 * is not background; paint scales those rectangles into a target rect, so one encoded symbol can
 * be drawn at any size. paint draws nothing unless encode set ok.
 */
#include "report/Barcode.h"

#include <zint.h>

#include <QFontMetricsF>
#include <QPainter>
#include <memory>

namespace dd::report {

namespace {

// True only for exactly 13 ASCII digits whose last digit passes the EAN-13 check, where the first
// twelve digits are weighted 1,3,1,3… For 123456789012 the sum is 26 + 3×22 = 92, which gives a
// check digit of 8, so 1234567890128 passes.
bool validEan13(const QString& text) {
    if (text.size() != 13) return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        // isDigit also accepts non-ASCII digits; the upper bound keeps d in 0..9.
        if (!text[i].isDigit() || text[i].unicode() > '9') return false;
        const int d = text[i].unicode() - '0';
        if (i < 12) sum += (i % 2 == 0) ? d : 3 * d;
    }
    // The outer %10 makes the check 0, not 10, when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10 == text[12].unicode() - '0';
}

}  // namespace

BarcodeSymbol Barcode::encode(const QString& text, BarcodeType type) {
    BarcodeSymbol result;
    if (text.isEmpty()) {
        result.error = QStringLiteral("条码内容为空");
        return result;
    }
    if (type == BarcodeType::Auto)
        type = validEan13(text) ? BarcodeType::Ean13 : BarcodeType::Code128;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym) {
        result.error = QStringLiteral("条码库无法分配内存");
        return result;
    }
    switch (type) {
        case BarcodeType::Ean13:
            sym->symbology = BARCODE_EANX;
            break;
        case BarcodeType::Qr:
            sym->symbology = BARCODE_QRCODE;
            result.twoDimensional = true;
            break;
        default:
            sym->symbology = BARCODE_CODE128;
            break;
    }
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = 0;
    sym->scale = 1;
    const QByteArray data = text.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer_Vector(
        sym.get(), reinterpret_cast<const unsigned char*>(data.constData()), int(data.size()), 0);
    // Return codes below ZINT_ERROR still yield a symbol. An error, or a missing vector, reports
    // zint's own message.
    if (rc >= ZINT_ERROR || !sym->vector) {
        result.error = QString::fromLatin1(sym->errtxt);
        return result;
    }
    result.size = QSizeF(sym->vector->width, sym->vector->height);
    for (zint_vector_rect* r = sym->vector->rectangles; r; r = r->next) {
        // Colour 1..8 are the colours of composite symbols; white (8) is background.
        if (r->colour == 8) continue;
        result.bars.append(QRectF(r->x, r->y, r->width, r->height));
    }
    result.humanText = text;
    // Requiring a positive size also keeps paint from dividing by zero when it scales.
    result.ok = !result.bars.isEmpty() && result.size.width() > 0 && result.size.height() > 0;
    if (!result.ok) result.error = QStringLiteral("条码无法生成");
    return result;
}

void Barcode::paint(QPainter& painter, const QRectF& rect, const BarcodeSymbol& symbol,
                    const QFont& font, const QColor& color, bool showText) {
    if (!symbol.ok || rect.isEmpty()) return;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    if (symbol.twoDimensional) {
        // One scale for both axes keeps modules square. A 21×21 symbol in a 100×60 rect gets s =
        // min(4.76, 2.86) = 2.86, fills 60×60 and starts 20 units from the left.
        const double s =
            std::min(rect.width() / symbol.size.width(), rect.height() / symbol.size.height());
        const QPointF origin(rect.x() + (rect.width() - symbol.size.width() * s) / 2,
                             rect.y() + (rect.height() - symbol.size.height() * s) / 2);
        for (const QRectF& b : symbol.bars)
            painter.drawRect(QRectF(origin.x() + b.x() * s, origin.y() + b.y() * s, b.width() * s,
                                    b.height() * s));
    } else {
        QRectF barArea = rect;
        QRectF textArea;
        if (showText && !symbol.humanText.isEmpty()) {
            painter.setFont(font);
            const double th = QFontMetricsF(font, painter.device()).height();
            // Text gets room only when its line is under 60% of the rect's height. A 12-unit line
            // in a 40-unit rect leaves 28 for bars; a taller line draws no text, and the bars keep
            // the whole rect.
            if (th < rect.height() * 0.6) {
                barArea.setHeight(rect.height() - th);
                textArea = QRectF(rect.x(), barArea.bottom(), rect.width(), th);
            }
        }
        const double sx = barArea.width() / symbol.size.width();
        const double sy = barArea.height() / symbol.size.height();
        for (const QRectF& b : symbol.bars)
            painter.drawRect(QRectF(barArea.x() + b.x() * sx, barArea.y() + b.y() * sy,
                                    b.width() * sx, b.height() * sy));
        if (!textArea.isNull()) {
            painter.setPen(color);
            painter.drawText(textArea, Qt::AlignHCenter | Qt::AlignTop, symbol.humanText);
        }
    }
    painter.restore();
}

}  // namespace dd::report
