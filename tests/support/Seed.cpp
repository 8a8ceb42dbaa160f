/*
 * Writes the rows tests start from straight into the tables, and checks stored notes against stock
 * afterwards. The dd::test builders take SeedProduct and SeedLine values and fill fixed sets of
 * columns, deriving each line's 金额 and a note's 总金额 and 大写金额 the way amountOf computes them. The
 * seed builders instead merge a few required columns with any extra `columns` a test passes, and
 * turn that map into one bound INSERT. stockByCode and noteNumbers take a snapshot before a run,
 * and inconsistencies compares the state after the run with that snapshot.
 */
#include "Seed.h"

#include <QSqlQuery>
#include <QStringList>
#include <cmath>

#include "core/Capitals.h"
#include "core/NumberGenerator.h"
#include "data/Database.h"

namespace dd::test {

namespace {

// A null of type double, so an unset optional stores NULL in a numeric column rather than a
// number.
QVariant orNull(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

// The discount is a percentage of the base, not an amount taken off: quantity 3 at price 2 with
// discount 90 gives 6 × 90 / 100 = 5.4, and without a discount the amount is 6.
double amountOf(const SeedLine& l) {
    const double base = l.quantity * l.price;
    return l.discount ? base * *l.discount / 100 : base;
}

}  // namespace

void addProducts(Database& db, const QList<SeedProduct>& products) {
    // All products go in under one transaction and become visible together at commit.
    Transaction tx(db);
    for (const SeedProduct& p : products)
        db.exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 售价, 单位, 库存, 规格型号, 类别, "
                               "拼音码, 单位数量) VALUES (:c, :n, :p, :u, :s, :m, :k, :py, :uc)"),
                {{QStringLiteral("c"), p.code},
                 {QStringLiteral("n"), p.name},
                 {QStringLiteral("p"), p.price},
                 {QStringLiteral("u"), p.unit},
                 {QStringLiteral("s"), p.stock},
                 {QStringLiteral("m"), p.model},
                 {QStringLiteral("k"), p.category},
                 {QStringLiteral("py"), p.pinyin},
                 {QStringLiteral("uc"), orNull(p.unitCount)}});
    tx.commit();
}

qint64 addCustomer(Database& db, const QString& name, const QString& code, qint64 fatherPsid) {
    // 是否打印单价 is always written false; the psid returned is the key the insert generates.
    return db.insert(QStringLiteral("INSERT INTO cust (FatherId, 客户名称, 客户编号, 是否打印单价) "
                                    "VALUES (:f, :n, :c, :h)"),
                     {{QStringLiteral("f"), fatherPsid},
                      {QStringLiteral("n"), name},
                      {QStringLiteral("c"), code},
                      {QStringLiteral("h"), false}},
                     QStringLiteral("psid"));
}

qint64 addWorkingLine(Database& db, qint64 psid, const QString& customer, const SeedLine& line) {
    // The unit is fixed to '个', and 金额 is derived from the line, so quantity, price and an
    // optional discount alone decide it.
    return db.insert(
        QStringLiteral("INSERT INTO cust_sp (psid, 客户名称, 商品编号, 名称, 规格型号, 数量, 售价, "
                       "折扣, 金额, 单位) VALUES (:p, :k, :c, :n, :m, :q, :pr, :d, :a, '个')"),
        {{QStringLiteral("p"), psid},
         {QStringLiteral("k"), customer},
         {QStringLiteral("c"), line.code},
         {QStringLiteral("n"), line.name},
         {QStringLiteral("m"), line.model},
         {QStringLiteral("q"), line.quantity},
         {QStringLiteral("pr"), line.price},
         {QStringLiteral("d"), orNull(line.discount)},
         {QStringLiteral("a"), amountOf(line)}},
        QStringLiteral("id"));
}

