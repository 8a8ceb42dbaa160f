// The reports on a small firm whose figures were worked out by hand: the eight summary reports,
// the customer statement with its settings and print, profit, stock alarm and balances.
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"
#include "data/Settings.h"
#include "printing/FormatRegistry.h"
#include "records/RecordListModel.h"
#include "reports/CustomerBalances.h"
#include "reports/CustomerStatement.h"
#include "reports/DeliveryStatistics.h"
#include "reports/Profit.h"
#include "reports/ReportTable.h"
#include "reports/StockAlarm.h"

using namespace dd;
using dd::test::TempDatabase;
using Kind = DeliveryStatistics::Kind;

// Lets Kind be used as a QTest data column in summaryReports_data.
Q_DECLARE_METATYPE(dd::DeliveryStatistics::Kind)

namespace {

using Rows = QMap<QString, QString>;

// One delivery line as note() writes it into shdsp; an invalid discount is written as a NULL
// number, and remark defaults to empty.
struct Line {
    int id;
    QString code;
    QString name;
    double quantity;
    double price;
    QVariant discount;
    double amount;
    QString remark = {};
};

const QVariant kNull;

// Every row of a report as "group|month" → "quantity/amount" (as the screen shows them).
Rows summary(Database& db, const ListStatement& s) {
    // Reads the whole result. A part of the key that a report lacks is left empty, so a customer
    // report gives keys like "甲公司|" and the month report gives keys like "|2025-01".
    const ReportTable t = ReportTable::read(db, s);
    Rows out;
    for (int r = 0; r < t.rows.size(); ++r) {
        const QString key = t.value(r, QStringLiteral("客户名称")).toString() + QLatin1Char('|') +
                            t.value(r, QStringLiteral("月份")).toString();
        // Quantity uses shownText's default form and amount two decimals; a group without lines
        // shows both as empty, giving "/". For 甲公司: 10 + 4 + 6 + 2 + 1 = 23 and 15 + 9 + 9 + 2.25
        // + 0.10 = 35.35.
        out.insert(key, shownText(t.value(r, QStringLiteral("数量"))) + QLatin1Char('/') +
                            shownText(t.value(r, QStringLiteral("金额")), 2));
    }
    return out;
}

}  // namespace

// Each case starts on a freshly filled TempDatabase; every hand-worked figure in the cases below
// comes from the notes fixture() writes.
class TestReports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init();
    void cleanup();

    void summaryReports_data();
    void summaryReports();
    void datesLimitEveryReportAndTwoJanuariesStayApart();
    void customerBoxMatchesAsTypedWithWildcards();
    void voidedNoteChangesNoFigure();
    void badDateBoxIsRefusedBeforeAnyQuery_data();
    void badDateBoxIsRefusedBeforeAnyQuery();
    void titleLineSaysWhichPeriod();
    void centsStayExactOverManyLines();

    void statementListsLinesByWorkingListOrder();
    void statementHeaderTakesTheTypedCustomer();
    void statementSettingsSaveAndShow();
    void statementPdfCarriesLetterheadLinesAndTotals();
    void hiddenColumnLeavesThePrintedTable();
    void missingStatementFormatPrintsNothing();

    void profitOfEachLine();
    void profitFiltersContainTheirText();
    void stockAlarm();
    void balances();
    void backgroundModelSumsTheShownValues();
    void aNewReportDoesNotWaitForOneStillRunning();

private:
    // The database of the case now running.
    Database& db() { return m_t->db(); }
    void note(const QString& number, const QString& customer, const QDate& day,
              const QVariant& plate, const QString& salesman, const QString& status,
              const QList<Line>& lines, const QVariant& received = 0,
              const QVariant& owed = QVariant());
    void fixture();

    std::unique_ptr<TempDatabase> m_t;
};

void TestReports::init() {
    // A new database for every case, filled by fixture(), so a case that adds notes or changes
    // settings leaves the next one untouched.
    m_t = std::make_unique<TempDatabase>();
    fixture();
}

void TestReports::cleanup() {
    // Releases the case's TempDatabase so the next init() starts again from the fixture alone.
    m_t.reset();
}

// Writes the lines into shdsp first, then the note header into shd, with the header total as the
// sum of the line amounts.
void TestReports::note(const QString& number, const QString& customer, const QDate& day,
                       const QVariant& plate, const QString& salesman, const QString& status,
                       const QList<Line>& lines, const QVariant& received, const QVariant& owed) {
    double total = 0;
    for (const Line& l : lines) {
        // A plain double sum; for N1 it gives 15 + 9 = 24.
        total += l.amount;
        db().exec(
            QStringLiteral("INSERT INTO shdsp (id, 送货单号, 客户名称, 商品编号, 名称, "
                           "规格型号, 单位, 数量, 售价, 折扣, 金额, 备注) VALUES (:id, :n, :c, "
                           ":code, :name, 'M8', '个', :q, :p, :d, :a, :r)"),
            {{QStringLiteral("id"), l.id},
             {QStringLiteral("n"), number},
             {QStringLiteral("c"), customer},
             {QStringLiteral("code"), l.code},
             {QStringLiteral("name"), l.name},
             {QStringLiteral("q"), l.quantity},
             {QStringLiteral("p"), l.price},
             {QStringLiteral("d"),
              l.discount.isValid() ? l.discount : QVariant(QMetaType(QMetaType::Double))},
             {QStringLiteral("a"), l.amount},
             {QStringLiteral("r"), l.remark}});
    }
    // A typed NULL number, written wherever a figure is absent.
    const QVariant nullNumber(QMetaType(QMetaType::Double));
    // 日期 gets the date as text in the yyyy年MM月dd日 form, while 日期2 gets the QDate itself. A note
    // without lines gets a NULL total rather than 0, and received or owed amounts that are not
    // given are written as NULL too.
    db().exec(
        QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 日期, 日期2, 送货车牌, 业务员, "
                       "状态, 总金额, 已收金额, 欠款金额) VALUES (:n, :c, :d, :d2, :p, :y, "
                       ":s, :t, :rcv, :owe)"),
        {{QStringLiteral("n"), number},
         {QStringLiteral("c"), customer},
         {QStringLiteral("d"), day.toString(QStringLiteral("yyyy年MM月dd日"))},
         {QStringLiteral("d2"), day},
         {QStringLiteral("p"), plate.isValid() ? plate : QVariant(QMetaType(QMetaType::QString))},
         {QStringLiteral("y"), salesman},
         {QStringLiteral("s"), status},
         {QStringLiteral("t"), lines.isEmpty() ? nullNumber : QVariant(total)},
         {QStringLiteral("rcv"), received.isValid() ? received : nullNumber},
         {QStringLiteral("owe"), owed.isValid() ? owed : nullNumber}});
}

