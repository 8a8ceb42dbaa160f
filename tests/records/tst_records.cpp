// Record search, status workflow, batch processing, modifying and copying notes.
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

#include "TempDatabase.h"
#include "core/NoteStore.h"
#include "core/NumberGenerator.h"
#include "data/Clock.h"
#include "data/Settings.h"
#include "records/NoteEditor.h"
#include "records/RecordListModel.h"
#include "records/RecordSearch.h"
#include "records/StatusWorkflow.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

// Exercises the record screens' logic against a temporary database: RecordSearch turns filter
// boxes into ListStatement objects, which the tests run either directly through numbers() or
// through the background RecordListModel. StatusWorkflow changes statuses one note at a time or
// for ticked notes in a batch, checking the session's right and writing history. NoteEditor
// copies, renumbers, saves headers and edits single lines. init() gives each test a fresh
// TempDatabase and cleanup() drops it, so notes from addNote and addLine never carry over between
// tests. The fixed clock m_clock makes written timestamps comparable as exact text.
const Session kAdmin{QStringLiteral("Admin"), QStringLiteral("管理")};
// The second field is the right that StatusWorkflow checks; as rightsTable_data lays out, 管理 may
// set every status, 财务 may also set 已收款 and 已过账, and 操作 only the statuses open to everyone.
const Session kFinance{QStringLiteral("会计"), QStringLiteral("财务")};
const Session kOperator{QStringLiteral("小王"), QStringLiteral("操作")};

}  // namespace

// QtTest runs the private slots in declaration order, calling init() before and cleanup() after
// each test function and each data row.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    // Each test starts on an empty database, so expected note lists count only the notes that test
    // adds.
    void init();
    void cleanup();

    void filter_data();
    void filter();
    void badDateIsRefusedBeforeAnyQuery();
    void productSearchListsANoteOncePerMatchingLine();
    void searchPatterns_data();
    void searchPatterns();
    void sortingAndTotalsKeepTheListedRows();
    void listModelLoadsInTheBackgroundAndLazily();
    void everyNoteOnceHoweverTheListIsRead();

    void rightsTable_data();
    void rightsTable();
    void statusChangesWriteTheirColumnsAndHistory();
    void singleDeletionOnlyFromUnprinted();
    void batchDeleteWithMixedStatuses();
    void refusedBatchChangesNothingAndClearsTicks();
    void selectAllAndInvertFollowTheSearch();
    void ticksBelongToOneSession();

    void copyOfAPaidNote();
    void copyUnderATypedNumberThatExistsIsRefused();
    void copyRacingDeleteNeverCopiesHalf();
    void deletingALineKeepsTheTotalUntilSave();
    void lineRule_data();
    void lineRule();
    void lineAmountsAreStoredAtTheirScale();
    void recordTabLineChangeWritesTheTotal();
    void saveRefusedUnlessUnprinted();
    void renumberingMovesLinesAndRefusesAnExistingNumber();
    void owedAmount();

private:
    // Valid only between init() and cleanup(), since m_t is reset after every test.
    Database& db() { return m_t->db(); }
    // The defaults give a printed note of 甲公司 dated 2026-12-10 with a total of 100; tests rely on
    // them, e.g. the lone 乙公司 note in listModelLoadsInTheBackgroundAndLazily adds 100 to the
    // expected sum.
    void addNote(const QString& number, const QString& customer = QStringLiteral("甲公司"),
                 const QString& status = QStringLiteral("已打印"),
                 const QDate& day = QDate(2026, 12, 10), double total = 100,
                 const QString& remark = {}, const QString& plate = {});
    // Every line is written with id 7, so lines are told apart by the generated sid this returns;
    // copyOfAPaidNote checks that the copy keeps that id.
    qint64 addLine(const QString& number, const QString& code, const QString& name,
                   const QVariant& model, double qty, double price, const QVariant& discount,
                   double amount);
    // The column name is spliced into the SQL text, so it is only ever given fixed names here;
    // tests read an invalid result as "no such note", e.g. after a deletion or a renumbering.
    QVariant column(const QString& number, const QString& column) {
        return db().scalar(QStringLiteral("SELECT %1 FROM shd WHERE 送货单号 = :n").arg(column),
                           {{QStringLiteral("n"), number}});
    }
    // Runs the statement's SQL with its bound parameters and keeps the result order, so every
    // comparison against this list checks order as well as membership.
    QStringList numbers(const ListStatement& s) {
        QSqlQuery q = db().query(s.sql(), s.params);
        QStringList out;
        while (q.next())
            out << q.value(QStringLiteral("送货单号")).toString();
        return out;
    }

    std::unique_ptr<TempDatabase> m_t;
    // Fixed at 2026-12-12 10:30; statusChangesWriteTheirColumnsAndHistory moves it with set() to
    // show a later sign-back overwriting the earlier one.
    FixedClock m_clock{QDateTime(QDate(2026, 12, 12), QTime(10, 30))};
};

void TestRecords::init() {
    m_t = std::make_unique<TempDatabase>();
}

void TestRecords::cleanup() {
    m_t.reset();
}

// 日期 is stored as the formatted text from dateText while 日期2 gets the QDate itself, so date
// filters and the shown date come from different columns; the entry person is always 'Admin'.
void TestRecords::addNote(const QString& number, const QString& customer, const QString& status,
                          const QDate& day, double total, const QString& remark,
                          const QString& plate) {
    db().exec(
        QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 状态, 日期, 日期2, 总金额, 备注, "
                       "送货车牌, 录入人员) VALUES (:n, :c, :s, :d, :d2, :t, :r, :p, 'Admin')"),
        {{QStringLiteral("n"), number},
         {QStringLiteral("c"), customer},
         {QStringLiteral("s"), status},
         {QStringLiteral("d"), NumberGenerator::dateText(day)},
         {QStringLiteral("d2"), day},
         {QStringLiteral("t"), total},
         {QStringLiteral("r"), remark},
         {QStringLiteral("p"), plate}});
}

