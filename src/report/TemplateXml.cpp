/*
 * Reads report templates from XML into a ReportTemplate and writes them back. parse() runs a
 * Reader that walks the stream with QXmlStreamReader, fills the page, background and bands in
 * document order and checks each part against TemplateLimits as soon as it is read; any problem
 * throws XmlFault with the current line, which parse() turns into one message and no template.
 * write() uses the same element and attribute names and leaves out attributes equal to the
 * reader's defaults. Pictures and backgrounds travel as base64 text inside their elements.
 */
#include "report/TemplateXml.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

#include "report/TemplateLimits.h"

namespace dd::report {

namespace {

// Thrown inside the reader; turned into the refusal message with the line.
struct XmlFault {
    // Line of the stream on which the problem was found, shown to the user.
    qint64 line;
    QString message;
};

// Single use: read() consumes the stream, and every helper reads the attributes of whatever
// element the stream stands on, so each must be called while the stream is on that element's start
// tag.
class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    ReportTemplate read() {
        ReportTemplate t;
        // Only the first start element is taken as the root; an absent version is accepted like
        // version 1.
        if (!nextElement()) fail(QStringLiteral("不是报表模板 (缺少 <report> 元素)"));
        if (m_xml.name() != QLatin1String("report"))
            fail(QStringLiteral("根元素应为 <report>, 而不是 <%1>").arg(m_xml.name().toString()));
        const QString version = attr(QStringLiteral("version"));
        if (!version.isEmpty() && version != QLatin1String("1"))
            fail(QStringLiteral("不支持的模板版本 %1").arg(version));
        // Children of <report> may come in any order; a repeated <page> or <background> overwrites
        // the values read before.
        while (nextChild()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("page")) {
                readPage(t.page);
            } else if (name == QLatin1String("band")) {
                t.bands.push_back(readBand());
            } else if (name == QLatin1String("background")) {
                readBackground(t.page.background);
            } else {
                fail(QStringLiteral("未知元素 <%1>").arg(name.toString()));
            }
        }
        // Only checkWhole here, because the page, each band and each object were checked as they
        // were read.
        if (m_xml.hasError()) xmlFail();
        if (const QString problem = TemplateLimits::checkWhole(t); !problem.isEmpty())
            fail(problem);
        return t;
    }

private:
    // Both throw, so a call ends the path; flag() relies on this to need no return after its last
    // line.
    [[noreturn]] void fail(const QString& message) { throw XmlFault{m_xml.lineNumber(), message}; }
    [[noreturn]] void xmlFail() { throw XmlFault{m_xml.lineNumber(), m_xml.errorString()}; }