// Six notes over two years (the figures below are worked out by hand from them):
//   N1 甲公司 2025-01-10 浙A1 张三 已打印: 螺母 10 × 1.50 = 15.00, 螺栓 4 × 2.25 = 9.00
//   N2 甲公司 2025-02-03 浙A2 李四 已收款: 螺母 6 × 1.50 = 9.00 (received in full, owes nothing)
//   N3 甲公司 2026-01-15 浙A1 张三 已签回: 螺栓 2 × 2.25 at 50% = 2.25, 垫片 1 × 0.10 = 0.10
//   N4 乙公司 2026-01-20 浙A1 李四 已打印: 螺母 3 × 1.50 = 4.50, 阀门 2 × 10 at 50% = 10.00
//   N5 乙公司 2026-01-21 浙A1 李四 已作废: 螺母 100 × 1.50 = 150.00 (voided: counts nowhere)
//   N6 丙公司 2026-02-01 (no plate) 张三 已打印: no lines
void TestReports::fixture() {
    // N1 has received nothing and owes its full 24.00.
    note(QStringLiteral("N1"), QStringLiteral("甲公司"), QDate(2025, 1, 10), QStringLiteral("浙A1"),
         QStringLiteral("张三"), QStringLiteral("已打印"),
         {{1, QStringLiteral("P1"), QStringLiteral("螺母"), 10, 1.5, {}, 15.00},
          {2, QStringLiteral("P2"), QStringLiteral("螺栓"), 4, 2.25, {}, 9.00}},
         0, 24.00);
    // N2 passes an invalid owed amount, so its 欠款金额 is NULL.
    note(QStringLiteral("N2"), QStringLiteral("甲公司"), QDate(2025, 2, 3), QStringLiteral("浙A2"),
         QStringLiteral("李四"), QStringLiteral("已收款"),
         {{1, QStringLiteral("P1"), QStringLiteral("螺母"), 6, 1.5, {}, 9.00}}, 9.00, QVariant());
    // The 50 given as discount halves the price: 2 × 2.25 × 50% = 2.25. The remark 样品 belongs to
    // the 垫片 line and is checked by the statement tests.
    note(QStringLiteral("N3"), QStringLiteral("甲公司"), QDate(2026, 1, 15), QStringLiteral("浙A1"),
         QStringLiteral("张三"), QStringLiteral("已签回"),
         {{2, QStringLiteral("P2"), QStringLiteral("螺栓"), 2, 2.25, 50, 2.25},
          {3,
           QStringLiteral("P3"),
           QStringLiteral("垫片"),
           1,
           0.1,
           {},
           0.10,
           QStringLiteral("样品")}},
         0, 2.35);
    // 乙公司 received 10.00 of its 14.50 and owes 4.50.
    note(QStringLiteral("N4"), QStringLiteral("乙公司"), QDate(2026, 1, 20), QStringLiteral("浙A1"),
         QStringLiteral("李四"), QStringLiteral("已打印"),
         {{1, QStringLiteral("P1"), QStringLiteral("螺母"), 3, 1.5, {}, 4.50},
          {4, QStringLiteral("P4"), QStringLiteral("阀门"), 2, 10, 50, 10.00}},
         10.00, 4.50);
    // Voided, yet every figure is filled in, so any report that leaves it out does so by its
    // status alone.
    note(QStringLiteral("N5"), QStringLiteral("乙公司"), QDate(2026, 1, 21), QStringLiteral("浙A1"),
         QStringLiteral("李四"), QStringLiteral("已作废"),
         {{1, QStringLiteral("P1"), QStringLiteral("螺母"), 100, 1.5, {}, 150.00}}, 0, 150.00);
    // No plate, no lines and no amounts: plate, total, received and owed are all NULL.
    note(QStringLiteral("N6"), QStringLiteral("丙公司"), QDate(2026, 2, 1), QVariant(),
         QStringLiteral("张三"), QStringLiteral("已打印"), {}, QVariant(), QVariant());

    // The catalogue knows every product but 垫片.
    const std::tuple<const char*, const char*, double, QVariant, QVariant, QVariant> products[] = {
        {"P1", "螺母", 1.0, 5, 10, 100},        // below its minimum
        {"P2", "螺栓", 1.2, 50, 10, 40},        // above its maximum
        {"P4", "阀门", 4.0, QVariant(), 1, 5},  // no stock: never listed
        {"P5", "法兰", 3.0, 3, QVariant(), 2},  // no minimum; above its maximum
    };
    // The tuple holds code, name, cost, stock, minimum and maximum; every product is written with
    // a sale price of 1 and category 五金, and an invalid stock or limit becomes a NULL number. 垫片
    // (P3) has no entry, so its line finds no cost.
    for (const auto& [code, name, cost, stock, low, high] : products)
        db().exec(
            QStringLiteral("INSERT INTO sp (商品编号, 名称, 进价, 售价, 库存, 库存下限, "
                           "库存上限, 类别) VALUES (:c, :n, :j, 1, :k, :lo, :hi, '五金')"),
            {{QStringLiteral("c"), QString::fromUtf8(code)},
             {QStringLiteral("n"), QString::fromUtf8(name)},
             {QStringLiteral("j"), cost},
             {QStringLiteral("k"),
              stock.isValid() ? stock : QVariant(QMetaType(QMetaType::Double))},
             {QStringLiteral("lo"), low.isValid() ? low : QVariant(QMetaType(QMetaType::Double))},
             {QStringLiteral("hi"),
              high.isValid() ? high : QVariant(QMetaType(QMetaType::Double))}});

    // 甲公司 has both 联系电话 and 手机, 乙公司 only 手机; the statement header tests rely on this difference.
    db().exec(
        QStringLiteral("INSERT INTO cust (FatherId, 客户名称, 联系电话, 手机) VALUES "
                       "(0, '甲公司', '0571-1111', '13900000001')"));
    db().exec(
        QStringLiteral("INSERT INTO cust (FatherId, 客户名称, 手机) VALUES "
                       "(0, '乙公司', '13900000002')"));
    // The company name, address, telephone and fax that the statement letterhead prints.
    Settings settings(db());
    settings.set(QStringLiteral("中文名称"), QStringLiteral("恒通五金有限公司"));
    settings.set(QStringLiteral("公司地址"), QStringLiteral("杭州市工业路8号"));
    settings.set(QStringLiteral("公司电话"), QStringLiteral("0571-88886666"));
    settings.set(QStringLiteral("公司传真"), QStringLiteral("0571-88887777"));
}

