/*
 * Lays a report template out into pages of positioned, text-resolved items. prepare() first checks
 * TemplateLimits, then runs an Engine, which walks the bands in template order and keeps a running
 * vertical position m_y in page millimetres. startPage() places the title (first page only) and
 * the page headers. Master bands place one copy per dataset row and break to a new page when a row
 * would pass the body bottom, the point where the page footers begin. Data footers and summaries
 * flow after the rows, and endPage() places the footers. Bracket expressions read the current
 * master row. Any limit overrun is thrown as LayoutLimit and becomes the document's error.
 */
#include "report/ReportLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <cmath>

#include "report/TemplateLimits.h"
#include "report/ValueFormat.h"

namespace dd::report {

namespace {

// Text is measured at a fixed high resolution so that layout does not depend on the screen.
constexpr double kMeasureDpi = 1200.0;
constexpr double kMmPerInch = 25.4;
const QChar kPagesMark(0xE000);  // placeholder for [PAGES] until the page count is known

QFont fontOf(const ReportObject& o) {
    QFont f(o.fontFamily);
    f.setPointSizeF(o.fontSize);
    f.setBold(o.bold);
    f.setItalic(o.italic);
    f.setUnderline(o.underline);
    return f;
}

// A 1×1 image whose resolution is set to 1200 dpi, built once, so that QFontMetricsF measures in
// its pixels: 1200 / 25.4 × 1000 rounds to 47244 dots per metre.
const QImage& measureDevice() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int dpm = int(std::lround(kMeasureDpi / kMmPerInch * 1000.0));
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return image;
}

// Thrown when the document outgrows TemplateLimits; prepare() turns it into the document's error.
struct LayoutLimit {
    QString message;
};

// One per master band's dataset, keyed by the lower-cased dataset name; page-footer sums and field
// lookups read it.
struct MasterState {
    int current = -1;   // row being printed (or the last one printed)
    int pageStart = 0;  // first row printed on the current page
    int printed = 0;    // rows printed so far
};

class Engine {
public:
    Engine(const ReportTemplate& t, const DatasetMap& ds) : m_t(t), m_ds(ds) {}

    // The body ends above the page footers: for a page 297 mm high with a 10 mm bottom margin and
    // 15 mm of footers, rows may reach 272 mm.
    PreparedDocument run() {
        m_doc.page = m_t.page;
        const ReportPage& p = m_t.page;
        double footer = 0;
        for (const ReportBand& b : m_t.bands)
            if (b.kind == BandKind::PageFooter) footer += b.height;
        m_bodyBottom = p.height - p.bottom - footer;
        for (const ReportBand& b : m_t.bands)
            if (b.kind == BandKind::Master) m_masters.insert(b.dataset.toLower(), MasterState{});

        startPage();
        // Masters and data footers are handled in template order, so each data footer follows the
        // rows of the masters above it; titles, headers, footers and summaries are placed by the
        // page code and the loop below.
        for (size_t i = 0; i < m_t.bands.size(); ++i) {
            const ReportBand& b = m_t.bands[i];
            if (b.kind == BandKind::Master) {
                runMaster(i);
            } else if (b.kind == BandKind::DataFooter) {
                placeFlowBand(b);
            }
        }
        for (const ReportBand& b : m_t.bands)
            if (b.kind == BandKind::ReportSummary) placeFlowBand(b);
        endPage();

        // Only after the final endPage() is the page count known, so the [PAGES] placeholders and
        // the last-page filters are resolved here.
        const QString count = QString::number(m_doc.pages.size());
        for (size_t i = 0; i < m_doc.pages.size(); ++i) {
            PreparedPage& page = m_doc.pages[i];
            const bool last = i + 1 == m_doc.pages.size();
            std::erase_if(page.items, [last](const PreparedItem& item) {
                return (item.pages == PageFilter::Last && !last) ||
                       (item.pages == PageFilter::NotLast && last);
            });
            for (PreparedItem& item : page.items)
                if (item.text.contains(kPagesMark)) item.text.replace(kPagesMark, count);
        }
        return std::move(m_doc);
    }

private:
    // ---- pages ----
    void startPage() {
        // The check comes before the page is added, so a document holds at most kMaxPages pages.
        if (m_doc.pages.size() >= size_t(TemplateLimits::kMaxPages))
            throw LayoutLimit{QStringLiteral("报表超过 %1 页").arg(TemplateLimits::kMaxPages)};
        m_doc.pages.emplace_back();
        m_y = m_t.page.top;
        // Each master's page start is set to its printed count, so a page-footer SUM covers only
        // the rows that follow on this page.
        for (auto it = m_masters.begin(); it != m_masters.end(); ++it)
            it->pageStart = it->printed;
        if (m_doc.pages.size() == 1)
            for (const ReportBand& b : m_t.bands)
                if (b.kind == BandKind::ReportTitle) m_y += placeBand(b, m_y);
        for (const ReportBand& b : m_t.bands)
            if (b.kind == BandKind::PageHeader) m_y += placeBand(b, m_y);
    }

