// The record search index: the same notes, counts and sums as the plain scan, kept in step with
// every write, built by the upgrade of an existing database (with progress), and never half-built.
#include <QSqlQuery>
#include <QtTest>
#include <cmath>

#include "TempDatabase.h"
#include "data/Schema.h"
#include "data/SearchIndex.h"
#include "records/RecordSearch.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

struct Totals {
    qint64 count = 0;
    QList<qint64> cents;  // 总金额, 已收金额, 欠款金额 in cents
    bool operator==(const Totals&) const = default;
};

// What a search shows: its notes in order, and the count and sums under the list.
struct Shown {
    QStringList numbers;
    Totals totals;
};

struct Case {
    const char* name;
    RecordFilter filter;
    bool product = false;
};

RecordFilter text(const char* query) {
    RecordFilter f;
    f.query = QString::fromUtf8(query);
    return f;
}

// The queries the record tab meets: one to many characters, ASCII in either case, Chinese,
// typed wildcards, the escape character, quotes, a text no note holds, and boxes besides.
QList<Case> cases() {
    QList<Case> out;
    for (const char* q :
         {"",    "a",   "A",    "ab",       "AB",   "abc",      "ABC-",       "浙",
          "浙A", "浙a", "浙A1", "客户0065", "户00", "12月",     "2026年12月", "铜螺母8",
          "%",   "a_c", "浙%1", "!",        "b!",   "\\",       "\"",         "'",
          " ",   "ä",   "Ä",    "äbc",      "İ",    "没有这个", "0"})
        out.append({q, text(q)});
    RecordFilter f = text("公司");
    f.status = QStringLiteral("已打");
    out.append({"text and status", f});
    f = text("浙A");
    f.dateFrom = QStringLiteral("2026-12-02");
    f.dateTo = QStringLiteral("2026-12-05");
    out.append({"text and dates", f});
    f = {};
    f.plate = QStringLiteral("浙A1");
    f.customer = QStringLiteral("客户");
    out.append({"plate and customer boxes", f});
    f = {};
    f.customer = QStringLiteral("ab");
    out.append({"short customer box", f});
    for (const char* q : {"螺", "螺母", "铜螺母8", "m8", "M8", "%", "5_0", "\\", "ab", "x"})
        out.append({q, text(q), true});
    return out;
}

// The statement with its values written in (only for EXPLAIN, which cannot be prepared; the
// values are this test's own).
QString withValues(const ListStatement& s) {
    static const QRegularExpression name(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString sql = s.sql();
    QString out;
    qsizetype last = 0;
    for (auto it = name.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += sql.mid(last, m.capturedStart() - last);
        for (const auto& [key, value] : s.params)
            if (key == m.captured(1))
                out += QLatin1Char('\'') + value.toString().replace(u'\'', QStringLiteral("''")) +
                       QLatin1Char('\'');
        last = m.capturedEnd();
    }
    return out + sql.mid(last);
}

}  // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() { m_t = std::make_unique<TempDatabase>(); }
    void cleanup() { m_t.reset(); }

    void newDatabaseHasTheIndex();
    void sameResultsAsTheScanThroughEveryWrite();
    void upgradeBuildsTheIndexWithProgress();
    void failedUpgradeLeavesTheOldVersion();
    void refusedTrigramIndexFallsBackToTheScan();
    void missingIndexIsRebuiltOnOpen();

private:
    Database& db() { return m_t->db(); }
    void addNote(const QString& number, const QString& customer, const QString& status, int day,
                 double total, double paid, const QString& remark, const QString& plate);
    void addLine(const QString& number, const QString& code, const QString& name,
                 const QString& model);
    void fixture();
    Shown run(RecordSearch& search, const Case& c);
    void compareAll(const char* stage, bool indexPresent = true);

    std::unique_ptr<TempDatabase> m_t;
};

void TestSearchIndex::addNote(const QString& number, const QString& customer, const QString& status,
                              int day, double total, double paid, const QString& remark,
                              const QString& plate) {
    db().exec(
        QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 状态, 日期, 日期2, 总金额, "
                       "已收金额, 欠款金额, 备注, 送货车牌, 录入人员) VALUES (:n, :c, :s, "
                       ":d, :d2, :t, :p, :o, :r, :pl, 'Admin')"),
        {{QStringLiteral("n"), number},
         {QStringLiteral("c"), customer},
         {QStringLiteral("s"), status},
         {QStringLiteral("d"), QStringLiteral("2026年12月%1日").arg(day, 2, 10, QLatin1Char('0'))},
         {QStringLiteral("d2"), QDate(2026, 12, day)},
         {QStringLiteral("t"), total},
         {QStringLiteral("p"), paid},
         {QStringLiteral("o"), total - paid},
         {QStringLiteral("r"),
          remark.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(remark)},
         {QStringLiteral("pl"), plate}});
}

