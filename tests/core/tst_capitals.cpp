/*
 * Checks that Capitals::of writes an amount in Chinese capital numerals: zeros inside a group and
 * between groups, rounding to the fen, negatives and groups up to 万亿. Amounts beyond that range,
 * and NaN, give no value.
 */
#include <QTest>

#include "core/Capitals.h"

class TestCapitals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amounts_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        // Amounts are rounded to the fen before being written. For example, 5.999 becomes 6 (陆圆整),
        // and -0.001 becomes zero and loses its sign.
        const std::pair<double, const char*> rows[] = {
            {0, "零圆整"},
            {0.05, "伍分"},
            {0.5, "伍角整"},
            {1.05, "壹圆零伍分"},
            {1.5, "壹圆伍角整"},
            {1.55, "壹圆伍角伍分"},
            {10, "壹拾圆整"},
            {1005, "壹仟零伍圆整"},
            {100000, "壹拾万圆整"},
            {100500, "壹拾万零伍佰圆整"},
            {10000000, "壹仟万圆整"},
            {12340567, "壹仟贰佰叁拾肆万零伍佰陆拾柒圆整"},
            {100000005, "壹亿零伍圆整"},
            {5.999, "陆圆整"},
            {12.3449, "壹拾贰圆叁角肆分"},
            // Beyond the usual table: the top group, zero groups between, zeros inside a group.
            {1e12, "壹万亿圆整"},
            {1000000000001.0, "壹万亿零壹圆整"},
            {999999999999998.0, "玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾捌圆整"},
            {1010.1, "壹仟零壹拾圆壹角整"},
            {20000.02, "贰万圆零贰分"},
            {1234.5, "壹仟贰佰叁拾肆圆伍角整"},
            {0.999, "壹圆整"},
            {-12.5, "负壹拾贰圆伍角整"},
            {-0.001, "零圆整"},
        };
        // Each row is named by its amount at four decimals; for example, 1.05 gives the row name
        // "1.0500".
        for (const auto& [amount, text] : rows)
            QTest::newRow(QByteArray::number(amount, 'f', 4).constData())
                << amount << QString::fromUtf8(text);
    }
    void amounts() {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(dd::Capitals::of(amount).value_or(QStringLiteral("<none>")), expected);
    }

    void outOfRangeIsRefused() {
        QVERIFY(!dd::Capitals::of(1e16).has_value());
        QVERIFY(!dd::Capitals::of(-1e16).has_value());
        QVERIFY(!dd::Capitals::of(std::nan("")).has_value());
        // text gives an empty string for an amount out of range, where of gives no value.
        QCOMPARE(dd::Capitals::text(1e17), QString());
    }
};

QTEST_GUILESS_MAIN(TestCapitals)
#include "tst_capitals.moc"