qint64 TestRecords::addLine(const QString& number, const QString& code, const QString& name,
                            const QVariant& model, double qty, double price,
                            const QVariant& discount, double amount) {
    return db().insert(
        QStringLiteral(
            "INSERT INTO shdsp (id, 送货单号, 商品编号, 名称, 规格型号, 数量, 售价, 折扣, "
            "金额) VALUES (7, :n, :c, :m, :g, :q, :p, :z, :a)"),
        {{QStringLiteral("n"), number},
         {QStringLiteral("c"), code},
         {QStringLiteral("m"), name},
         {QStringLiteral("g"), model.isNull() ? QVariant(QMetaType(QMetaType::QString)) : model},
         {QStringLiteral("q"), qty},
         {QStringLiteral("p"), price},
         {QStringLiteral("z"),
          discount.isNull() ? QVariant(QMetaType(QMetaType::Double)) : discount},
         {QStringLiteral("a"), amount}},
        QStringLiteral("sid"));
}

// Rows reuse f without resetting it unless `f = {}` appears, so boxes filled by an earlier row
// stay filled: the "every filled box narrows" row keeps the query 乙 and adds 未打, leaving only
// 2026120004. Expected lists run highest number first.
void TestRecords::filter_data() {
    QTest::addColumn<RecordFilter>("filter");
    QTest::addColumn<QStringList>("expected");
    RecordFilter f;
    QTest::newRow("all empty: every note, highest first")
        << f << QStringList{"2026120004", "2026120003", "2026120002", "2026120001"};
    f = {};
    // A single date box alone is ignored, so all four notes still show.
    f.dateFrom = QStringLiteral("2026-12-11");
    QTest::newRow("one date box: no date condition")
        << f << QStringList{"2026120004", "2026120003", "2026120002", "2026120001"};
    // dateFrom uses dashes and dateTo slashes; both bounds on 12-11 select exactly the two notes
    // dated that day, 2026120002 and 2026120003.
    f.dateTo = QStringLiteral("2026/12/11");
    QTest::newRow("same-day range") << f << QStringList{"2026120003", "2026120002"};
    f = {};
    f.query = QStringLiteral("加急");
    QTest::newRow("free text in 备注") << f << QStringList{"2026120003"};
    f.query = QStringLiteral("乙");
    QTest::newRow("free text in 客户名称") << f << QStringList{"2026120004", "2026120002"};
    f.status = QStringLiteral("未打");
    QTest::newRow("every filled box narrows") << f << QStringList{"2026120004"};
    f = {};
    // 粤A is found inside 粤A123 and 粤A999 but not 粤B1, and 公司 inside every customer name, so only
    // notes 1 and 3 pass both boxes.
    f.plate = QStringLiteral("粤A");
    f.customer = QStringLiteral("公司");
    QTest::newRow("contains, not equals") << f << QStringList{"2026120003", "2026120001"};
    f = {};
    f.customer = QStringLiteral("乙%司");
    QTest::newRow("% is a wildcard") << f << QStringList{"2026120004", "2026120002"};
    f = {};
    // No customer contains this text, and the quote must not break the statement: filter() still
    // checks s.ok() before the empty comparison.
    f.customer = QStringLiteral("O'Brien");
    QTest::newRow("a quote is plain text") << f << QStringList{};
}

void TestRecords::filter() {
    QFETCH(RecordFilter, filter);
    QFETCH(QStringList, expected);
    // Four notes over three days with distinct statuses, remarks and plates, so each data row can
    // single out a subset.
    addNote("2026120001", "甲公司", "已打印", QDate(2026, 12, 10), 10, "", "粤A123");
    addNote("2026120002", "乙公司", "已签回", QDate(2026, 12, 11), 20, "", "");
    addNote("2026120003", "甲公司", "已打印", QDate(2026, 12, 11), 30, "加急", "粤A999");
    addNote("2026120004", "乙公司", "未打印", QDate(2026, 12, 12), 40, "", "粤B1");
    auto s = RecordSearch(db()).filter(filter);
    QVERIFY(s.ok());
    QCOMPARE(numbers(*s), expected);
}

// A dateTo that is no date is refused with a message naming the box, before numbers() would run
// anything.
void TestRecords::badDateIsRefusedBeforeAnyQuery() {
    RecordFilter f;
    f.dateFrom = QStringLiteral("2026-12-01");
    f.dateTo = QStringLiteral("2026-13-45");
    auto s = RecordSearch(db()).filter(f);
    QVERIFY(!s.ok());
    QVERIFY(s.refusal().message.contains(QStringLiteral("日期到")));
    QCOMPARE(RecordSearch::parseDate(QStringLiteral("2026年12月09日")), QDate(2026, 12, 9));
    QCOMPARE(RecordSearch::parseDate(QStringLiteral("20261209")), QDate(2026, 12, 9));
    // A date without a year is not accepted; the two cases above show the Chinese and the compact
    // eight-digit forms parse to the same day.
    QVERIFY(!RecordSearch::parseDate(QStringLiteral("12/09")));
}

// Note 2026120001 has two lines whose 名称 contains 螺丝 and so appears twice; 2026120002 matches
// through 规格型号 螺丝型 and is listed first.
void TestRecords::productSearchListsANoteOncePerMatchingLine() {
    addNote("2026120001");
    addNote("2026120002");
    addLine("2026120001", "A1", "螺丝钉", "1", 1, 1, {}, 1);
    addLine("2026120001", "A2", "大螺丝", "1", 1, 1, {}, 1);
    addLine("2026120001", "B1", "垫片", "1", 1, 1, {}, 1);
    addLine("2026120002", "C9", "铁板", "螺丝型", 1, 1, {}, 1);
    RecordSearch search(db());
    QCOMPARE(numbers(search.products(QStringLiteral("螺丝"))),
             (QStringList{"2026120002", "2026120001", "2026120001"}));
    // Lowercase b1 finds code B1, so the product search ignores case here.
    QCOMPARE(numbers(search.products(QStringLiteral("b1"))), QStringList{"2026120001"});
    // Empty text lists one row per line: three lines on the first note plus one on the second.
    QCOMPARE(numbers(search.products(QString())).size(), 4);
}

// One escape rule on both engines: a backslash is plain text (PostgreSQL's LIKE would take it
// for its escape character), the filter boxes pass "%" and "_" on as wildcards, and the product
// box searches for them as typed.
void TestRecords::searchPatterns_data() {
    QTest::addColumn<bool>("product");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("backslash") << false << QStringLiteral("\\") << QStringList{"2026120001"};
    QTest::newRow("backslash before %")
        << false << QStringLiteral("\\%") << QStringList{"2026120001"};
    QTest::newRow("% matches anything")
        << false << QStringLiteral("%")
        << QStringList{"2026120005", "2026120004", "2026120003", "2026120002", "2026120001"};
    QTest::newRow("_ matches one character")
        << false << QStringLiteral("a_b") << QStringList{"2026120005", "2026120003"};
    QTest::newRow("the escape character is plain text")
        << false << QStringLiteral("b!") << QStringList{"2026120004"};
    QTest::newRow("product: % as typed")
        << true << QStringLiteral("%") << QStringList{"2026120002"};
    QTest::newRow("product: _ as typed")
        << true << QStringLiteral("5_0") << QStringList{"2026120003"};
    QTest::newRow("product: backslash")
        << true << QStringLiteral("\\") << QStringList{"2026120001"};
}

