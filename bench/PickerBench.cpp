// The desk's product picker on the large database: opening it for a customer with prices of its
// own (the list at the customer's prices, first screenful read), against the raw catalogue query
// on the same file and against the scratch table rebuilt on every opening that it replaces; and
// one keystroke of its search. Writes run inside an outer transaction that is rolled back.
#include <QSqlQuery>

#include "Bench.h"
#include "desk/CustomerTree.h"
#include "desk/DeliveryPickers.h"

namespace {

// What a list view reads on opening: one batch of rows.
constexpr int kScreenful = 256;

int readScreenful(QSqlQuery& q) {
    int n = 0;
    while (n < kScreenful && q.next())
        ++n;
    return n;
}

struct Customer {
    QString name;
    qint64 psid = 0;
};

Customer customerWithMostPrices(dd::Database& db) {
    QSqlQuery q = db.query(QStringLiteral(
        "SELECT c.客户名称, MIN(c.psid) FROM khdj k JOIN cust c ON c.客户名称 = k.客户名称 "
        "GROUP BY c.客户名称 ORDER BY COUNT(*) DESC LIMIT 1"));
    if (!q.next()) return {};
    return {q.value(0).toString(), q.value(1).toLongLong()};
}

// The picker as first written: the catalogue copied into xzcp, the customer's prices applied row
// by row, then the copy listed.
void scratchTableOpening(dd::Database& db, const QString& customer) {
    db.exec(QStringLiteral("DELETE FROM xzcp"));
    db.exec(QStringLiteral(
        "INSERT INTO xzcp (商品编号, 名称, 类别, 规格型号, 单位, 售价, 客户名称, 备注) "
        "SELECT sp.商品编号, sp.名称, sp.类别, sp.规格型号, sp.单位, sp.售价, NULL, sp.备注 "
        "FROM sp"));
    QSqlQuery prices = db.query(QStringLiteral("SELECT * FROM khdj WHERE 客户名称 = :kmc"),
                                {{QStringLiteral("kmc"), customer}});
    while (prices.next())
        db.exec(QStringLiteral("UPDATE xzcp SET 售价 = :sj, 客户名称 = :kh WHERE 商品编号 = :pno"),
                {{QStringLiteral("sj"), prices.value(QStringLiteral("客户价格"))},
                 {QStringLiteral("kh"), prices.value(QStringLiteral("客户名称"))},
                 {QStringLiteral("pno"), prices.value(QStringLiteral("商品编号"))}});
    QSqlQuery list = db.query(QStringLiteral("SELECT * FROM xzcp ORDER BY 商品编号"));
    readScreenful(list);
}

}  // namespace

DD_BENCH(product_picker) {
    dd::Database& db = ctx.db();
    const Customer c = customerWithMostPrices(db);
    if (c.name.isEmpty()) {
        ctx.note(QStringLiteral("product picker"), 0, QStringLiteral("no customer with prices"));
        return;
    }
    dd::Transaction outer(db);
    const double opening = dd::bench::BenchContext::time(
        [&] {
            dd::DeliveryProductPicker picker(db, c.name, c.psid);
            QSqlQuery q = picker.list().list();
            readScreenful(q);
        },
        21);
    // The catalogue as it is, without the customer's prices or ticks: the least any list of it
    // can cost.
    const double raw = dd::bench::BenchContext::time(
        [&] {
            QSqlQuery q = db.query(
                QStringLiteral("SELECT spid, 商品编号, 名称, 类别, 规格型号, 单位, 售价, 备注 "
                               "FROM sp ORDER BY 商品编号"));
            readScreenful(q);
        },
        21);
    ctx.report(QStringLiteral("product picker opening (customer prices, first screenful)"), opening,
               raw, QStringLiteral("raw catalogue query"));
    const double scratch =
        dd::bench::BenchContext::time([&] { scratchTableOpening(db, c.name); }, 3);
    ctx.report(QStringLiteral("product picker opening"), opening, scratch,
               QStringLiteral("scratch table rebuilt per opening"));

    // One keystroke of the search box: the list read again for the text.
    dd::DeliveryProductPicker picker(db, c.name, c.psid);
    const QStringList keystrokes = {QStringLiteral("P"), QStringLiteral("P1"),
                                    QStringLiteral("P12"), QStringLiteral("P123")};
    const double typing = dd::bench::BenchContext::time(
                              [&] {
                                  for (const QString& k : keystrokes) {
                                      QSqlQuery q = picker.list().list(k);
                                      readScreenful(q);
                                  }
                              },
                              11) /
                          keystrokes.size();
    ctx.note(QStringLiteral("product picker search per keystroke"), typing);
    // "全选" over the whole catalogue, then "确定&T": every product onto the list in one go.
    const double all = dd::bench::BenchContext::time(
        [&] {
            picker.list().tickMatching({}, true);
            picker.confirm();
        },
        3);
    ctx.note(QStringLiteral("product picker: tick all and add"), all,
             QStringLiteral("whole catalogue onto one list"));
    // outer rolls back

    // The customer tree's search when nothing but the pinyin initials can match: every name read.
    dd::CustomerTree tree(db);
    const double initials =
        dd::bench::BenchContext::time([&] { tree.search(QStringLiteral("zzq")); }, 11);
    ctx.note(QStringLiteral("customer search by pinyin initials, no match"), initials);
}
