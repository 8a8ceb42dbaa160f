/*
 * Builds the customer statement from three parts: a per-line SQL list of delivery notes joined to
 * their product lines, a header of company and customer details, and a printable report from a
 * stored template. StatementColumns keeps the shown/hidden flag of each statement column in the
 * one row of tjdylm, keyed by setting names that can differ from field names. printable() reads
 * those flags and strips each hidden column from the template, shifting the cells to its right.
 * ReportCaptions turns the labels row of setlm into column captions, with built-in fallbacks for
 * blank labels.
 */
#include "CustomerStatement.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "data/Settings.h"
#include "printing/FormatRegistry.h"

namespace dd {

namespace {

// The one row of a settings table (an empty record when the table has none).
QSqlRecord firstRow(Database& db, const QString& table) {
    // The table name is one of our own, never input.
    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT * FROM %1 LIMIT 1").arg(table));
    // Only the first row is read. With no row, the empty record makes every indexOf() on it return
    // -1.
    if (q.next()) return q.record();
    return {};
}

QString labelOf(const QSqlRecord& labels, const QString& column, const QString& fallback) {
    const int i = labels.indexOf(column);
    const QString text = i >= 0 ? labels.value(i).toString().trimmed() : QString();
    // A label that is missing, or holds only spaces, falls back to the default caption.
    return text.isEmpty() ? fallback : text;
}

// Product columns whose caption the screen labels keep in "<column>s", with their default in the
// statistics grid and the statement settings.
const QList<std::pair<QString, QString>>& productCaptionDefaults() {
    // Each caption is looked up under the column name plus "s". For example, 名称 is read from 名称s
    // and falls back to 品名.
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("采购单号"), QStringLiteral("采购单号")},
        {QStringLiteral("商品编号"), QStringLiteral("产品编号")},
        {QStringLiteral("名称"), QStringLiteral("品名")},
        {QStringLiteral("产地"), QStringLiteral("产地")},
        {QStringLiteral("类别"), QStringLiteral("类别")},
        {QStringLiteral("其它1"), QStringLiteral("其它1")},
        {QStringLiteral("其它2"), QStringLiteral("其它2")},
        {QStringLiteral("其它3"), QStringLiteral("其它3")},
        {QStringLiteral("规格型号"), QStringLiteral("规格型号")},
        {QStringLiteral("单位"), QStringLiteral("单位")},
        {QStringLiteral("数量"), QStringLiteral("数量")},
        {QStringLiteral("售价"), QStringLiteral("单价")},
        {QStringLiteral("折扣"), QStringLiteral("折扣")},
        {QStringLiteral("金额"), QStringLiteral("金额")},
        {QStringLiteral("备注"), QStringLiteral("备注")}};
    return list;
}

bool near(double a, double b) {
    // Template geometry is in millimetres, so two positions or widths count as equal when they
    // differ by less than 0.05 mm.
    return std::abs(a - b) < 0.05;
}

}  // namespace

// ---- StatementColumns ----------------------------------------------------------------------

const QList<std::pair<QString, QString>>& StatementColumns::columns() {
    // Each pair maps a statement field to the name of its flag in tjdylm. Only 日期2 (日期) and 售价
    // (单价) differ. This order fixes the order of CustomerStatement::fields() and shownFields().
    static const QList<std::pair<QString, QString>> list = {
        {QStringLiteral("日期2"), QStringLiteral("日期")},
        {QStringLiteral("送货单号"), QStringLiteral("送货单号")},
        {QStringLiteral("客户名称"), QStringLiteral("客户名称")},
        {QStringLiteral("月份"), QStringLiteral("月份")},
        {QStringLiteral("送货车牌"), QStringLiteral("送货车牌")},
        {QStringLiteral("业务员"), QStringLiteral("业务员")},
        {QStringLiteral("采购单号"), QStringLiteral("采购单号")},
        {QStringLiteral("商品编号"), QStringLiteral("商品编号")},
        {QStringLiteral("名称"), QStringLiteral("名称")},
        {QStringLiteral("产地"), QStringLiteral("产地")},
        {QStringLiteral("类别"), QStringLiteral("类别")},
        {QStringLiteral("其它1"), QStringLiteral("其它1")},
        {QStringLiteral("其它2"), QStringLiteral("其它2")},
        {QStringLiteral("其它3"), QStringLiteral("其它3")},
        {QStringLiteral("规格型号"), QStringLiteral("规格型号")},
        {QStringLiteral("单位"), QStringLiteral("单位")},
        {QStringLiteral("数量"), QStringLiteral("数量")},
        {QStringLiteral("售价"), QStringLiteral("单价")},
        {QStringLiteral("折扣"), QStringLiteral("折扣")},
        {QStringLiteral("金额"), QStringLiteral("金额")},
        {QStringLiteral("状态"), QStringLiteral("状态")},
        {QStringLiteral("备注"), QStringLiteral("备注")}};
    return list;
}