// Note i+1 gets remarks[i] and a line named names[i]: the remarks hold a backslash, a percent, an
// underscore, the text "ab!" and "axb", and the names pair 5_0 against 5x0 and 500 so a wildcard
// underscore would show as extra matches.
void TestRecords::searchPatterns() {
    QFETCH(bool, product);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const QStringList remarks = {"C:\\temp", "100%", "a_b", "ab!", "axb"};
    const QStringList names = {"管\\件", "50%棉", "5_0", "5x0", "500"};
    for (int i = 0; i < remarks.size(); ++i) {
        // Appending i+1 to 202612000 numbers the notes 2026120001 to 2026120005; this works only
        // while there are at most nine notes.
        const QString number = QStringLiteral("202612000%1").arg(i + 1);
        addNote(number, "甲公司", "已打印", QDate(2026, 12, 10), 1, remarks[i]);
        addLine(number, QStringLiteral("P%1").arg(i), names[i], "1", 1, 1, {}, 1);
    }
    // Free text rows search remarks: "a_b" matches both a_b and axb, while "b!" finds only "ab!",
    // showing "!" is not taken as an escape character.
    RecordSearch search(db());
    if (product) {
        // Product rows search line names literally: "%" finds only 50%棉 and "5_0" only 5_0, not
        // 5x0 or 500.
        QCOMPARE(numbers(search.products(text)), expected);
    } else {
        RecordFilter f;
        f.query = text;
        auto s = search.filter(f);
        QVERIFY(s.ok());
        QCOMPARE(numbers(*s), expected);
    }
}

// 205 notes numbered 2026120001 to 2026120205, dates cycling over seven days and totals equal to
// i, so the first 200 rows and their sum depend on which rows latest() chose.
void TestRecords::sortingAndTotalsKeepTheListedRows() {
    for (int i = 1; i <= 205; ++i)
        addNote(QStringLiteral("202612%1").arg(i, 4, 10, QLatin1Char('0')), "甲公司", "已打印",
                QDate(2026, 12, 1).addDays(i % 7), double(i));
    RecordSearch search(db());
    const ListStatement latest = search.latest();
    QCOMPARE(numbers(latest).size(), 200);
    // Sorting the opening list sorts its 200 rows, it does not fetch others.
    const QStringList byNumber = numbers(latest.sortedBy(QStringLiteral("送货单号"), false));
    QCOMPARE(byNumber.size(), 200);
    QVERIFY(std::is_sorted(byNumber.begin(), byNumber.end()));
    // The totals statement's first column is the row count and the second the sum of 总金额; the sum
    // is checked against the 200 listed numbers read back one by one through column().
    QSqlQuery t = db().query(latest.totals().sql(), latest.totals().params);
    QVERIFY(t.next());
    QCOMPARE(t.value(0).toInt(), 200);
    double expected = 0;
    for (const QString& n : byNumber)
        expected += column(n, QStringLiteral("总金额")).toDouble();
    QCOMPARE(t.value(1).toDouble(), expected);
}

// 250 notes at 1.5 plus one 乙公司 note at the default 100: 251 rows and an expected sum of 475,
// while only one chunk of rows is loaded at first.
void TestRecords::listModelLoadsInTheBackgroundAndLazily() {
    for (int i = 1; i <= 250; ++i)
        addNote(QStringLiteral("202612%1").arg(i, 4, 10, QLatin1Char('0')), "甲公司", "已打印",
                QDate(2026, 12, 1), 1.5);
    addNote("2026129999", "乙公司");
    RecordSearch search(db());
    RecordListModel model(m_t->url());
    model.setStatement(*search.filter({}));
    QVERIFY(model.waitUntilLoaded(30000, true));
    QCOMPARE(model.rowCount(), RecordListModel::kChunk);
    QCOMPARE(model.totalRows(), 251);
    QCOMPARE(model.sum(QStringLiteral("总金额")), 250 * 1.5 + 100);
    // The model offers more rows after the first chunk; fetchMore loads the next chunk in the
    // background, so the row count is awaited with QTRY.
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    QTRY_COMPARE(model.rowCount(), 2 * RecordListModel::kChunk);

    // A statement superseded before it ran never shows.
    RecordFilter f;
    // Two statements are set back to back; only the second, matching 乙, is expected to show its
    // single row.
    f.query = QStringLiteral("甲");
    model.setStatement(*search.filter(f));
    f.query = QStringLiteral("乙");
    model.setStatement(*search.filter(f));
    QVERIFY(model.waitUntilLoaded(30000, true));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.value(0, QStringLiteral("送货单号")).toString(), QStringLiteral("2026129999"));
    QVERIFY(!model.canFetchMore({}));

    // A failing statement keeps the rows shown.
    QSignalSpy failed(&model, &RecordListModel::failed);
    // A statement against a table that does not exist; the spy waits for the failed signal, after
    // which the one row from the previous statement must still be there.
    ListStatement broken;
    broken.select = QStringLiteral("SELECT * FROM no_such_table");
    model.setStatement(broken, false);
    QVERIFY(failed.wait(10000));
    QCOMPARE(model.rowCount(), 1);
}

