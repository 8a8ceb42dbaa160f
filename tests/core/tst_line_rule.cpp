// The line rule and the note-line columns shared by the working list and stored notes.
#include <QSqlField>
#include <QTest>

#include "core/LineRule.h"
#include "core/NoteLines.h"
#include "data/Schema.h"

using namespace dd;

class TestLineRule : public QObject {
    Q_OBJECT
private slots:
    void rule_data() {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QVariant>("discount");
        QTest::addColumn<QVariant>("rate");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QVariant>("tax");
        // 数量 3, 售价 10, 散数 2, 散数单价 1.5
        QTest::newRow("no discount") << "" << QVariant() << QVariant() << 33.0 << QVariant();
        // The discount is a percentage of the full amount: 100 leaves 33 unchanged, and 90 gives
        // 33 × 0.9 = 29.7.
        QTest::newRow("discount 100") << "" << QVariant(100.0) << QVariant() << 33.0 << QVariant();
        QTest::newRow("discount 90") << "" << QVariant(90.0) << QVariant() << 29.7 << QVariant();
        // A discount of 0 makes the whole line free.
        QTest::newRow("discount 0") << "" << QVariant(0.0) << QVariant() << 0.0 << QVariant();
        // The factor multiplies only the quantity part: 3 × 2 × 10 + 2 × 1.5 = 63. With 1.5 the
        // sum is 45 + 3 = 48.
        QTest::newRow("factor 2") << "2" << QVariant() << QVariant() << 63.0 << QVariant();
        // Surrounding blanks in the factor text are ignored.
        QTest::newRow("factor 1.5") << " 1.5 " << QVariant() << QVariant() << 48.0 << QVariant();
        // A factor column that describes the product counts as 1.
        QTest::newRow("factor M8×30") << "M8×30" << QVariant() << QVariant() << 33.0 << QVariant();
        QTest::newRow("factor 大号") << "大号" << QVariant() << QVariant() << 33.0 << QVariant();
        // The text "nan" is not taken as a factor either; it counts as 1.
        QTest::newRow("factor nan") << "nan" << QVariant() << QVariant() << 33.0 << QVariant();
        // Tax is the rate applied to the amount and then added to it: 33 × 13% = 4.29, giving
        // 37.29. With a 90 discount first: 29.7 × 10% = 2.97, giving 32.67.
        QTest::newRow("tax 13") << "" << QVariant() << QVariant(13.0) << 37.29 << QVariant(4.29);
        QTest::newRow("discount and tax")
            << "" << QVariant(90.0) << QVariant(10.0) << 32.67 << QVariant(2.97);
    }
    void rule() {
        QFETCH(QString, factor);
        QFETCH(QVariant, discount);
        QFETCH(QVariant, rate);
        QFETCH(double, amount);
        QFETCH(QVariant, tax);
        LineValues l;
        l.factor = factor;
        l.quantity = 3;
        l.price = 10;
        l.loose = 2;
        l.loosePrice = 1.5;
        if (discount.isValid()) l.discount = discount.toDouble();
        if (rate.isValid()) l.taxRate = rate.toDouble();
        const LineAmounts r = LineRule::compute(l);
        QCOMPARE(r.amount, amount);
        // The line has a tax value exactly when a rate was given.
        QCOMPARE(r.tax.has_value(), tax.isValid());
        if (tax.isValid()) QCOMPARE(*r.tax, tax.toDouble());
    }

    // A line read from a row: empty cells are no values, the factor comes from the column named.
    void valuesOfARow() {
        // Every column is a string field holding text, so LineValues::of has to parse each cell.
        QSqlRecord row;
        for (const char* c : {"类别", "规格型号", "数量", "售价", "折扣", "税率", "税额"})
            row.append(QSqlField(QString::fromUtf8(c), QMetaType(QMetaType::QString)));
        row.setValue("类别", "2");
        row.setValue("规格型号", "M8");
        row.setValue("数量", "4");
        row.setValue("售价", "2.5");
        // A cell set to the empty string counts as no value, the same as a cell never set.
        row.setValue("税额", "");
        const LineValues desk = LineValues::of(row, NoteLines::deskFactorColumn());
        QCOMPARE(desk.factor, QStringLiteral("2"));
        QCOMPARE(*desk.quantity, 4.0);
        // 折扣 is never set and 税额 is empty, so both are absent. The row has no 散数 column at all, so
        // the loose quantity is absent too.
        QVERIFY(!desk.discount && !desk.tax && !desk.loose);
        // The desk factor comes from 类别 = "2", so 4 × 2.5 × 2 = 20. The note factor column yields
        // no numeric factor, so the same row gives 4 × 2.5 = 10.
        QCOMPARE(LineRule::compute(desk).amount, 20.0);
        QCOMPARE(LineRule::compute(LineValues::of(row, NoteLines::noteFactorColumn())).amount,
                 10.0);
    }

    // The shared line columns exist under the same names in both tables, and the two copies
    // (issuing, copying a note) only name columns their tables have.
    void columnsMatchTheSchema() {
        // cust_sp holds the working list and shdsp the lines of stored notes.
        const QStringList working = Schema::columnNames(QStringLiteral("cust_sp"));
        const QStringList issued = Schema::columnNames(QStringLiteral("shdsp"));
        for (const QString& c : NoteLines::sharedColumns()) {
            QVERIFY2(working.contains(c), qPrintable(c));
            QVERIFY2(issued.contains(c), qPrintable(c));
        }
        for (const QString& c : NoteLines::issuedColumns()) {
            QVERIFY2(working.contains(c), qPrintable(c));
            QVERIFY2(issued.contains(c), qPrintable(c));
        }
        // Copied columns are written only into shdsp, so they need to exist there alone.
        for (const QString& c : NoteLines::copiedColumns())
            QVERIFY2(issued.contains(c), qPrintable(c));
        // Every number column must also be a shared column.
        for (const QString& c : NoteLines::numberColumns())
            QVERIFY2(NoteLines::sharedColumns().contains(c), qPrintable(c));
        // The issued columns leave out sid, and the copied columns leave out the note number 送货单号.
        QVERIFY(!NoteLines::issuedColumns().contains(QStringLiteral("sid")));
        QVERIFY(!NoteLines::copiedColumns().contains(QStringLiteral("送货单号")));
    }
};

QTEST_GUILESS_MAIN(TestLineRule)
#include "tst_line_rule.moc"
