// Document numbers under every rule, on the engine under test.
#include <QTest>

#include "TempDatabase.h"
#include "core/NumberGenerator.h"
#include "data/Settings.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

// Writes the delivery counter and its period into djno. The UPDATE has no WHERE, so every row of
// djno gets these values.
void setCounter(Database& db, qint64 seq, const QString& period) {
    db.exec(QStringLiteral("UPDATE djno SET 送货单号 = :n, 送货单日期 = :p"),
            {{QStringLiteral("n"), seq}, {QStringLiteral("p"), period}});
}

// Stores a note dated with dateText, the same text form NumberGenerator writes, so it counts as a
// note of that day.
void addNote(Database& db, const QString& number, const QDate& day) {
    db.exec(QStringLiteral("INSERT INTO shd (送货单号, 日期) VALUES (:n, :d)"),
            {{QStringLiteral("n"), number}, {QStringLiteral("d"), NumberGenerator::dateText(day)}});
}

// Stores the numbering rule under 月天格式 and the custom prefix under 自定格式; the prefix defaults to
// empty.
void setRule(Database& db, const QString& rule, const QString& prefix = {}) {
    Settings s(db);
    s.set(QStringLiteral("月天格式"), rule);
    s.set(QStringLiteral("自定格式"), prefix);
}

}  // namespace