// A list read a page at a time (a short text alone, on a server) shows exactly the rows of the
// statement read at once, in its order, across the page boundaries (100, then 1,000 more), also
// sorted by a column where every row ties.
void TestRecords::everyNoteOnceHoweverTheListIsRead() {
    // A recursive CTE inserts 1150 notes numbered 2026100001 to 2026101150 with the same customer,
    // date and total, so sorting by 客户名称 ties every row and only a stable tie order keeps pages
    // from repeating or skipping notes.
    db().exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1150) "
            "INSERT INTO shd (送货单号, 客户名称, 日期, 日期2, 状态, 总金额) SELECT '2026' || "
            "CAST(100000 + i AS TEXT), '甲公司', '2026年12月01日', :d, '已打印', 1 FROM n"),
        {{QStringLiteral("d"), QDate(2026, 12, 1)}});
    RecordSearch search(db());
    RecordListModel model(m_t->url());
    // The three texts cover a short query, no query at all and the full customer name.
    for (const QString& text : {QStringLiteral("甲"), QString(), QStringLiteral("甲公司")}) {
        RecordFilter f;
        f.query = text;
        const ListStatement plain = *search.filter(f);
        for (const ListStatement& s : {plain, plain.sortedBy(QStringLiteral("客户名称"), false)}) {
            QStringList expected;
            // The reference order is read in one pass straight from the database, then compared
            // with what the model shows after paging.
            QSqlQuery q = db().query(s.sql(), s.params);
            while (q.next())
                expected << q.value(QStringLiteral("送货单号")).toString();
            QCOMPARE(expected.size(), 1150);
            model.setStatement(s);
            QVERIFY(model.waitUntilLoaded(30000));
            // Each pass waits until rows grew or the model reports all loaded, so a last fetch
            // that adds nothing does not stall the loop.
            while (model.canFetchMore({})) {
                const int before = model.rowCount();
                model.fetchMore({});
                QTRY_VERIFY(model.rowCount() > before || model.allLoaded());
            }
            QStringList shown;
            for (int r = 0; r < model.rowCount(); ++r)
                shown << model.value(r, QStringLiteral("送货单号")).toString();
            QVERIFY2(shown == expected, qPrintable(QStringLiteral("%1: %2 of %3 rows")
                                                       .arg(text)
                                                       .arg(shown.size())
                                                       .arg(expected.size())));
        }
    }
}

// Builds 4 rights times 7 statuses, 28 rows; the expected single and batch refusal messages have
// different wording, and an empty expected message means the change is allowed.
void TestRecords::rightsTable_data() {
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("single");  // empty: allowed
    QTest::addColumn<QString>("batch");
    const QString unprinted1 = QStringLiteral("管理权限才能将送货单改为未打印状态,!");
    const QString unprinted2 = QStringLiteral("管理权限用户才能将送货单改为未打印状态,!");
    const QString printed1 = QStringLiteral("管理权限才能将送货单改为已打印状态,!");
    const QString printed2 = QStringLiteral("管理权限用户才能将送货单改为已打印状态,!");
    const QString paid1 = QStringLiteral("管理或财务权限才能将送货单改为已收款状态,!");
    const QString paid2 = QStringLiteral("管理、财务权限用户才能将送货单改为已收款状态,!");
    const QString posted1 = QStringLiteral("管理或财务权限才能将送货单改为已过账状态,!");
    const QString posted2 = QStringLiteral("管理、财务权限用户才能将送货单改为已过账状态,!");
    const QString void2 = QStringLiteral("管理权限用户才能将送货单改为已作废状态,!");
    const QString void1 = QStringLiteral("管理权限才能将送货单改为已作废状态,!");
    for (const QString& right :
         {QStringLiteral("管理"), QStringLiteral("财务"), QStringLiteral("操作"), QString()}) {
        // 管理 implies the finance right, so an admin may set every status.
        const bool admin = right == QStringLiteral("管理");
        const bool finance = admin || right == QStringLiteral("财务");
        const auto row = [&](const QString& status, bool ok, const QString& s, const QString& b) {
            // An empty right is named (空) so row names stay distinct.
            QTest::addRow("%s %s", qPrintable(right.isEmpty() ? QStringLiteral("(空)") : right),
                          qPrintable(status))
                << right << status << (ok ? QString() : s) << (ok ? QString() : b);
        };
        row(QStringLiteral("未打印"), admin, unprinted1, unprinted2);
        row(QStringLiteral("已打印"), admin, printed1, printed2);
        // 已签回 and 外发单 are allowed for every right, including an empty one.
        row(QStringLiteral("已签回"), true, {}, {});
        row(QStringLiteral("已收款"), finance, paid1, paid2);
        row(QStringLiteral("已过账"), finance, posted1, posted2);
        row(QStringLiteral("已作废"), admin, void1, void2);
        row(QStringLiteral("外发单"), true, {}, {});
    }
}

// Both notes start as 已作废, so an allowed change shows as the new status and a refused one leaves
// 已作废.
void TestRecords::rightsTable() {
    QFETCH(QString, right);
    QFETCH(QString, status);
    QFETCH(QString, single);
    QFETCH(QString, batch);
    addNote("2026120001", "甲公司", "已作废");
    addNote("2026120002", "甲公司", "已作废");
    const Session who{QStringLiteral("某人"), right};

    StatusWorkflow flow(db(), who, m_clock);
    const Result r = flow.setStatus(QStringLiteral("2026120001"), status);
    QCOMPARE(r.ok() ? QString() : r.refusal().message, single);
    if (!r.ok()) QCOMPARE(r.refusal().caption, QStringLiteral("信息"));
    QCOMPARE(column("2026120001", "状态").toString(), single.isEmpty() ? status : "已作废");

    // The second note is changed through a ticked batch; ticks are expected to be cleared whether
    // the batch was allowed or refused.
    flow.setTicked(QStringLiteral("2026120002"), true);
    const auto b = flow.runBatch(status);
    QCOMPARE(b.ok() ? QString() : b.refusal().message, batch);
    QCOMPARE(column("2026120002", "状态").toString(), batch.isEmpty() ? status : "已作废");
    QCOMPARE(flow.tickedCount(), 0);
}

