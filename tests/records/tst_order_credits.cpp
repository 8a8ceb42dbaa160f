// Deliveries credited to customer orders follow the note that made them: issued, corrected in
// the records, copied and deleted, on the engine under test.
#include <QSqlQuery>
#include <QTest>

#include "TempDatabase.h"
#include "core/NumberGenerator.h"
#include "data/Clock.h"
#include "desk/IssueService.h"
#include "records/NoteEditor.h"
#include "records/StatusWorkflow.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

const Session kOperator{QStringLiteral("小王"), QStringLiteral("操作")};

struct Fixture {
    TempDatabase t;
    FixedClock clock{QDate(2026, 12, 12)};
    qint64 first = 0, second = 0, other = 0;  // order lines

    Fixture() {
        db().exec("INSERT INTO cust (客户名称) VALUES ('甲')");
        db().exec("INSERT INTO ddM (单据编号, 客户名称) VALUES ('DD1', '甲')");
        // Two lines of one product on one order, and another product.
        first = orderLine("A", 10);
        second = orderLine("A", 10);
        other = orderLine("B", 5);
    }
    Database& db() { return t.db(); }
    qint64 orderLine(const QString& code, double qty) {
        return db().insert(
            "INSERT INTO ddD (单据编号, 商品编号, 数量, 送货数量, 剩余数量) "
            "VALUES ('DD1', :c, :q, 0, :q)",
            {{"c", code}, {"q", qty}}, "ID");
    }
    // A working line; `order` is the order line it was taken from (0: typed or scanned).
    void workingLine(const QString& code, double qty, qint64 order) {
        db().exec(
            "INSERT INTO cust_sp (客户名称, 商品编号, 数量, 售价, 金额, 单据编号, ddid) "
            "VALUES ('甲', :c, :q, 1, :q, 'DD1', :o)",
            {{"c", code},
             {"q", qty},
             {"o", order ? QVariant(order) : QVariant(QMetaType(QMetaType::Int))}});
    }
    QString issue(IssuePath path = IssuePath::Later) {
        IssueRequest r;
        r.path = path;
        r.customer = QStringLiteral("甲");
        r.shownNumber = NumberGenerator(db(), clock).generateDelivery();
        if (path != IssuePath::Later) r.print = [](const NoteData&) { return true; };
        const auto o = IssueService(db(), clock).issue(r);
        if (!o) qWarning() << o.refusal().message;
        return o ? o->number : QString();
    }
    // 送货数量 and 剩余数量 of an order line.
    std::pair<double, double> delivered(qint64 id) {
        QSqlQuery q = db().query("SELECT 送货数量, 剩余数量 FROM ddD WHERE ID = :i", {{"i", id}});
        q.next();
        return {q.value(0).toDouble(), q.value(1).toDouble()};
    }
    qint64 sidOf(const QString& number, const QString& code) {
        return db()
            .scalar("SELECT sid FROM shdsp WHERE 送货单号 = :n AND 商品编号 = :c",
                    {{"n", number}, {"c", code}})
            .toLongLong();
    }
};

using Pair = std::pair<double, double>;

}  // namespace

class TestOrderCredits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // A delivery credits exactly the order line its working line came from, not every line of
    // the order with that product; a line typed or scanned credits nothing.
    void issuingCreditsTheLineItCameFrom() {
        Fixture f;
        f.workingLine("A", 4, f.second);
        f.workingLine("B", 2, 0);  // scanned, though the list came from the order
        const QString number = f.issue(IssuePath::Preview);
        QVERIFY(!number.isEmpty());
        QCOMPARE(f.delivered(f.first), Pair(0, 10));
        QCOMPARE(f.delivered(f.second), Pair(4, 6));
        QCOMPARE(f.delivered(f.other), Pair(0, 5));
        QCOMPARE(f.db().scalar("SELECT ddid FROM shdsp WHERE 商品编号 = 'A'").toLongLong(),
                 f.second);
    }

    // An unprinted note's credits follow it through the records: a changed quantity adjusts the
    // order line, a deleted line or a deleted note gives the goods back to the order.
    void correctionsAdjustAndDeletionsReverse() {
        Fixture f;
        f.workingLine("A", 4, f.first);
        f.workingLine("B", 2, f.other);
        const QString number = f.issue();
        QCOMPARE(f.delivered(f.first), Pair(4, 6));
        QCOMPARE(f.delivered(f.other), Pair(2, 3));

        NoteEditor editor(f.db(), kOperator, f.clock);
        QVERIFY(editor.setLineValue(number, f.sidOf(number, "A"), "数量", "7", true).ok());
        QCOMPARE(f.delivered(f.first), Pair(7, 3));
        QVERIFY(editor.setLineValue(number, f.sidOf(number, "A"), "数量", "", true).ok());
        QCOMPARE(f.delivered(f.first), Pair(0, 10));
        QVERIFY(editor.setLineValue(number, f.sidOf(number, "A"), "数量", "5", true).ok());
        QCOMPARE(f.delivered(f.first), Pair(5, 5));
        // A quantity refused as text leaves the credit alone.
        QVERIFY(!editor.setLineValue(number, f.sidOf(number, "A"), "数量", "很多", true).ok());
        QCOMPARE(f.delivered(f.first), Pair(5, 5));

        QVERIFY(editor.deleteLine(number, f.sidOf(number, "B"), NoteEditor::tabLineDeleteRefusal())
                    .ok());
        QCOMPARE(f.delivered(f.other), Pair(0, 5));
        QCOMPARE(f.delivered(f.first), Pair(5, 5));

        QVERIFY(StatusWorkflow(f.db(), kOperator, f.clock).deleteNote(number).ok());
        QCOMPARE(f.delivered(f.first), Pair(0, 10));
        QCOMPARE(f.delivered(f.second), Pair(0, 10));
    }

    // A copy delivers against no order: issuing it credits nothing and deleting it takes nothing
    // back from the source's credits.
    void copiesCreditNothing() {
        Fixture f;
        f.workingLine("A", 4, f.first);
        const QString number = f.issue();
        const auto copy = NoteEditor(f.db(), kOperator, f.clock).copy(number);
        QVERIFY(copy.ok());
        QCOMPARE(f.delivered(f.first), Pair(4, 6));
        QVERIFY(f.db()
                    .scalar("SELECT ddid FROM shdsp WHERE 送货单号 = :n", {{"n", copy->number}})
                    .isNull());
        QVERIFY(StatusWorkflow(f.db(), kOperator, f.clock).deleteNote(copy->number).ok());
        QCOMPARE(f.delivered(f.first), Pair(4, 6));
    }

    // The batch screen's deletion gives back the credits of the unprinted notes it deletes and
    // leaves those of the printed notes it skips.
    void batchDeletionReverses() {
        Fixture f;
        f.workingLine("A", 4, f.first);
        const QString unprinted = f.issue();
        f.workingLine("A", 3, f.second);
        const QString printed = f.issue(IssuePath::Direct);
        QCOMPARE(f.delivered(f.second), Pair(3, 7));
        StatusWorkflow batch(f.db(), Session{QStringLiteral("Admin"), QStringLiteral("管理")},
                             f.clock);
        batch.setTicked(unprinted, true);
        batch.setTicked(printed, true);
        const auto r = batch.runBatch(StatusWorkflow::deleteItem());
        QVERIFY(r.ok());
        QCOMPARE(r->changed, 1);
        QCOMPARE(f.delivered(f.first), Pair(0, 10));
        QCOMPARE(f.delivered(f.second), Pair(3, 7));
    }
};

QTEST_GUILESS_MAIN(TestOrderCredits)
#include "tst_order_credits.moc"
