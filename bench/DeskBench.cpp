// The delivery desk on the large database: one quick entry (scan of a product code) against the
// scratch-table algorithm it replaces, and the customer search run on every keystroke. Writes run
// inside an outer transaction that is rolled back, so the database stays as generated.
#include <QSqlQuery>

#include "Bench.h"
#include "desk/CustomerTree.h"
#include "desk/QuickEntry.h"

namespace {

struct Customer {
    QString name;
    qint64 psid = 0;
    QString code;  // a product with this customer's own price
};

Customer benchCustomer(dd::Database& db) {
    QSqlQuery q = db.query(QStringLiteral(
        "SELECT c.客户名称, c.psid, k.商品编号 FROM cust c JOIN khdj k ON k.客户名称 = c.客户名称 "
        "ORDER BY c.psid LIMIT 1"));
    if (!q.next()) return {};
    return {q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString()};
}

// The quick entry as first written: copy the catalogue into xzcp, apply the customer's prices row
// by row, search the copy, then add or raise the line.
void scratchTableEntry(dd::Database& db, const QString& text, const Customer& c) {
    db.exec(QStringLiteral("DELETE FROM xzcp"));
    db.exec(QStringLiteral(
        "INSERT INTO xzcp (商品编号, 名称, 规格型号, 单位, 售价, 客户名称, 备注, 类别, 产地, "
        "单位数量, 拼音码, 五笔码) SELECT sp.商品编号, sp.名称, sp.规格型号, sp.单位, sp.售价, "
        "NULL, sp.备注, sp.类别, sp.产地, sp.单位数量, sp.拼音码, sp.五笔码 FROM sp"));
    QSqlQuery prices = db.query(QStringLiteral("SELECT * FROM khdj WHERE 客户名称 = :kmc"),
                                {{QStringLiteral("kmc"), c.name}});
    while (prices.next())
        db.exec(QStringLiteral("UPDATE xzcp SET 售价 = :sj, 客户名称 = :kh WHERE 商品编号 = :pno"),
                {{QStringLiteral("sj"), prices.value(QStringLiteral("客户价格"))},
                 {QStringLiteral("kh"), prices.value(QStringLiteral("客户名称"))},
                 {QStringLiteral("pno"), prices.value(QStringLiteral("商品编号"))}});
    const QString like = db.dialect().like();
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    QSqlQuery matches =
        db.query(QStringLiteral("SELECT * FROM xzcp WHERE (商品编号 %1 :bh) OR (名称 %1 :mc) OR "
                                "(拼音码 %1 :pym) OR (五笔码 %1 :wbm)")
                     .arg(like),
                 {{QStringLiteral("bh"), pattern},
                  {QStringLiteral("mc"), pattern},
                  {QStringLiteral("pym"), pattern},
                  {QStringLiteral("wbm"), pattern}});
    int n = 0;
    QString code;
    while (matches.next()) {
        if (n == 0) code = matches.value(QStringLiteral("商品编号")).toString();
        ++n;
    }
    if (n != 1) return;
    const dd::Params key{{QStringLiteral("sbh"), code}, {QStringLiteral("kfmc"), c.name}};
    if (db.scalar(
              QStringLiteral("SELECT id FROM cust_sp WHERE 商品编号 = :sbh AND 客户名称 = :kfmc"),
              key)
            .isValid())
        db.exec(QStringLiteral("UPDATE cust_sp SET 数量 = COALESCE(数量, 0) + 1 "
                               "WHERE 商品编号 = :sbh AND 客户名称 = :kfmc"),
                key);
    else
        db.exec(QStringLiteral(
                    "INSERT INTO cust_sp (商品编号, 客户名称, 数量) VALUES (:sbh, :kfmc, 1)"),
                key);
}

}  // namespace

DD_BENCH(desk_quick_entry) {
    dd::Database& db = ctx.db();
    const Customer c = benchCustomer(db);
    if (c.name.isEmpty()) {
        ctx.note(QStringLiteral("quick entry"), 0, QStringLiteral("no customer with prices"));
        return;
    }
    dd::Transaction outer(db);
    dd::QuickEntry entry(db);
    const double measured =
        dd::bench::BenchContext::time([&] { entry.enter(c.code, c.name, c.psid); }, 21);
    const double baseline =
        dd::bench::BenchContext::time([&] { scratchTableEntry(db, c.code, c); }, 5);
    ctx.report(QStringLiteral("quick entry (scan one code, customer price)"), measured, baseline,
               QStringLiteral("scratch-table rebuild per scan"));
    // outer rolls back
}

DD_BENCH(desk_customer_search) {
    dd::Database& db = ctx.db();
    dd::CustomerTree tree(db);
    // What typing a customer's name produces, one keystroke at a time.
    const QStringList keystrokes = {QStringLiteral("客"),       QStringLiteral("客户"),
                                    QStringLiteral("客户01"),   QStringLiteral("客户019"),
                                    QStringLiteral("客户0199"), QStringLiteral("0571-8000")};
    const double measured = dd::bench::BenchContext::time(
                                [&] {
                                    for (const QString& k : keystrokes)
                                        tree.search(k);
                                },
                                11) /
                            keystrokes.size();
    // The search as first written: every matching row is read, the first one used.
    const QString like = db.dialect().like();
    const double baseline =
        dd::bench::BenchContext::time(
            [&] {
                for (const QString& k : keystrokes) {
                    const QString p = QLatin1Char('%') + k + QLatin1Char('%');
                    QSqlQuery q =
                        db.query(QStringLiteral("SELECT * FROM cust WHERE (客户编号 %1 :bh) OR "
                                                "(客户名称 %1 :mc) OR (送货地址 %1 :dz) OR "
                                                "(联系电话 %1 :dh) OR (手机 %1 :sj)")
                                     .arg(like),
                                 {{QStringLiteral("bh"), p},
                                  {QStringLiteral("mc"), p},
                                  {QStringLiteral("dz"), p},
                                  {QStringLiteral("dh"), p},
                                  {QStringLiteral("sj"), p}});
                    while (q.next()) {
                    }
                }
            },
            11) /
        keystrokes.size();
    ctx.report(QStringLiteral("customer search per keystroke"), measured, baseline,
               QStringLiteral("read every matching row"));
    const double build = dd::bench::BenchContext::time([&] { tree.build(); }, 5);
    ctx.note(QStringLiteral("customer tree build"), build);
}