// Marking the note paid copies its total 88.5 into 已收金额 and clears 欠款金额 to NULL, replacing the 10
// and 78.5 written just before.
void TestRecords::statusChangesWriteTheirColumnsAndHistory() {
    addNote("2026120001", "甲公司", "已打印", QDate(2026, 12, 10), 88.5);
    db().exec(QStringLiteral("UPDATE shd SET 已收金额 = 10, 欠款金额 = 78.5"));
    StatusWorkflow finance(db(), kFinance, m_clock);
    QVERIFY(finance.setStatus("2026120001", "已收款").ok());
    QCOMPARE(column("2026120001", "已收金额").toDouble(), 88.5);
    QVERIFY(column("2026120001", "欠款金额").isNull());

    // Signing back writes the user and the clock time; a second sign-back by Admin after the clock
    // moves overwrites both.
    QVERIFY(StatusWorkflow(db(), kOperator, m_clock).setStatus("2026120001", "已签回").ok());
    QCOMPARE(column("2026120001", "签回人员").toString(), QStringLiteral("小王"));
    QCOMPARE(column("2026120001", "签回时间").toString(), QStringLiteral("2026-12-12 10:30:00"));
    m_clock.set(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    QVERIFY(StatusWorkflow(db(), kAdmin, m_clock).setStatus("2026120001", "已签回").ok());
    QCOMPARE(column("2026120001", "签回人员").toString(), QStringLiteral("Admin"));
    QCOMPARE(column("2026120001", "签回时间").toString(), QStringLiteral("2026-12-13 08:00:00"));
    // A voided note comes back with the right for its new status.
    QVERIFY(StatusWorkflow(db(), kAdmin, m_clock).setStatus("2026120001", "已作废").ok());
    QVERIFY(StatusWorkflow(db(), kFinance, m_clock).setStatus("2026120001", "已过账").ok());
    QVERIFY(!StatusWorkflow(db(), kOperator, m_clock).setStatus("2026120001", "已作废").ok());

    // History lists every accepted change in order, including the repeated 已签回 step, and leaves
    // out the operator's refused void.
    const auto history = finance.history("2026120001");
    QStringList steps;
    for (const QSqlRecord& r : history)
        steps << r.value("原状态").toString() + "→" + r.value("新状态").toString() + "/" +
                     r.value("用户").toString();
    QCOMPARE(steps, (QStringList{"已打印→已收款/会计", "已收款→已签回/小王", "已签回→已签回/Admin",
                                 "已签回→已作废/Admin", "已作废→已过账/会计"}));
}

// Even an admin cannot delete a printed note, while an operator can delete an unprinted one;
// deletion removes the note's lines and leaves the other note's line.
void TestRecords::singleDeletionOnlyFromUnprinted() {
    addNote("2026120001", "甲公司", "已打印");
    addNote("2026120002", "甲公司", "未打印");
    addLine("2026120001", "A", "a", "1", 1, 1, {}, 1);
    addLine("2026120002", "A", "a", "1", 1, 1, {}, 1);
    StatusWorkflow admin(db(), kAdmin, m_clock);
    QCOMPARE(admin.canDelete("2026120001").refusal().message,
             QStringLiteral("送货单不是未打印状态，不能删除送货单!"));
    QVERIFY(!admin.deleteNote("2026120001").ok());
    QVERIFY(column("2026120001", "状态").isValid());

    StatusWorkflow op(db(), kOperator, m_clock);
    QVERIFY(op.canDelete("2026120002").ok());
    QVERIFY(op.deleteNote("2026120002").ok());
    QVERIFY(!column("2026120002", "状态").isValid());
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM shdsp WHERE 送货单号 = '2026120002'").toInt(), 0);
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM shdsp").toInt(), 1);
    // The deleted note's history stays readable and ends with a step whose new status is 删除.
    QCOMPARE(op.history("2026120002").last().value("新状态").toString(), QStringLiteral("删除"));
}

// Three notes are ticked and one is printed: the batch deletes the two unprinted ones, skips the
// printed one, and leaves the unticked 2026120004 alone.
void TestRecords::batchDeleteWithMixedStatuses() {
    addNote("2026120001", "甲公司", "未打印");
    addNote("2026120002", "甲公司", "已打印");
    addNote("2026120003", "甲公司", "未打印");
    addNote("2026120004", "甲公司", "未打印");  // not ticked
    for (const char* n : {"2026120001", "2026120002", "2026120003", "2026120004"})
        addLine(n, "A", "a", "1", 1, 1, {}, 1);
    StatusWorkflow op(db(), kOperator, m_clock);
    for (const char* n : {"2026120001", "2026120002", "2026120003"})
        op.setTicked(n, true);
    const auto r = op.runBatch(StatusWorkflow::deleteItem());
    QVERIFY(r.ok());
    QCOMPARE(r->changed, 2);
    QCOMPARE(r->skipped, 1);
    QCOMPARE(numbers(RecordSearch(db()).filter({}).value()),
             (QStringList{"2026120004", "2026120002"}));
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM shdsp").toInt(), 2);
    QCOMPARE(op.tickedCount(), 0);
}

// Finance may not void notes, so the whole batch is refused: no status changes, no history is
// written and the ticks are cleared.
void TestRecords::refusedBatchChangesNothingAndClearsTicks() {
    addNote("2026120001", "甲公司", "已打印");
    addNote("2026120002", "甲公司", "已签回");
    StatusWorkflow finance(db(), kFinance, m_clock);
    finance.tickMatching({}, true);
    QCOMPARE(finance.tickedCount(), 2);
    const auto r = finance.runBatch("已作废");
    QVERIFY(!r.ok());
    QCOMPARE(column("2026120001", "状态").toString(), QStringLiteral("已打印"));
    QCOMPARE(column("2026120002", "状态").toString(), QStringLiteral("已签回"));
    QCOMPARE(finance.tickedCount(), 0);
    QVERIFY(finance.history("2026120001").isEmpty());
    // No item chosen: nothing changes, the ticks go.
    finance.setTicked("2026120001", true);
    // An empty batch item succeeds without changing anything but still clears the ticks.
    QVERIFY(finance.runBatch({}).ok());
    QCOMPARE(finance.tickedCount(), 0);
}

// Only note 1 has a remark, 急件, so a search for 急 ticks only it.
void TestRecords::selectAllAndInvertFollowTheSearch() {
    addNote("2026120001", "甲公司", "已打印", QDate(2026, 12, 10), 1, "急件");
    addNote("2026120002", "乙公司");
    addNote("2026120003", "丙公司");
    StatusWorkflow op(db(), kOperator, m_clock);
    op.tickMatching(QStringLiteral("急"), true);  // 备注 is one of the twelve columns
    QVERIFY(op.isTicked("2026120001"));
    QCOMPARE(op.tickedCount(), 1);
    op.tickMatching({}, true);
    op.tickMatching({}, true);  // ticking twice keeps one tick per note
    QCOMPARE(op.tickedCount(), 3);
    op.tickMatching(QStringLiteral("乙"), false);
    QCOMPARE(op.tickedCount(), 2);
    op.tickMatching({}, false);
    QCOMPARE(op.tickedCount(), 0);

    // The batch list: its own search over six columns, ascending after a search.
    QCOMPARE(numbers(op.batchList()), (QStringList{"2026120003", "2026120002", "2026120001"}));
    // A search text surrounded by spaces still matches all three 公司 names, and the list comes back
    // ascending, unlike the descending list without text.
    QCOMPARE(numbers(op.batchList(QStringLiteral(" 公司 "))),
             (QStringList{"2026120001", "2026120002", "2026120003"}));
    op.setTicked("2026120002", true);
    // The batch list carries a 选择 column that reads 1 for a note ticked in this session.
    QSqlQuery q = db().query(op.batchList("乙").sql(), op.batchList("乙").params);
    QVERIFY(q.next());
    QCOMPARE(q.value("选择").toInt(), 1);
}

// openAnother gives a second connection; both workflows log in as Admin, yet each keeps its own
// tick owner, so a batch changes only the notes its own session ticked.
void TestRecords::ticksBelongToOneSession() {
    addNote("2026120001", "甲公司", "已打印");
    addNote("2026120002", "甲公司", "已打印");
    auto other = m_t->openAnother();
    StatusWorkflow mine(db(), kAdmin, m_clock);
    StatusWorkflow theirs(*other, kAdmin, m_clock);
    QVERIFY(mine.tickOwner() != theirs.tickOwner());
    mine.setTicked("2026120001", true);
    theirs.setTicked("2026120002", true);
    QVERIFY(!theirs.isTicked("2026120001"));
    QVERIFY(mine.runBatch("外发单").ok());
    QCOMPARE(column("2026120001", "状态").toString(), QStringLiteral("外发单"));
    QCOMPARE(column("2026120002", "状态").toString(), QStringLiteral("已打印"));
    QVERIFY(theirs.isTicked("2026120002"));
    QVERIFY(theirs.runBatch("已过账").ok());
    QCOMPARE(column("2026120002", "状态").toString(), QStringLiteral("已过账"));
    QCOMPARE(column("2026120001", "状态").toString(), QStringLiteral("外发单"));
}

// A paid note with sign-back, payment and salesperson set, and two lines, the second with quantity
// 0, discount 90 and amount 0.
void TestRecords::copyOfAPaidNote() {
    addNote("2026120001", "甲公司", "已收款", QDate(2026, 12, 3), 60);
    db().exec(
        QStringLiteral("UPDATE shd SET 已收金额 = 60, 签回人员 = '老李', "
                       "签回时间 = '2026-12-04 09:00:00', 业务员 = '张三'"));
    addLine("2026120001", "A", "a", "2", 3, 10, {}, 60);
    addLine("2026120001", "B", "b", "1", 0, 5, 90, 0);
    NumberGenerator numbers(db(), m_clock);
    numbers.generateDelivery();  // opens the month
    // Setting the counter to 1 returns 2026120002, the number the copy is then expected to take.
    QCOMPARE(numbers.setDeliveryCounter(1), QStringLiteral("2026120002"));

    NoteEditor editor(db(), kOperator, m_clock);
    const auto c = editor.copy(QStringLiteral("2026120001"));
    QVERIFY(c.ok());
    QCOMPARE(c->number, QStringLiteral("2026120002"));
    // The copy starts again as 未打印 but keeps the payment, sign-back, date and salesperson of the
    // source, whose own status stays 已收款.
    QCOMPARE(column(c->number, "状态").toString(), QStringLiteral("未打印"));
    QCOMPARE(column(c->number, "已收金额").toDouble(), 60.0);
    QCOMPARE(column(c->number, "签回人员").toString(), QStringLiteral("老李"));
    QCOMPARE(column(c->number, "签回时间").toString(), QStringLiteral("2026-12-04 09:00:00"));
    QCOMPARE(column(c->number, "日期").toString(), QStringLiteral("2026年12月03日"));
    QCOMPARE(column(c->number, "业务员").toString(), QStringLiteral("张三"));
    QCOMPARE(column("2026120001", "状态").toString(), QStringLiteral("已收款"));
    const auto lines = NoteStore(db()).lines(c->number);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value("id").toInt(), 7);
    QCOMPARE(lines[0].value("金额").toDouble(), 60.0);
    // The counter moved once: the next note gets the number after the copy's.
    QCOMPARE(c->nextNumber, numbers.generateDelivery());
    QCOMPARE(c->nextNumber.right(4).toInt(), c->number.right(4).toInt() + 1);
    QCOMPARE(NoteStore(db()).lines("2026120001").size(), 2);
}