    // Footers are stacked from the body bottom at their fixed height (no stretching); the flag
    // makes SUM inside them count printed rows only.
    void endPage() {
        double y = m_bodyBottom;
        m_inPageFooter = true;
        for (const ReportBand& b : m_t.bands)
            if (b.kind == BandKind::PageFooter) y += placeBand(b, y, /*grow=*/false);
        m_inPageFooter = false;
    }

    void newPage() {
        endPage();
        startPage();
    }

    // A band that flows after the rows (data footer, summary): on a new page when it does not fit.
    void placeFlowBand(const ReportBand& b) {
        const double h = bandHeight(b);
        // A break happens only when something already sits below the body top; otherwise a band
        // taller than the whole body would start new pages without end. The 1e-6 absorbs rounding
        // in the sums.
        if (m_y + h > m_bodyBottom + 1e-6 && m_y > bodyTop() + 1e-6) newPage();
        m_y += placeBand(b, m_y);
    }

    // Uses each header's template height, not a stretched height, and counts the title only while
    // the first page is being built.
    double bodyTop() const {
        double top = m_t.page.top;
        for (const ReportBand& b : m_t.bands)
            if (b.kind == BandKind::PageHeader ||
                (b.kind == BandKind::ReportTitle && m_doc.pages.size() == 1))
                top += b.height;
        return top;
    }

    // ---- master rows ----
    void runMaster(size_t index) {
        const ReportBand& band = m_t.bands[index];
        const QString key = band.dataset.toLower();
        const auto dsIt = m_ds.constFind(key);
        // A master whose dataset is not in the map prints no rows but may still fill the page with
        // empty rows.
        const int rows = dsIt == m_ds.constEnd() ? 0 : dsIt->rowCount();
        MasterState& st = m_masters[key];
        for (int r = 0; r < rows; ++r) {
            st.current = r;
            m_line = r + 1;
            const double h = bandHeight(band);
            // While the page break places the old page's footer and the new page's header, current
            // points at the last printed row, so their field references show that row; it is then
            // restored for the row about to be placed.
            if (m_y + h > m_bodyBottom + 1e-6 && m_y > bodyTop() + 1e-6) {
                st.current = r - 1;
                newPage();
                st.current = r;
            }
            const double used = placeBand(band, m_y);
            addRow(m_y, m_y + used);
            m_y += used;
            st.printed = r + 1;
        }
        // Empty rows stop where the data footers up to the next master and all summaries still
        // fit. Example: body bottom 272, m_y 200, rows 8 mm, reserve 10: rows go at 200, 208 …
        // 248; at 256, 256 + 8 + 10 = 274 passes 272, so 7 empty rows.
        if (band.fillPage && band.height > 0) {
            // Room is kept for the bands that still follow the rows on this page.
            double reserve = 0;
            for (size_t j = index + 1; j < m_t.bands.size(); ++j) {
                const BandKind k = m_t.bands[j].kind;
                if (k == BandKind::Master) break;
                if (k == BandKind::DataFooter) reserve += m_t.bands[j].height;
            }
            for (const ReportBand& b : m_t.bands)
                if (b.kind == BandKind::ReportSummary) reserve += b.height;
            while (m_y + band.height + reserve <= m_bodyBottom + 1e-6) {
                placeEmptyRow(band, m_y);
                addRow(m_y, m_y + band.height);
                m_doc.pages.back().emptyRows++;
                m_y += band.height;
            }
        }
        m_line = 0;
    }