    // Moves to the next start element at any depth (used for the root only).
    bool nextElement() {
        // Skips the declaration, comments and processing instructions that come before the root.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.hasError()) xmlFail();
            if (m_xml.isStartElement()) return true;
        }
        return false;
    }
    // Moves to the next child start element of the current element; false at its end.
    bool nextChild() {
        // Returns at the first start or end tag; a child's own content is left to the caller,
        // which must read through the child's end tag before calling again, or the next call would
        // return a grandchild.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.hasError()) xmlFail();
            if (m_xml.isStartElement()) return true;
            if (m_xml.isEndElement()) return false;
            // Stray text between elements is refused; only its first 20 characters go into the
            // message.
            if (m_xml.isCharacters() && !m_xml.isWhitespace())
                fail(QStringLiteral("此处不应有文字: %1").arg(m_xml.text().toString().left(20)));
        }
        // Running out of input without the closing tag means the document was cut short, which
        // QXmlStreamReader reports as an error.
        if (m_xml.hasError()) xmlFail();
        return false;
    }

    // An absent attribute reads as an empty string; has() tells absence from an empty value.
    QString attr(const QString& name) const { return m_xml.attributes().value(name).toString(); }
    bool has(const QString& name) const { return m_xml.attributes().hasAttribute(name); }

    // Accepts surrounding spaces; refuses text, NaN, infinity and anything beyond ±10000. Example:
    // " 12.5 " gives 12.5, "12mm" fails.
    double number(const QString& name, double fallback) {
        if (!has(name)) return fallback;
        bool ok = false;
        const double v = attr(name).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            fail(QStringLiteral("属性 %1 不是数字: \"%2\"").arg(name, attr(name)));
        // No paper or object is ten metres long; larger values are typing errors that would
        // otherwise ask for page images of absurd size.
        if (std::fabs(v) > 10000)
            fail(QStringLiteral("属性 %1 的值超出范围: %2").arg(name, attr(name)));
        return v;
    }
    bool flag(const QString& name, bool fallback) {
        if (!has(name)) return fallback;
        // Case-insensitive: "TRUE", "Yes" and "1" all mean true.
        const QString v = attr(name).trimmed().toLower();
        if (v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes"))
            return true;
        if (v == QLatin1String("false") || v == QLatin1String("0") || v == QLatin1String("no"))
            return false;
        fail(QStringLiteral("属性 %1 应为 true 或 false: \"%2\"").arg(name, attr(name)));
    }
    QColor color(const QString& name, const QColor& fallback) {
        if (!has(name)) return fallback;
        const QString v = attr(name).trimmed();
        // An empty value or "none" gives an invalid QColor, the form the template uses for a
        // transparent background.
        if (v.isEmpty() || v == QLatin1String("none")) return QColor();
        // QColor::fromString takes names such as "red" and #RGB, #RRGGBB or #AARRGGBB, the last
        // being the form write() produces.
        const QColor c = QColor::fromString(v);
        if (!c.isValid()) fail(QStringLiteral("属性 %1 不是颜色: \"%2\"").arg(name, v));
        return c;
    }

    // Missing sizes and margins keep the values p already has; the printer name and the offsets
    // are reset on each <page>, to empty and 0.
    void readPage(ReportPage& p) {
        p.width = number(QStringLiteral("width"), p.width);
        p.height = number(QStringLiteral("height"), p.height);
        p.left = number(QStringLiteral("left"), p.left);
        p.right = number(QStringLiteral("right"), p.right);
        p.top = number(QStringLiteral("top"), p.top);
        p.bottom = number(QStringLiteral("bottom"), p.bottom);
        // Copies are truncated toward zero and later raised to at least 1: "2.7" gives 2, "0" or
        // "-3" gives 1.
        p.copies = int(number(QStringLiteral("copies"), p.copies));
        p.printer = attr(QStringLiteral("printer"));
        p.offsetX = number(QStringLiteral("offset-x"), 0);
        p.offsetY = number(QStringLiteral("offset-y"), 0);
        if (p.width <= 0 || p.height <= 0) fail(QStringLiteral("页面宽度和高度须大于 0"));
        // Example: a 100 mm wide page with 50 mm left and right margins is refused, since nothing
        // remains between them.
        if (p.left + p.right >= p.width || p.top + p.bottom >= p.height)
            fail(QStringLiteral("页边距大于页面"));
        if (p.copies < 1) p.copies = 1;
        if (p.width > 3000 || p.height > 3000) fail(QStringLiteral("页面不能大于 3 米"));
        if (p.copies > 999) fail(QStringLiteral("份数不能超过 999"));
        if (const QString problem = TemplateLimits::checkPage(p); !problem.isEmpty()) fail(problem);
        // <page> must be empty; this call also consumes its end tag, so the next nextChild() in
        // read() moves on to its sibling.
        if (nextChild())
            fail(QStringLiteral("<page> 不能含有元素 <%1>").arg(m_xml.name().toString()));
    }

    void readBackground(PageBackground& bg) {
        // Attributes are read before the loop below moves the stream past the start tag.
        bg.rect = QRectF(number(QStringLiteral("x"), 0), number(QStringLiteral("y"), 0),
                         number(QStringLiteral("w"), 0), number(QStringLiteral("h"), 0));
        QString content;
        // Collects all character data up to the end tag, so base64 broken over lines or around
        // comments still joins up.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.hasError()) xmlFail();
            if (m_xml.isCharacters()) {
                content += m_xml.text();
            } else if (m_xml.isStartElement()) {
                fail(QStringLiteral("<background> 不能含有元素 <%1>").arg(m_xml.name().toString()));
            } else if (m_xml.isEndElement()) {
                break;
            }
        }
        if (m_xml.hasError()) xmlFail();
        // QByteArray::fromBase64 skips characters outside the alphabet rather than failing, so bad
        // data shows only when the image does not decode.
        bg.data = QByteArray::fromBase64(content.trimmed().toLatin1());
        // Both the original bytes and the decoded image are kept: write() saves the bytes as they
        // came.
        if (bg.data.isEmpty() || !bg.image.loadFromData(bg.data))
            fail(QStringLiteral("背景图片的数据无法读取"));
        if (bg.rect.width() <= 0 || bg.rect.height() <= 0)
            fail(QStringLiteral("背景图片的宽度和高度须大于 0"));
    }

    // The kind is required and must match a name from ReportTemplate exactly; a missing kind fails
    // as an unknown empty name.
    ReportBand readBand() {
        ReportBand band;
        const QString kind = attr(QStringLiteral("kind"));
        if (!ReportTemplate::bandKindFromName(kind, &band.kind))
            fail(QStringLiteral("未知的栏类型 \"%1\"").arg(kind));
        band.height = number(QStringLiteral("height"), band.height);
        if (band.height < 0) fail(QStringLiteral("栏高度不能为负"));
        band.dataset = attr(QStringLiteral("dataset"));
        band.stretch = flag(QStringLiteral("stretch"), false);
        band.fillPage = flag(QStringLiteral("fill-page"), false);
        if (const QString problem = TemplateLimits::checkBand(band); !problem.isEmpty())
            fail(problem);
        // Each child is one object; readObject() reads through its end tag, which keeps
        // nextChild() on the band's own children.
        while (nextChild())
            band.objects.push_back(readObject());
        return band;
    }

    // The element name is the object kind, e.g. <text> or <barcode>; attributes not read below are
    // ignored.
    ReportObject readObject() {
        ReportObject o;
        const QString kind = m_xml.name().toString();
        if (!ReportTemplate::objectKindFromName(kind, &o.kind))
            fail(QStringLiteral("未知的对象类型 <%1>").arg(kind));
        o.name = attr(QStringLiteral("name"));
        o.rect = QRectF(number(QStringLiteral("x"), 0), number(QStringLiteral("y"), 0),
                        number(QStringLiteral("w"), 0), number(QStringLiteral("h"), 0));
        // Only lines may have a negative width or height.
        if (o.kind != ObjectKind::Line && (o.rect.width() < 0 || o.rect.height() < 0))
            fail(QStringLiteral("对象 %1 的宽度或高度为负").arg(o.name));
        if (has(QStringLiteral("font"))) o.fontFamily = attr(QStringLiteral("font"));
        o.fontSize = number(QStringLiteral("size"), o.fontSize);
        // Above 0 and at most 500 points here; checkObject later also requires kMinFontSize.
        if (o.fontSize <= 0 || o.fontSize > 500) fail(QStringLiteral("字号须在 0 到 500 之间"));
        o.bold = flag(QStringLiteral("bold"), false);
        o.italic = flag(QStringLiteral("italic"), false);
        o.underline = flag(QStringLiteral("underline"), false);
        o.align = readAlign();
        o.wordWrap = flag(QStringLiteral("wrap"), false);
        o.shrinkToFit = flag(QStringLiteral("shrink"), false);
        // Rectangles are framed on every side unless the attribute says otherwise; other kinds
        // have no frame.
        o.frame = readFrame(o.kind == ObjectKind::Rect ? FrameAll : FrameNone);
        o.frameWidth = number(QStringLiteral("frame-width"), o.frameWidth);
        o.padding = number(QStringLiteral("padding"), o.padding);
        o.color = color(QStringLiteral("color"), o.color);
        o.background = color(QStringLiteral("background"), o.background);
        o.visible = flag(QStringLiteral("visible"), true);
        o.printable = flag(QStringLiteral("printable"), true);
        o.format = attr(QStringLiteral("format"));
        o.stretch = flag(QStringLiteral("stretch"), false);
        o.running = flag(QStringLiteral("running"), false);
        // Case-insensitive; absent or "all" means every page.
        const QString pages = attr(QStringLiteral("pages")).toLower();
        if (pages.isEmpty() || pages == QLatin1String("all"))
            o.pages = PageFilter::All;
        else if (pages == QLatin1String("last"))
            o.pages = PageFilter::Last;
        else if (pages == QLatin1String("not-last"))
            o.pages = PageFilter::NotLast;
        else
            fail(QStringLiteral("pages 只能是 all、last 或 not-last，不能是 \"%1\"").arg(pages));
        o.keepAspect = flag(QStringLiteral("keep-aspect"), true);
        o.cellWidth = number(QStringLiteral("cell-width"), 0);
        if (o.cellWidth < 0) fail(QStringLiteral("cell-width 不能为负"));
        // Truncated to an integer before the check, so "90.5" is read as 90.
        o.rotation = int(number(QStringLiteral("rotation"), 0));
        if (o.rotation != 0 && o.rotation != 90 && o.rotation != 180 && o.rotation != 270)
            fail(QStringLiteral("旋转角度只能是 0、90、180 或 270"));
        o.barcodeShowText = flag(QStringLiteral("show-text"), true);
        // Read for every kind but used only for barcodes; on other kinds any value is ignored.
        const QString type = attr(QStringLiteral("type")).toLower();
        if (o.kind == ObjectKind::Barcode) {
            if (type.isEmpty() || type == QLatin1String("auto")) {
                o.barcodeType = BarcodeType::Auto;
            } else if (type == QLatin1String("code128")) {
                o.barcodeType = BarcodeType::Code128;
            } else if (type == QLatin1String("ean13")) {
                o.barcodeType = BarcodeType::Ean13;
            } else if (type == QLatin1String("qr")) {
                o.barcodeType = BarcodeType::Qr;
            } else {
                fail(QStringLiteral("未知的条码类型 \"%1\"").arg(type));
            }
        }
        // The element's content: text, barcode text, or a picture as base64 PNG.
        QString content;
        // Gathers the content as readBackground does: text up to the end tag, child elements
        // refused.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.hasError()) xmlFail();
            if (m_xml.isCharacters()) {
                content += m_xml.text();
            } else if (m_xml.isStartElement()) {
                fail(QStringLiteral("对象 <%1> 不能含有元素 <%2>")
                         .arg(kind, m_xml.name().toString()));
            } else if (m_xml.isEndElement()) {
                break;
            }
        }
        if (m_xml.hasError()) xmlFail();
        if (o.kind == ObjectKind::Picture) {
            // An empty picture element leaves the picture null instead of failing.
            const QByteArray data = QByteArray::fromBase64(content.trimmed().toLatin1());
            if (!data.isEmpty() && !o.picture.loadFromData(data))
                fail(QStringLiteral("图片 %1 的数据无法读取").arg(o.name));
        } else {
            // Text keeps its content as written, spaces and line breaks included.
            o.text = content;
        }
        if (const QString problem = TemplateLimits::checkObject(o); !problem.isEmpty())
            fail(problem);
        return o;
    }

    // Horizontal and vertical parts come from separate attributes and are combined; absent ones
    // give left and middle, the same as ReportObject's default. The values are case sensitive.
    Qt::Alignment readAlign() {
        Qt::Alignment a;
        const QString h = attr(QStringLiteral("align"));
        if (h.isEmpty() || h == QLatin1String("left")) {
            a = Qt::AlignLeft;
        } else if (h == QLatin1String("center")) {
            a = Qt::AlignHCenter;
        } else if (h == QLatin1String("right")) {
            a = Qt::AlignRight;
        } else {
            fail(QStringLiteral("未知的对齐方式 \"%1\"").arg(h));
        }
        const QString v = attr(QStringLiteral("valign"));
        if (v.isEmpty() || v == QLatin1String("middle")) {
            a |= Qt::AlignVCenter;
        } else if (v == QLatin1String("top")) {
            a |= Qt::AlignTop;
        } else if (v == QLatin1String("bottom")) {
            a |= Qt::AlignBottom;
        } else {
            fail(QStringLiteral("未知的垂直对齐方式 \"%1\"").arg(v));
        }
        return a;
    }

    // Sides are separated by spaces or commas and combined with OR: "left, top" gives FrameLeft |
    // FrameTop = 3. "none" adds nothing, so "none left" is the left side alone, and an attribute
    // with no words gives FrameNone.
    int readFrame(int fallback) {
        if (!has(QStringLiteral("frame"))) return fallback;
        int f = FrameNone;
        const QStringList parts =
            attr(QStringLiteral("frame"))
                .split(QRegularExpression(QStringLiteral("[ ,]+")), Qt::SkipEmptyParts);
        for (const QString& p : parts) {
            if (p == QLatin1String("all")) {
                f |= FrameAll;
            } else if (p == QLatin1String("none")) {
            } else if (p == QLatin1String("left")) {
                f |= FrameLeft;
            } else if (p == QLatin1String("top")) {
                f |= FrameTop;
            } else if (p == QLatin1String("right")) {
                f |= FrameRight;
            } else if (p == QLatin1String("bottom")) {
                f |= FrameBottom;
            } else {
                fail(QStringLiteral("未知的边框 \"%1\"").arg(p));
            }
        }
        return f;
    }

    // The stream being read; its lineNumber() goes into every failure message.
    QXmlStreamReader m_xml;
};