// With the 是否生成单号 setting on, copy takes the typed number; an existing number is refused with a
// message naming it, and no line is added.
void TestRecords::copyUnderATypedNumberThatExistsIsRefused() {
    Settings(db()).set(QStringLiteral("是否生成单号"), true);
    addNote("A-1");
    addNote("A-2");
    addLine("A-1", "A", "a", "1", 1, 1, {}, 1);
    NoteEditor editor(db(), kAdmin, m_clock);
    const auto refused = editor.copy("A-1", "A-2");
    QVERIFY(!refused.ok());
    QVERIFY(refused.refusal().message.contains("A-2"));
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM shdsp").toInt(), 1);
    // A fault between header and lines leaves no half copy.
    db().setFaultHook([](const QString& p) {
        if (p == QLatin1String("copy:after-header")) throw DbError(QStringLiteral("断电"));
    });
    QVERIFY_THROWS_EXCEPTION(DbError, editor.copy("A-1", "A-3"));
    db().setFaultHook({});
    QVERIFY(!column("A-3", "状态").isValid());
    // With the hook cleared the same copy succeeds, and a typed number leaves no next generated
    // number.
    const auto c = editor.copy("A-1", "A-3");
    QVERIFY(c.ok());
    QCOMPARE(c->number, QStringLiteral("A-3"));
    QVERIFY(c->nextNumber.isEmpty());
}

