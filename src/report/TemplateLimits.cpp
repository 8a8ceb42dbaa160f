/*
 * Checks a template's page, bands and objects against the TemplateLimits constants and returns a
 * message for the user, or an empty string when all is within them. check() runs the page first,
 * then each band followed by its objects, then checkWhole(), and stops at the first problem.
 * checkOutput() stands apart and takes a prepared page count. Tests written as !(x >= min) also
 * refuse NaN, since every comparison with NaN is false.
 */
#include "report/TemplateLimits.h"

#include <cmath>

namespace dd::report {

namespace {

QString mm(double v) {
    return QString::number(v, 'g', 6);
}

// An unnamed object is named by its kind alone, e.g. "text"; a named one as "text total".
QString objectLabel(const ReportObject& o) {
    return o.name.isEmpty()
               ? ReportTemplate::objectKindName(o.kind)
               : QStringLiteral("%1 %2").arg(ReportTemplate::objectKindName(o.kind), o.name);
}

}  // namespace

QString TemplateLimits::checkPage(const ReportPage& p) {
    // Checked first, since NaN would pass each range test below.
    for (double v : {p.width, p.height, p.left, p.right, p.top, p.bottom})
        if (!std::isfinite(v)) return QStringLiteral("页面尺寸不是数字");
    if (p.width < kMinPageSize || p.height < kMinPageSize || p.width > kMaxPageSize ||
        p.height > kMaxPageSize)
        return QStringLiteral("页面大小 %1 × %2 毫米不在 %3 到 %4 毫米之间")
            .arg(mm(p.width), mm(p.height), mm(kMinPageSize), mm(kMaxPageSize));
    if (p.left < 0 || p.right < 0 || p.top < 0 || p.bottom < 0)
        return QStringLiteral("页边距不能为负");
    // Example: a 10 mm wide label with 3 mm margins on both sides leaves 4 mm, below
    // kMinPrintable, and is refused.
    if (p.contentWidth() < kMinPrintable || p.height - p.top - p.bottom < kMinPrintable)
        return QStringLiteral("页边距太大: 页面上可打印的部分不到 %1 毫米").arg(mm(kMinPrintable));
    if (p.copies < 1 || p.copies > kMaxCopies)
        return QStringLiteral("份数 %1 不在 1 到 %2 之间").arg(p.copies).arg(kMaxCopies);
    return {};
}

QString TemplateLimits::checkBand(const ReportBand& b) {
    const QString band = ReportTemplate::bandKindName(b.kind);
    if (!std::isfinite(b.height) || b.height < 0)
        return QStringLiteral("栏 %1 的高度不是正数").arg(band);
    if (b.kind == BandKind::Master && b.height < kMinRowHeight)
        return QStringLiteral("明细栏 %1 的高度 %2 毫米太小 (至少 %3 毫米)")
            .arg(b.dataset, mm(b.height), mm(kMinRowHeight));
    return {};
}

QString TemplateLimits::checkObject(const ReportObject& o) {
    const QRectF& r = o.rect;
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) ||
        !std::isfinite(r.height()))
        return QStringLiteral("对象 %1 的位置不是数字").arg(objectLabel(o));
    // Lines and rectangles may have any size; other kinds must be either 0 × 0, which keeps a
    // value without drawing it, or at least kMinObjectSize each way. Example: 0 × 5 mm is refused,
    // 0 × 0 is accepted.
    if (o.kind != ObjectKind::Line && o.kind != ObjectKind::Rect) {
        const bool holder = r.width() == 0 && r.height() == 0;
        if (!holder && (r.width() < kMinObjectSize || r.height() < kMinObjectSize))
            return QStringLiteral("对象 %1 的大小 %2 × %3 毫米太小 (至少 %4 毫米, 或为 0)")
                .arg(objectLabel(o), mm(r.width()), mm(r.height()), mm(kMinObjectSize));
    }
    // Zero means no cells; any other value must be finite and at least kMinObjectSize, and NaN
    // fails the test.
    if (o.cellWidth != 0 && !(o.cellWidth >= kMinObjectSize && std::isfinite(o.cellWidth)))
        return QStringLiteral("对象 %1 的格宽 %2 毫米太小 (至少 %3 毫米, 或为 0)")
            .arg(objectLabel(o), mm(o.cellWidth), mm(kMinObjectSize));
    if (!(o.fontSize >= kMinFontSize))
        return QStringLiteral("对象 %1 的字号 %2 太小 (至少 %3)")
            .arg(objectLabel(o), mm(o.fontSize), mm(kMinFontSize));
    if (!(o.frameWidth >= 0 && o.frameWidth <= kMaxFrameWidth))
        return QStringLiteral("对象 %1 的边框宽度 %2 毫米不在 0 到 %3 毫米之间")
            .arg(objectLabel(o), mm(o.frameWidth), mm(kMaxFrameWidth));
    if (!(o.padding >= 0 && o.padding <= kMaxPadding))
        return QStringLiteral("对象 %1 的内边距 %2 毫米不在 0 到 %3 毫米之间")
            .arg(objectLabel(o), mm(o.padding), mm(kMaxPadding));
    return {};
}