QString StatementColumns::settingOf(const QString& field) {
    // Linear search. A field that is not listed gives an empty string.
    for (const auto& [f, setting] : columns())
        if (f == field) return setting;
    return {};
}

QHash<QString, bool> StatementColumns::read() const {
    const QSqlRecord row = firstRow(m_db, QStringLiteral("tjdylm"));
    QHash<QString, bool> shown;
    for (const auto& [field, setting] : columns()) {
        const int i = row.indexOf(setting);
        // A column counts as shown when its flag column is absent, NULL or true. A missing
        // settings row therefore shows every column.
        shown.insert(setting, i < 0 || row.value(i).isNull() || row.value(i).toBool());
    }
    return shown;
}

void StatementColumns::save(const QHash<QString, bool>& shown) {
    QStringList names;
    QStringList sets;
    QStringList values;
    Params params;
    int n = 0;
    for (const auto& [field, setting] : columns()) {
        // Parameters are numbered c0, c1, … in column order. One list binds whichever of the
        // UPDATE or INSERT below runs.
        const QString p = QStringLiteral("c%1").arg(n++);
        names << setting;
        sets << setting + QStringLiteral(" = :") + p;
        values << QLatin1Char(':') + p;
        // A setting absent from shown is saved as shown.
        params.append({p, shown.value(setting, true)});
    }
    Transaction tx(m_db);
    // The count and the write share one transaction. The UPDATE has no WHERE, so it sets every row
    // of tjdylm; an empty table gets a single inserted row.
    const bool exists = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM tjdylm")).toLongLong() > 0;
    if (exists)
        m_db.exec(QStringLiteral("UPDATE tjdylm SET ") + sets.join(QStringLiteral(", ")), params);
    else
        m_db.exec(QStringLiteral("INSERT INTO tjdylm (%1) VALUES (%2)")
                      .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
                  params);
    tx.commit();
}

QStringList StatementColumns::shownFields() const {
    const QHash<QString, bool> shown = read();
    QStringList out;
    for (const auto& [field, setting] : columns())
        if (shown.value(setting, true)) out << field;
    return out;
}

// ---- ReportCaptions ------------------------------------------------------------------------

QHash<QString, QString> ReportCaptions::statisticsGrid(Database& db) {
    const QSqlRecord labels = firstRow(db, QStringLiteral("setlm"));
    QHash<QString, QString> captions;
    // Each statement field starts captioned with its own name, and 日期2 becomes 日期. The product
    // columns and the two header columns then take setlm labels where present.
    for (const QString& f : CustomerStatement::fields())
        captions.insert(f, f);
    captions.insert(QStringLiteral("日期2"), QStringLiteral("日期"));
    for (const auto& [field, fallback] : productCaptionDefaults())
        captions.insert(field, labelOf(labels, field + QLatin1Char('s'), fallback));
    for (const QString& header : {QStringLiteral("送货车牌"), QStringLiteral("业务员")})
        captions.insert(header, labelOf(labels, header, header));
    return captions;
}

QHash<QString, QString> ReportCaptions::statementBoxes(Database& db) {
    const QHash<QString, QString> grid = statisticsGrid(db);
    // The boxes of these columns take the grid's captions; the others show the column name.
    static const QStringList captioned = {
        QStringLiteral("送货车牌"), QStringLiteral("业务员"), QStringLiteral("采购单号"),
        QStringLiteral("商品编号"), QStringLiteral("名称"),   QStringLiteral("类别"),
        QStringLiteral("规格型号"), QStringLiteral("单位"),   QStringLiteral("数量"),
        QStringLiteral("售价"),     QStringLiteral("折扣"),   QStringLiteral("金额"),
        QStringLiteral("备注")};
    QHash<QString, QString> boxes;
    for (const auto& [field, setting] : StatementColumns::columns())
        boxes.insert(setting, captioned.contains(field) ? grid.value(field) : setting);
    return boxes;
}

// ---- CustomerStatement ---------------------------------------------------------------------