// Another workstation deletes the note while it is being copied, between the copy's header and
// its lines: the deletion waits for the copy, which keeps every line.
void TestRecords::copyRacingDeleteNeverCopiesHalf() {
    addNote("2026120001", "甲公司", "未打印", QDate(2026, 12, 10), 30);
    addLine("2026120001", "A", "a", "1", 1, 10, {}, 10);
    addLine("2026120001", "B", "b", "1", 1, 20, {}, 20);
    // A delivery number is generated first so the copy can take a generated number.
    NumberGenerator(db(), m_clock).generateDelivery();
    const QString url = m_t->url();
    QString deleteError;
    std::unique_ptr<QThread> deletion;
    // The hook fires at copy:after-header and starts the deletion only once, since deletion is set
    // on the first call.
    db().setFaultHook([&](const QString& p) {
        if (p != QLatin1String("copy:after-header") || deletion) return;
        // The thread opens its own connection from the URL, because the test's connection is busy
        // inside the copy; errors and refusals are kept in deleteError for the check after the
        // copy.
        deletion.reset(QThread::create([&] {
            try {
                auto other = Database::open(url);
                const Result r = StatusWorkflow(*other, kAdmin, m_clock)
                                     .deleteNote(QStringLiteral("2026120001"));
                if (!r.ok()) deleteError = r.refusal().message;
            } catch (const DbError& e) {
                deleteError = e.message();
            }
        }));
        deletion->start();
        // Time enough for a deletion that does not wait to finish.
        deletion->wait(2000);
    });
    // The copy runs with the hook installed; the thread captures locals by reference, so it must
    // have finished before the test returns, which the 60-second wait below ensures.
    const auto c = NoteEditor(db(), kAdmin, m_clock).copy(QStringLiteral("2026120001"));
    db().setFaultHook({});
    QVERIFY(deletion);
    QVERIFY(deletion->wait(60000));
    QVERIFY2(deleteError.isEmpty(), qPrintable(deleteError));
    QVERIFY(c.ok());
    QCOMPARE(NoteStore(db()).lines(c->number).size(), 2);
    // The source note was unprinted, so the deletion is expected to succeed; afterwards no note
    // header may exist without lines.
    QVERIFY(!NoteStore(db()).exists(QStringLiteral("2026120001")));
    QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM shd WHERE NOT EXISTS (SELECT 1 FROM "
                                        "shdsp WHERE shdsp.送货单号 = shd.送货单号)"))
                 .toInt(),
             0);
}

// Deleting line b leaves 总金额 at 30; only save recomputes it to 10 and writes the amount in
// capitals.
void TestRecords::deletingALineKeepsTheTotalUntilSave() {
    addNote("2026120001", "甲公司", "未打印", QDate(2026, 12, 10), 30);
    addLine("2026120001", "A", "a", "1", 1, 10, {}, 10);
    const qint64 b = addLine("2026120001", "B", "b", "1", 1, 20, {}, 20);
    NoteEditor editor(db(), kOperator, m_clock);
    QVERIFY(editor.deleteLine("2026120001", b, NoteEditor::tabLineDeleteRefusal()).ok());
    QCOMPARE(NoteStore(db()).lines("2026120001").size(), 1);
    QCOMPARE(column("2026120001", "总金额").toDouble(), 30.0);
    QVERIFY(editor.save("2026120001", {}).ok());
    QCOMPARE(column("2026120001", "总金额").toDouble(), 10.0);
    QCOMPARE(column("2026120001", "大写金额").toString(), QStringLiteral("人民币壹拾圆整"));

    // Once the note is printed, deleting its remaining line is refused with this message and the
    // line stays.
    db().exec("UPDATE shd SET 状态 = '已打印'");
    const qint64 a = NoteStore(db()).lines("2026120001").first().value("sid").toLongLong();
    const Result r = editor.deleteLine("2026120001", a, NoteEditor::tabLineDeleteRefusal());
    QCOMPARE(r.refusal().message, QStringLiteral("送货单不是未打印状态，不能删除商品!"));
    QCOMPARE(NoteStore(db()).lines("2026120001").size(), 1);
}

// The line starts with quantity 1, price 5 and a stored amount of 123, so a recomputed amount is
// model factor × quantity × price × discount/100, e.g. "discount 80" gives 2 × 1 × 10 × 0.8 = 16.
void TestRecords::lineRule_data() {
    QTest::addColumn<QVariant>("model");
    QTest::addColumn<QVariant>("discount");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("amount");
    QTest::newRow("no discount") << QVariant("2") << QVariant() << "数量"
                                 << "3" << 2 * 3 * 5.0;
    QTest::newRow("discount 80") << QVariant("2") << QVariant(80.0) << "售价"
                                 << "10" << 2 * 1 * 10 * 0.8;
    // A discount of 0 is applied as zero, not read as "no discount", so the amount becomes 0.
    QTest::newRow("discount 0") << QVariant("2") << QVariant(0.0) << "数量"
                                << "4" << 0.0;
    // Changing 规格型号 to 1.5 makes the amount 1.5 × 1 × 5 = 7.5.
    QTest::newRow("model changed") << QVariant("2") << QVariant() << "规格型号"
                                   << "1.5" << 7.5;
    // A 规格型号 that is empty or describes the product is the factor 1, without a message.
    QTest::newRow("model empty") << QVariant() << QVariant() << "数量"
                                 << "9" << 45.0;
    QTest::newRow("model not a number") << QVariant("M8") << QVariant() << "数量"
                                        << "9" << 45.0;
    // M8×30 counts as factor 1 and the 90 discount applies: 9 × 5 × 0.9 = 40.5.
    QTest::newRow("model a description") << QVariant("M8×30") << QVariant(90.0) << "数量"
                                         << "9" << 40.5;
    QTest::newRow("model becomes a description") << QVariant("2") << QVariant() << "规格型号"
                                                 << "大号" << 5.0;
    // Changing 折扣 alone is expected to leave the stored 123 unchanged.
    QTest::newRow("discount alone") << QVariant("2") << QVariant() << "折扣"
                                    << "50" << 123.0;
}

void TestRecords::lineRule() {
    QFETCH(QVariant, model);
    QFETCH(QVariant, discount);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(double, amount);
    addNote("2026120001", "甲公司", "未打印", QDate(2026, 12, 10), 123);
    const qint64 sid = addLine("2026120001", "A", "a", model, 1, 5, discount, 123);
    NoteEditor editor(db(), kOperator, m_clock);
    // The last argument false leaves the header total alone; recordTabLineChangeWritesTheTotal
    // passes true and sees the total rewritten.
    const auto r = editor.setLineValue("2026120001", sid, field, value, false);
    QVERIFY(r.ok());
    const QSqlRecord line = NoteStore(db()).lines("2026120001").first();
    QCOMPARE(line.value("金额").toDouble(), amount);
    // The edited field reads back as the text that was typed.
    QCOMPARE(line.value(field).toString(), value);
    QCOMPARE(column("2026120001", "总金额").toDouble(), 123.0);  // the screen saves it
}