QString TemplateLimits::checkWhole(const ReportTemplate& t) {
    const ReportPage& p = t.page;
    const double printableHeight = p.height - p.top - p.bottom;
    if (t.bands.size() > size_t(kMaxBands)) return QStringLiteral("栏超过 %1 个").arg(kMaxBands);
    size_t objects = 0;
    double fixed = 0;  // bands on every page, and the report title on the first
    double smallestRow = -1;
    for (const ReportBand& b : t.bands) {
        // The 1e-9 slack lets a band exactly as tall as the printable height pass despite rounding
        // in the subtraction above.
        if (b.height > printableHeight + 1e-9)
            return QStringLiteral("栏 %1 的高度 %2 毫米超出页面可打印的高度 %3 毫米")
                .arg(ReportTemplate::bandKindName(b.kind), mm(b.height), mm(printableHeight));
        // smallestRow stays -1 without a master band, which skips the row test below.
        if (b.kind == BandKind::Master)
            smallestRow = smallestRow < 0 ? b.height : std::min(smallestRow, b.height);
        if (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter ||
            b.kind == BandKind::ReportTitle)
            fixed += b.height;
        objects += b.objects.size();
    }
    if (objects > size_t(kMaxObjects)) return QStringLiteral("对象超过 %1 个").arg(kMaxObjects);
    // The first page must hold at least one row between its header and footer.
    if (smallestRow > 0 && fixed + smallestRow > printableHeight + 1e-9)
        return QStringLiteral(
                   "页眉、页脚与标题共 %1 毫米, 页面上放不下一行明细 (可打印高度 %2 毫米)")
            .arg(mm(fixed), mm(printableHeight));
    return {};
}

QString TemplateLimits::check(const ReportTemplate& t) {
    if (QString e = checkPage(t.page); !e.isEmpty()) return e;
    for (const ReportBand& b : t.bands) {
        if (QString e = checkBand(b); !e.isEmpty()) return e;
        for (const ReportObject& o : b.objects)
            if (QString e = checkObject(o); !e.isEmpty()) return e;
    }
    return checkWhole(t);
}

QString TemplateLimits::checkOutput(qint64 pages, int copies) {
    if (copies < 1 || copies > kMaxCopies)
        return QStringLiteral("份数 %1 不在 1 到 %2 之间").arg(copies).arg(kMaxCopies);
    // The product is 64-bit, so no page count times 999 copies overflows; 20 pages × 600 copies =
    // 12000 exceeds kMaxOutputPages.
    if (pages * copies > kMaxOutputPages)
        return QStringLiteral("要输出 %1 页 × %2 份, 超过 %3 页的上限")
            .arg(pages)
            .arg(copies)
            .arg(kMaxOutputPages);
    return {};
}

}  // namespace dd::report
