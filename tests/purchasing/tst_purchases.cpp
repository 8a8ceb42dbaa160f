// Purchase documents: numbers, line amounts, the quick entry, booking into stock once, closed
// documents, copies, deletions, adding unknown products, and the reconciliation's filters.
#include <QSqlQuery>
#include <QTest>

#include "Seed.h"
#include "TempDatabase.h"
#include "core/PurchaseStatus.h"
#include "data/Clock.h"
#include "data/Settings.h"
#include "masterdata/Pickers.h"
#include "purchasing/PurchaseReconciliation.h"
#include "purchasing/Purchases.h"
#include "reports/ReportTable.h"

using namespace dd;
using dd::test::SeedProduct;
using dd::test::TempDatabase;

namespace {

// Checks the `Purchases` service and `PurchaseReconciliation` directly against a temporary
// database, with no widgets. A `FixedClock` set to 2026-12-12 10:30 supplies document dates,
// numbers and audit times; tests move its day and `init` sets it back. `init` also builds a fresh
// database for each test function, with three products whose seeded stock the tests read as A1 =
// 10, A10 = 5 and B = 0, and A1's price set to 12.5. The helpers `purchases`, `document`, `stock`,
// `status` and `line` wrap the calls the tests repeat. Failures are seen as a `Result` whose
// `refusal()` carries the message, except the injected database faults, which throw `DbError`.
const Session kAdmin{QStringLiteral("Admin"), QStringLiteral("管理")};
const Session kClerk{QStringLiteral("小王"), QStringLiteral("操作")};

}  // namespace

