// Money and typed numbers: the one rounding rule, the one parser and the short written form.
#include <QTest>
#include <cmath>
#include <limits>

#include "TempDatabase.h"
#include "core/Money.h"
#include "data/SpreadsheetImport.h"

using namespace dd;

namespace {

// Exact equality, printed with every digit when it fails: a fuzzy compare would pass 0.3 against
// 0.30000000000000004, which is the very fault.
#define COMPARE_EXACT(actual, expected)                                                      \
    QVERIFY2((actual) == (expected), qPrintable(QStringLiteral("%1 != %2")                   \
                                                    .arg(QString::number((actual), 'g', 17)) \
                                                    .arg(QString::number((expected), 'g', 17))))

}  // namespace

// Checks Money's rounding, parsing and short text with exact comparisons, plus ShortText's length
// and control-character rule, and how spreadsheet import treats number cells.
class TestMoney : public QObject {
    Q_OBJECT
private slots:
    // Halves go to the even neighbour, decided on the decimal digits: 1.015 is stored as
    // 1.01499999… and 0.545 as 0.54500000…01, yet both are halves.
    void roundHalfToEven_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("expected");
        QTest::newRow("1.015") << 1.015 << 2 << 1.02;
        QTest::newRow("0.545") << 0.545 << 2 << 0.54;
        // 10.005 lies halfway between 10.00 and 10.01, so it goes to the even 10.00. Likewise
        // 2.675 goes to 2.68 and 0.375 to 0.38.
        QTest::newRow("10.005") << 10.005 << 2 << 10.0;
        QTest::newRow("2.675") << 2.675 << 2 << 2.68;
        QTest::newRow("0.125") << 0.125 << 2 << 0.12;
        QTest::newRow("0.375") << 0.375 << 2 << 0.38;
        QTest::newRow("-1.015") << -1.015 << 2 << -1.02;
        QTest::newRow("-0.545") << -0.545 << 2 << -0.54;
        QTest::newRow("-0.125") << -0.125 << 2 << -0.12;
        // 2.5151 is above the half, so it rounds up whatever the parity.
        QTest::newRow("2.5151") << 2.5151 << 2 << 2.52;
        QTest::newRow("-0.001 is 0, not -0") << -0.001 << 2 << 0.0;
        QTest::newRow("not a half") << 3.3333 << 2 << 3.33;
        // 5.45 / 10 gives a double near 0.545 that is still treated as a half, so the result is
        // the even 0.54.
        QTest::newRow("5.45 / 10") << 5.45 / 10 << 2 << 0.54;
        QTest::newRow("10 / 3") << 10.0 / 3 << 2 << 3.33;
        QTest::newRow("sum noise") << 0.1 + 0.2 << 2 << 0.3;
        QTest::newRow("already at scale") << 114.74 << 2 << 114.74;
        QTest::newRow("four places") << 1.23456 << 4 << 1.2346;
        // At four places 1.00005 is a half between 1.0000 and 1.0001 and goes to the even 1.0000.
        QTest::newRow("four places, half") << 1.00005 << 4 << 1.0;
        // 100 / 1.13 = 88.49557…, which rounds to 88.4956.
        QTest::newRow("100 / 1.13") << 100 / 1.13 << 4 << 88.4956;
        QTest::newRow("large") << 12345678901.235 << 2 << 12345678901.24;
        // With zero places 2.5 goes to the even 2.
        QTest::newRow("zero places") << 2.5 << 0 << 2.0;
    }
    void roundHalfToEven() {
        QFETCH(double, value);
        QFETCH(int, places);
        QFETCH(double, expected);
        const double r = Money::round(value, places);
        COMPARE_EXACT(r, expected);
        // Passes only when the result is not negative zero: a zero result must have its sign bit
        // clear.
        QVERIFY(!std::signbit(r) || r != 0);
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QVariant>("value");  // invalid QVariant: empty
        // Empty or blank text is valid but has no value, and binds as NULL.
        QTest::newRow("empty") << "" << true << QVariant();
        QTest::newRow("blanks") << "  " << true << QVariant();
        QTest::newRow("plain") << " 12.5 " << true << QVariant(12.5);
        QTest::newRow("negative") << "-3" << true << QVariant(-3.0);
        // Thousands separators are dropped: "1,234.5" reads as 1234.5.
        QTest::newRow("thousands") << "1,234.5" << true << QVariant(1234.5);
        // Full-width digits and the full-width point are read as ASCII ones.
        QTest::newRow("full-width digits") << QStringLiteral("１２．５") << true << QVariant(12.5);
        QTest::newRow("text") << "12元" << false << QVariant();
        QTest::newRow("nan") << "nan" << false << QVariant();
        QTest::newRow("inf") << "inf" << false << QVariant();
        QTest::newRow("-inf") << "-inf" << false << QVariant();
        // 1e400 overflows a double and is refused like nan and inf.
        QTest::newRow("overflow") << "1e400" << false << QVariant();
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QVariant, value);
        const TypedNumber n = Money::parse(text);
        QCOMPARE(n.valid, valid);
        QCOMPARE(n.value.has_value(), value.isValid());
        if (value.isValid()) COMPARE_EXACT(*n.value, value.toDouble());
        if (valid && !value.isValid()) QVERIFY(n.bindable().isNull());
    }

    // Numbers that come as numbers: NULL is empty, a non-finite double is not valid.
    void parseVariants() {
        QVERIFY(Money::parse(QVariant()).isEmpty());
        // A null QVariant that carries the Double type is empty too, not zero.
        QVERIFY(Money::parse(QVariant(QMetaType(QMetaType::Double))).isEmpty());
        QCOMPARE(*Money::parse(QVariant(7)).value, 7.0);
        QVERIFY(!Money::parse(QVariant(std::numeric_limits<double>::quiet_NaN())).valid);
        QVERIFY(!Money::parse(QVariant(std::numeric_limits<double>::infinity())).valid);
        QCOMPARE(*Money::parse(QVariant(QStringLiteral("4.5"))).value, 4.5);
    }

    void shortText() {
        QCOMPARE(Money::shortText(70), QStringLiteral("70"));
        QCOMPARE(Money::shortText(12.5), QStringLiteral("12.5"));
        QCOMPARE(Money::shortText(0.1 + 0.2), QStringLiteral("0.3"));
        // Negative zero is written without its sign.
        QCOMPARE(Money::shortText(-0.0), QStringLiteral("0"));
        QCOMPARE(Money::shortText(-50), QStringLiteral("-50"));
        // notANumber builds its message from the label followed by the offending text in quotes.
        QCOMPARE(Money::notANumber("x", "本单已收款").message,
                 QStringLiteral("本单已收款\"x\"不是有效的数值!"));
    }

    void shortTextRule() {
        // The limit is inclusive: 50 characters pass and 51 are refused, with the field name and
        // limit in the message.
        QVERIFY(ShortText::check("送货单号", QString(50, QLatin1Char('9')), 50).ok());
        const Result tooLong = ShortText::check("送货单号", QString(51, QLatin1Char('9')), 50);
        QCOMPARE(tooLong.refusal().message, QStringLiteral("送货单号不能超过50个字符!"));
        // A NUL or a newline is refused; ordinary spaces and symbols such as × pass.
        QVERIFY(!ShortText::check("商品编号", QStringLiteral("A\u0000B"), 50).ok());
        QVERIFY(!ShortText::check("商品编号", QStringLiteral("A\nB"), 50).ok());
        QVERIFY(ShortText::check("名称", QStringLiteral("螺丝 M8×30"), 50).ok());
    }

    // A number cell of an import: a percentage reads as its number; anything else that is not a
    // finite number refuses the whole file, naming row and column.
    void importCells_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("number") << "12.5" << true << QVariant(12.5);
        QTest::newRow("percent") << "90%" << true << QVariant(90.0);
        QTest::newRow("empty") << "" << true << QVariant();
        QTest::newRow("nan") << "nan" << false << QVariant();
        QTest::newRow("-inf") << "-inf" << false << QVariant();
        QTest::newRow("text") << "十" << false << QVariant();
    }
    void importCells() {
        QFETCH(QString, cell);
        QFETCH(bool, ok);
        QFETCH(QVariant, stored);
        test::TempDatabase t;
        SpreadsheetTable table;
        table.columns = {"商品编号", "售价"};
        // The cell under test sits in the second row, whose spreadsheet row number is 3. A refusal
        // must therefore name row 3 and the column 售价.
        table.rows = {{"A", "1"}, {"B", cell}};
        table.rowNumbers = {2, 3};
        QVariant seen;
        const auto r =
            SpreadsheetImport::run(t.db(), table, table.columns, [&](const ImportRow& row) {
                seen = Money::importCell(row, "售价");
                return true;
            });
        QCOMPARE(r.ok(), ok);
        if (!ok) {
            QVERIFY2(r.refusal().message.contains("3") && r.refusal().message.contains("售价"),
                     qPrintable(r.refusal().message));
            return;
        }
        // A cell that stores nothing comes back as a null QVariant.
        QCOMPARE(seen.isNull(), !stored.isValid());
        if (stored.isValid()) QCOMPARE(seen.toDouble(), stored.toDouble());
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
