/*
 * Eight summary reports of delivered quantities and amounts, each described by one row of kKinds
 * that gives its title, command-line name, grouped expression, group caption and whether it splits
 * by month. The lookups by kind, title or command-line name all scan that table, so kinds()
 * returns the menu order and adding a report means adding one row. statement() turns a row and the
 * filter boxes into one grouped SELECT with named parameters. titleLine() builds the caption from
 * the same title and the box that boxOf() picks for the report.
 */
#include "DeliveryStatistics.h"

namespace dd {

namespace {

struct KindInfo {
    DeliveryStatistics::Kind kind;
    const char* title;
    const char* cli;
    const char* group;    // the grouped expression, empty for the month report
    const char* caption;  // caption of the group column
    bool monthly;
};

using K = DeliveryStatistics::Kind;

const KindInfo kKinds[] = {
    {K::Customer, "送货统计报表(客户)", "customer", "shd.客户名称", "客户名称", false},
    {K::CustomerMonth, "送货统计报表(客户、月份)", "customer-month", "shd.客户名称", "客户名称",
     true},
    {K::Plate, "送货统计报表(车牌)", "plate", "shd.送货车牌", "送货车牌", false},
    {K::PlateMonth, "送货统计报表(车牌、月份)", "plate-month", "shd.送货车牌", "送货车牌", true},
    {K::Salesman, "送货统计报表(业务员)", "salesman", "shd.业务员", "业务员", false},
    {K::SalesmanMonth, "送货统计报表(业务员、月份)", "salesman-month", "shd.业务员", "业务员",
     true},
    {K::Month, "送货统计报表(月份)", "month", "", "", true},
    {K::Product, "送货统计报表(产品)", "product", "shdsp.名称", "产品名称", false},
};

// Linear scan of the table; a kind missing from it falls back to the first row (the customer
// report).
const KindInfo& info(K kind) {
    for (const KindInfo& i : kKinds)
        if (i.kind == kind) return i;
    return kKinds[0];
}

// The box a report is limited by besides the dates: its label, the column and the text.
struct Box {
    QString label;
    QString column;
    QString text;
};

// The month report is limited only by the dates, so it has no box and gets nothing; statement()
// and titleLine() both skip the box then.
std::optional<Box> boxOf(K kind, const ReportFilter& f) {
    switch (kind) {
        case K::Customer:
        case K::CustomerMonth:
            return Box{QStringLiteral("客户名称"), QStringLiteral("shd.客户名称"), f.customer};
        case K::Plate:
        case K::PlateMonth:
            return Box{QStringLiteral("车牌"), QStringLiteral("shd.送货车牌"), f.plate};
        case K::Salesman:
        case K::SalesmanMonth:
            return Box{QStringLiteral("业务员"), QStringLiteral("shd.业务员"), f.salesman};
        case K::Product:
            return Box{QStringLiteral("产品名称"), QStringLiteral("shdsp.名称"), f.product};
        case K::Month:
            break;
    }
    return std::nullopt;
}

}  // namespace

QList<DeliveryStatistics::Kind> DeliveryStatistics::kinds() {
    QList<Kind> out;
    for (const KindInfo& i : kKinds)
        out << i.kind;
    return out;
}

QString DeliveryStatistics::title(Kind kind) {
    return QString::fromUtf8(info(kind).title);
}

std::optional<DeliveryStatistics::Kind> DeliveryStatistics::fromTitle(const QString& title) {
    for (const KindInfo& i : kKinds)
        if (title == QString::fromUtf8(i.title)) return i.kind;
    return std::nullopt;
}

QString DeliveryStatistics::cliName(Kind kind) {
    return QString::fromLatin1(info(kind).cli);
}

std::optional<DeliveryStatistics::Kind> DeliveryStatistics::fromCliName(const QString& name) {
    for (const KindInfo& i : kKinds)
        if (name == QLatin1String(i.cli)) return i.kind;
    return std::nullopt;
}

bool DeliveryStatistics::monthly(Kind kind) {
    return info(kind).monthly;
}

QString DeliveryStatistics::groupCaption(Kind kind) {
    return QString::fromUtf8(info(kind).caption);
}

// The group value always lands in 客户名称, even for plates, salesmen and products. For example,
// CustomerMonth gives 客户名称, 月份, 数量, 金额 and Month gives 月份, 数量, 金额.
QStringList DeliveryStatistics::fields(Kind kind) {
    QStringList f;
    if (kind != Kind::Month) f << QStringLiteral("客户名称");
    if (monthly(kind)) f << QStringLiteral("月份");
    f << QStringLiteral("数量") << QStringLiteral("金额");
    return f;
}

Outcome<ListStatement> DeliveryStatistics::statement(Kind kind, const ReportFilter& filter) const {
    const auto period = ReportPeriod::read(filter);
    if (!period) return period.refusal();
    const KindInfo& i = info(kind);
    const QString group = QString::fromUtf8(i.group);
    // The dialect's year-and-month expression of the delivery day, used as both select item and
    // grouping key for the monthly reports.
    const QString month = m_db.dialect().yearMonthOf(QStringLiteral("shd.日期2"));

    QStringList select;
    QStringList grouping;
    // Every table row has either a group expression or monthly set, so grouping is never empty and
    // the GROUP BY below always has a key.
    if (!group.isEmpty()) {
        select << group + QStringLiteral(" AS 客户名称");
        grouping << group;
    }
    if (i.monthly) {
        select << month + QStringLiteral(" AS 月份");
        grouping << month;
    }
    ListStatement s;
    QStringList where;
    excludeVoided(where, s.params);
    if (period->bounded()) {
        where << QStringLiteral("shd.日期2 >= :fd AND shd.日期2 <= :td");
        s.params.append({QStringLiteral("fd"), *period->from});
        s.params.append({QStringLiteral("td"), *period->to});
    }
    // The box text is bound without added wildcards, so "甲" matches only the name 甲 and "甲%"
    // matches names starting with 甲.
    if (const auto box = boxOf(kind, filter); box && !box->text.isEmpty()) {
        where << QStringLiteral("%1 %2 :box").arg(box->column, m_db.dialect().like());
        s.params.append({QStringLiteral("box"), box->text});
    }
    // Amounts are stored at whole cents: adding them up as cents keeps the sum exact on both
    // engines, however many lines there are.
    QString from;
    // The product report groups by the line's own 名称, so it sums the lines directly. Each amount
    // is turned into cents before adding, so 12.34 counts as 1234.
    if (kind == Kind::Product) {
        select << QStringLiteral("SUM(shdsp.数量) AS 数量")
               << QStringLiteral("SUM(ROUND(shdsp.金额 * 100)) / 100.0 AS 金额");
        from = QStringLiteral("shd LEFT JOIN shdsp ON shd.送货单号 = shdsp.送货单号");
    } else {
        // Grouped by values of the note: each note's lines are added up first, so the grouping
        // handles one row per note instead of one per line (half the work on years of notes).
        QString lines = QStringLiteral("shdsp");
        // Limits the inner per-note sums to notes in the period, so lines of every other note are
        // not added up only to be dropped by the join. The dates are bound again under their own
        // names for this inner query.
        if (period->bounded()) {
            lines = QStringLiteral(
                "shdsp WHERE 送货单号 IN (SELECT 送货单号 FROM shd WHERE 日期2 >= :lfd AND "
                "日期2 <= :ltd)");
            s.params.append({QStringLiteral("lfd"), *period->from});
            s.params.append({QStringLiteral("ltd"), *period->to});
        }
        select << QStringLiteral("SUM(l.数量) AS 数量")
               << QStringLiteral("SUM(l.分) / 100.0 AS 金额");
        // LEFT JOIN keeps notes without lines; their null sums add nothing but the note's group
        // still appears.
        from =
            QStringLiteral(
                "shd LEFT JOIN (SELECT 送货单号, SUM(数量) AS 数量, SUM(ROUND(金额 * 100)) AS 分 "
                "FROM %1 GROUP BY 送货单号) l ON shd.送货单号 = l.送货单号")
                .arg(lines);
    }
    // For CustomerMonth this reads: SELECT shd.客户名称 AS 客户名称, <month> AS 月份, SUM(l.数量) AS 数量,
    // SUM(l.分) / 100.0 AS 金额 FROM … WHERE … GROUP BY shd.客户名称, <month>.
    s.select = QStringLiteral("SELECT %1 FROM %2 WHERE %3 GROUP BY %4")
                   .arg(select.join(QStringLiteral(", ")), from,
                        where.join(QStringLiteral(" AND ")), grouping.join(QStringLiteral(", ")));
    // Sorts by the same keys as the grouping; rows with no customer, plate or salesman come first.
    QStringList order;
    for (const QString& g : grouping)
        order << g + QStringLiteral(" NULLS FIRST");
    s.orderBy = order.join(QStringLiteral(", "));
    s.shownSums = {{QStringLiteral("数量"), 4}, {QStringLiteral("金额"), 2}};
    s.fetchAll = true;
    return s;
}

// A date box that cannot be read gives "全部日期" here instead of a refusal; the refusal itself comes
// from statement().
QString DeliveryStatistics::titleLine(Kind kind, const ReportFilter& filter) {
    const auto period = ReportPeriod::read(filter);
    QString line =
        title(kind) + QStringLiteral("  ") + (period ? period->text() : QStringLiteral("全部日期"));
    if (const auto box = boxOf(kind, filter); box && !box->text.isEmpty())
        line += QStringLiteral("  %1: %2").arg(box->label, box->text);
    return line;
}

}  // namespace dd
