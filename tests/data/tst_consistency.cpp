// The consistency check: the invariants every database must keep, on the engine under test.
#include <QtTest>

#include "TempDatabase.h"
#include "data/ConsistencyCheck.h"
#include "data/Settings.h"

using namespace dd;
using dd::test::TempDatabase;
using Kind = ConsistencyCheck::Kind;

Q_DECLARE_METATYPE(QList<ConsistencyCheck::Kind>)

namespace {

// Two notes of December 2026 as issuing leaves them: lines, totals, and the counter at the next
// sequence.
void sound(Database& db) {
    db.exec(QStringLiteral("UPDATE djno SET 送货单号 = 3, 送货单日期 = '202612'"));
    // 总金额 is the lines' sum rounded to the cent (0.125 → 0.12).
    const struct {
        const char* number;
        double a, b, total;
    } notes[] = {{"2026120001", 10.5, 2.25, 12.75}, {"2026120002", 0.125, 0.0, 0.12}};
    for (const auto& n : notes) {
        db.exec(
            QStringLiteral("INSERT INTO shd (送货单号, 总金额) VALUES (:n, :t)"),
            {{QStringLiteral("n"), QString::fromLatin1(n.number)}, {QStringLiteral("t"), n.total}});
        for (double amount : {n.a, n.b})
            db.exec(QStringLiteral("INSERT INTO shdsp (id, 送货单号, 金额) VALUES (1, :n, :a)"),
                    {{QStringLiteral("n"), QString::fromLatin1(n.number)},
                     {QStringLiteral("a"), amount}});
    }
}

QList<Kind> kinds(const ConsistencyCheck::Result& r) {
    QList<Kind> out;
    for (const auto& f : r.findings)
        out << f.kind;
    return out;
}

}  // namespace

class TestConsistency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void findings_data() {
        QTest::addColumn<QStringList>("damage");
        QTest::addColumn<QList<Kind>>("expected");
        QTest::newRow("sound") << QStringList{} << QList<Kind>{};
        QTest::newRow("a line without its note")
            << QStringList{"INSERT INTO shdsp (id, 送货单号, 金额) VALUES (1, '2026120009', 5)"}
            << QList<Kind>{Kind::OrphanLines};
        QTest::newRow("a note whose lines were deleted")
            << QStringList{"DELETE FROM shdsp WHERE 送货单号 = '2026120001'"}
            << QList<Kind>{Kind::Total};
        QTest::newRow("a total a cent off")
            << QStringList{"UPDATE shd SET 总金额 = 12.76 WHERE 送货单号 = '2026120001'"}
            << QList<Kind>{Kind::Total};
        QTest::newRow("counter on the last number")
            << QStringList{"UPDATE djno SET 送货单号 = 2"} << QList<Kind>{Kind::Counter};
        QTest::newRow("counter far ahead (deleted notes)")
            << QStringList{"UPDATE djno SET 送货单号 = 40"} << QList<Kind>{};
        QTest::newRow("five-digit sequence beyond the counter")
            << QStringList{"INSERT INTO shd (送货单号, 总金额) VALUES ('20261210000', 0)"}
            << QList<Kind>{Kind::Counter};
        QTest::newRow("new month restarted the counter")
            << QStringList{"UPDATE djno SET 送货单号 = 1, 送货单日期 = '202701'"} << QList<Kind>{};
        QTest::newRow("typed numbers are not the counter's")
            << QStringList{"UPDATE djno SET 送货单号 = 1", "UPDATE 销货单位 SET 是否生成单号 = :t"}
            << QList<Kind>{};
        QTest::newRow("custom prefix")
            << QStringList{"UPDATE 销货单位 SET 月天格式 = '自定前缀', 自定格式 = 'HT-'",
                           "INSERT INTO shd (送货单号, 总金额) VALUES ('HT-0007', 0)"}
            << QList<Kind>{Kind::Counter};
    }

    void findings() {
        QFETCH(QStringList, damage);
        QFETCH(QList<Kind>, expected);
        TempDatabase t;
        sound(t.db());
        for (const QString& sql : damage)
            t->exec(sql, sql.contains(QLatin1String(":t")) ? Params{{QStringLiteral("t"), true}}
                                                           : Params{});
        const auto result = ConsistencyCheck::run(t.db());
        QCOMPARE(kinds(result), expected);
        QCOMPARE(result.integrityChecked, !dd::test::usingPostgres());
        QCOMPARE(result.ok(), expected.isEmpty());
        if (!result.ok()) QVERIFY(!result.text().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConsistency)
#include "tst_consistency.moc"
