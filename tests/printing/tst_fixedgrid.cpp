// Cell values of the fixed-grid delivery-note forms.
#include <QSqlField>
#include <QTest>

#include "TempDatabase.h"
#include "printing/FixedGridFormats.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

// A QString-typed QVariant with no value, so isNull() is true and the code under test sees an SQL
// NULL text field.
QVariant null() {
    return QVariant(QMetaType(QMetaType::QString));
}

// Fields keep the given order, and each takes its type from its value, so a null() value gives a
// NULL string field.
QSqlRecord record(const QList<std::pair<QString, QVariant>>& values) {
    QSqlRecord r;
    for (const auto& [name, v] : values) {
        QSqlField f(name, v.metaType());
        f.setValue(v);
        r.append(f);
    }
    return r;
}

// One delivery line whose texts carry its index i, so a cell shows which line it came from;
// quantity 2, price 5, loose pieces 3, and the amount defaults to 10.
QSqlRecord line(int i, double amount = 10) {
    return record({{"商品编号", QStringLiteral("P%1").arg(i)},
                   {"名称", QStringLiteral("品%1").arg(i)},
                   {"规格型号", QStringLiteral("型%1").arg(i)},
                   {"备注", QStringLiteral("注%1").arg(i)},
                   {"单位", QStringLiteral("个")},
                   {"数量", 2.0},
                   {"售价", 5.0},
                   {"金额", amount},
                   {"散数", 3.0},
                   {"采购单号", QStringLiteral("CG%1").arg(i)}});
}

// The total is 10 per line, matching the default amounts. The note date (2026) differs from the
// header's 日期 (2025), so each test can tell which source a date cell was taken from. 其它1 is NULL
// and 其它2 holds 批发.
FixedGridInput input(FixedGridMember member, int lines, NoteSource source = NoteSource::Desk) {
    FixedGridInput in;
    in.member = member;
    in.source = source;
    for (int i = 1; i <= lines; ++i)
        in.lines.append(line(i));
    in.total = 10.0 * lines;
    in.noteDate = QStringLiteral("2026年03月07日");
    in.header = record({{"客户名称", QStringLiteral("甲公司")},
                        {"送货地址", QStringLiteral("北路1号")},
                        {"订单号码", QStringLiteral("DD1")},
                        {"联系人", QStringLiteral("王")},
                        {"联系电话", QStringLiteral("123")},
                        {"备注", QStringLiteral("卡片备注")},
                        {"日期", QStringLiteral("2025年11月02日")},
                        {"送货单号", QStringLiteral("2025110007")},
                        {"大写金额", QStringLiteral("人民币壹拾圆整")},
                        {"其它1", null()},
                        {"其它2", QStringLiteral("批发")}});
    in.company.name = QStringLiteral("某公司");
    // The logo flag makes the gsbz switch visible on forms that have one.
    in.company.printLogo = true;
    return in;
}

}  // namespace

class TestFixedGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // Quantity drops trailing zeros, money always keeps two decimals, and the digit string is
    // money without its point, keeping a leading zero (0.5 gives 050). Negative zero prints with
    // no sign.
    void valueForms_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("digits");
        QTest::newRow("1234.5") << 1234.5 << "1234.5"
                                << "1234.50"
                                << "123450";
        QTest::newRow("12") << 12.0 << "12"
                            << "12.00"
                            << "1200";
        QTest::newRow("0.5") << 0.5 << "0.5"
                             << "0.50"
                             << "050";
        // The stored double lies just below 2.005, so the money form rounds down to 2.00.
        QTest::newRow("2.005") << 2.005 << "2.005"
                               << "2.00"
                               << "200";  // binary 2.00499…
        QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.3"
                                 << "0.30"
                                 << "030";
        QTest::newRow("long") << 123456789.12 << "123456789.12"
                              << "123456789.12"
                              << "123456789";
        QTest::newRow("-3") << -3.0 << "-3"
                            << "-3.00"
                            << "-300";
        QTest::newRow("-0") << -0.0 << "0"
                            << "0.00"
                            << "000";
    }
    void valueForms() {
        QFETCH(double, v);
        QFETCH(QString, quantity);
        QFETCH(QString, money);
        QFETCH(QString, digits);
        QCOMPARE(FixedGridFormats::quantity(v), quantity);
        QCOMPARE(FixedGridFormats::money(v), money);
        QCOMPARE(FixedGridFormats::digitString(v), digits);
        // The yen total is the money form with ￥ in front, for every row.
        QCOMPARE(FixedGridFormats::yenTotal(v), QStringLiteral("￥") + money);
    }

    // Eight cells hold the total in fen, zero-padded: 1234.50 is 123450 fen, padded to 00123450,
    // one capital digit per cell. A negative total spends the first cell on 负, leaving seven
    // digits, so -99999.99 fits and -100000 does not.
    void capitalCells_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("cells");  // m1 … m8 joined; "-" when none are written
        QTest::newRow("1234.50") << 1234.50 << "零零壹貳叁肆伍零";
        QTest::newRow("0") << 0.0 << "零零零零零零零零";
        QTest::newRow("max") << 999999.99 << "玖玖玖玖玖玖玖玖";
        QTest::newRow("one million") << 1000000.0 << "-";
        // 999999.996 rounds to 1000000.00, which needs nine cells, so no cells are given.
        QTest::newRow("rounds up to a million") << 999999.996 << "-";
        QTest::newRow("fen") << 0.07 << "零零零零零零零柒";
        QTest::newRow("negative") << -1234.5 << "负零壹貳叁肆伍零";
        QTest::newRow("negative max") << -99999.99 << "负玖玖玖玖玖玖玖";
        QTest::newRow("negative too large") << -100000.0 << "-";
        // -0.001 rounds to zero, and zero carries no sign.
        QTest::newRow("negative zero") << -0.001 << "零零零零零零零零";
    }
    void capitalCells() {
        QFETCH(double, total);
        QFETCH(QString, cells);
        const auto c = FixedGridFormats::capitalCells(total);
        // An empty result is shown as "-" so it compares against the table's marker.
        QCOMPARE(c ? c->join(QString()) : QStringLiteral("-"), cells);
        if (c) QCOMPARE(c->size(), 8);
    }

    // The name's case doesn't matter; Keldor matches with either suffix, Varnel only with (套打),
    // and Tamsel gives no member, leaving the form to its template.
    void memberByName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("member");  // -1: template-driven
        QTest::newRow("keldor") << "Keldor送货格式" << int(FixedGridMember::Keldor);
        QTest::newRow("keldor receipt") << "KELDOR收据格式" << int(FixedGridMember::Keldor);
        QTest::newRow("ostrin") << "ostrin格式(套打)" << int(FixedGridMember::Ostrin);
        QTest::newRow("varnel") << "Varnel格式(套打)" << int(FixedGridMember::Varnel);
        QTest::newRow("tamsel") << "Tamsel格式" << -1;
        QTest::newRow("varnel without suffix") << "Varnel格式" << -1;
    }
    void memberByName() {
        QFETCH(QString, name);
        QFETCH(int, member);
        const auto m = FixedGridFormats::memberOf(name);
        QCOMPARE(m ? int(*m) : -1, member);
    }

    // Rows beyond N are dropped while the totals cover every line; rows without a line are
    // emptied (Keldor, Ostrin) or keep the template's text (Varnel).
    void rows_data() {
        QTest::addColumn<int>("member");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("amountCell");  // je of line 1
        QTest::newRow("keldor 8") << int(FixedGridMember::Keldor) << 8 << "1000";
        QTest::newRow("keldor 2") << int(FixedGridMember::Keldor) << 2 << "1000";
        QTest::newRow("ostrin 5") << int(FixedGridMember::Ostrin) << 5 << "10.00";
        QTest::newRow("ostrin 1") << int(FixedGridMember::Ostrin) << 1 << "10.00";
        QTest::newRow("varnel 8") << int(FixedGridMember::Varnel) << 8 << "1000";
        QTest::newRow("varnel 2") << int(FixedGridMember::Varnel) << 2 << "1000";
    }
    void rows() {
        QFETCH(int, member);
        QFETCH(int, lines);
        QFETCH(QString, amountCell);
        const auto m = FixedGridMember(member);
        // n is the form's row count; lines beyond it get no row of their own.
        const int n = FixedGridFormats::rowCount(m);
        const FixedGridFill f = FixedGridFormats::fill(input(m, lines));
        // Keldor and Ostrin write an empty text into each unused row, so has() is true there;
        // Varnel writes nothing, so has() is false and the template's text stays.
        const bool clears = m != FixedGridMember::Varnel;
        QCOMPARE(f.text(QStringLiteral("je1")), amountCell);
        QCOMPARE(f.text(QStringLiteral("s1")), QStringLiteral("2"));
        QCOMPARE(f.text(QStringLiteral("j1")), QStringLiteral("5.00"));
        for (int row = 1; row <= n; ++row) {
            const QString p = QStringLiteral("p%1").arg(row);
            if (row <= lines) {
                // A prefix match, since Keldor's desk mode adds " / 型i" after the name.
                QVERIFY(f.text(p).startsWith(QStringLiteral("品%1").arg(row)));
            } else {
                QCOMPARE(f.has(p), clears);
                QCOMPARE(f.text(p), QString());
            }
        }
        // Nothing is written past the form's rows, and no later line shows anywhere.
        QVERIFY(!f.has(QStringLiteral("p%1").arg(n + 1)));
        for (auto it = f.texts.cbegin(); it != f.texts.cend(); ++it)
            for (int i = n + 1; i <= lines; ++i)
                QVERIFY2(!it.value().contains(QStringLiteral("品%1").arg(i)), qPrintable(it.key()));
        // The totals cover all lines.
        QCOMPARE(f.text(QStringLiteral("mxx")), FixedGridFormats::yenTotal(10.0 * lines));
    }

    // Keldor's boxes in both sources, and how its capital cells follow the total.
    void keldorBoxes() {
        FixedGridInput in = input(FixedGridMember::Keldor, 8);
        in.total = 1234.5;
        FixedGridFill f = FixedGridFormats::fill(in);
        QStringList m;
        for (int i = 1; i <= 8; ++i)
            m.append(f.text(QStringLiteral("m%1").arg(i)));
        QCOMPARE(m.join(QString()), QStringLiteral("零零壹貳叁肆伍零"));
        QCOMPARE(f.text(QStringLiteral("mxx")), QStringLiteral("￥1234.50"));
        // The customer comes from the header's 客户名称.
        QCOMPARE(f.text(QStringLiteral("kfmc")), QStringLiteral("甲公司"));
        // Desk mode takes the note date, not the header's 日期.
        QCOMPARE(f.text(QStringLiteral("shrq")), QStringLiteral("2026年03月07日"));
        QCOMPARE(f.text(QStringLiteral("ddno")), QStringLiteral("DD1"));
        QCOMPARE(f.text(QStringLiteral("gsmc")), QStringLiteral("某公司"));
        QCOMPARE(f.visible.value(QStringLiteral("gsbz")), true);
        // Desk mode: product is name / model, g the remark; record mode: name, model.
        QCOMPARE(f.text(QStringLiteral("p1")), QStringLiteral("品1 / 型1"));
        QCOMPARE(f.text(QStringLiteral("g1")), QStringLiteral("注1"));
        // Column d holds the line's 商品编号.
        QCOMPARE(f.text(QStringLiteral("d1")), QStringLiteral("P1"));

        in.source = NoteSource::Record;
        f = FixedGridFormats::fill(in);
        QCOMPARE(f.text(QStringLiteral("p1")), QStringLiteral("品1"));
        QCOMPARE(f.text(QStringLiteral("g1")), QStringLiteral("型1"));
        QCOMPARE(f.text(QStringLiteral("shrq")), QStringLiteral("2025年11月02日"));
        // Record mode would take ddno from 其它1, which is NULL, so the cell is not written at all.
        QVERIFY(!f.has(QStringLiteral("ddno")));  // 其它1 is NULL

        // A total too large for the capital cells leaves them as the template has them.
        in.total = 1000000;
        f = FixedGridFormats::fill(in);
        QVERIFY(!f.has(QStringLiteral("m1")));
        QCOMPARE(f.text(QStringLiteral("mxx")), QStringLiteral("￥1000000.00"));
    }

    // Keldor joins name and model with " / " only when the model is non-NULL; an empty model still
    // adds the separator, and a NULL name leaves the model alone.
    void keldorNameAndModel_data() {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("model");
        QTest::addColumn<QString>("cell");
        QTest::newRow("both") << QVariant("螺丝") << QVariant("M6") << "螺丝 / M6";
        QTest::newRow("model NULL") << QVariant("螺丝") << null() << "螺丝";
        QTest::newRow("model empty") << QVariant("螺丝") << QVariant("") << "螺丝 / ";
        QTest::newRow("name NULL") << null() << QVariant("M6") << "M6";
        QTest::newRow("both NULL") << null() << null() << "";
    }
    void keldorNameAndModel() {
        QFETCH(QVariant, name);
        QFETCH(QVariant, model);
        QFETCH(QString, cell);
        // Zero stock lines, then one line with just the three fields under test.
        FixedGridInput in = input(FixedGridMember::Keldor, 0);
        in.lines.append(record({{"名称", name}, {"规格型号", model}, {"数量", null()}}));
        const FixedGridFill f = FixedGridFormats::fill(in);
        QCOMPARE(f.text(QStringLiteral("p1")), cell);
        QCOMPARE(f.text(QStringLiteral("s1")), QString());  // NULL quantity: empty cell
    }

    // Ostrin's desk mode takes the delivery number, capitals, salesman and operator from the
    // input's own fields; record mode takes the number and 其它 fields from the header.
    void ostrinAndVarnelBoxes() {
        FixedGridInput in = input(FixedGridMember::Ostrin, 1);
        in.numberField = QStringLiteral("2026030012");
        in.capitalsText = QStringLiteral("人民币壹拾圆整");
        in.salesman = QStringLiteral("李");
        in.operatorName = QStringLiteral("Admin");
        FixedGridFill f = FixedGridFormats::fill(in);
        QCOMPARE(f.text(QStringLiteral("shdno")), QStringLiteral("2026030012"));
        // js1 is the line's 散数 of 3.
        QCOMPARE(f.text(QStringLiteral("js1")), QStringLiteral("3"));
        QCOMPARE(f.text(QStringLiteral("lxr")), QStringLiteral("王"));
        // xslx comes from 其它2 only in record mode.
        QVERIFY(!f.has(QStringLiteral("xslx")));
        QCOMPARE(f.text(QStringLiteral("dxje")), QStringLiteral("人民币壹拾圆整"));
        QCOMPARE(f.text(QStringLiteral("ywy")), QStringLiteral("李"));
        QCOMPARE(f.text(QStringLiteral("kdry")), QStringLiteral("Admin"));
        // Ostrin has no capital cells.
        QVERIFY(!f.has(QStringLiteral("m1")));
        in.source = NoteSource::Record;
        f = FixedGridFormats::fill(in);
        QCOMPARE(f.text(QStringLiteral("shdno")), QStringLiteral("2025110007"));
        QCOMPARE(f.text(QStringLiteral("xslx")), QStringLiteral("批发"));
        // In record mode lxr depends on 其它1, which is NULL here.
        QVERIFY(!f.has(QStringLiteral("lxr")));  // 其它1 NULL
        QCOMPARE(f.text(QStringLiteral("ywy")),
                 QStringLiteral("李"));  // the desk's, not the note's

        in = input(FixedGridMember::Varnel, 1);
        f = FixedGridFormats::fill(in);
        // Varnel splits the note date 2026年03月07日 into two-digit year, month and day: 26, 03, 07.
        QCOMPARE(f.text(QStringLiteral("yy")) + f.text(QStringLiteral("mm")) +
                     f.text(QStringLiteral("dd")),
                 QStringLiteral("260307"));
        // Varnel's column d holds the line's 采购单号 instead of the product code.
        QCOMPARE(f.text(QStringLiteral("d1")), QStringLiteral("CG1"));
        QCOMPARE(f.text(QStringLiteral("rem")), QStringLiteral("卡片备注"));
        // zzs, ts and sl hold the same text here though no input field sets them.
        QCOMPARE(f.text(QStringLiteral("zzs")), QStringLiteral("√"));
        QCOMPARE(f.text(QStringLiteral("ts")), QStringLiteral("30"));
        QCOMPARE(f.text(QStringLiteral("sl")), QStringLiteral("17%"));
        QVERIFY(!f.visible.contains(QStringLiteral("gsbz")));  // no logo switch for Varnel
        in.source = NoteSource::Record;
        f = FixedGridFormats::fill(in);
        // The header remark reaches rem only in desk mode.
        QVERIFY(!f.has(QStringLiteral("rem")));
        // Record mode dates from the header's 2025年11月02日.
        QCOMPARE(f.text(QStringLiteral("yy")), QStringLiteral("25"));
    }

    // The chooser prints lines with loose pieces only; the direct print does not.
    void lineSources() {
        TempDatabase t;
        const auto addLine = [&](const QString& code, const QVariant& qty, const QVariant& loose) {
            t->exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 数量, 散数) VALUES "
                                   "('甲', :c, :q, :l)"),
                    {{QStringLiteral("c"), code},
                     {QStringLiteral("q"), qty},
                     {QStringLiteral("l"), loose}});
        };
        // A NULL of type double, used for both quantity and loose pieces.
        const QVariant none(QMetaType(QMetaType::Double));
        addLine(QStringLiteral("A"), 2.0, none);
        addLine(QStringLiteral("B"), 0.0, 3.0);
        addLine(QStringLiteral("C"), -1.0, none);
        addLine(QStringLiteral("D"), none, none);
        // Joins the returned 商品编号 values in their returned order, so the comparisons check order
        // as well as membership.
        const auto codes = [](const QList<QSqlRecord>& rows) {
            QStringList out;
            for (const auto& r : rows)
                out.append(r.value(QStringLiteral("商品编号")).toString());
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(codes(FixedGridFormats::deskLines(t.db(), QStringLiteral("甲"), true)),
                 QStringLiteral("A,B"));
        QCOMPARE(codes(FixedGridFormats::deskLines(t.db(), QStringLiteral("甲"), false)),
                 QStringLiteral("A,C"));
    }
};

// The formatting functions build no widgets, so no GUI application is created.
QTEST_GUILESS_MAIN(TestFixedGrid)
#include "tst_fixedgrid.moc"
