/*
 * Binds one order to a report template for printing. prepare() first checks the format name. It
 * then reads the header under a ReadSnapshot and loads the template that FormatRegistry holds for
 * that format. A packing format gets the label dataset from labels(); every other format gets the
 * header and line datasets, and the production notice also gets the issuer's name. toPdf() runs
 * prepare(), marks a production notice as scheduled whatever prepare() returned, and only then
 * validates and renders.
 */
#include "OrderPrint.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>
#include <cmath>

#include "core/Money.h"
#include "data/Database.h"
#include "data/Settings.h"
#include "orders/Orders.h"
#include "printing/FormatRegistry.h"

namespace dd {

namespace {

// A report dataset is a list of these maps, one per result row, keyed by field name.
QVariantMap mapOf(const QSqlRecord& r) {
    QVariantMap m;
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), r.value(i));
    return m;
}

}  // namespace

// The menu in OrderWindow gives entry 0 its own caption, so the generic format must stay first.
const QStringList& OrderPrint::packingFormats() {
    static const QStringList f = {QStringLiteral("箱单"), QStringLiteral("Ulmar箱单"),
                                  QStringLiteral("Pessa箱单"), QStringLiteral("Corvan箱单"),
                                  QStringLiteral("Zelmor箱单")};
    return f;
}

bool OrderPrint::isFormat(const QString& name) {
    return name == orderFormat() || name == productionFormat() || packingFormats().contains(name);
}

// The address comes from the cust row with the lowest psid for the order's customer name.
// Duplicate customer names therefore still give one row per order line.
QList<QVariantMap> OrderPrint::labels(const QString& number) {
    QList<QVariantMap> out;
    // Orders of a customer the customer list lacks still get their labels, without an address.
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral(
            "SELECT ddM.单据编号, ddD.商品编号, ddD.名称, cust.送货地址, ddM.客户名称, "
            "ddM.工号, ddD.规格型号, ddD.合同货号, ddD.类别, ddD.数量, ddD.产地, "
            "ddD.纸质, ddD.工作压力 FROM ddM INNER JOIN ddD ON ddM.单据编号 = "
            "ddD.单据编号 LEFT JOIN cust ON cust.psid = (SELECT MIN(c.psid) FROM cust "
            "c WHERE c.客户名称 = ddM.客户名称) WHERE ddM.单据编号 = :dh ORDER BY ddD.ID"),
        {{QStringLiteral("dh"), number}});
    while (q.next()) {
        QVariantMap row = mapOf(q.record());
        // The barcode is the order number, a blank and the product code, e.g. "DD01" and "P7" give
        // "DD01 P7".
        row.insert(QStringLiteral("条码"),
                   q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString());
        // 单据编号 is removed only after it has been used in 条码.
        row.remove(QStringLiteral("单据编号"));
        // A null quantity counts as zero and yields no labels.
        const double quantity = q.value(9).isNull() ? 0 : q.value(9).toDouble();
        // Subtracting 1e-9 before ceil rounds any real fraction up, while a whole number stored
        // with a tiny excess gains no extra label. For example, 2.5 gives 3, 3.0000000001 gives 3,
        // 0.2 gives 1, and zero or less gives none.
        const double count = quantity > 0 ? std::ceil(quantity - 1e-9) : 0;
        // At most one million labels are made per line, whatever the quantity.
        for (int i = 0; i < int(std::min<double>(count, 1e6)); ++i)
            out << row;
    }
    return out;
}

// The format is checked before any database read, so an unknown format is refused even for a
// missing order.
Outcome<report::Report> OrderPrint::prepare(const QString& number, const QString& format) {
    if (!isFormat(format))
        return Refusal::warning(QStringLiteral("没有这种订单打印格式: %1").arg(format));
    // One consistent view of header and lines, also while another workstation edits them.
    ReadSnapshot snapshot(m_db);
    QSqlQuery h = m_db.forwardQuery(QStringLiteral("SELECT * FROM ddM WHERE 单据编号 = :n"),
                                    {{QStringLiteral("n"), number}});
    if (!h.next()) return Refusal::warning(Orders::missingText(number));
    const QVariantMap header = mapOf(h.record());
    // The header query is released before the template and line reads that follow.
    h.finish();

    const auto xml = FormatRegistry(m_db).findTemplate(format);
    if (!xml)
        return Refusal::warning(
            QStringLiteral("报表格式\"%1\"没有报表模板, 不能打印!").arg(format));
    report::Report r;
    if (!r.load(*xml))
        return Refusal::warning(
            QStringLiteral("报表格式 %1 无法载入:\n%2").arg(format, r.errorString()));

    // A packing list returns with only the label dataset bound; ddmdbt and ddddbt are left unset.
    if (packingFormats().contains(format)) {
        const QList<QVariantMap> rows = labels(number);
        if (rows.isEmpty())
            return Refusal::warning(
                QStringLiteral("订单 %1 没有可打印箱单的产品数量!").arg(number));
        r.setDataset(QStringLiteral("dyxddst"), rows);
        return r;
    }
    QList<QVariantMap> lines;
    QSqlQuery l =
        m_db.forwardQuery(QStringLiteral("SELECT * FROM ddD WHERE 单据编号 = :n ORDER BY ID"),
                          {{QStringLiteral("n"), number}});
    while (l.next())
        lines << mapOf(l.record());
    l.finish();
    r.setDataset(QStringLiteral("ddmdbt"), QList<QVariantMap>{header});
    r.setDataset(QStringLiteral("ddddbt"), lines);
    // The issuer text kdr is the operator's name when the flag 打印用户名 is set, otherwise the stored
    // text 开单人.
    if (format == productionFormat()) {
        const Settings settings(m_db);
        r.setText(QStringLiteral("kdr"), settings.flag(QStringLiteral("打印用户名"))
                                             ? m_session.operatorName()
                                             : settings.text(QStringLiteral("开单人")));
    }
    return r;
}

Result OrderPrint::toPdf(const QString& number, const QString& format, const QString& path) {
    // prepare() runs first, but its result is looked at only after the mark below. So a missing
    // order or template still leads to the UPDATE, which matches no row for an unknown number.
    auto r = prepare(number, format);
    // The workshop was told (or is to be told) about the order either way.
    if (format == productionFormat()) {
        Transaction tx(m_db);
        m_db.exec(QStringLiteral("UPDATE ddM SET 排产 = :p WHERE 单据编号 = :n"),
                  {{QStringLiteral("p"), Orders::scheduledMark()}, {QStringLiteral("n"), number}});
        tx.commit();
    }
    if (!r) return r.refusal();
    QString error;
    // A report that fails validation is a warning, while a failed render is an error.
    if (!r->validate(&error)) return Refusal::warning(error);
    if (!r->renderToPdf(path, &error)) return Refusal::error(error);
    return done();
}

}  // namespace dd