// A changed line's amount and the note's total are money at two places: 3 × 0.1 is stored as
// 0.3, not 0.30000000000000004.
void TestRecords::lineAmountsAreStoredAtTheirScale() {
    addNote("2026120001", "甲公司", "未打印", QDate(2026, 12, 10), 0.1);
    const qint64 sid = addLine("2026120001", "A", "a", "1", 1, 0.1, {}, 0.1);
    NoteEditor editor(db(), kOperator, m_clock);
    QVERIFY(editor.setLineValue("2026120001", sid, "数量", "3", true).ok());
    const double amount = NoteStore(db()).lines("2026120001").first().value("金额").toDouble();
    // Exact == comparisons on purpose, so any binary rounding residue fails the test; the message
    // prints all 17 digits.
    QVERIFY2(amount == 0.3, qPrintable(QString::number(amount, 'g', 17)));
    QVERIFY(column("2026120001", "总金额").toDouble() == 0.3);
    QVERIFY(editor.save("2026120001", {{"已收金额", "0.1"}, {"欠款金额", "0.2"}}).ok());
    QVERIFY(column("2026120001", "欠款金额").toDouble() == 0.2);
}

void TestRecords::recordTabLineChangeWritesTheTotal() {
    addNote("2026120001", "甲公司", "未打印", QDate(2026, 12, 10), 0);
    // 0.125 × 2 gives 0.25, plus line B's 1, for a total of 1.25.
    const qint64 a = addLine("2026120001", "A", "a", "1", 1, 0.125, {}, 0.125);
    addLine("2026120001", "B", "b", "1", 1, 1, {}, 1);
    NoteEditor editor(db(), kOperator, m_clock);
    QVERIFY(editor.setLineValue("2026120001", a, "数量", "2", true).ok());
    // 1.25 stays 1.25; the capitals carry the unrounded sum.
    QCOMPARE(column("2026120001", "总金额").toDouble(), 1.25);
    QCOMPARE(column("2026120001", "大写金额").toString(), QStringLiteral("人民币壹圆贰角伍分"));
    QVERIFY(!editor.setLineValue("2026120001", a, "数量", "很多", true).ok());
    // After the note is signed back, further line changes are refused with this message.
    db().exec("UPDATE shd SET 状态 = '已签回'");
    const auto r = editor.setLineValue("2026120001", a, "数量", "3", true);
    QCOMPARE(r.refusal().message, QStringLiteral("送货单不是未打印状态，不能再修改!"));
}

void TestRecords::saveRefusedUnlessUnprinted() {
    addNote("2026120001", "甲公司", "已打印");
    NoteEditor editor(db(), kAdmin, m_clock);
    // requireUnprinted and save give the same message for a printed note, and the refused save
    // leaves 备注 empty.
    QCOMPARE(editor.requireUnprinted("2026120001", NoteEditor::modifyRefusal()).refusal().message,
             QStringLiteral("送货单记录不是未打印状态，不能修改资料!"));
    const auto r = editor.save("2026120001", {{QStringLiteral("备注"), QStringLiteral("改")}});
    QCOMPARE(r.refusal().message, QStringLiteral("送货单记录不是未打印状态，不能修改资料!"));
    QVERIFY(column("2026120001", "备注").toString().isEmpty());

    db().exec("UPDATE shd SET 状态 = '未打印'");
    // A quote in the remark is stored literally, an empty 已收金额 becomes NULL and a negative 欠款金额 is
    // accepted.
    const QMap<QString, QVariant> values = {
        {QStringLiteral("备注"), QStringLiteral("O'Brien 的货")},
        {QStringLiteral("日期"), NumberGenerator::dateText(QDate(2026, 11, 30))},
        {QStringLiteral("日期2"), QDate(2026, 11, 30)},
        {QStringLiteral("已收金额"), QStringLiteral("")},
        {QStringLiteral("欠款金额"), QStringLiteral("-5")}};
    QVERIFY(editor.save("2026120001", values).ok());
    QCOMPARE(column("2026120001", "备注").toString(), QStringLiteral("O'Brien 的货"));
    QCOMPARE(column("2026120001", "日期").toString(), QStringLiteral("2026年11月30日"));
    QCOMPARE(column("2026120001", "日期2").toDate(), QDate(2026, 11, 30));
    QVERIFY(column("2026120001", "已收金额").isNull());
    QCOMPARE(column("2026120001", "欠款金额").toDouble(), -5.0);
    // Text that is no number in a money field refuses the save.
    QVERIFY(!editor.save("2026120001", {{QStringLiteral("已收金额"), QStringLiteral("abc")}}).ok());
}

void TestRecords::renumberingMovesLinesAndRefusesAnExistingNumber() {
    addNote("2026120001", "甲公司", "未打印");
    addNote("2026120002", "甲公司", "已打印");
    addLine("2026120001", "A", "a", "1", 1, 4, {}, 4);
    StatusWorkflow(db(), kAdmin, m_clock).setStatus("2026120001", "未打印");
    NoteEditor editor(db(), kAdmin, m_clock);
    // Renumbering to an existing number is refused and the lines stay under the old number.
    const auto refused = editor.save("2026120001", {{QStringLiteral("送货单号"), "2026120002"}});
    QVERIFY(!refused.ok());
    QCOMPARE(NoteStore(db()).lines("2026120001").size(), 1);

    // The surrounding spaces are dropped: the save returns and stores X-9, moves the line and
    // removes the old header.
    const auto moved = editor.save("2026120001", {{QStringLiteral("送货单号"), " X-9 "}});
    QVERIFY(moved.ok());
    QCOMPARE(*moved, QStringLiteral("X-9"));
    QVERIFY(!column("2026120001", "状态").isValid());
    QCOMPARE(NoteStore(db()).lines("X-9").size(), 1);
    QCOMPARE(NoteStore(db()).lines("2026120001").size(), 0);
    QCOMPARE(StatusWorkflow(db(), kAdmin, m_clock).history("X-9").size(), 2);
}

// owedFor subtracts the received text from the total: an empty text counts as 0, overpayment gives
// a negative amount and text that is no number gives no value.
void TestRecords::owedAmount() {
    QCOMPARE(NoteEditor::owedFor(100, "30").value(), 70.0);
    QCOMPARE(NoteEditor::owedFor(100, "").value(), 100.0);
    QCOMPARE(NoteEditor::owedFor(100, "150").value(), -50.0);
    QVERIFY(!NoteEditor::owedFor(100, "x"));
    QVERIFY(NoteEditor::owedFor(0.3, "0.1").value() == 0.2);  // money, without binary noise
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