QStringList CustomerStatement::fields() {
    QStringList f;
    // Same order as StatementColumns::columns().
    for (const auto& [field, setting] : StatementColumns::columns())
        f << field;
    return f;
}

Outcome<ListStatement> CustomerStatement::statement(const ReportFilter& filter) const {
    const auto period = ReportPeriod::read(filter);
    if (!period) return period.refusal();
    ListStatement s;
    QStringList where;
    excludeVoided(where, s.params);
    if (period->bounded()) {
        where << QStringLiteral("shd.日期2 >= :fd AND shd.日期2 <= :td");
        s.params.append({QStringLiteral("fd"), *period->from});
        s.params.append({QStringLiteral("td"), *period->to});
    }
    const QString like = m_db.dialect().like();
    // Customer and product texts are bound as typed with the engine's LIKE operator. The product
    // test is on shdsp, so whenever a product is given, notes without product lines drop out of
    // the LEFT JOIN.
    if (!filter.customer.isEmpty()) {
        where << QStringLiteral("shd.客户名称 %1 :skh").arg(like);
        s.params.append({QStringLiteral("skh"), filter.customer});
    }
    if (!filter.product.isEmpty()) {
        where << QStringLiteral("shdsp.名称 %1 :shp").arg(like);
        s.params.append({QStringLiteral("shp"), filter.product});
    }
    // 月份 is selected as an empty constant, so that column is always blank.
    s.select =
        QStringLiteral(
            "SELECT shd.送货单号, shd.客户名称, shd.送货车牌, '' AS 月份, shd.日期2, shd.状态, "
            "shd.业务员, shdsp.id, shdsp.采购单号, shdsp.商品编号, shdsp.名称, shdsp.规格型号, "
            "shdsp.类别, shdsp.其它1, shdsp.其它2, shdsp.其它3, shdsp.单位, shdsp.数量, "
            "shdsp.售价, shdsp.折扣, shdsp.金额, shdsp.产地, shdsp.备注 "
            "FROM shd LEFT JOIN shdsp ON shd.送货单号 = shdsp.送货单号 WHERE ") +
        where.join(QStringLiteral(" AND "));
    // By line id first: the lines come product by product in the order of the customer's
    // working list, and within one product by note number.
    s.orderBy = QStringLiteral("shdsp.id NULLS FIRST, shd.送货单号, shdsp.sid");
    // Sums of 数量 are shown with 4 decimals and sums of 金额 with 2.
    s.shownSums = {{QStringLiteral("数量"), 4}, {QStringLiteral("金额"), 2}};
    return s;
}

StatementHeader CustomerStatement::header(const ReportFilter& filter) const {
    StatementHeader h;
    const QSqlRecord company = Settings(m_db).row();
    // A company column absent from the settings row gives empty text.
    const auto text = [&](const char* column) {
        return company.value(QString::fromUtf8(column)).toString();
    };
    h.gsmc = text("中文名称");
    h.dzdh = QStringLiteral("地址:") + text("公司地址") + QStringLiteral("  电话:") +
             text("公司电话") + QStringLiteral("  传真:") + text("公司传真");
    // The month line comes from the end date alone, formatted as "(yyyy年MM月)". An end date that
    // does not parse leaves yf untouched.
    if (const auto to = RecordSearch::parseDate(filter.dateTo))
        h.yf = to->toString(QStringLiteral("(yyyy年MM月)"));
    h.kfmc = filter.customer;
    // Here, and when no cust row matches, dh and cz are set to empty text, which printable()
    // writes over the template's fields. A found customer's empty phone or mobile is not assigned
    // at all.
    if (filter.customer.isEmpty()) {
        h.dh = QString();
        h.cz = QString();
        return h;
    }
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 联系电话, 手机 FROM cust WHERE 客户名称 = :n ORDER BY psid LIMIT 1"),
        {{QStringLiteral("n"), filter.customer}});
    if (!q.next()) {
        h.dh = QString();
        h.cz = QString();
        return h;
    }
    const QString phone = q.value(0).toString();
    const QString mobile = q.value(1).toString();
    if (!phone.isEmpty()) h.dh = phone;
    if (!mobile.isEmpty()) h.cz = mobile;
    return h;
}

Outcome<std::optional<report::Report>> CustomerStatement::printable(
    const ReportFilter& filter) const {
    const auto s = statement(filter);
    if (!s) return s.refusal();
    // The template is looked up before the rows are read, so a missing format gives an empty
    // optional without running the query.
    if (!FormatRegistry(m_db).findTemplate(FormatRegistry::statementFormat()))
        return std::optional<report::Report>();
    return printable(filter, ReportTable::read(m_db, *s));
}

