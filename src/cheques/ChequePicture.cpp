/*
 * Paints a blank cheque form, optionally with its stub, into an image whose painter works in
 * millimetres scaled by k pixels per millimetre. Sheet wraps the painter with text, line and
 * labelled-field helpers in the form's ink colour. drawStub paints the 60 mm stub at the left, and
 * drawBody paints the 180 × 80 mm body, shifted 60 mm right when the stub is present. draw sizes
 * the image, sets its resolution from k, and rotates it a quarter turn for portrait.
 */
#include "cheques/ChequePicture.h"

#include <QPainter>
#include <QTransform>

namespace dd {

namespace {

const QColor kInk(40, 95, 75);
const QColor kPaper(236, 246, 240);

class Sheet {
public:
    explicit Sheet(QPainter& p) : m_p(p) {}

    void text(double x, double y, double w, double h, const QString& s, double size = 2.6,
              Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter) {
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        // The size is given in millimetres. At scale 0.1 the pixel size counts tenths, so 2.6 mm
        // becomes 26, and it is never below 1.
        f.setPixelSize(std::max(1, int(size * 10)));
        m_p.save();
        m_p.scale(0.1, 0.1);  // fonts in tenths of a millimetre keep small sizes exact
        m_p.setFont(f);
        m_p.setPen(kInk);
        // The rectangle is multiplied by 10 to cancel the 0.1 scale, so callers keep giving
        // millimetres.
        m_p.drawText(QRectF(x * 10, y * 10, w * 10, h * 10), int(a), s);
        m_p.restore();
    }
    void line(double x1, double y1, double x2, double y2, double width = 0.2) {
        m_p.setPen(QPen(kInk, width));
        m_p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    // A field: its label and the line it is written on.
    void field(double labelX, double labelW, double y, double lineEnd, const QString& label) {
        text(labelX, y, labelW, 6, label);
        // The writing line runs under the label's 6 mm box, from the label's right end to lineEnd.
        line(labelX + labelW, y + 6, lineEnd, y + 6, 0.15);
    }

private:
    QPainter& m_p;
};

// The cheque body, 180 × 80 mm, at `x`.
void drawBody(QPainter& p, double x) {
    Sheet s(p);
    p.save();
    p.translate(x, 0);
    p.fillRect(QRectF(1, 1, 178, 78), kPaper);
    p.setPen(QPen(kInk, 0.4));
    p.drawRect(QRectF(1, 1, 178, 78));
    s.line(40, 10, 140, 10, 0.15);
    s.text(141, 3, 34, 7, QStringLiteral("支  票"), 4.5, Qt::AlignCenter);
    s.field(6, 22, 12, 52, QStringLiteral("出票日期(大写)"));
    s.text(52, 12, 4, 6, QStringLiteral("年"));
    s.line(56, 18, 70, 18, 0.15);
    s.text(70, 12, 4, 6, QStringLiteral("月"));
    s.line(74, 18, 90, 18, 0.15);
    s.text(90, 12, 4, 6, QStringLiteral("日"));
    s.field(100, 19, 12, 176, QStringLiteral("付款行名称:"));
    s.field(6, 22, 19, 98, QStringLiteral("收款人:"));
    s.field(100, 19, 19, 176, QStringLiteral("出票人账号:"));
    // Amount in capitals and the digit cells.
    s.text(6, 27, 22, 8, QStringLiteral("人民币\n(大写)"), 2.6);
    p.setPen(QPen(kInk, 0.2));
    p.drawRect(QRectF(28, 27, 90, 8));
    const QString units = QStringLiteral("亿千百十万千百十元角分");
    // There are eleven 5 mm unit cells starting at x = 121. The last one, 分, starts at 171 and
    // ends at 176, inside the border at 179.
    for (int i = 0; i < units.size(); ++i) {
        const double cx = 121 + i * 5;
        s.text(cx, 26, 5, 3, units.mid(i, 1), 2.2, Qt::AlignCenter);
        p.setPen(QPen(kInk, 0.15));
        p.drawRect(QRectF(cx, 29, 5, 6));
    }
    s.field(6, 8, 38, 98, QStringLiteral("用途"));
    s.field(100, 12, 38, 176, QStringLiteral("密码"));
    s.text(6, 47, 40, 5, QStringLiteral("上列款项请从"));
    s.text(6, 52, 40, 5, QStringLiteral("我账户内支付"));
    s.text(6, 66, 40, 5, QStringLiteral("出票人签章"));
    s.text(110, 66, 12, 5, QStringLiteral("复核"));
    s.text(140, 66, 12, 5, QStringLiteral("记账"));
    // The time limit runs up the left edge.
    p.save();
    // The origin moves to the bottom-left and the rotation makes text read upward. Local y from -2
    // to 2 then spans x = 1.5 to 5.5, centred on 3.5.
    p.translate(3.5, 78);
    p.rotate(-90);
    s.text(0, -2, 30, 4, QStringLiteral("本支票付款期限十天"), 2.2);
    p.restore();
    p.restore();
}

void drawStub(QPainter& p) {
    Sheet s(p);
    p.fillRect(QRectF(1, 1, 58, 78), kPaper);
    p.setPen(QPen(kInk, 0.4));
    p.drawRect(QRectF(1, 1, 58, 78));
    s.line(4, 9, 56, 9, 0.15);
    s.text(4, 9, 52, 5, QStringLiteral("支票存根"), 3.2, Qt::AlignCenter);
    s.text(4, 14, 52, 5, QStringLiteral("附加信息"), 2.4);
    for (double y : {24.0, 29.0, 34.0})
        s.line(4, y, 56, y, 0.15);
    s.text(4, 35, 14, 5, QStringLiteral("出票日期"), 2.4);
    s.text(29, 35, 3, 5, QStringLiteral("年"), 2.4);
    s.text(39, 35, 3, 5, QStringLiteral("月"), 2.4);
    s.text(49, 35, 3, 5, QStringLiteral("日"), 2.4);
    s.field(4, 12, 42 - 0.5, 56, QStringLiteral("收款人:"));
    s.field(4, 12, 49 - 0.5, 56, QStringLiteral("金  额:"));
    s.field(4, 12, 56 - 0.5, 56, QStringLiteral("用  途:"));
    s.text(4, 68, 13, 5, QStringLiteral("单位主管"), 2.4);
    s.text(31, 68, 8, 5, QStringLiteral("会计"), 2.4);
    // The perforation between stub and cheque.
    p.setPen(QPen(kInk, 0.3, Qt::DashLine));
    // The perforation sits at x = 60, where the body starts when draw shifts it right by the
    // stub's width.
    p.drawLine(QPointF(60, 1), QPointF(60, 79));
}

}  // namespace

QImage ChequePicture::draw(bool stub, bool portrait, double k) {
    const double width = stub ? 240 : 180;
    // For example, k = 4 with the stub gives an image of 960 × 320 pixels.
    QImage image(QSize(int(std::lround(width * k)), int(std::lround(80 * k))),
                 QImage::Format_RGB32);
    // k pixels per millimetre equals k × 1000 per metre, so the image's stored resolution matches
    // its drawn millimetres.
    const int dpm = int(std::lround(k * 1000));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.scale(k, k);
        if (stub) drawStub(p);
        drawBody(p, stub ? 60 : 0);
    }
    // Portrait turns the image 90° clockwise, so 960 × 320 becomes 320 × 960.
    if (portrait) return image.transformed(QTransform().rotate(90));
    return image;
}

}  // namespace dd