void addNote(Database& db, const QString& number, const QString& customer, const QString& status,
             const QList<SeedLine>& lines, QDate day) {
    Transaction tx(db);
    // This is the unrounded sum of the line amounts; the header needs it, which is why the header
    // is inserted after the lines.
    double sum = 0;
    // Line ids restart at 1 for each note, so the lines of a second note are also numbered 1, 2,
    // and so on.
    int id = 0;
    for (const SeedLine& l : lines) {
        sum += amountOf(l);
        db.exec(
            QStringLiteral("INSERT INTO shdsp (id, 送货单号, 客户名称, 商品编号, 名称, 规格型号, "
                           "数量, 售价, 折扣, 金额, 单位) VALUES (:id, :no, :k, :c, :n, :m, :q, "
                           ":p, :d, :a, '个')"),
            {{QStringLiteral("id"), ++id},
             {QStringLiteral("no"), number},
             {QStringLiteral("k"), customer},
             {QStringLiteral("c"), l.code},
             {QStringLiteral("n"), l.name},
             {QStringLiteral("m"), l.model},
             {QStringLiteral("q"), l.quantity},
             {QStringLiteral("p"), l.price},
             {QStringLiteral("d"), orNull(l.discount)},
             {QStringLiteral("a"), amountOf(l)}});
    }
    // 总金额 is rounded to cents, so a sum of 10.006 becomes round(1000.6) / 100 = 10.01. 日期 holds
    // the text form from NumberGenerator and 日期2 holds the date itself.
    db.exec(QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 状态, 日期, 日期2, 总金额, "
                           "大写金额) VALUES (:n, :c, :s, :d, :d2, :t, :dx)"),
            {{QStringLiteral("n"), number},
             {QStringLiteral("c"), customer},
             {QStringLiteral("s"), status},
             {QStringLiteral("d"), NumberGenerator::dateText(day)},
             {QStringLiteral("d2"), day},
             {QStringLiteral("t"), std::round(sum * 100) / 100},
             {QStringLiteral("dx"), QStringLiteral("人民币") + Capitals::text(sum)}});
    // The header and its lines become visible together.
    tx.commit();
}

QHash<QString, double> stockByCode(Database& db) {
    QHash<QString, double> stock;
    // Products with a NULL 库存 count as 0, and a code that appears twice in sp keeps the last value
    // read.
    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT 商品编号, COALESCE(库存, 0) FROM sp"));
    while (q.next())
        stock.insert(q.value(0).toString(), q.value(1).toDouble());
    return stock;
}

QStringList noteNumbers(Database& db) {
    QStringList numbers;
    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT 送货单号 FROM shd"));
    while (q.next())
        numbers << q.value(0).toString();
    return numbers;
}

QStringList inconsistencies(Database& db, const QHash<QString, double>& stockBefore,
                            const QStringList& notesBefore) {
    // Each check below appends one readable message per problem it finds, in the order of the
    // queries.
    QStringList found;
    // These are headers that have no line at all.
    QSqlQuery empty = db.forwardQuery(QStringLiteral(
        "SELECT 送货单号 FROM shd WHERE NOT EXISTS (SELECT 1 FROM shdsp WHERE shdsp.送货单号 = "
        "shd.送货单号)"));
    while (empty.next())
        found << QStringLiteral("送货单 %1 没有明细").arg(empty.value(0).toString());
    // DISTINCT gives one message per missing note, however many lines point at it.
    QSqlQuery orphans = db.forwardQuery(QStringLiteral(
        "SELECT DISTINCT 送货单号 FROM shdsp WHERE NOT EXISTS (SELECT 1 FROM shd WHERE "
        "shd.送货单号 = shdsp.送货单号)"));
    while (orphans.next())
        found << QStringLiteral("明细的送货单 %1 不存在").arg(orphans.value(0).toString());
    QSqlQuery totals = db.forwardQuery(
        QStringLiteral("SELECT shd.送货单号, COALESCE(shd.总金额, 0), (SELECT "
                       "COALESCE(SUM(COALESCE(金额, 0)), 0) FROM shdsp WHERE shdsp.送货单号 = "
                       "shd.送货单号) FROM shd"));
    while (totals.next()) {
        const double total = totals.value(1).toDouble();
        const double sum = totals.value(2).toDouble();
        // A header stored rounded to cents may differ from the exact sum of its lines by up to
        // half a cent, so only a larger gap counts: 10.004 against 10.00 passes, while 10.01
        // against 10.00 is reported. The 1e-9 absorbs floating-point error at exactly 0.005.
        if (std::fabs(total - sum) > 0.005 + 1e-9)
            found << QStringLiteral("送货单 %1 总金额 %2 与明细合计 %3 不符")
                         .arg(totals.value(0).toString())
                         .arg(total)
                         .arg(sum);
    }

    QHash<QString, double> expected = stockBefore;
    // Only notes whose status is not '未打印' took stock. Only notes missing from notesBefore are
    // counted, because older notes are already reflected in stockBefore.
    QSqlQuery taken = db.forwardQuery(QStringLiteral(
        "SELECT shd.送货单号, shdsp.商品编号, COALESCE(shdsp.数量, 0) FROM shdsp JOIN shd ON "
        "shd.送货单号 = shdsp.送货单号 WHERE shd.状态 <> '未打印'"));
    while (taken.next()) {
        if (notesBefore.contains(taken.value(0).toString())) continue;
        // operator[] adds a missing code at 0 before subtracting, so a code absent from the
        // snapshot is expected at minus the quantity taken.
        expected[taken.value(1).toString()] -= taken.value(2).toDouble();
    }
    const QHash<QString, double> now = stockByCode(db);
    // Only products present now are checked. A code found neither in the snapshot nor in the new
    // notes is compared with itself and is never reported.
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto before = expected.constFind(it.key());
        const double want = before == expected.cend() ? it.value() : before.value();
        if (std::fabs(want - it.value()) > 1e-6)
            found << QStringLiteral("商品 %1 库存 %2, 应为 %3")
                         .arg(it.key())
                         .arg(it.value())
                         .arg(want);
    }
    return found;
}

}  // namespace dd::test