Outcome<std::optional<report::Report>> CustomerStatement::printable(const ReportFilter& filter,
                                                                    const ReportTable& rows) const {
    const auto period = ReportPeriod::read(filter);
    if (!period) return period.refusal();
    const auto bytes = FormatRegistry(m_db).findTemplate(FormatRegistry::statementFormat());
    // No template, or an empty one, yields no report rather than a refusal. A template that fails
    // to load is refused with its error text.
    if (!bytes || bytes->isEmpty()) return std::optional<report::Report>();
    report::Report r;
    if (!r.load(*bytes))
        return Refusal::warning(QStringLiteral("\"%1\"的报表模板无法读取: %2")
                                    .arg(FormatRegistry::statementFormat(), r.errorString()));
    const QHash<QString, bool> shown = StatementColumns(m_db).read();
    // Hidden columns are removed one at a time, and each removal finds its cell in the layout
    // already shifted by the ones before it.
    for (const auto& [field, setting] : StatementColumns::columns())
        if (!shown.value(setting, true))
            removeTemplateColumn(r.reportTemplate(), datasetName(), field);
    // The dataset is attached under the same datasetName() the removal matched against.
    r.setDataset(rows.dataset(datasetName()));

    const StatementHeader h = header(filter);
    r.setText(QStringLiteral("gsmc"), h.gsmc);
    r.setText(QStringLiteral("dzdh"), h.dzdh);
    r.setText(QStringLiteral("yf"), h.yf);
    r.setText(QStringLiteral("kfmc"), h.kfmc);
    // dh and cz are written only when set; otherwise the template's own text stays.
    if (h.dh) r.setText(QStringLiteral("dh"), *h.dh);
    if (h.cz) r.setText(QStringLiteral("cz"), *h.cz);
    return std::optional<report::Report>(std::move(r));
}

bool CustomerStatement::removeTemplateColumn(report::ReportTemplate& t, const QString& dataset,
                                             const QString& field) {
    using report::BandKind;
    // The cell is found by the exact text [dataset."field"], compared case-insensitively after
    // trimming.
    const QString expression = QStringLiteral("[%1.\"%2\"]").arg(dataset, field);
    std::optional<QRectF> cell;
    for (const report::ReportBand& b : t.bands) {
        if (b.kind != BandKind::Master || b.dataset.compare(dataset, Qt::CaseInsensitive) != 0)
            continue;
        for (const report::ReportObject& o : b.objects)
            if (o.visible && o.text.trimmed().compare(expression, Qt::CaseInsensitive) == 0)
                cell = o.rect;
    }
    // false means the template has no such column and nothing was changed.
    if (!cell) return false;
    const double x0 = cell->x();
    const double w = cell->width();
    const double x1 = x0 + w;
    const auto shift = [&](report::ReportObject& o) {
        const QRectF r = o.rect;
        // Example: removing a cell at x=50, w=20 (x1=70) hides objects at x≈50 with width≈20 and
        // moves objects at x≥70 left by 20. An object spanning 40..90 shrinks to width 30, and one
        // at 30..50 is left alone.
        if (near(r.x(), x0) && near(r.width(), w)) {
            o.visible = false;
        } else if (r.x() >= x1 - 0.05) {
            o.rect.moveLeft(r.x() - w);
        } else if (r.x() <= x0 + 0.05 && r.right() >= x1 - 0.05) {
            o.rect.setWidth(r.width() - w);
        }
    };
    for (report::ReportBand& b : t.bands) {
        // Master and data-footer bands shift every object, whatever their dataset.
        if (b.kind == BandKind::Master || b.kind == BandKind::DataFooter) {
            for (report::ReportObject& o : b.objects)
                shift(o);
            continue;
        }
        // Page-footer and report-summary bands are never changed.
        if (b.kind != BandKind::PageHeader && b.kind != BandKind::ReportTitle) continue;
        // In a header band only the row of column titles moves: the cells level with the title
        // of this column.
        std::optional<double> rowTop;
        for (const report::ReportObject& o : b.objects)
            if (near(o.rect.x(), x0) && near(o.rect.width(), w)) rowTop = o.rect.y();
        // A header band with no cell of this column's position and width is skipped entirely.
        if (!rowTop) continue;
        for (report::ReportObject& o : b.objects)
            if (near(o.rect.y(), *rowTop)) shift(o);
    }
    return true;
}

}  // namespace dd