    void addRow(double top, double bottom) {
        auto& rows = m_doc.pages.back().rows;
        if (rows.size() >= size_t(TemplateLimits::kMaxRowsPerPage))
            throw LayoutLimit{
                QStringLiteral("一页超过 %1 行").arg(TemplateLimits::kMaxRowsPerPage)};
        rows.emplace_back(top, bottom);
    }

    // Counts items across the whole document, not per page.
    void addItem(PreparedItem&& item) {
        if (++m_items > TemplateLimits::kMaxItems)
            throw LayoutLimit{
                QStringLiteral("报表超过 %1 个打印对象").arg(TemplateLimits::kMaxItems)};
        m_doc.pages.back().items.push_back(std::move(item));
    }

    // Repeats the row's frames and rules without text; pictures and barcodes are left out of empty
    // rows.
    void placeEmptyRow(const ReportBand& band, double y) {
        for (const ReportObject& o : band.objects) {
            if (!o.visible) continue;
            if (o.kind == ObjectKind::Barcode || o.kind == ObjectKind::Picture) continue;
            PreparedItem item = o;
            item.rect.translate(m_t.page.left, y);
            item.text.clear();
            addItem(std::move(item));
        }
    }

    // ---- bands ----
    double bandHeight(const ReportBand& band) {
        double h = band.height;
        if (!band.stretch) return h;
        for (const ReportObject& o : band.objects) {
            if (!o.visible || !o.stretch || o.kind != ObjectKind::Text) continue;
            const QString text = evaluate(o, o.text, 0);
            const double need = ReportLayout::textHeight(o, text, o.rect.width());
            h = std::max(h, o.rect.y() + std::max(o.rect.height(), need));
        }
        return h;
    }

    // Places the band's objects at `y`; returns the height it took.
    double placeBand(const ReportBand& band, double y, bool grow = true) {
        const double h = grow ? bandHeight(band) : band.height;
        const double extra = h - band.height;
        for (const ReportObject& o : band.objects) {
            if (!o.visible) continue;
            PreparedItem item = o;
            item.rect.translate(m_t.page.left, y);
            // Cells that reach the band's foot follow a stretched row down.
            if (extra > 1e-9 && std::fabs(o.rect.bottom() - band.height) < 0.01)
                item.rect.setHeight(item.rect.height() + extra);
            // Only Text and Barcode objects have their expressions resolved; other kinds keep
            // their copied text.
            if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode)
                item.text = evaluate(o, o.text, 0);
            addItem(std::move(item));
        }
        return h;
    }