namespace dd::test::seed {

namespace {

// INSERT INTO table (given columns + extra columns) VALUES (…), every value bound.
QString insertSql(const QString& table, const QVariantMap& values, Params& params) {
    // Placeholder names come from the running size of params, so calls that share one Params get
    // v0, v1 and so on without clashing. Column names go into the SQL text as given, while values
    // are bound. QVariantMap iterates in key order, which keeps names and holders aligned.
    QStringList names, holders;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString holder = QStringLiteral("v%1").arg(params.size());
        names << it.key();
        holders << QLatin1Char(':') + holder;
        params.push_back({holder, it.value()});
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, names.join(QLatin1Char(',')), holders.join(QLatin1Char(',')));
}

QVariantMap merged(QVariantMap values, const QVariantMap& columns) {
    // Entries in `columns` replace defaults of the same name, so a test can override, for example,
    // the derived 金额 of a working line.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

}  // namespace

qint64 customer(Database& db, const QString& name, qint64 father, const QVariantMap& columns) {
    Params params;
    // FatherId 0 puts the customer at the top of the tree. Only the name and the parent are set
    // unless `columns` adds more.
    const QString sql = insertSql(
        QStringLiteral("cust"),
        merged({{QStringLiteral("客户名称"), name}, {QStringLiteral("FatherId"), father}}, columns),
        params);
    return db.insert(sql, params, QStringLiteral("psid"));
}

void product(Database& db, const QString& code, const QString& name, const QVariant& price,
             const QVariantMap& columns) {
    Params params;
    // The price is taken as a QVariant rather than a double, so a test can pass any value the
    // column accepts.
    const QString sql = insertSql(QStringLiteral("sp"),
                                  merged({{QStringLiteral("商品编号"), code},
                                          {QStringLiteral("名称"), name},
                                          {QStringLiteral("售价"), price}},
                                         columns),
                                  params);
    db.exec(sql, params);
}

qint64 workingLine(Database& db, qint64 psid, const QString& customer, const QString& code,
                   double quantity, double price, const QVariantMap& columns) {
    Params params;
    // 金额 is quantity × price with no discount, so 3 at 2.5 gives 7.5.
    const QString sql = insertSql(QStringLiteral("cust_sp"),
                                  merged({{QStringLiteral("psid"), psid},
                                          {QStringLiteral("客户名称"), customer},
                                          {QStringLiteral("商品编号"), code},
                                          {QStringLiteral("数量"), quantity},
                                          {QStringLiteral("售价"), price},
                                          {QStringLiteral("金额"), quantity * price}},
                                         columns),
                                  params);
    return db.insert(sql, params, QStringLiteral("id"));
}

void note(Database& db, const QString& number, const QString& customer, const QString& status,
          double total, const QDate& day, const QVariantMap& columns) {
    Params params;
    // Only the header is written. The total is stored as given, not derived from any lines, and 日期
    // is stored as yyyy年MM月dd日 text next to the QDate in 日期2.
    const QString sql =
        insertSql(QStringLiteral("shd"),
                  merged({{QStringLiteral("送货单号"), number},
                          {QStringLiteral("客户名称"), customer},
                          {QStringLiteral("状态"), status},
                          {QStringLiteral("总金额"), total},
                          {QStringLiteral("日期"), day.toString(QStringLiteral("yyyy年MM月dd日"))},
                          {QStringLiteral("日期2"), day}},
                         columns),
                  params);
    db.exec(sql, params);
}

}  // namespace dd::test::seed
