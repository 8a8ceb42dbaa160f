/*
 * Builds the parameterised SQL for the purchase reconciliation report from the filter boxes,
 * supplies the drop-down choices, and binds the same rows to a template file for printing.
 * statement is the only place the query is built. prepare calls it first, so invalid dates are
 * refused before any template file is read, and then fills the template's dataset and its heading
 * text.
 */
#include "PurchaseReconciliation.h"

#include "cheques/TemplateFiles.h"
#include "reports/ReportFilter.h"
#include "reports/ReportTable.h"

namespace dd {

namespace {

// Reads only the first column, as text. The callers' SQL already excludes NULLs and sorts, so the
// list has no blanks and keeps the database's order.
QStringList distinctValues(Database& db, const QString& sql) {
    QStringList out;
    QSqlQuery q = db.forwardQuery(sql);
    while (q.next())
        out << q.value(0).toString();
    return out;
}

}  // namespace

// Built once on the first call and shared afterwards. The order matches the SELECT column order in
// statement.
const QStringList& PurchaseReconciliation::fields() {
    static const QStringList f = {
        QStringLiteral("日期"),     QStringLiteral("单据编号"), QStringLiteral("供应商"),
        QStringLiteral("仓库名称"), QStringLiteral("工号"),     QStringLiteral("商品编号"),
        QStringLiteral("名称"),     QStringLiteral("规格型号"), QStringLiteral("单位"),
        QStringLiteral("数量"),     QStringLiteral("进价"),     QStringLiteral("折扣"),
        QStringLiteral("金额"),     QStringLiteral("类别"),     QStringLiteral("产地"),
        QStringLiteral("备注")};
    return f;
}

Outcome<ListStatement> PurchaseReconciliation::statement(const PurchaseFilter& filter) const {
    const auto period = ReportPeriod::read(filter.dateFrom, filter.dateTo);
    if (!period) return period.refusal();
    ListStatement s;
    QStringList where;
    // Only a bounded period adds the date condition, and it always adds both parameters together.
    if (period->bounded()) {
        where << QStringLiteral("purM.日期 >= :fd AND purM.日期 <= :td");
        s.params.append({QStringLiteral("fd"), *period->from});
        s.params.append({QStringLiteral("td"), *period->to});
    }
    const Dialect& d = m_db.dialect();
    // Conditions are joined with AND, each with its own named parameter, so any mix of boxes can
    // be filled or left empty.
    if (!filter.supplier.isEmpty()) {
        where << d.likeParam(QStringLiteral("purM.供应商"), QStringLiteral("gys"));
        s.params.append({QStringLiteral("gys"),
                         Dialect::escapeLike(filter.supplier, Dialect::Wildcards::Typed)});
    }
    // A product condition also drops documents without lines. Their joined 名称 is NULL, and NULL
    // LIKE anything is never true, so such a document only appears when the product box is empty.
    if (!filter.product.isEmpty()) {
        where << d.likeParam(QStringLiteral("purD.名称"), QStringLiteral("hp"));
        s.params.append(
            {QStringLiteral("hp"), Dialect::escapeLike(filter.product, Dialect::Wildcards::Typed)});
    }
    // The LEFT JOIN keeps a document without lines as one row whose purD columns are NULL.
    s.select = QStringLiteral(
                   "SELECT purM.日期, purM.单据编号, purM.供应商, purM.仓库名称, purM.工号, "
                   "purD.商品编号, purD.名称, purD.规格型号, purD.单位, purD.数量, purD.进价, "
                   "purD.折扣, purD.金额, purD.类别, purD.产地, purD.备注 "
                   "FROM purM LEFT JOIN purD ON purM.单据编号 = purD.单据编号") +
               (where.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    // purD.ID comes last so each document's lines stay in ID order within the date, supplier and
    // number grouping.
    s.orderBy = QStringLiteral("purM.日期, purM.供应商, purM.单据编号, purD.ID");
    s.shownSums = {{QStringLiteral("数量"), 4}, {QStringLiteral("金额"), 2}};
    s.fetchAll = true;
    return s;
}

QStringList PurchaseReconciliation::supplierChoices() {
    return distinctValues(m_db, QStringLiteral("SELECT DISTINCT 供应商 FROM purM "
                                               "WHERE 供应商 IS NOT NULL ORDER BY 供应商"));
}

QStringList PurchaseReconciliation::productChoices() {
    return distinctValues(
        m_db,
        QStringLiteral("SELECT DISTINCT 名称 FROM purD WHERE 名称 IS NOT NULL ORDER BY 名称"));
}

// Unlike PurchasePrint, this template comes from a file in folder rather than from the registry. A
// file that is found but does not parse is refused with its path.
Outcome<report::Report> PurchaseReconciliation::prepare(const QString& folder,
                                                        const PurchaseFilter& filter) {
    const auto s = statement(filter);
    if (!s) return s.refusal();
    const auto loaded = TemplateFiles(folder).load(templateFile());
    if (!loaded) return loaded.refusal();
    report::Report r;
    if (!r.load(loaded->xml))
        return Refusal::warning(
            QStringLiteral("报表格式 %1 无法载入:\n%2").arg(loaded->path, r.errorString()));
    // The table is read with the same statement the grid runs, so for one filter the printout and
    // the grid list the same rows.
    const ReportTable table = ReportTable::read(m_db, *s);
    r.setDataset(table.dataset(dataset()));
    // period is dereferenced without a check because statement above read the same two boxes and
    // would already have refused.
    const auto period = ReportPeriod::read(filter.dateFrom, filter.dateTo);
    QStringList what{QStringLiteral("日期：%1").arg(period->text())};
    if (!filter.supplier.isEmpty()) what << QStringLiteral("供应商：%1").arg(filter.supplier);
    if (!filter.product.isEmpty()) what << QStringLiteral("产品：%1").arg(filter.product);
    // The heading text is the date part alone, or followed by "供应商：A" and "产品：B" when those boxes
    // are filled, separated by two spaces.
    r.setText(QStringLiteral("tjsj"), what.join(QStringLiteral("  ")));
    return r;
}

}  // namespace dd