void TestReports::summaryReports_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Rows>("expected");
    // 乙公司 takes only N4 because N5 is voided: 3 + 2 = 5 and 4.50 + 10.00 = 14.50. 丙公司's N6 has no
    // lines, hence "/".
    QTest::newRow("customer") << Kind::Customer
                              << Rows{{"甲公司|", "23/35.35"},
                                      {"乙公司|", "5/14.50"},
                                      {"丙公司|", "/"}};
    QTest::newRow("customer-month") << Kind::CustomerMonth
                                    << Rows{{"甲公司|2025-01", "14/24.00"},
                                            {"甲公司|2025-02", "6/9.00"},
                                            {"甲公司|2026-01", "3/2.35"},
                                            {"乙公司|2026-01", "5/14.50"},
                                            {"丙公司|2026-02", "/"}};
    // 浙A1 adds N1 (14/24.00), N3 (3/2.35) and N4 (5/14.50) to make 22/40.85; N6, having no plate,
    // forms the group with an empty name.
    QTest::newRow("plate") << Kind::Plate
                           << Rows{{"浙A1|", "22/40.85"}, {"浙A2|", "6/9.00"}, {"|", "/"}};
    QTest::newRow("plate-month") << Kind::PlateMonth
                                 << Rows{{"浙A1|2025-01", "14/24.00"},
                                         {"浙A1|2026-01", "8/16.85"},
                                         {"浙A2|2025-02", "6/9.00"},
                                         {"|2026-02", "/"}};
    // 张三 has N1, N3 and N6: 14 + 3 = 17 and 24.00 + 2.35 = 26.35. 李四 has N2 and N4: 6 + 5 = 11 and
    // 9.00 + 14.50 = 23.50.
    QTest::newRow("salesman") << Kind::Salesman
                              << Rows{{"张三|", "17/26.35"}, {"李四|", "11/23.50"}};
    QTest::newRow("salesman-month") << Kind::SalesmanMonth
                                    << Rows{{"张三|2025-01", "14/24.00"},
                                            {"张三|2026-01", "3/2.35"},
                                            {"张三|2026-02", "/"},
                                            {"李四|2025-02", "6/9.00"},
                                            {"李四|2026-01", "5/14.50"}};
    // 2026-01 joins N3 and N4: 3 + 5 = 8 and 2.35 + 14.50 = 16.85.
    QTest::newRow("month") << Kind::Month
                           << Rows{{"|2025-01", "14/24.00"},
                                   {"|2025-02", "6/9.00"},
                                   {"|2026-01", "8/16.85"},
                                   {"|2026-02", "/"}};
    // 螺母 comes to 10 + 6 + 3 = 19 for 15 + 9 + 4.50 = 28.50; N6, with no line, gives the row keyed
    // "|".
    QTest::newRow("product") << Kind::Product
                             << Rows{{"螺母|", "19/28.50"},
                                     {"螺栓|", "6/11.25"},
                                     {"垫片|", "1/0.10"},
                                     {"阀门|", "2/10.00"},
                                     {"|", "/"}};
}

void TestReports::summaryReports() {
    QFETCH(Kind, kind);
    QFETCH(Rows, expected);
    // An empty filter; ok() turns false only when the filter is refused, as
    // badDateBoxIsRefusedBeforeAnyQuery checks.
    const auto s = DeliveryStatistics(db()).statement(kind, {});
    QVERIFY(s.ok());
    QCOMPARE(summary(db(), *s), expected);
    // Only the columns the report's rows carry.
    const ReportTable t = ReportTable::read(db(), *s);
    // The table's field list must equal the fields the kind declares.
    QCOMPARE(t.fields, DeliveryStatistics::fields(kind));
    // The month reports list their months in order within each group.
    if (kind == Kind::Month) {
        // summary() returns a QMap with sorted keys, so the row order is read here from the table
        // itself.
        QStringList months;
        for (int r = 0; r < t.rows.size(); ++r)
            months << t.value(r, QStringLiteral("月份")).toString();
        QCOMPARE(months, (QStringList{"2025-01", "2025-02", "2026-01", "2026-02"}));
    }
}

void TestReports::datesLimitEveryReportAndTwoJanuariesStayApart() {
    DeliveryStatistics stats(db());
    ReportFilter january;
    // January 2026 keeps N3 and N4, N5 being voided: 甲公司 3/2.35 and 乙公司 5/14.50.
    january.dateFrom = QStringLiteral("2026-01-01");
    january.dateTo = QStringLiteral("2026-01-31");
    // A report without months is limited by the dates too (inclusive on both ends).
    QCOMPARE(summary(db(), *stats.statement(Kind::Customer, january)),
             (Rows{{"甲公司|", "3/2.35"}, {"乙公司|", "5/14.50"}}));
    january.dateFrom = QStringLiteral("2026-01-20");
    // The two ends may be written in different forms; 2026-01-20 to 2026年01月20日 is that single
    // day, which holds only N4.
    january.dateTo = QStringLiteral("2026年01月20日");
    QCOMPARE(summary(db(), *stats.statement(Kind::Product, january)),
             (Rows{{"螺母|", "3/4.50"}, {"阀门|", "2/10.00"}}));

    // January of two years: two rows, not one.
    ReportFilter years;
    years.dateFrom = QStringLiteral("2025-01-01");
    years.dateTo = QStringLiteral("2026-01-31");
    // Both Januaries fall inside the range and each gets its own row; N6, dated February 2026,
    // falls outside it.
    QCOMPARE(summary(db(), *stats.statement(Kind::Month, years)),
             (Rows{{"|2025-01", "14/24.00"}, {"|2025-02", "6/9.00"}, {"|2026-01", "8/16.85"}}));

    // One box filled is no limit (both are needed).
    ReportFilter onlyTo;
    onlyTo.dateTo = QStringLiteral("2025-01-31");
    // With only dateTo set, N1 alone would be in range, yet all three customers still show, so no
    // date limit applies.
    QCOMPARE(summary(db(), *stats.statement(Kind::Customer, onlyTo)).size(), 3);
}