// Drives NumberGenerator through fixed clocks and preset counters, checking both the numbers
// returned and what djno holds afterwards.
class TestNumbering : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // The sequence is zero-padded to four digits; larger values keep all their digits, e.g. 10000
    // gives "10000".
    void suffix_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << qint64(1) << "0001";
        QTest::newRow("9") << qint64(9) << "0009";
        QTest::newRow("10") << qint64(10) << "0010";
        QTest::newRow("99") << qint64(99) << "0099";
        QTest::newRow("100") << qint64(100) << "0100";
        QTest::newRow("999") << qint64(999) << "0999";
        QTest::newRow("1000") << qint64(1000) << "1000";
        QTest::newRow("9999") << qint64(9999) << "9999";
        QTest::newRow("10000") << qint64(10000) << "10000";
        QTest::newRow("123456") << qint64(123456) << "123456";
    }
    void suffix() {
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        QCOMPARE(NumberGenerator::suffix(value), expected);
        // dateText zero-pads month and day, so 7 March gives 2026年03月07日.
        QCOMPARE(NumberGenerator::dateText(QDate(2026, 3, 7)), QStringLiteral("2026年03月07日"));
    }

    // Each row: rule, custom prefix, stored period and sequence, today, notes stored today,
    // expected number and counter afterwards.
    void generate_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("storedPeriod");
        QTest::addColumn<qint64>("storedSeq");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("todaysNotes");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("counterAfter");
        QTest::addColumn<QString>("periodAfter");
        const QDate dec12(2026, 12, 12);
        const QString monthly = Settings::ruleMonthly(), daily = Settings::ruleDaily(),
                      running = Settings::ruleMonthlyRunning(), custom = Settings::ruleCustom();

        // An empty stored period starts the monthly rule at 1 and records 202612. The counter
        // afterwards equals the sequence shown, not the one after it.
        QTest::newRow("monthly: first start of a new database")
            << monthly << ""
            << "" << qint64(1) << dec12 << QStringList{} << "2026120001" << qint64(1) << "202612";
        QTest::newRow("monthly: new month restarts")
            << monthly << ""
            << "202611" << qint64(57) << QDate(2026, 12, 1) << QStringList{} << "2026120001"
            << qint64(1) << "202612";
        QTest::newRow("monthly: same month continues")
            << monthly << ""
            << "202612" << qint64(42) << dec12 << QStringList{} << "2026120042" << qint64(42)
            << "202612";
        // Today is in November but the stored period is December; the later period is kept, along
        // with its sequence 5.
        QTest::newRow("monthly: clock set back keeps the later month")
            << monthly << ""
            << "202612" << qint64(5) << QDate(2026, 11, 15) << QStringList{} << "2026120005"
            << qint64(5) << "202612";
        // Notes stored today with sequences 7 and 5 lie above the counter 3, so the next number is
        // the highest plus one, 8, and the counter moves to 8.
        QTest::newRow("monthly: another workstation issued higher today")
            << monthly << ""
            << "202612" << qint64(3) << dec12 << QStringList{"2026120007", "2026120005"}
            << "2026120008" << qint64(8) << "202612";
        // A stored note below the counter does not pull it back: 10 < 50 leaves 50.
        QTest::newRow("monthly: never moves back below the counter")
            << monthly << ""
            << "202612" << qint64(50) << dec12 << QStringList{"2026120010"} << "2026120050"
            << qint64(50) << "202612";
        // 20261210000 is read as sequence 10000, so the next is 10001, written with all five
        // digits.
        QTest::newRow("monthly: beyond 9999 keeps every digit")
            << monthly << ""
            << "202612" << qint64(9999) << dec12 << QStringList{"2026129999", "20261210000"}
            << "20261210001" << qint64(10001) << "202612";
        QTest::newRow("monthly: a hand-typed number today is skipped")
            << monthly << ""
            << "202612" << qint64(4) << dec12 << QStringList{"手写-甲"} << "2026120004" << qint64(4)
            << "202612";
        // The daily rule uses yyyyMMdd as the period, giving 12-digit numbers. A new day restarts
        // at 1.
        QTest::newRow("daily: new day restarts")
            << daily << ""
            << "20261211" << qint64(30) << dec12 << QStringList{} << "202612120001" << qint64(1)
            << "20261212";
        // The stored counter is 1, but note 0002 exists today, so the next is 3.
        QTest::newRow("daily: same day continues after stored notes")
            << daily << ""
            << "20261212" << qint64(1) << dec12 << QStringList{"202612120002"} << "202612120003"
            << qint64(3) << "20261212";
        // The running rule keeps both the stored period 202611 and the sequence 57, and only the
        // prefix follows today's month.
        QTest::newRow("running: month change keeps the sequence")
            << running << ""
            << "202611" << qint64(57) << QDate(2026, 12, 1) << QStringList{} << "2026120057"
            << qint64(57) << "202611";
        QTest::newRow("running: 1000 to 9999 are four digits")
            << running << ""
            << "" << qint64(1234) << dec12 << QStringList{} << "2026121234" << qint64(1234) << "";
        // The custom rule puts the prefix where the date would be: SH-0015 is stored today, so
        // SH-0016 comes next. The period is left empty.
        QTest::newRow("custom prefix")
            << custom << "SH-"
            << "" << qint64(12) << dec12 << QStringList{"SH-0015"} << "SH-0016" << qint64(16) << "";
    }
    void generate() {
        QFETCH(QString, rule);
        QFETCH(QString, custom);
        QFETCH(QString, storedPeriod);
        QFETCH(qint64, storedSeq);
        QFETCH(QDate, today);
        QFETCH(QStringList, todaysNotes);
        QFETCH(QString, expected);
        QFETCH(qint64, counterAfter);
        QFETCH(QString, periodAfter);

        TempDatabase t;
        setRule(t.db(), rule, custom);
        setCounter(t.db(), storedSeq, storedPeriod);
        for (const QString& n : todaysNotes)
            addNote(t.db(), n, today);
        addNote(t.db(), QStringLiteral("2026129998"), today.addDays(-1));  // not today's: ignored
        FixedClock clock(today);
        NumberGenerator numbers(t.db(), clock);
        // The number shown at start-up is the same, read without moving the counter.
        QCOMPARE(numbers.previewDelivery(), expected);
        // Preview leaves the stored counter and period as they were; only generateDelivery below
        // writes them.
        QCOMPARE(numbers.deliveryCounter(), storedSeq);
        QCOMPARE(t->scalar(QStringLiteral("SELECT 送货单日期 FROM djno")).toString(), storedPeriod);
        QCOMPARE(numbers.generateDelivery(), expected);
        QCOMPARE(numbers.deliveryCounter(), counterAfter);
        QCOMPARE(t->scalar(QStringLiteral("SELECT 送货单日期 FROM djno")).toString(), periodAfter);
        // Generating again without issuing shows the same number.
        QCOMPARE(numbers.generateDelivery(), expected);
    }

    void advanceAndSet() {
        TempDatabase t;
        FixedClock clock(QDate(2026, 12, 12));
        NumberGenerator numbers(t.db(), clock);
        // advanceDelivery moves the counter one step. setDeliveryCounter takes the last number
        // issued, so 41 gives 0042 and 9999 gives 20261210000.
        QCOMPARE(numbers.generateDelivery(), QStringLiteral("2026120001"));
        QCOMPARE(numbers.advanceDelivery(), QStringLiteral("2026120002"));
        QCOMPARE(numbers.setDeliveryCounter(41), QStringLiteral("2026120042"));
        QCOMPARE(numbers.setDeliveryCounter(9999), QStringLiteral("20261210000"));
        // The month turns: the counter restarts.
        clock.setDay(QDate(2027, 1, 1));
        QCOMPARE(numbers.advanceDelivery(), QStringLiteral("2027010001"));
    }

    // The counter typed for "输入最大送货单号(后4位)": the same answer on both engines, and the
    // largest accepted value still advances on both (the counter column is an INTEGER).
    void typedCounter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");  // -1: refused
        QTest::newRow("plain") << " 41 " << qint64(41);
        QTest::newRow("zero") << "0" << qint64(0);
        // Eight nines are accepted, and an 11-digit value is refused.
        QTest::newRow("largest") << "99999999" << qint64(99999999);
        QTest::newRow("eleven digits") << "99999999999" << qint64(-1);
        QTest::newRow("negative") << "-3" << qint64(-1);
        QTest::newRow("not a number") << "4x" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void typedCounter() {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const auto typed = NumberGenerator::typedCounter(text);
        QCOMPARE(typed.ok(), value >= 0);
        if (!typed.ok()) {
            // Every refusal, whatever the cause, mentions 非负整数.
            QVERIFY(typed.refusal().message.contains(QStringLiteral("非负整数")));
            return;
        }
        QCOMPARE(*typed, value);
        TempDatabase t;
        FixedClock clock(QDate(2026, 12, 12));
        NumberGenerator numbers(t.db(), clock);
        numbers.generateDelivery();  // the month is this one: no restart
        QCOMPARE(numbers.setDeliveryCounter(*typed),
                 QStringLiteral("202612") + NumberGenerator::suffix(value + 1));
        QCOMPARE(numbers.advanceDelivery(),
                 QStringLiteral("202612") + NumberGenerator::suffix(value + 2));
    }

    // Confirming gives the number generation gives now, under the counter's lock: the shown one
    // when nothing changed, otherwise a new one flagged for the operator.
    void confirm_data() {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("period");
        QTest::addColumn<qint64>("counter");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        // Counter 7 matches the shown sequence 0007, so the shown number is stored unchanged.
        QTest::newRow("shown sequence is the counter's")
            << Settings::ruleMonthly() << "202612" << qint64(7) << "2026120007"
            << "2026120007";
        // The counter is 8 while 0007 is shown, so 0008 is stored and flagged as renumbered.
        QTest::newRow("another workstation took it")
            << Settings::ruleMonthly() << "202612" << qint64(8) << "2026120007"
            << "2026120008";
        // The counter has passed 9999, so the stored number keeps all five digits.
        QTest::newRow("counter crossed 9999")
            << Settings::ruleMonthly() << "202612" << qint64(10000) << "2026129999"
            << "20261210000";
        QTest::newRow("five-digit sequence")
            << Settings::ruleMonthly() << "202612" << qint64(10001) << "20261210001"
            << "20261210001";
        QTest::newRow("daily") << Settings::ruleDaily() << "20261212" << qint64(3) << "202612120002"
                               << "202612120003";
        QTest::newRow("custom prefix") << Settings::ruleCustom() << "" << qint64(20) << "SH-0019"
                                       << "SH-0020";
        // The desk still shows last month's number; the period has moved on.
        QTest::newRow("period moved on")
            << Settings::ruleMonthly() << "202612" << qint64(3) << "2026110004"
            << "2026120003";
        // The rule was switched from daily to monthly while the daily number was shown.
        QTest::newRow("rule switched")
            << Settings::ruleMonthly() << "20261212" << qint64(1) << "202612120001"
            << "2026120001";
        // A shown number with no sequence to read still gets the counter's number.
        QTest::newRow("no sequence to read")
            << Settings::ruleMonthly() << "202612" << qint64(5) << "手写单号ABCD"
            << "2026120005";
    }
    void confirm() {
        QFETCH(QString, rule);
        QFETCH(QString, period);
        QFETCH(qint64, counter);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        TempDatabase t;
        // The custom prefix SH- is set for every row but appears only under the custom rule.
        setRule(t.db(), rule, QStringLiteral("SH-"));
        setCounter(t.db(), counter, period);
        const FixedClock clock(QDate(2026, 12, 12));
        NumberGenerator numbers(t.db(), clock);
        const ConfirmedNumber result = numbers.confirmDelivery(shown);
        QCOMPARE(result.number, stored);
        // renumbered is true exactly when the stored number differs from the shown one.
        QCOMPARE(result.renumbered, stored != shown);
    }

    // A database whose notes were written by another program (or a counter set back by hand):
    // generation never hands out a stored number, on any day of the period.
    void storedNumbersAreSkipped() {
        TempDatabase t;
        const FixedClock clock(QDate(2026, 12, 12));
        for (const char* n : {"2026120001", "2026120002", "2026120003", "2026120005"})
            addNote(t.db(), QString::fromLatin1(n), QDate(2026, 12, 3));
        NumberGenerator numbers(t.db(), clock);
        // Notes 0001–0003 and 0005 are stored; generation gives 0006, past the highest, and does
        // not fill the gap at 0004.
        QCOMPARE(numbers.generateDelivery(), QStringLiteral("2026120006"));
        QCOMPARE(numbers.deliveryCounter(), 6);
        // Set back by hand onto a stored number: the next free one after the highest.
        QCOMPARE(numbers.setDeliveryCounter(0), QStringLiteral("2026120006"));
        addNote(t.db(), QStringLiteral("2026120007"), QDate(2026, 12, 3));
        // 0007 was stored by hand after 0006 was shown, so advancing skips it and gives 0008.
        QCOMPARE(numbers.advanceDelivery(), QStringLiteral("2026120008"));
        // A number of another form after the prefix does not stop numbering.
        addNote(t.db(), QStringLiteral("202612000X"), QDate(2026, 12, 3));
        QCOMPARE(numbers.generateDelivery(), QStringLiteral("2026120008"));
    }

    // Purchase numbers (JH) and order numbers (DD) keep separate counters, so each starts at 0001.
    void purchaseAndOrderNumbers() {
        TempDatabase t;
        FixedClock clock(QDate(2026, 12, 12));
        NumberGenerator numbers(t.db(), clock);
        QCOMPARE(numbers.nextPurchase(), QStringLiteral("JH2026120001"));
        QCOMPARE(numbers.nextOrder(), QStringLiteral("DD2026120001"));
        // Only numbers stored today move the counter; an unsaved number is simply skipped.
        QCOMPARE(numbers.nextPurchase(), QStringLiteral("JH2026120002"));
        // A purchase stored today with sequence 9 moves the next purchase number to 0010.
        t->exec(QStringLiteral("INSERT INTO purM (单据编号, 日期) VALUES ('JH2026120009', :d)"),
                {{QStringLiteral("d"), clock.today()}});
        QCOMPARE(numbers.nextPurchase(), QStringLiteral("JH2026120010"));
        t->exec(QStringLiteral("INSERT INTO ddM (单据编号, 日期) VALUES ('DD2026121500', :d)"),
                {{QStringLiteral("d"), clock.today()}});
        // Orders follow their own stored numbers: 1500 gives 1501, and 10000 gives 10001 with five
        // digits.
        QCOMPARE(numbers.nextOrder(), QStringLiteral("DD2026121501"));
        t->exec(QStringLiteral("INSERT INTO ddM (单据编号, 日期) VALUES ('DD20261210000', :d)"),
                {{QStringLiteral("d"), clock.today()}});
        QCOMPARE(numbers.nextOrder(), QStringLiteral("DD20261210001"));
        // Any change of period restarts, even a step back in time.
        clock.setDay(QDate(2026, 11, 30));
        QCOMPARE(numbers.nextPurchase(), QStringLiteral("JH2026110001"));
        clock.setDay(QDate(2027, 1, 2));
        QCOMPARE(numbers.nextOrder(), QStringLiteral("DD2027010001"));
        // The order counter's own period column, 订单日期, now records 202701.
        QCOMPARE(t->scalar(QStringLiteral("SELECT 订单日期 FROM djno")).toString(),
                 QStringLiteral("202701"));
        // Back in December the sequence restarts, but past the numbers already given: a new
        // document never takes over an existing one.
        t->exec(QStringLiteral("INSERT INTO purM (单据编号, 日期) VALUES ('JH2026120001', :d)"),
                {{QStringLiteral("d"), QDate(2026, 12, 12)}});
        clock.setDay(QDate(2026, 12, 20));
        // A purchase JH2026120001 exists for December, so the restarted sequence gives 0002 and
        // then 0003.
        QCOMPARE(numbers.nextPurchase(), QStringLiteral("JH2026120002"));
        QCOMPARE(numbers.nextPurchase(), QStringLiteral("JH2026120003"));
    }
};

QTEST_GUILESS_MAIN(TestNumbering)
#include "tst_numbering.moc"
