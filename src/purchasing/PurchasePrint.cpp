/*
 * Reads a purchase document's header and lines inside one read snapshot and binds them to the
 * template of a fixed registry format. toPdf renders that bound report to a file.
 */
#include "PurchasePrint.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>

#include "data/Database.h"
#include "printing/FormatRegistry.h"
#include "purchasing/Purchases.h"

namespace dd {

namespace {

// Keys are the field names. If a name appears twice, the later column's value replaces the earlier
// one.
QVariantMap mapOf(const QSqlRecord& r) {
    QVariantMap m;
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), r.value(i));
    return m;
}

}  // namespace

Outcome<report::Report> PurchasePrint::prepare(const QString& number) {
    // One consistent view of header and lines, also while another workstation edits them.
    ReadSnapshot snapshot(m_db);
    QSqlQuery h = m_db.forwardQuery(
        QStringLiteral("SELECT 单据编号, 日期, 供应商, 仓库名称, 工号, 状态 FROM purM "
                       "WHERE 单据编号 = :n"),
        {{QStringLiteral("n"), number}});
    // A missing document is refused before the template is looked up. A document with no lines
    // still prints, with an empty purddbt dataset.
    if (!h.next()) return Refusal::warning(Purchases::missingText(number));
    const QVariantMap header = mapOf(h.record());
    // The header result is finished before the lines query runs.
    h.finish();
    QList<QVariantMap> lines;
    QSqlQuery l =
        m_db.forwardQuery(QStringLiteral("SELECT * FROM purD WHERE 单据编号 = :n ORDER BY ID"),
                          {{QStringLiteral("n"), number}});
    while (l.next())
        lines << mapOf(l.record());
    l.finish();

    const auto xml = FormatRegistry(m_db).findTemplate(formatName());
    if (!xml)
        return Refusal::warning(
            QStringLiteral("报表格式\"%1\"没有报表模板, 不能打印!").arg(formatName()));
    report::Report r;
    if (!r.load(*xml))
        return Refusal::warning(
            QStringLiteral("报表格式 %1 无法载入:\n%2").arg(formatName(), r.errorString()));
    // The template sees the header as a dataset of exactly one row.
    r.setDataset(QStringLiteral("purmdbt"), QList<QVariantMap>{header});
    r.setDataset(QStringLiteral("purddbt"), lines);
    return r;
}

Result PurchasePrint::toPdf(const QString& number, const QString& path) {
    auto r = prepare(number);
    if (!r) return r.refusal();
    QString error;
    // Refusals from prepare are passed on unchanged; only a render failure becomes an error.
    if (!r->renderToPdf(path, &error)) return Refusal::error(error);
    return done();
}

}  // namespace dd