void TestReports::customerBoxMatchesAsTypedWithWildcards() {
    DeliveryStatistics stats(db());
    // The customer box is matched with LIKE-style wildcards: % and _ match every name ending in
    // 公司, while 甲 alone is not a whole name and matches nothing.
    const QList<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("%"), {"甲公司|", "乙公司|", "丙公司|"}},
        {QStringLiteral("甲"), {}},  // part of a name matches nothing
        {QStringLiteral("甲公司"), {"甲公司|"}},
        {QStringLiteral("%公司"), {"甲公司|", "乙公司|", "丙公司|"}},
        {QStringLiteral("_公司"), {"甲公司|", "乙公司|", "丙公司|"}},
    };
    for (const auto& [text, groups] : cases) {
        ReportFilter f;
        f.customer = text;
        QStringList expected = groups;
        // summary() returns a QMap, whose keys come out sorted, so the expected list is sorted the
        // same way.
        std::sort(expected.begin(), expected.end());
        QCOMPARE(summary(db(), *stats.statement(Kind::Customer, f)).keys(), expected);
        // The other boxes play no part in a customer report.
        f.plate = QStringLiteral("不存在");
        // The plate and product boxes hold a value that no note has, yet the customer report must
        // return the same groups.
        f.product = QStringLiteral("不存在");
        QCOMPARE(summary(db(), *stats.statement(Kind::Customer, f)).keys(), expected);
    }
    // Each report takes its own box.
    ReportFilter f;
    f.plate = QStringLiteral("浙A2");
    // 浙A2 appears only on N2.
    QCOMPARE(summary(db(), *stats.statement(Kind::PlateMonth, f)),
             (Rows{{"浙A2|2025-02", "6/9.00"}}));
    f.salesman = QStringLiteral("李四");
    // The plate box still holds 浙A2, but the salesman report ignores it and gives 李四's full
    // 11/23.50.
    QCOMPARE(summary(db(), *stats.statement(Kind::Salesman, f)), (Rows{{"李四|", "11/23.50"}}));
    f.product = QStringLiteral("螺%");
    // 螺% matches both 螺母 and 螺栓 in full; the plate and salesman boxes, still filled, do not narrow
    // the product report.
    QCOMPARE(summary(db(), *stats.statement(Kind::Product, f)),
             (Rows{{"螺母|", "19/28.50"}, {"螺栓|", "6/11.25"}}));
}

void TestReports::voidedNoteChangesNoFigure() {
    DeliveryStatistics stats(db());
    // Every figure is taken before the voided note is added, and compared again after.
    QHash<int, Rows> before;
    for (Kind k : DeliveryStatistics::kinds())
        before.insert(int(k), summary(db(), *stats.statement(k, {})));
    const auto profitBefore = ReportTable::read(db(), *Profit(db()).statement({})).sums;
    const auto balancesBefore = ReportTable::read(db(), *CustomerBalances(db()).statement({})).sums;

    // A voided note of a new customer, plate, salesman, product and month.
    note(QStringLiteral("N9"), QStringLiteral("丁公司"), QDate(2026, 3, 1), QStringLiteral("浙B9"),
         QStringLiteral("王五"), QStringLiteral("已作废"),
         {{9, QStringLiteral("P9"), QStringLiteral("铜管"), 7, 3, {}, 21.00}}, 0, 21.00);
    // N9 brings a new customer, plate, salesman, product and month; none of them may show up, and
    // no row or sum may change.
    for (Kind k : DeliveryStatistics::kinds())
        QCOMPARE(summary(db(), *stats.statement(k, {})), before.value(int(k)));
    QCOMPARE(ReportTable::read(db(), *Profit(db()).statement({})).sums, profitBefore);
    QCOMPARE(ReportTable::read(db(), *CustomerBalances(db()).statement({})).sums, balancesBefore);
    ReportFilter f;
    f.customer = QStringLiteral("丁公司");
    // The statement of a customer whose only note is voided has no rows.
    QCOMPARE(ReportTable::read(db(), *CustomerStatement(db()).statement(f)).rows.size(), 0);
}

void TestReports::badDateBoxIsRefusedBeforeAnyQuery_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // named is how the refusal message must begin: which box, then the text typed into it.
    QTest::addColumn<QString>("named");
    QTest::newRow("text") << "上个月"
                          << "2026-01-31"
                          << "“日期 从”中的\"上个月\"";
    QTest::newRow("month 13") << "2026-01-01"
                              << "2026-13-01"
                              << "“到”中的\"2026-13-01\"";
    // One filled box imposes no limit, but a bad date in it is still refused.
    QTest::newRow("30 February") << "2026/02/30"
                                 << ""
                                 << "“日期 从”中的\"2026/02/30\"";
    QTest::newRow("only to, bad") << ""
                                  << "1.5"
                                  << "“到”中的\"1.5\"";
}

void TestReports::badDateBoxIsRefusedBeforeAnyQuery() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, named);
    ReportFilter f;
    f.dateFrom = from;
    f.dateTo = to;
    const auto stats = DeliveryStatistics(db()).statement(Kind::CustomerMonth, f);
    QVERIFY(!stats.ok());
    // On failure, the message that was produced is printed.
    QVERIFY2(stats.refusal().message.startsWith(named), qPrintable(stats.refusal().message));
    // Every refusal message must also contain the text 2026-12-12.
    QVERIFY(stats.refusal().message.contains(QStringLiteral("2026-12-12")));
    // The same filter is refused by every report that takes dates, and by printing the statement.
    QVERIFY(!CustomerStatement(db()).statement(f).ok());
    QVERIFY(!CustomerBalances(db()).statement(f).ok());
    QVERIFY(!Profit(db()).statement(f).ok());
    QVERIFY(!CustomerStatement(db()).printable(f).ok());
}

void TestReports::titleLineSaysWhichPeriod() {
    ReportFilter f;
    // With no dates set, the title ends in 全部日期.
    QCOMPARE(DeliveryStatistics::titleLine(Kind::Customer, f),
             QStringLiteral("送货统计报表(客户)  全部日期"));
    // The dates 2026/1/1 and 20260131 come out as 2026-01-01 and 2026-01-31; the customer box is
    // shown, but the plate box is not, since a customer-month report does not use it.
    f.dateFrom = QStringLiteral("2026/1/1");
    f.dateTo = QStringLiteral("20260131");
    f.customer = QStringLiteral("甲%");
    f.plate = QStringLiteral("浙A1");  // not a box of this report
    QCOMPARE(DeliveryStatistics::titleLine(Kind::CustomerMonth, f),
             QStringLiteral("送货统计报表(客户、月份)  2026-01-01 至 2026-01-31  客户名称: 甲%"));
}