void TestSearchIndex::addLine(const QString& number, const QString& code, const QString& name,
                              const QString& model) {
    db().exec(QStringLiteral("INSERT INTO shdsp (id, 送货单号, 商品编号, 名称, 规格型号, 数量, "
                             "售价, 金额) VALUES (1, :n, :c, :m, :g, 1, 1, 1)"),
              {{QStringLiteral("n"), number},
               {QStringLiteral("c"), code},
               {QStringLiteral("m"), name},
               {QStringLiteral("g"), model}});
}

// A small firm whose texts hold what the cases look for, in mixed case and in several columns
// of one note (a note counts once however many of its columns match).
void TestSearchIndex::fixture() {
    struct Row {
        const char* customer;
        const char* status;
        double total;
        double paid;
        const char* remark;  // nullptr: NULL
        const char* plate;
    };
    const Row rows[] = {
        {"客户0065", "已打印", 120.5, 20.25, "ABC-加急", "浙A10065"},
        {"客户0066", "未打印", 99.99, 0, nullptr, "浙a10066"},
        {"甲公司", "已签回", 0.01, 0.01, "abc abc", "粤A123"},
        {"乙公司 Äbc", "已打印", 1000, 500.5, "a_c 浙%1", "浙B1"},
        {"丙公司", "已打印", 33.33, 0, "C:\\temp \"引号\" 'x' b!", ""},
        {"äbc İstanbul", "未打印", 7, 7, "铜螺母8", "浙A1"},
        {"客户00650", "已打印", 12345.67, 0.5, "", "浙A00650"},
        {"abab", "已打印", 5, 0, "aXc", nullptr},
    };
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        const QString number = QStringLiteral("202612%1").arg(n, 4, 10, QLatin1Char('0'));
        addNote(number, QString::fromUtf8(r.customer), QString::fromUtf8(r.status), n, r.total,
                r.paid, r.remark ? QString::fromUtf8(r.remark) : QString(),
                r.plate ? QString::fromUtf8(r.plate) : QString());
    }
    addLine("2026120001", "TLM-M8", "铜螺母8", "M8");
    addLine("2026120001", "X1", "垫片", "5_0");
    addLine("2026120002", "tlm-m8", "铜螺母", "m8x20");
    addLine("2026120003", "P\\1", "管件", "50%");
    addLine("2026120004", "AB", "螺丝", "500");
    addLine("2026120005", "螺母8", "大螺母8号", "");
}

Shown TestSearchIndex::run(RecordSearch& search, const Case& c) {
    ListStatement s;
    if (c.product) {
        s = search.products(c.filter.query);
    } else {
        auto filtered = search.filter(c.filter);
        if (!filtered.ok()) qFatal("refused: %s", qPrintable(filtered.refusal().message));
        s = *filtered;
    }
    Shown r;
    QSqlQuery q = db().query(s.sql(), s.params);
    while (q.next())
        r.numbers << q.value(QStringLiteral("送货单号")).toString();
    const ListStatement t = s.totals();
    QSqlQuery sums = db().query(t.sql(), t.params);
    if (!sums.next()) qFatal("no totals");
    r.totals.count = sums.value(0).toLongLong();
    for (int i = 1; i <= 3; ++i)
        r.totals.cents << std::llround(sums.value(i).toDouble() * 100);
    return r;
}