    // ---- expressions ----
    QString evaluate(const ReportObject& o, const QString& text, int depth) {
        // Matches only brackets with no bracket inside; text around the matches is copied as is,
        // and a text without '[' is returned untouched.
        static const QRegularExpression expr(QStringLiteral("\\[([^\\[\\]]+)\\]"));
        if (!text.contains(QLatin1Char('['))) return text;
        QString out;
        qsizetype last = 0;
        auto it = expr.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            out += text.mid(last, m.capturedStart() - last);
            out += evaluateOne(o, m.captured(1).trimmed(), m.captured(0), depth);
            last = m.capturedEnd();
        }
        out += text.mid(last);
        return out;
    }

    // Tried in order: SUM(dataset.column), dataset.column (the column may be quoted to hold spaces
    // or dots), LINE, PAGE, PAGES, then another object's name. Anything else, or a malformed SUM,
    // stays as the original bracketed text. The depth limit of 2 stops two objects that name each
    // other from recursing forever.
    QString evaluateOne(const ReportObject& o, const QString& inner, const QString& whole,
                        int depth) {
        static const QRegularExpression field(
            QStringLiteral("^([^.\"\\s()]+)\\s*\\.\\s*(?:\"([^\"]*)\"|([^\"\\s()]+))$"));
        static const QRegularExpression sum(QStringLiteral("^SUM\\s*\\((.*)\\)$"),
                                            QRegularExpression::CaseInsensitiveOption);
        if (const auto m = sum.match(inner); m.hasMatch()) {
            const auto f = field.match(m.captured(1).trimmed());
            if (!f.hasMatch()) return whole;
            const QString column = f.captured(2).isNull() ? f.captured(3) : f.captured(2);
            return ValueFormat::apply(sumOf(f.captured(1), column, o.running), o.format);
        }
        if (const auto f = field.match(inner); f.hasMatch()) {
            const QString column = f.captured(2).isNull() ? f.captured(3) : f.captured(2);
            return ValueFormat::apply(fieldValue(f.captured(1), column), o.format);
        }
        const QString upper = inner.toUpper();
        // m_line is the 1-based row number only while a master's rows are placed; elsewhere LINE
        // gives an empty string.
        if (upper == QLatin1String("LINE")) return m_line > 0 ? QString::number(m_line) : QString();
        // The page being built is the last one, so the count of pages is its number.
        if (upper == QLatin1String("PAGE")) return QString::number(m_doc.pages.size());
        if (upper == QLatin1String("PAGES")) return QString(kPagesMark);
        // Another object's text, e.g. a title line showing what the caller put into `gsmc`.
        if (depth < 2) {
            if (const ReportObject* other = m_t.object(inner); other && other != &o)
                return evaluate(*other, other->text, depth + 1);
        }
        return whole;
    }

    // For a master's dataset the row being printed is used (or the last printed one after its rows
    // end); other datasets use their own current row.
    QVariant fieldValue(const QString& dataset, const QString& column) {
        const QString key = dataset.toLower();
        const auto ds = m_ds.constFind(key);
        if (ds == m_ds.constEnd()) return {};
        int row = ds->currentRow();
        if (const auto st = m_masters.constFind(key); st != m_masters.constEnd())
            if (st->current >= 0) row = st->current;
        return ds->value(row, column);
    }

    // Outside page footers the whole dataset is summed. In a page footer only printed rows count:
    // from pageStart, or from 0 when running. Example: printed 30, page started at 20: rows 20–29,
    // running rows 0–29. Values that do not convert to numbers are skipped.
    QVariant sumOf(const QString& dataset, const QString& column, bool running) {
        const QString key = dataset.toLower();
        const auto ds = m_ds.constFind(key);
        if (ds == m_ds.constEnd()) return {};
        const int col = ds->columnIndex(column);
        if (col < 0) return {};
        int from = 0;
        int to = ds->rowCount();
        if (m_inPageFooter) {
            if (const auto st = m_masters.constFind(key); st != m_masters.constEnd()) {
                from = running ? 0 : st->pageStart;
                to = st->printed;
            }
        }
        double total = 0;
        for (int r = from; r < to; ++r) {
            bool ok = false;
            const double v = ValueFormat::toNumber(ds->value(r, col), &ok);
            if (ok) total += v;
        }
        return total;
    }

    const ReportTemplate& m_t;
    const DatasetMap& m_ds;
    PreparedDocument m_doc;
    QHash<QString, MasterState> m_masters;
    double m_y = 0;
    double m_bodyBottom = 0;
    qint64 m_items = 0;
    int m_line = 0;
    bool m_inPageFooter = false;
};

}  // namespace

// A refused document keeps the page settings but has no pages and carries the message.
PreparedDocument ReportLayout::prepare(const ReportTemplate& t, const DatasetMap& datasets) {
    PreparedDocument refused;
    refused.page = t.page;
    refused.error = TemplateLimits::check(t);
    if (!refused.error.isEmpty()) return refused;
    try {
        return Engine(t, datasets).run();
    } catch (const LayoutLimit& limit) {
        refused.error = limit.message;
        return refused;
    }
}

// The width less both paddings (at least 0.1 mm) is turned into 1200-dpi pixels; the box is made
// 1e7 pixels tall so only the width limits the text. Empty text is measured as a space, so an
// empty cell still gets one line's height.
double ReportLayout::textHeight(const ReportObject& o, const QString& text, double width) {
    const double pxPerMm = kMeasureDpi / kMmPerInch;
    const QFontMetricsF fm(fontOf(o), &measureDevice());
    const double inner = std::max(0.1, width - 2 * o.padding) * pxPerMm;
    int flags = int(o.align & Qt::AlignHorizontal_Mask);
    if (o.wordWrap) flags |= Qt::TextWordWrap;
    const QRectF r = fm.boundingRect(QRectF(0, 0, inner, 1e7), flags,
                                     text.isEmpty() ? QStringLiteral(" ") : text);
    // Half the padding above and below keeps a wrapped text off the cell's rules.
    return r.height() / pxPerMm + o.padding;
}

}  // namespace dd::report