void TestReports::centsStayExactOverManyLines() {
    // 3,000 lines of 0.10 and 3,000 of 0.20 (neither is exact in binary): 900.00 to the cent,
    // in the summary, in the statement footer and in the balances.
    Transaction tx(db());
    // The 6,000 inserts run inside the transaction opened above and are committed before any
    // report reads them.
    QList<Line> lines;
    for (int i = 0; i < 3000; ++i) {
        // The X and Y lines share each id; only their amounts matter here.
        lines << Line{i, QStringLiteral("X"), QStringLiteral("样品"), 1, 0.1, {}, 0.10};
        lines << Line{i, QStringLiteral("Y"), QStringLiteral("样品"), 1, 0.2, {}, 0.20};
    }
    note(QStringLiteral("M1"), QStringLiteral("戊公司"), QDate(2026, 5, 5), QStringLiteral("浙C1"),
         QStringLiteral("张三"), QStringLiteral("已打印"), lines, 0, 900.00);
    tx.commit();
    ReportFilter f;
    f.customer = QStringLiteral("戊公司");
    // 3,000 × 0.10 + 3,000 × 0.20 = 300 + 600 = 900.00, exact to the cent.
    QCOMPARE(summary(db(), *DeliveryStatistics(db()).statement(Kind::Customer, f)),
             (Rows{{"戊公司|", "6000/900.00"}}));
    const ReportTable lines6000 = ReportTable::read(db(), *CustomerStatement(db()).statement(f));
    QCOMPARE(lines6000.rows.size(), 6000);
    // The statement footer must equal 900.0 exactly as a double, not merely come close to it.
    QCOMPARE(lines6000.sums.value(QStringLiteral("金额")), 900.0);
    // The note's owed amount of 900.00 comes out of the balances footer unchanged.
    QCOMPARE(ReportTable::read(db(), *CustomerBalances(db()).statement(f))
                 .sums.value(QStringLiteral("欠款金额")),
             900.0);
}

void TestReports::statementListsLinesByWorkingListOrder() {
    CustomerStatement statement(db());
    ReportFilter f;
    f.customer = QStringLiteral("甲公司");
    ReportTable t = ReportTable::read(db(), *statement.statement(f));
    QStringList order;
    // Line ids: N1 螺母 and N2 螺母 have id 1, N1 螺栓 and N3 螺栓 id 2, N3 垫片 id 3.
    for (int r = 0; r < t.rows.size(); ++r)
        order << t.value(r, QStringLiteral("送货单号")).toString() + QLatin1Char(':') +
                     t.value(r, QStringLiteral("名称")).toString();
    // By line id (working-list order), then note number.
    QCOMPARE(order, (QStringList{"N1:螺母", "N2:螺母", "N1:螺栓", "N3:螺栓", "N3:垫片"}));
    // 10 + 6 + 4 + 2 + 1 = 23 and 15 + 9 + 9 + 2.25 + 0.10 = 35.35.
    QCOMPARE(t.sums.value(QStringLiteral("数量")), 23.0);
    QCOMPARE(t.sums.value(QStringLiteral("金额")), 35.35);
    QCOMPARE(t.value(4, QStringLiteral("备注")).toString(), QStringLiteral("样品"));  // the line's
    // The statement rows have a 月份 field, but its value reads as empty.
    QVERIFY(t.value(0, QStringLiteral("月份")).toString().isEmpty());

    // A voided note is never listed, whatever the filters; a note without lines is one row.
    f.customer = QStringLiteral("乙公司");
    // 乙公司's N4 has two lines; N5 adds none because it is voided.
    t = ReportTable::read(db(), *statement.statement(f));
    QCOMPARE(t.rows.size(), 2);
    for (int r = 0; r < t.rows.size(); ++r)
        QCOMPARE(t.value(r, QStringLiteral("送货单号")).toString(), QStringLiteral("N4"));
    f.customer = QStringLiteral("丙公司");
    // N6 has no lines yet gives one row, whose name is NULL.
    t = ReportTable::read(db(), *statement.statement(f));
    QCOMPARE(t.rows.size(), 1);
    QVERIFY(t.value(0, QStringLiteral("名称")).isNull());

    // Dates and product: 2025 and 螺母 only; no customer lists every customer's lines.
    f.customer.clear();
    // 2025 and 螺母 keep N1's 15.00 and N2's 9.00, 24.00 in all.
    f.product = QStringLiteral("螺母");
    f.dateFrom = QStringLiteral("2025-01-01");
    f.dateTo = QStringLiteral("2025-12-31");
    t = ReportTable::read(db(), *statement.statement(f));
    QCOMPARE(t.rows.size(), 2);
    QCOMPARE(t.sums.value(QStringLiteral("金额")), 24.0);
    f.product.clear();
    f.dateFrom.clear();
    f.dateTo.clear();
    // With no filter at all: N1 2 + N2 1 + N3 2 + N4 2 + N6 1 = 8 rows.
    QCOMPARE(ReportTable::read(db(), *statement.statement(f)).rows.size(), 8);
}

void TestReports::statementHeaderTakesTheTypedCustomer() {
    CustomerStatement statement(db());
    ReportFilter f;
    f.customer = QStringLiteral("甲公司");
    f.dateTo = QStringLiteral("2026-01-31");
    // header() takes the letterhead from the settings, the period from dateTo, and the telephones
    // from the cust row of the typed name.
    StatementHeader h = statement.header(f);
    QCOMPARE(h.gsmc, QStringLiteral("恒通五金有限公司"));
    // Address, telephone and fax are joined into one line, each with its label.
    QCOMPARE(h.dzdh,
             QStringLiteral("地址:杭州市工业路8号  电话:0571-88886666  传真:0571-88887777"));
    // The period comes from dateTo alone: 2026-01-31 gives (2026年01月).
    QCOMPARE(h.yf, QStringLiteral("(2026年01月)"));
    QCOMPARE(h.kfmc, QStringLiteral("甲公司"));
    // dh holds the customer's 联系电话 and cz its 手机.
    QCOMPARE(h.dh, std::optional<QString>(QStringLiteral("0571-1111")));
    QCOMPARE(h.cz, std::optional<QString>(QStringLiteral("13900000001")));

    // A customer without a telephone keeps the template's own text there.
    f.customer = QStringLiteral("乙公司");
    h = statement.header(f);
    // 乙公司 has no 联系电话, so dh is nullopt while cz still holds its 手机.
    QVERIFY(!h.dh);
    QCOMPARE(h.cz, std::optional<QString>(QStringLiteral("13900000002")));

    // A name that is no customer (or a pattern) prints no telephone at all.
    for (const QString& typed : {QStringLiteral("丙公司"), QStringLiteral("%")}) {
        f.customer = typed;
        h = statement.header(f);
        // A name that matches no customer, or a wildcard, is printed as typed, and both telephones
        // become an empty string rather than nullopt, so they print blank.
        QCOMPARE(h.kfmc, typed);
        QCOMPARE(h.dh, std::optional<QString>(QString()));
        QCOMPARE(h.cz, std::optional<QString>(QString()));
    }
    f.customer.clear();
    f.dateTo.clear();
    h = statement.header(f);
    // With no customer and no dateTo, both the name and the period are empty.
    QVERIFY(h.kfmc.isEmpty() && h.yf.isEmpty());
    QCOMPARE(h.dh, std::optional<QString>(QString()));
}