// Ten significant digits without trailing zeros: 297 is written as "297" and 0.2 as "0.2".
QString num(double v) {
    return QString::number(v, 'g', 10);
}

}  // namespace

// The first problem ends the read; its message gets the line number in front, and no partly read
// template is returned.
std::optional<ReportTemplate> TemplateXml::parse(const QByteArray& xml, QString* error) {
    try {
        Reader reader(xml);
        return reader.read();
    } catch (const XmlFault& f) {
        if (error) *error = QStringLiteral("报表模板第 %1 行: %2").arg(f.line).arg(f.message);
        return std::nullopt;
    }
}

QByteArray TemplateXml::write(const ReportTemplate& t) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Auto-formatting with a two-space indent puts each element on its own line.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    const ReportPage& p = t.page;
    // <page> is an empty element; each size and margin is written, defaults included.
    w.writeEmptyElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), num(p.width));
    w.writeAttribute(QStringLiteral("height"), num(p.height));
    w.writeAttribute(QStringLiteral("left"), num(p.left));
    w.writeAttribute(QStringLiteral("right"), num(p.right));
    w.writeAttribute(QStringLiteral("top"), num(p.top));
    w.writeAttribute(QStringLiteral("bottom"), num(p.bottom));
    w.writeAttribute(QStringLiteral("copies"), QString::number(p.copies));
    if (!p.printer.isEmpty()) w.writeAttribute(QStringLiteral("printer"), p.printer);
    if (p.offsetX != 0) w.writeAttribute(QStringLiteral("offset-x"), num(p.offsetX));
    if (p.offsetY != 0) w.writeAttribute(QStringLiteral("offset-y"), num(p.offsetY));
    if (!p.background.isNull()) {
        w.writeStartElement(QStringLiteral("background"));
        w.writeAttribute(QStringLiteral("x"), num(p.background.rect.x()));
        w.writeAttribute(QStringLiteral("y"), num(p.background.rect.y()));
        w.writeAttribute(QStringLiteral("w"), num(p.background.rect.width()));
        w.writeAttribute(QStringLiteral("h"), num(p.background.rect.height()));
        QByteArray data = p.background.data;
        // A background set in code may have only an image and no bytes; it is then stored as PNG.
        if (data.isEmpty()) {
            QBuffer buf(&data);
            buf.open(QIODevice::WriteOnly);
            p.background.image.save(&buf, "PNG");
        }
        w.writeCharacters(QString::fromLatin1(data.toBase64()));
        w.writeEndElement();
    }
    // A default-constructed object supplies the values attributes are compared with, so a value
    // equal to it is left out and the reader's own defaults restore it.
    const ReportObject defaults;
    for (const ReportBand& band : t.bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("kind"), ReportTemplate::bandKindName(band.kind));
        w.writeAttribute(QStringLiteral("height"), num(band.height));
        if (!band.dataset.isEmpty()) w.writeAttribute(QStringLiteral("dataset"), band.dataset);
        if (band.stretch) w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("true"));
        if (band.fillPage) w.writeAttribute(QStringLiteral("fill-page"), QStringLiteral("true"));
        for (const ReportObject& o : band.objects) {
            w.writeStartElement(ReportTemplate::objectKindName(o.kind));
            // a writes an attribute; b writes a flag only when it differs from the reader's
            // default for it.
            auto a = [&](const char* name, const QString& value) {
                w.writeAttribute(QString::fromLatin1(name), value);
            };
            auto b = [&](const char* name, bool value, bool def) {
                if (value != def) a(name, value ? QStringLiteral("true") : QStringLiteral("false"));
            };
            if (!o.name.isEmpty()) a("name", o.name);
            a("x", num(o.rect.x()));
            a("y", num(o.rect.y()));
            a("w", num(o.rect.width()));
            a("h", num(o.rect.height()));
            // Font, alignment, wrapping and padding are written only for text and barcodes; for
            // other kinds those fields are not saved and read back as their defaults.
            if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) {
                if (o.fontFamily != defaults.fontFamily) a("font", o.fontFamily);
                if (o.fontSize != defaults.fontSize) a("size", num(o.fontSize));
                b("bold", o.bold, false);
                b("italic", o.italic, false);
                b("underline", o.underline, false);
                // Left and middle are the reader's defaults and are not written; for an alignment
                // made by readAlign at most one horizontal and one vertical line below writes.
                if (o.align & Qt::AlignHCenter) a("align", QStringLiteral("center"));
                if (o.align & Qt::AlignRight) a("align", QStringLiteral("right"));
                if (o.align & Qt::AlignTop) a("valign", QStringLiteral("top"));
                if (o.align & Qt::AlignBottom) a("valign", QStringLiteral("bottom"));
                b("wrap", o.wordWrap, false);
                b("shrink", o.shrinkToFit, false);
                if (o.padding != defaults.padding) a("padding", num(o.padding));
            }
            const int frameDefault = o.kind == ObjectKind::Rect ? FrameAll : FrameNone;
            if (o.frame != frameDefault) {
                QStringList sides;
                // All four sides are written as "all"; "none" is reached only for rectangles,
                // whose default is every side; left and bottom give "left bottom".
                if (o.frame == FrameAll)
                    sides << QStringLiteral("all");
                else if (o.frame == FrameNone)
                    sides << QStringLiteral("none");
                else {
                    if (o.frame & FrameLeft) sides << QStringLiteral("left");
                    if (o.frame & FrameTop) sides << QStringLiteral("top");
                    if (o.frame & FrameRight) sides << QStringLiteral("right");
                    if (o.frame & FrameBottom) sides << QStringLiteral("bottom");
                }
                a("frame", sides.join(QLatin1Char(' ')));
            }
            if (o.frameWidth != defaults.frameWidth) a("frame-width", num(o.frameWidth));
            // Colours go out as #AARRGGBB so that alpha is kept; an invalid background is left out
            // and reads back as transparent.
            if (o.color != defaults.color) a("color", o.color.name(QColor::HexArgb));
            if (o.background.isValid()) a("background", o.background.name(QColor::HexArgb));
            b("visible", o.visible, true);
            b("printable", o.printable, true);
            if (!o.format.isEmpty()) a("format", o.format);
            b("stretch", o.stretch, false);
            b("running", o.running, false);
            // All pages is the default and is not written.
            if (o.pages == PageFilter::Last) a("pages", QStringLiteral("last"));
            if (o.pages == PageFilter::NotLast) a("pages", QStringLiteral("not-last"));
            if (o.rotation != 0) a("rotation", QString::number(o.rotation));
            // Only positive cell widths are written; 0 is the reader's default.
            if (o.cellWidth > 0) a("cell-width", num(o.cellWidth));
            if (o.kind == ObjectKind::Picture) b("keep-aspect", o.keepAspect, true);
            if (o.kind == ObjectKind::Barcode) {
                // The names follow BarcodeType's declaration order, since the enum's value indexes
                // the array.
                static const char* types[] = {"auto", "code128", "ean13", "qr"};
                if (o.barcodeType != BarcodeType::Auto)
                    a("type", QString::fromLatin1(types[int(o.barcodeType)]));
                b("show-text", o.barcodeShowText, true);
            }
            if (o.kind == ObjectKind::Picture) {
                // Pictures are stored as PNG whatever format they came in; a null picture leaves
                // the element empty, which reads back as a null picture.
                if (!o.picture.isNull()) {
                    QByteArray png;
                    QBuffer buf(&png);
                    buf.open(QIODevice::WriteOnly);
                    o.picture.save(&buf, "PNG");
                    w.writeCharacters(QString::fromLatin1(png.toBase64()));
                }
            } else if (!o.text.isEmpty()) {
                // The writer escapes the text, so < and & in it do not break the XML.
                w.writeCharacters(o.text);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

}  // namespace dd::report