class TestPurchases : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempDatabase> m_t;
    FixedClock m_clock{QDateTime(QDate(2026, 12, 12), QTime(10, 30))};
    Database& db() { return m_t->db(); }
    // Each call builds a new `Purchases` on the same database and clock. The session decides the
    // clerk name written to headers and, as `deletion` shows, whether a booked document may be
    // removed.
    Purchases purchases(const Session& s = kAdmin) { return Purchases(db(), s, m_clock); }
    double stock(const QString& code) {
        return db().scalar("SELECT 库存 FROM sp WHERE 商品编号 = :c", {{"c", code}}).toDouble();
    }
    QString status(const QString& number) {
        return db().scalar("SELECT 状态 FROM purM WHERE 单据编号 = :n", {{"n", number}}).toString();
    }
    QSqlRecord line(qint64 id) {
        QSqlQuery q = db().query("SELECT * FROM purD WHERE ID = :id", {{"id", id}});
        // Returns an empty record when no line has that id, so a `value()` read on it gives an
        // invalid value rather than failing.
        return q.next() ? q.record() : QSqlRecord();
    }
    // A document with lines (code, quantity, price).
    QString document(const QList<std::tuple<QString, QString, QString>>& lines,
                     const QString& supplier = QStringLiteral("甲供应商")) {
        // Created as Admin with the warehouse "一号仓". A refused line stops the whole run through
        // `qFatal`, because later checks would be meaningless without it.
        Purchases p = purchases();
        const auto n = p.create(supplier, QStringLiteral("一号仓"));
        for (const auto& [code, q, price] : lines)
            if (!p.addProductLine(*n, code, q, price).ok()) qFatal("line not added");
        return *n;
    }

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        // The clock is reset here because some tests move its day, and the member outlives each
        // test function.
        m_clock.set(QDateTime(QDate(2026, 12, 12), QTime(10, 30)));
        m_t = std::make_unique<TempDatabase>();
        test::addProducts(
            db(), {SeedProduct("A1", "螺丝", 2, 10, "ls"), SeedProduct("A10", "螺母", 3, 5, "lm"),
                   SeedProduct("B", "垫片", 1, 0, "dp")});
        db().exec("UPDATE sp SET 进价 = 12.5 WHERE 商品编号 = 'A1'");
    }
    void cleanup() { m_t.reset(); }

    void newDocumentsTakeJhNumbers() {
        Purchases p = purchases(kClerk);
        // The first call names the supplier and warehouse. The second passes nothing, and its
        // number still follows in sequence: 0001, then 0002.
        const auto first = p.create(QStringLiteral("甲供应商"), QStringLiteral("一号仓"));
        const auto second = p.create();
        QVERIFY(first.ok() && second.ok());
        QCOMPARE(*first, QStringLiteral("JH2026120001"));
        QCOMPARE(*second, QStringLiteral("JH2026120002"));
        const auto h = p.header(*first);
        QVERIFY(h);
        QCOMPARE(h->date, QDate(2026, 12, 12));
        QCOMPARE(h->clerk, QStringLiteral("小王"));
        QCOMPARE(h->supplier, QStringLiteral("甲供应商"));
        QCOMPARE(h->warehouse, QStringLiteral("一号仓"));
        // A new document has an empty status, meaning open.
        QVERIFY(h->status.isEmpty());
    }

    void lineAmounts_data() {
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("discount");
        QTest::addColumn<double>("amount");
        // Amount = quantity × price × discount / 100, with no discount counting as 100. For
        // example, 3 × 12.5 × 80 / 100 = 30.
        QTest::newRow("no discount") << QVariant(3) << QVariant(12.5) << QVariant() << 37.5;
        QTest::newRow("discount 80") << QVariant(3) << QVariant(12.5) << QVariant(80) << 30.0;
        QTest::newRow("cent exact") << QVariant(3) << QVariant(0.1) << QVariant() << 0.3;
        // 1.005 is expected to store 1.00, not 1.01.
        QTest::newRow("half to even") << QVariant(1) << QVariant(1.005) << QVariant() << 1.0;
        QTest::newRow("negative") << QVariant(-2) << QVariant(12.5) << QVariant() << -25.0;
        // A missing quantity gives 0, whatever the price and discount.
        QTest::newRow("empty quantity") << QVariant() << QVariant(12.5) << QVariant(90) << 0.0;
        QTest::newRow("typed text")
            << QVariant("2") << QVariant("1,000.5") << QVariant("50") << 1000.5;
    }
    void lineAmounts() {
        QFETCH(QVariant, quantity);
        QFETCH(QVariant, price);
        QFETCH(QVariant, discount);
        QFETCH(double, amount);
        QCOMPARE(Purchases::amountOf(quantity, price, discount), amount);
        // The same amount is stored when the cells are typed one by one.
        Purchases p = purchases();
        const QString n = *p.create();
        const auto id = p.addLine(n);
        QVERIFY(id.ok());
        // The cells are set as price, then discount, then quantity. The stored amount must match
        // the static formula once the last cell is written, so the amount is recomputed on each
        // write.
        QVERIFY(p.setLineValue(*id, "进价", price).ok());
        QVERIFY(p.setLineValue(*id, "折扣", discount).ok());
        QVERIFY(p.setLineValue(*id, "数量", quantity).ok());
        QCOMPARE(line(*id).value("金额").toDouble(), amount);
    }

    void typedValuesAreChecked() {
        Purchases p = purchases();
        const QString n = *p.create();
        const qint64 id = *p.addLine(n);
        // Text that is no number is refused, and the message quotes it.
        const Result bad = p.setLineValue(id, "数量", "三");
        QVERIFY(!bad.ok());
        QVERIFY(bad.refusal().message.contains("三"));
        // Eleven characters are refused for the unit column.
        QVERIFY(!p.setLineValue(id, "单位", QString(11, QChar(u'个'))).ok());
        // The amount column is derived and cannot be typed.
        QVERIFY(!p.setLineValue(id, "金额", 5).ok());
        QVERIFY(!p.addProductLine(n, "A1", "x").ok());
        // The refused product line with quantity "x" wrote nothing, so only the empty line from
        // `addLine` remains.
        QCOMPARE(p.lines(n).size(), 1);
    }

    void quickEntry() {
        Purchases p = purchases();
        const QString n = *p.create();
        // "A1" is a code and also part of "A10": the exact code wins, no picker.
        auto r = p.quickEntry(n, " A1 ");
        QVERIFY(r.ok());
        QCOMPARE(r->kind, PurchaseEntry::Kind::Added);
        QSqlRecord l = line(r->lineId);
        QCOMPARE(l.value("名称").toString(), QStringLiteral("螺丝"));
        QCOMPARE(l.value("进价").toDouble(), 12.5);
        QCOMPARE(l.value("数量").toDouble(), 1.0);
        QCOMPARE(l.value("金额").toDouble(), 12.5);
        // Raised by one: 金额 = (old 数量 + 1) × 进价 × 折扣 / 100.
        QVERIFY(p.setLineValue(r->lineId, "数量", 2).ok());
        QVERIFY(p.setLineValue(r->lineId, "折扣", 80).ok());
        // Raising keeps the discount the line already has. Quantity 2 becomes 3, and 3 × 12.5 × 80
        // / 100 = 30.
        r = p.quickEntry(n, "A1");
        QCOMPARE(r->kind, PurchaseEntry::Kind::Raised);
        l = line(r->lineId);
        QCOMPARE(l.value("数量").toDouble(), 3.0);
        QCOMPARE(l.value("金额").toDouble(), 30.0);
        // By pinyin: one product.
        r = p.quickEntry(n, "dp");
        QCOMPARE(r->kind, PurchaseEntry::Kind::Added);
        QCOMPARE(r->code, QStringLiteral("B"));
        // Several products contain the text: the picker opens, nothing is written.
        r = p.quickEntry(n, "螺");
        QCOMPARE(r->kind, PurchaseEntry::Kind::OpenPicker);
        QCOMPARE(r->filter, QStringLiteral("螺"));
        QCOMPARE(p.lines(n).size(), 2);
        // A text matching no product (a "%" in it is no wildcard) becomes a line with that code.
        r = p.quickEntry(n, " X%9 ");
        QCOMPARE(r->kind, PurchaseEntry::Kind::AddedUnknown);
        l = line(r->lineId);
        QCOMPARE(l.value("商品编号").toString(), QStringLiteral("X%9"));
        QCOMPARE(l.value("数量").toDouble(), 1.0);
        QVERIFY(l.value("名称").isNull());
        r = p.quickEntry(n, "X%9");
        QCOMPARE(r->kind, PurchaseEntry::Kind::RaisedUnknown);
        QCOMPARE(line(r->lineId).value("数量").toDouble(), 2.0);
        // A code too long for the column is refused.
        QVERIFY(!p.quickEntry(n, QString(51, QChar(u'Z'))).ok());
        // The refused code added nothing, leaving the A1, B and X%9 lines.
        QCOMPARE(p.lines(n).size(), 3);
    }

    void postingBooksOnce() {
        const QString n =
            document({{"A1", "4", ""}, {"A10", "-2", ""}, {"NOPE", "7", ""}, {"NOPE", "1", ""}});
        Purchases p = purchases();
        QVERIFY(p.addLine(n, {{"数量", 3}}).ok());  // a line without a code
        const auto r = p.post(n);
        QVERIFY(r.ok());
        // Only the two catalogue codes are booked. "NOPE" is reported once despite two lines, and
        // the code-less line is counted as `uncoded`.
        QCOMPARE(r->booked, 2);
        QCOMPARE(r->unknownCodes, QStringList{"NOPE"});
        QCOMPARE(r->uncoded, 1);
        QVERIFY(r->message().startsWith(QStringLiteral("进货产品数量已经更新到库存!")));
        QVERIFY(r->message().contains("NOPE"));
        QCOMPARE(stock("A1"), 14.0);
        // A1 goes from 10 to 10 + 4 = 14, and A10 from 5 − 2 = 3.
        QCOMPARE(stock("A10"), 3.0);  // 数量 −2 lowers stock by 2
        QCOMPARE(status(n), PurchaseStatus::posted());
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM sp").toInt(), 3);  // nothing added
        const auto again = p.post(n);
        QVERIFY(!again.ok());
        // Booking again is refused with `postedAgain()` and changes no stock. A number with no
        // document is refused as well.
        QCOMPARE(again.refusal().message, Purchases::postedAgain());
        QCOMPARE(stock("A1"), 14.0);
        QVERIFY(!p.post("JH2099010001").ok());
    }

    // A fault anywhere in the booking leaves status and stock as they were; the booking can be
    // done afterwards.
    void faultDuringPostingChangesNothing_data() {
        QTest::addColumn<QString>("point");
        // Points are matched by prefix through the fault hook: one named point inside the booking
        // after stock is written, the read of the lines, and the status update.
        QTest::newRow("after stock") << "purchase-post:after-stock";
        QTest::newRow("reading the lines") << "sql:SELECT purD";
        QTest::newRow("status statement") << "sql:UPDATE purM";
    }
    void faultDuringPostingChangesNothing() {
        QFETCH(QString, point);
        const QString n = document({{"A1", "4", ""}, {"B", "2", ""}});
        db().setFaultHook([point](const QString& p) {
            if (p.startsWith(point)) throw DbError(QStringLiteral("断电"));
        });
        // The hook throws at the chosen point. After clearing it, stock and status must be
        // unchanged, and a fresh booking must give A1 10 + 4 = 14 and B 0 + 2 = 2.
        QVERIFY_THROWS_EXCEPTION(DbError, purchases().post(n));
        db().setFaultHook({});
        QVERIFY(status(n).isEmpty());
        QCOMPARE(stock("A1"), 10.0);
        QCOMPARE(stock("B"), 0.0);
        QVERIFY(purchases().post(n).ok());
        QCOMPARE(stock("A1"), 14.0);
        QCOMPARE(stock("B"), 2.0);
    }

    // A booked document (and one in the older word "已过账") takes no changes.
    void closedDocumentsAreLocked_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("booked") << PurchaseStatus::posted();
        QTest::newRow("older word") << PurchaseStatus::postedEarlier();
    }
    void closedDocumentsAreLocked() {
        QFETCH(QString, word);
        const QString n = document({{"A1", "1", ""}});
        // No WHERE clause: this marks every header closed, and only this test's document exists at
        // this point.
        db().exec("UPDATE purM SET 状态 = :s", {{"s", word}});
        Purchases p = purchases();
        const qint64 id = p.lines(n).first().value("ID").toLongLong();
        const auto quick = p.quickEntry(n, "B");
        QVERIFY(!quick.ok());
        QCOMPARE(quick.refusal().message, PurchaseStatus::noMoreProducts());
        // The quick-entry refusal also carries the caption "信息".
        QCOMPARE(quick.refusal().caption, QStringLiteral("信息"));
        QCOMPARE(p.addLine(n).refusal().message, PurchaseStatus::noMoreProducts());
        QCOMPARE(p.removeLine(id).refusal().message, PurchaseStatus::noLineDeletion());
        QCOMPARE(p.setLineValue(id, "数量", 5).refusal().message, PurchaseStatus::noChanges());
        PurchaseHeader h = *p.header(n);
        h.supplier = QStringLiteral("乙供应商");
        QCOMPARE(p.updateHeader(h).refusal().message, PurchaseStatus::noChanges());
        QVERIFY(!p.pickProduct(n, id,
                               db().scalar("SELECT spid FROM sp WHERE 商品编号 = 'B'").toString())
                     .ok());
        DocumentProductPicker picker(db(), DocumentProductPicker::Document::Purchase);
        // Every product in the picker is ticked. Confirming into the closed document is still
        // refused with the same wording as the quick entry.
        picker.list().tickMatching({}, true);
        QCOMPARE(picker.confirm(n).refusal().message, PurchaseStatus::noMoreProducts());
        // After all the refusals, the line, its quantity and the supplier are exactly as before.
        QCOMPARE(p.lines(n).size(), 1);
        QCOMPARE(line(id).value("数量").toDouble(), 1.0);
        QCOMPARE(p.header(n)->supplier, QStringLiteral("甲供应商"));
        // An open document takes them all.
        const QString open = document({{"A1", "1", ""}});
        const qint64 openLine = p.lines(open).first().value("ID").toLongLong();
        QVERIFY(p.setLineValue(openLine, "数量", 5).ok());
        h = *p.header(open);
        h.supplier = QStringLiteral("乙供应商");
        QVERIFY(p.updateHeader(h).ok());
        QCOMPARE(p.header(open)->supplier, QStringLiteral("乙供应商"));
        QVERIFY(p.removeLine(openLine).ok());
    }

    void copyOfBookedDocumentCanBeBooked() {
        // Lines are code, quantity, price. A1 gives 4 × 11 = 44, and NEW1 is not in the catalogue.
        const QString n = document({{"A1", "4", "11"}, {"NEW1", "2", "3"}});
        Purchases p = purchases(kClerk);
        QVERIFY(p.post(n).ok());
        m_clock.setDay(QDate(2026, 12, 13));
        // The copy is made a day later and still in December, so its number continues to 0002. It
        // takes the clock's new date and the copying session's clerk, while supplier and warehouse
        // come from the original.
        const auto c = p.copy(n);
        QVERIFY(c.ok());
        QCOMPARE(*c, QStringLiteral("JH2026120002"));
        const auto h = p.header(*c);
        QVERIFY(h->status.isEmpty());
        QCOMPARE(h->date, QDate(2026, 12, 13));
        QCOMPARE(h->clerk, QStringLiteral("小王"));
        QCOMPARE(h->supplier, QStringLiteral("甲供应商"));
        QCOMPARE(h->warehouse, QStringLiteral("一号仓"));
        const QList<QSqlRecord> lines = p.lines(*c);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value("商品编号").toString(), QStringLiteral("A1"));
        QCOMPARE(lines[0].value("金额").toDouble(), 44.0);
        QCOMPARE(lines[1].value("商品编号").toString(), QStringLiteral("NEW1"));
        QVERIFY(p.post(*c).ok());
        // Booking the copy adds another 4 to A1: 14 + 4 = 18. Copying a number that does not exist
        // is refused.
        QCOMPARE(stock("A1"), 18.0);
        QVERIFY(!p.copy("JH2099010001").ok());
    }

    void deletion() {
        const QString booked = document({{"A1", "4", ""}});
        QVERIFY(purchases().post(booked).ok());
        // A clerk may not delete a booked document. The refusal leaves it booked.
        const auto refused = purchases(kClerk).remove(booked);
        QVERIFY(!refused.ok());
        QCOMPARE(refused.refusal().message, QStringLiteral("订单已过账，要管理员才可以删除！"));
        QCOMPARE(status(booked), PurchaseStatus::posted());

        QVERIFY(purchases().remove(booked).ok());
        QVERIFY(!purchases().header(booked));
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM purD").toInt(), 0);
        // Deletion removes the header and its lines but does not reverse the booked stock.
        QCOMPARE(stock("A1"), 14.0);  // stock stays as booked
        // The deletion is logged with the old status, the user, the clock's time and a note saying
        // stock is unchanged.
        QSqlQuery log =
            db().query("SELECT 原状态, 新状态, 用户, 时间, 说明 FROM shd_audit WHERE 送货单号 = :n",
                       {{"n", booked}});
        QVERIFY(log.next());
        QCOMPARE(log.value(0).toString(), PurchaseStatus::posted());
        QCOMPARE(log.value(2).toString(), QStringLiteral("Admin"));
        QCOMPARE(log.value(3).toString(), QStringLiteral("2026-12-12 10:30:00"));
        QVERIFY(log.value(4).toString().contains(QStringLiteral("库存不变")));

        // An open document is deleted by anyone.
        const QString open = document({{"A1", "1", ""}});
        QVERIFY(purchases(kClerk).remove(open).ok());
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM purM").toInt(), 0);
        // Once removed, the same number cannot be removed a second time.
        QVERIFY(!purchases().remove(open).ok());
    }

    void saveAddsUnknownProductsWhenAsked() {
        // NEW1 appears on two lines, and only the first one has a price (3.5).
        const QString n = document({{"A1", "1", ""}, {"NEW1", "2", "3.5"}, {"NEW1", "1", ""}});
        Purchases p = purchases();
        QVERIFY(p.setLineValue(p.lines(n)[1].value("ID").toLongLong(), "名称", "新货").ok());
        // `save` returns how many products it added to the catalogue. With the setting off it adds
        // none.
        QCOMPARE(*p.save(n), 0);  // the setting is off
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM sp").toInt(), 3);
        Settings(db()).set(QStringLiteral("是否追加进货商品"), true);
        // With the setting on, NEW1 is added once. It takes the name from its first line, its
        // price of 3.5, and the pinyin code "XH" from the name. Saving again adds nothing because
        // the code is now known.
        QCOMPARE(*p.save(n), 1);
        QSqlQuery q = db().query("SELECT 名称, 进价, 拼音码 FROM sp WHERE 商品编号 = 'NEW1'");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("新货"));
        QCOMPARE(q.value(1).toDouble(), 3.5);
        QCOMPARE(q.value(2).toString(), QStringLiteral("XH"));
        QVERIFY(!q.next());
        QCOMPARE(*p.save(n), 0);
    }

    void pickIntoLine() {
        Purchases p = purchases();
        const QString n = *p.create();
        const QString key = db().scalar("SELECT spid FROM sp WHERE 商品编号 = 'A1'").toString();
        // Without a current line the pick appends one.
        const auto added = p.pickProduct(n, 0, key);
        QVERIFY(added.ok());
        QCOMPARE(line(*added).value("数量").toDouble(), 1.0);
        QVERIFY(p.setLineValue(*added, "数量", 4).ok());
        const QString other = db().scalar("SELECT spid FROM sp WHERE 商品编号 = 'A10'").toString();
        // Picking into an existing line returns the same id. It replaces the code and name and
        // keeps the quantity 4 set before.
        QCOMPARE(*p.pickProduct(n, *added, other), *added);
        const QSqlRecord l = line(*added);
        QCOMPARE(l.value("商品编号").toString(), QStringLiteral("A10"));
        QCOMPARE(l.value("名称").toString(), QStringLiteral("螺母"));
        QCOMPARE(l.value("数量").toDouble(), 4.0);
    }

    void searchAndChoices() {
        const QString a = document({{"A1", "1", ""}}, QStringLiteral("甲供应商"));
        // The second supplier's name holds a literal "_", and only that document is booked.
        const QString b = document({{"B", "1", ""}}, QStringLiteral("乙_供应商"));
        QVERIFY(purchases().post(b).ok());
        Purchases p = purchases();
        QCOMPARE(p.search({}).size(), 2);
        // The search matches the supplier, the status word, the date text and the number. "0001"
        // finds only a, since b is 0002.
        QCOMPARE(p.search("乙_").size(), 1);
        QCOMPARE(p.search("_").size(), 1);  // "_" is a character here, no wildcard
        QCOMPARE(p.search("已更新").first().value("单据编号").toString(), b);
        QCOMPARE(p.search("2026-12-12").size(), 2);
        QCOMPARE(p.search("0001").first().value("单据编号").toString(), a);
        db().exec("INSERT INTO gys (编号, 名称) VALUES ('2', '乙'), ('1', '甲'), ('3', '甲')");
        // Three supplier rows hold two distinct names. "甲" is listed once, and the expected order
        // is 乙 then 甲.
        QCOMPARE(p.suppliers(), (QStringList{"乙", "甲"}));
    }

    void reconciliationFilters_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QStringList>("numbers");
        const QStringList all{"JH2026110001", "JH2026120001", "JH2026120002", "JH2026120003"};
        // Data, in document order: 110001 is AB on 20 Nov with one A10 (螺母) line. 120001 is A,
        // with A1 ×2 at 10 and B ×3 at 1, and is booked. 120002 is AB with one B line. 120003 is
        // O'Brien with no lines.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "" << all;
        // A single filled date box, from or to, sets no period, so every document is listed.
        QTest::newRow("one date box") << "2026-12-01"
                                      << ""
                                      << ""
                                      << "" << all;
        QTest::newRow("other date box") << ""
                                        << "2026-11-30"
                                        << ""
                                        << "" << all;
        QTest::newRow("period") << "2026-12-01"
                                << "2026-12-31"
                                << ""
                                << ""
                                << QStringList{"JH2026120001", "JH2026120002", "JH2026120003"};
        // A supplier without "%" must match the whole name, while "A%" takes AB as well.
        QTest::newRow("A is not AB") << ""
                                     << ""
                                     << "A"
                                     << "" << QStringList{"JH2026120001"};
        QTest::newRow("A% is AB too")
            << ""
            << ""
            << "A%"
            << "" << QStringList{"JH2026110001", "JH2026120001", "JH2026120002"};
        // "ab" matches AB, so the supplier match ignores case.
        QTest::newRow("case") << ""
                              << ""
                              << "ab"
                              << "" << QStringList{"JH2026110001", "JH2026120002"};
        QTest::newRow("product") << ""
                                 << ""
                                 << ""
                                 << "螺丝" << QStringList{"JH2026120001"};
        // The product filter takes "%" too: 螺% finds 螺母 in 110001 and 螺丝 in 120001.
        QTest::newRow("product pattern") << ""
                                         << ""
                                         << ""
                                         << "螺%" << QStringList{"JH2026110001", "JH2026120001"};
        // A quote in the supplier name is matched as text.
        QTest::newRow("quote") << ""
                               << ""
                               << "O'Brien"
                               << "" << QStringList{"JH2026120003"};
    }
    void reconciliationFilters() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, supplier);
        QFETCH(QString, product);
        QFETCH(QStringList, numbers);
        // The November document is made first, so it takes the first number of its month: 110001.
        m_clock.setDay(QDate(2026, 11, 20));
        const QString nov = document({{"A10", "1", ""}}, "AB");
        m_clock.setDay(QDate(2026, 12, 12));
        const QString a = document({{"A1", "2", "10"}, {"B", "3", "1"}}, "A");
        QVERIFY(purchases().post(a).ok());  // booked and open are listed alike
        document({{"B", "1", ""}}, "AB");
        purchases().create("O'Brien");  // no lines: listed once
        PurchaseReconciliation rec(db());
        const auto s = rec.statement({from, to, supplier, product});
        QVERIFY(s.ok());
        const ReportTable t = ReportTable::read(db(), *s);
        QStringList got;
        // A document with several lines yields several rows. Each number is kept once, in
        // first-seen order.
        for (int r = 0; r < t.rows.size(); ++r) {
            const QString n = t.value(r, "单据编号").toString();
            if (!got.contains(n)) got << n;
        }
        QCOMPARE(got, numbers);
        QCOMPARE(t.fields, PurchaseReconciliation::fields());
        // Only for the rows holding 120001 alone, the totals are checked: quantity 2 + 3 = 5, and
        // amount 2 × 10 + 3 × 1 = 23.
        if (numbers == QStringList{"JH2026120001"} && product.isEmpty()) {
            QCOMPARE(t.rows.size(), 2);
            QCOMPARE(t.sums.value("数量"), 5.0);
            QCOMPARE(t.sums.value("金额"), 23.0);
        }
    }

    void reconciliationRefusesBadDates() {
        // Month 13 is refused with a message naming the date.
        const auto s = PurchaseReconciliation(db()).statement({"2026-13-01", "2026-12-01", {}, {}});
        QVERIFY(!s.ok());
        QVERIFY(s.refusal().message.contains("日期"));
        document({{"A1", "1", ""}}, "甲");
        PurchaseReconciliation rec(db());
        // The choices come from documents, not from the catalogue. Only the supplier 甲 and the
        // product 螺丝 appear, although two other products exist.
        QCOMPARE(rec.supplierChoices(), QStringList{"甲"});
        QCOMPARE(rec.productChoices(), QStringList{"螺丝"});
    }
};

QTEST_GUILESS_MAIN(TestPurchases)
#include "tst_purchases.moc"