void TestReports::statementSettingsSaveAndShow() {
    StatementColumns columns(db());
    QCOMPARE(columns.shownFields(), CustomerStatement::fields());  // a new database shows all
    // The keys are box captions, not field names: 单价 hides 售价 and 日期 hides 日期2, as checked below.
    QHash<QString, bool> shown = columns.read();
    shown[QStringLiteral("单价")] = false;
    shown[QStringLiteral("日期")] = false;
    shown[QStringLiteral("备注")] = false;
    columns.save(shown);
    const QStringList fields = StatementColumns(db()).shownFields();
    QVERIFY(!fields.contains(QStringLiteral("售价")));
    QVERIFY(!fields.contains(QStringLiteral("日期2")));
    QVERIFY(!fields.contains(QStringLiteral("备注")));
    // 22 statement fields minus the three hidden ones.
    QCOMPARE(fields.size(), 19);
    // The choice is kept in a single row of tjdylm.
    QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM tjdylm")).toInt(), 1);

    // A database that lost its row gets one back.
    db().exec(QStringLiteral("DELETE FROM tjdylm"));
    // With the row gone all 22 fields show again; saving writes a row back, and a new reader then
    // sees the same 19 fields.
    QCOMPARE(StatementColumns(db()).shownFields().size(), 22);
    columns.save(shown);
    QCOMPARE(StatementColumns(db()).shownFields(), fields);

    // Captions of the settings boxes follow the screen labels.
    QCOMPARE(ReportCaptions::statementBoxes(db()).value(QStringLiteral("商品编号")),
             QStringLiteral("产品编号"));
    // By default the box for 商品编号 reads 产品编号, and 单价 keeps its own name.
    QCOMPARE(ReportCaptions::statementBoxes(db()).value(QStringLiteral("单价")),
             QStringLiteral("单价"));
    // Renaming the screen labels in setlm changes the captions of both the statement boxes and the
    // statistics grid.
    db().exec(QStringLiteral("UPDATE setlm SET 售价s = '出厂价', 送货车牌 = '车号'"));
    QCOMPARE(ReportCaptions::statementBoxes(db()).value(QStringLiteral("单价")),
             QStringLiteral("出厂价"));
    QCOMPARE(ReportCaptions::statisticsGrid(db()).value(QStringLiteral("售价")),
             QStringLiteral("出厂价"));
    QCOMPARE(ReportCaptions::statisticsGrid(db()).value(QStringLiteral("送货车牌")),
             QStringLiteral("车号"));
    // A field that has no label in setlm keeps its own name.
    QCOMPARE(ReportCaptions::statementBoxes(db()).value(QStringLiteral("产地")),
             QStringLiteral("产地"));
}

void TestReports::statementPdfCarriesLetterheadLinesAndTotals() {
    ReportFilter f;
    f.customer = QStringLiteral("甲公司");
    f.dateFrom = QStringLiteral("2025-01-01");
    f.dateTo = QStringLiteral("2026-01-31");
    // printable() either refuses or gives an optional report; here it must be accepted and hold a
    // report.
    const auto r = CustomerStatement(db()).printable(f);
    QVERIFY(r.ok());
    QVERIFY(r->has_value());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("statement.pdf"));
    QVERIFY((*r)->renderToPdf(pdf));
    // The text is passed through squeeze from the test utilities before searching; 35.35 and 23
    // are the footer totals.
    const QString text = dd::test::squeeze(dd::test::pdfText(pdf));
    for (const QString& expected :
         {QStringLiteral("恒通五金有限公司"), QStringLiteral("杭州市工业路8号"),
          QStringLiteral("0571-88887777"), QStringLiteral("(2026年01月)"), QStringLiteral("甲公司"),
          QStringLiteral("0571-1111"), QStringLiteral("13900000001"), QStringLiteral("螺母"),
          QStringLiteral("螺栓"), QStringLiteral("垫片"), QStringLiteral("15.00"),
          QStringLiteral("9.00"), QStringLiteral("2.25"), QStringLiteral("0.10"),
          QStringLiteral("35.35"), QStringLiteral("23")})
        QVERIFY2(text.contains(expected),
                 qPrintable(expected + QStringLiteral(" missing:\n") + text));
    // N1 has two lines in the range and appears once for each of them.
    QCOMPARE(text.count(QStringLiteral("N1")), 2);
    // N4 belongs to 乙公司 and must not appear.
    QVERIFY(!text.contains(QStringLiteral("N4")));
}

void TestReports::hiddenColumnLeavesThePrintedTable() {
    StatementColumns columns(db());
    QHash<QString, bool> shown = columns.read();
    // Hiding 规格型号 and 备注 must drop their caption and values from the printed table, while the
    // other columns and the totals stay.
    shown[QStringLiteral("规格型号")] = false;
    shown[QStringLiteral("备注")] = false;
    columns.save(shown);
    ReportFilter f;
    f.customer = QStringLiteral("甲公司");
    const auto r = CustomerStatement(db()).printable(f);
    QVERIFY(r.ok() && r->has_value());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("statement.pdf"));
    QVERIFY((*r)->renderToPdf(pdf));
    const QString text = dd::test::pdfText(pdf);
    QVERIFY(!text.contains(QStringLiteral("规格型号")));
    // M8 is the 规格型号 that every line was written with, and 样品 is the remark on N3's 垫片 line.
    QVERIFY(!text.contains(QStringLiteral("M8")));
    QVERIFY(!text.contains(QStringLiteral("样品")));
    QVERIFY(text.contains(QStringLiteral("螺母")));
    QVERIFY(text.contains(QStringLiteral("35.35")));

    // The table closes up: the cells right of a hidden column move left by its width, the ones
    // spanning it shrink, and what is not part of the table stays.
    report::Report plain;
    // The 客户对账单 template from the FormatRegistry is loaded so that column removal can be checked
    // on its objects.
    QVERIFY(plain.load(*FormatRegistry(db()).findTemplate(QStringLiteral("客户对账单"))));
    report::ReportTemplate& t = plain.reportTemplate();
    // Returns the first object, in a band of the given kind, whose text equals wanted exactly, or
    // nullptr.
    const auto find = [&](report::BandKind kind, const QString& wanted) -> report::ReportObject* {
        for (auto& b : t.bands)
            if (b.kind == kind)
                for (auto& o : b.objects)
                    if (o.text == wanted) return &o;
        return nullptr;
    };
    using report::BandKind;
    // Rects taken before removal: a cell to the right of 日期2, the footer 合计 that spans it, and the
    // page title outside the table.
    const QRectF amount = find(BandKind::Master, QStringLiteral("[dzdbdst.\"金额\"]"))->rect;
    const QRectF total = find(BandKind::DataFooter, QStringLiteral("合计"))->rect;
    const QRectF title = find(BandKind::PageHeader, QStringLiteral("客户对账单"))->rect;
    QVERIFY(CustomerStatement::removeTemplateColumn(t, QStringLiteral("dzdbdst"),
                                                    QStringLiteral("日期2")));
    // The removed column's caption and cell are hidden rather than deleted, so find() still
    // returns them.
    QVERIFY(!find(BandKind::PageHeader, QStringLiteral("日期"))->visible);
    QVERIFY(!find(BandKind::Master, QStringLiteral("[dzdbdst.\"日期2\"]"))->visible);
    // 20 is the width by which the table closes up here.
    QCOMPARE(find(BandKind::Master, QStringLiteral("[dzdbdst.\"金额\"]"))->rect.x(),
             amount.x() - 20);
    QCOMPARE(find(BandKind::DataFooter, QStringLiteral("合计"))->rect.width(), total.width() - 20);
    QCOMPARE(find(BandKind::PageHeader, QStringLiteral("客户对账单"))->rect, title);
    // A field that has no column in the template gives false.
    QVERIFY(!CustomerStatement::removeTemplateColumn(t, QStringLiteral("dzdbdst"),
                                                     QStringLiteral("其它1")));
}