// Every case gives the same notes, count and sums with the index as with the plain scan.
void TestSearchIndex::compareAll(const char* stage, bool indexPresent) {
    QVERIFY2(SearchIndex::present(db()) == indexPresent, stage);
    RecordSearch indexed(db());
    RecordSearch plain(db());
    plain.setUseIndex(false);
    for (const Case& c : cases()) {
        const Shown a = run(indexed, c);
        const Shown b = run(plain, c);
        const QByteArray what =
            QByteArray(stage) + " / " + (c.product ? "product " : "") + "\"" + c.name + "\"";
        QVERIFY2(a.numbers == b.numbers, (what + ": " + a.numbers.join(u',').toUtf8() + " vs " +
                                          b.numbers.join(u',').toUtf8())
                                             .constData());
        QVERIFY2(a.totals == b.totals,
                 (what + QByteArray(": totals %1 vs %2")
                             .replace("%1", QByteArray::number(a.totals.count))
                             .replace("%2", QByteArray::number(b.totals.count)))
                     .constData());
        QVERIFY2(a.totals.count == (c.product ? b.totals.count : b.numbers.size()),
                 what.constData());
    }
}

void TestSearchIndex::newDatabaseHasTheIndex() {
    QVERIFY(SearchIndex::present(db()));
    fixture();
    RecordSearch search(db());
    // The longer texts ask the index for their rows; a short text alone takes its count and sums
    // from the pre-summed totals.
    const ListStatement longText = *search.filter(text("客户0065"));
    const ListStatement shortText = *search.filter(text("浙A"));
    QVERIFY(!shortText.totalsSelect.isEmpty());
    QVERIFY(longText.totalsSelect.isEmpty());
    if (db().isSqlite()) {
        QVERIFY(longText.sql().contains(SearchIndex::noteTable()));
        QVERIFY(search.products(QStringLiteral("螺母8")).sql().contains(SearchIndex::lineTable()));
    } else {
        // The planner can take the trigram indexes for the statements' ILIKE ... ESCAPE.
        // (A few rows: without these the planner rightly reads them all.)
        db().exec(QStringLiteral("SET enable_seqscan = off"));
        db().exec(QStringLiteral("SET enable_indexscan = off"));
        for (const ListStatement& s : {longText, search.products(QStringLiteral("螺母8"))}) {
            QSqlQuery plan = db().query(QStringLiteral("EXPLAIN ") + withValues(s));
            QString text;
            while (plan.next())
                text += plan.value(0).toString() + QLatin1Char('\n');
            QVERIFY2(
                text.contains(SearchIndex::noteTable()) || text.contains(SearchIndex::lineTable()),
                qPrintable(text));
        }
        db().exec(QStringLiteral("RESET enable_seqscan"));
        db().exec(QStringLiteral("RESET enable_indexscan"));
    }
}

void TestSearchIndex::sameResultsAsTheScanThroughEveryWrite() {
    fixture();
    compareAll("fixture");

    // Status changes, payments, a renamed customer, edited and deleted lines, a deleted note.
    db().exec(
        QStringLiteral("UPDATE shd SET 状态 = '已签回', 签回人员 = 'abc' WHERE 送货单号 = "
                       "'2026120001'"));
    db().exec(
        QStringLiteral("UPDATE shd SET 已收金额 = 总金额, 欠款金额 = 0 WHERE 送货单号 = "
                       "'2026120007'"));
    db().exec(QStringLiteral("UPDATE shd SET 客户名称 = '浙A客户' WHERE 客户名称 = '甲公司'"));
    db().exec(QStringLiteral("UPDATE shd SET 备注 = NULL WHERE 送货单号 = '2026120006'"));
    db().exec(QStringLiteral("UPDATE shdsp SET 名称 = '铜螺母8' WHERE 名称 = '垫片'"));
    db().exec(QStringLiteral("DELETE FROM shdsp WHERE 商品编号 = 'AB'"));
    db().exec(QStringLiteral("DELETE FROM shdsp WHERE 送货单号 = '2026120002'"));
    db().exec(QStringLiteral("DELETE FROM shd WHERE 送货单号 = '2026120002'"));
    addNote("2026120009", "新客户ab", "未打印", 9, 8.88, 0, "浙A", "浙A9");
    addLine("2026120009", "N9", "铜螺母8", "M8");
    compareAll("after writes");

    // Folding the change rows of the totals changes nothing either.
    SearchIndex::compact(db());
    compareAll("after folding");
    db().exec(QStringLiteral("UPDATE shd SET 总金额 = 1.1 WHERE 送货单号 = '2026120009'"));
    compareAll("after a write past the fold");
}