void TestReports::missingStatementFormatPrintsNothing() {
    ReportFilter f;
    // With bc cleared for 客户对账单, and then with its bbmc row deleted, printable() is still accepted
    // but holds no report.
    db().exec(QStringLiteral("UPDATE bbmc SET bc = NULL WHERE 报表名称 = '客户对账单'"));
    auto r = CustomerStatement(db()).printable(f);
    QVERIFY(r.ok());
    QVERIFY(!r->has_value());
    db().exec(QStringLiteral("DELETE FROM bbmc WHERE 报表名称 = '客户对账单'"));
    r = CustomerStatement(db()).printable(f);
    QVERIFY(r.ok());
    QVERIFY(!r->has_value());
}

void TestReports::profitOfEachLine() {
    // Each line's profit is quantity × (price × discount − cost): N1 螺母 10 × (1.50 − 1) = 5.00, N1
    // 螺栓 4 × (2.25 − 1.2) = 4.20.
    const ReportTable t = ReportTable::read(db(), *Profit(db()).statement({}));
    QCOMPARE(t.fields, Profit::fields());
    QMap<QString, QString> profit;
    for (int r = 0; r < t.rows.size(); ++r)
        profit.insert(t.value(r, QStringLiteral("送货单号")).toString() + QLatin1Char(':') +
                          t.value(r, QStringLiteral("名称")).toString(),
                      shownText(t.value(r, QStringLiteral("利润")), 2) + QLatin1Char('/') +
                          shownText(t.value(r, QStringLiteral("进价"))));
    // Cost shows as stored, 1 or 1.2; N5 is voided and absent, while N6 gives one empty row.
    QCOMPARE(profit,
             (QMap<QString, QString>{{"N1:螺母", "5.00/1"},
                                     {"N1:螺栓", "4.20/1.2"},
                                     {"N2:螺母", "3.00/1"},
                                     {"N3:螺栓", "-0.15/1.2"},  // 2 × (2.25 × 50% − 1.2)
                                     {"N3:垫片", "/"},  // not in the catalogue: no cost, no profit
                                     {"N4:螺母", "1.50/1"},
                                     {"N4:阀门", "2.00/4"},  // 2 × (10 × 50% − 4)
                                     {"N6:", "/"}}));
    // 5.00 + 4.20 + 3.00 − 0.15 + 1.50 + 2.00 = 15.55; quantity 10 + 4 + 6 + 2 + 1 + 3 + 2 = 28.
    QCOMPARE(t.sums.value(QStringLiteral("利润")), 15.55);
    QCOMPARE(t.sums.value(QStringLiteral("数量")), 28.0);

    // A code entered twice in the catalogue does not count its lines twice.
    db().exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 进价) VALUES ('P4', '阀门', 4.5)"));
    // With a second P4 at 4.5 the row count stays the same and the sum drops by 1.00, since 阀门 now
    // counts once at 2 × (5 − 4.5) = 1.00.
    const ReportTable twice = ReportTable::read(db(), *Profit(db()).statement({}));
    QCOMPARE(twice.rows.size(), t.rows.size());
    QCOMPARE(twice.sums.value(QStringLiteral("利润")), 14.55);
}