void TestSearchIndex::upgradeBuildsTheIndexWithProgress() {
    fixture();
    // A database of the version before the index: no index objects at all.
    SearchIndex::drop(db());
    db().exec(QStringLiteral("UPDATE dd_schema SET version = :v"),
              {{QStringLiteral("v"), Schema::kSearchIndexVersion - 1}});
    QVERIFY(!SearchIndex::present(db()));
    QVERIFY(!SearchIndex::trigramsPresent(db()));
    m_t->close();

    struct Seen {
        qint64 done;
        qint64 total;
    };
    QList<Seen> progress;
    QStringList warnings;
    Database::Feedback feedback{[&progress](const QString& step, qint64 done, qint64 total) {
                                    QVERIFY(!step.isEmpty());
                                    progress.append({done, total});
                                },
                                [&warnings](const QString& w) { warnings << w; }};
    {
        auto upgraded = Database::open(m_t->url(), Database::OpenMode::MustExist, feedback);
        QCOMPARE(Schema::version(*upgraded), Schema::kCurrentVersion);
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    QVERIFY(progress.size() >= 3);
    for (int i = 1; i < progress.size(); ++i) {
        QVERIFY(progress[i].done >= progress[i - 1].done);
        QCOMPARE(progress[i].total, progress[0].total);
    }
    QCOMPARE(progress.last().done, progress.last().total);

    m_t->reopen();
    compareAll("upgraded");
}

void TestSearchIndex::failedUpgradeLeavesTheOldVersion() {
    fixture();
    SearchIndex::drop(db());
    const int before = Schema::kSearchIndexVersion - 1;
    db().exec(QStringLiteral("UPDATE dd_schema SET version = :v"), {{QStringLiteral("v"), before}});
    m_t->close();

    {
        auto raw = Database::connect(m_t->url());
        raw->setFaultHook([](const QString& p) {
            if (p == QLatin1String("search-index:filled"))
                throw DbError(QStringLiteral("power cut"));
        });
        QVERIFY_THROWS_EXCEPTION(DbError, Schema::prepare(*raw, false));
        raw->setFaultHook({});
        QCOMPARE(Schema::version(*raw), before);
        QVERIFY(!SearchIndex::present(*raw));
        QVERIFY(!SearchIndex::trigramsPresent(*raw));
        QCOMPARE(raw->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 8);
        // Nothing of the index is left in the way of writing notes.
        raw->exec(QStringLiteral("UPDATE shd SET 状态 = '已打印' WHERE 送货单号 = '2026120002'"));
        raw->exec(QStringLiteral("DELETE FROM shdsp WHERE 商品编号 = 'AB'"));
    }

    m_t->reopen();
    QCOMPARE(Schema::version(db()), Schema::kCurrentVersion);
    compareAll("upgraded after a failed attempt");
}

// An engine that cannot build the trigram index (SQLite without FTS5, a server without pg_trgm)
// still upgrades: the user is told, the searches scan, and the next open tries again.
void TestSearchIndex::refusedTrigramIndexFallsBackToTheScan() {
    fixture();
    SearchIndex::drop(db());
    db().exec(QStringLiteral("UPDATE dd_schema SET version = :v"),
              {{QStringLiteral("v"), Schema::kSearchIndexVersion - 1}});
    m_t->close();

    QStringList warnings;
    {
        auto raw = Database::connect(m_t->url());
        raw->setFaultHook([](const QString& p) {
            if (p == QLatin1String("search-index:create"))
                throw DbError(QStringLiteral("no such module: fts5"));
        });
        raw->setFeedback({{}, [&warnings](const QString& w) { warnings << w; }});
        Schema::prepare(*raw, false);
        QCOMPARE(Schema::version(*raw), Schema::kCurrentVersion);
        QVERIFY(!SearchIndex::trigramsPresent(*raw));
    }
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(QStringLiteral("不使用索引")), qPrintable(warnings[0]));

    m_t->reopen();
    compareAll("after the refusal");
}

void TestSearchIndex::missingIndexIsRebuiltOnOpen() {
    fixture();
    // Taken away by hand (or refused by the engine the last time): the next open builds it.
    if (db().isSqlite())
        db().exec(QStringLiteral("DROP TABLE %1").arg(SearchIndex::lineTable()));
    else
        db().exec(QStringLiteral("DROP INDEX %1").arg(SearchIndex::lineTable()));
    QVERIFY(!SearchIndex::trigramsPresent(db()));
    // Meanwhile the searches scan and still find the same notes.
    compareAll("without the index", false);
    m_t->reopen();
    compareAll("rebuilt");
}

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_search_index.moc"