void TestReports::profitFiltersContainTheirText() {
    Profit profit(db());
    // Unlike the statistics, these boxes match any text they contain. The filters are set by
    // position, one box per case. 甲 gives N1 2 + N2 1 + N3 2 = 5 lines; A2 gives N2's one; 李 gives
    // N2 and N4, 3; 签回 gives N3's two; 已作废 gives none; 2026 gives N3 2 + N4 2 + N6 1 = 5.
    const QList<std::pair<ReportFilter, int>> cases = {
        {ReportFilter{{}, {}, QStringLiteral("甲"), {}, {}, {}, {}}, 5},  // part of a name
        {ReportFilter{{}, {}, {}, QStringLiteral("A2"), {}, {}, {}}, 1},
        {ReportFilter{{}, {}, {}, {}, QStringLiteral("李"), {}, {}}, 3},
        {ReportFilter{{}, {}, {}, {}, {}, {}, QStringLiteral("签回")}, 2},
        {ReportFilter{{}, {}, {}, {}, {}, {}, QStringLiteral("已作废")}, 0},  // never listed
        {ReportFilter{
             QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31"), {}, {}, {}, {}, {}},
         5},
    };
    for (const auto& [filter, rows] : cases)
        QCOMPARE(ReportTable::read(db(), *profit.statement(filter)).rows.size(), rows);
}

void TestReports::stockAlarm() {
    StockAlarm alarm(db());
    const auto codes = [&](StockAlarm::Kind kind) {
        // StockAlarm's statement takes only the kind and is passed to read() as it is.
        const ReportTable t = ReportTable::read(db(), alarm.statement(kind));
        QStringList out;
        for (int r = 0; r < t.rows.size(); ++r)
            out << t.value(r, QStringLiteral("商品编号")).toString();
        return out;
    };
    // Without a stock or a limit a product is never listed.
    QCOMPARE(codes(StockAlarm::Kind::BelowMinimum), QStringList{"P1"});
    // P1's stock of 5 is under its minimum of 10; P2's 50 is over 40, and P5's 3 is over 2 even
    // without a minimum. P4 has no stock and appears in neither list.
    QCOMPARE(codes(StockAlarm::Kind::AboveMaximum), (QStringList{"P2", "P5"}));
    QCOMPARE(StockAlarm::reportName(StockAlarm::Kind::BelowMinimum),
             QStringLiteral("低于库存下限产品"));

    // The cost price is hidden from clerks while 不显示单价 is on, as in the catalogue.
    const Session admin{QStringLiteral("Admin"), QStringLiteral("管理")};
    const Session clerk{QStringLiteral("小王"), QStringLiteral("操作")};
    // The clerk sees cost prices until 不显示单价 is set; the admin still sees them afterwards.
    QVERIFY(alarm.showsCostPrice(clerk));
    Settings(db()).set(QStringLiteral("不显示单价"), true);
    QVERIFY(!alarm.showsCostPrice(clerk));
    QVERIFY(alarm.showsCostPrice(admin));
}

void TestReports::balances() {
    CustomerBalances balances(db());
    const auto rows = [&](const ReportFilter& f) {
        const ReportTable t = ReportTable::read(db(), *balances.statement(f));
        QMap<QString, QString> out;
        // Each customer's total, received and owed amounts, two decimals each, joined with "/".
        for (int r = 0; r < t.rows.size(); ++r)
            out.insert(t.value(r, QStringLiteral("客户名称")).toString(),
                       QStringList{shownText(t.value(r, QStringLiteral("总金额")), 2),
                                   shownText(t.value(r, QStringLiteral("已收金额")), 2),
                                   shownText(t.value(r, QStringLiteral("欠款金额")), 2)}
                           .join(QLatin1Char('/')));
        return out;
    };
    // The paid note N2 owes nothing (empty) and its received amount counts in full; the voided
    // N5 counts nowhere; 丙公司's note without amounts gives empty sums.
    QCOMPARE(rows({}), (QMap<QString, QString>{{"甲公司", "35.35/9.00/26.35"},
                                               {"乙公司", "14.50/10.00/4.50"},
                                               {"丙公司", "//"}}));
    // 甲公司: total 24 + 9 + 2.35 = 35.35, received 9.00 from N2, owed 24 + 2.35 = 26.35 since N2's
    // owed amount is NULL. Footers: 35.35 + 14.50 = 49.85 and 26.35 + 4.50 = 30.85.
    const ReportTable all = ReportTable::read(db(), *balances.statement({}));
    QCOMPARE(all.sums.value(QStringLiteral("总金额")), 49.85);
    QCOMPARE(all.sums.value(QStringLiteral("欠款金额")), 30.85);

    ReportFilter f;
    // Customer names are matched whole here, as in the statistics.
    f.customer = QStringLiteral("甲");  // part of a name lists nothing
    QVERIFY(rows(f).isEmpty());
    f.customer = QStringLiteral("甲公司");
    f.dateFrom = QStringLiteral("2025-02-01");
    f.dateTo = QStringLiteral("2026-12-31");
    // From February 2025, 甲公司 keeps N2 and N3: 9.00 + 2.35 = 11.35 total, 9.00 received, 2.35
    // owed.
    QCOMPARE(rows(f), (QMap<QString, QString>{{"甲公司", "11.35/9.00/2.35"}}));
}

void TestReports::backgroundModelSumsTheShownValues() {
    // The screens' list: a summary fetched whole with its footer from the rows; a statement
    // fetched lazily with its footer read by a second connection; both to the cent.
    RecordListModel model(m_t->url());
    // The model reads through its own connection, opened from the database URL rather than through
    // db().
    model.setStatement(*DeliveryStatistics(db()).statement(Kind::Customer, {}));
    QVERIFY(model.waitUntilLoaded(30000, true));
    QVERIFY(model.allLoaded());
    QCOMPARE(model.rowCount(), 3);
    // 35.35 + 14.50 = 49.85 and 23 + 5 = 28.
    QCOMPARE(model.sum(QStringLiteral("金额")), 49.85);
    QCOMPARE(model.sum(QStringLiteral("数量")), 28.0);

    ReportFilter f;
    f.customer = QStringLiteral("甲公司");
    model.setStatement(*CustomerStatement(db()).statement(f));
    QVERIFY(model.waitUntilLoaded(30000, true));
    // totalRows() counts all 5 of 甲公司's lines, not only the rows fetched so far.
    QCOMPARE(model.totalRows(), 5);
    QCOMPARE(model.sum(QStringLiteral("金额")), 35.35);

    model.setStatement(*Profit(db()).statement({}));
    QVERIFY(model.waitUntilLoaded(30000, true));
    // 15.55 as worked out in profitOfEachLine.
    QCOMPARE(model.sum(QStringLiteral("利润")), 15.55);
    // The profit of 2 × (2.25 × 50% − 1.2) shows rounded, as it is summed.
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.value(r, QStringLiteral("送货单号")).toString() == QStringLiteral("N3") &&
            model.value(r, QStringLiteral("名称")).toString() == QStringLiteral("螺栓"))
            QCOMPARE(model.value(r, QStringLiteral("利润")).toDouble(), -0.15);
}

void TestReports::aNewReportDoesNotWaitForOneStillRunning() {
    // A statement that gives its only row after seconds inside the database, like a summary over
    // millions of lines.
    RecordListModel model(m_t->url());
    ListStatement slow;
    // On PostgreSQL, pg_sleep holds the statement for four seconds; elsewhere a recursive count up
    // to 6,000,000 keeps the database busy before the single row comes back.
    slow.select = dd::test::usingPostgres()
                      ? QStringLiteral("SELECT pg_sleep(4) AS x")
                      : QStringLiteral(
                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                            "FROM c WHERE x < 6000000) SELECT COUNT(*) AS x FROM c");
    model.setStatement(slow, false);
    // 300 ms gives the worker time to start the slow statement.
    QTest::qWait(300);  // the worker is inside it now
    // Replacing the statement must not wait for the slow one; the customer summary still loads
    // with its three rows and 49.85.
    model.setStatement(*DeliveryStatistics(db()).statement(Kind::Customer, {}));
    QVERIFY(model.waitUntilLoaded(30000, true));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.sum(QStringLiteral("金额")), 49.85);
    // The new report ran on a fresh connection while the old statement was still finishing.
    QVERIFY(model.workerThreads() > 2);
}

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
