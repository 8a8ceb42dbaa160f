// Two workstations issuing notes for the same products on one database at the same time.
#include <QProcess>
#include <QSet>
#include <QTest>

#include "TempDatabase.h"
#include "printing/FormatRegistry.h"

using dd::test::TempDatabase;

class TestIssueConcurrency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void twoWorkstationsIssueWholeNotes() {
        TempDatabase t;
        const int perProcess = 200;
        const QStringList customers = {QStringLiteral("甲"), QStringLiteral("乙")};
        const QStringList codes = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (const QString& code : codes)
            t->exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 库存) VALUES (:c, :c, 10000)"),
                    {{QStringLiteral("c"), code}});
        for (const QString& customer : customers) {
            t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES (:k)"),
                    {{QStringLiteral("k"), customer}});
            for (const QString& code : codes)
                t->exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 名称, 售价) "
                                       "VALUES (:k, :c, :c, 2)"),
                        {{QStringLiteral("k"), customer}, {QStringLiteral("c"), code}});
        }
        t->exec(
            QStringLiteral("INSERT INTO bbmc (报表名称, bc, 排序) VALUES ('并发格式', :b, '0')"),
            {{QStringLiteral("b"), QByteArray("<report version=\"1\"/>")}});
        dd::FormatRegistry(t.db()).setDefaultFormat(QStringLiteral("并发格式"));

        const QString worker = dd::test::binFolder() + QStringLiteral("/dd_issue_worker");
        QProcess a, b;
        a.start(worker, {t.url(), customers[0], QString::number(perProcess)});
        b.start(worker, {t.url(), customers[1], QString::number(perProcess)});
        QVERIFY(a.waitForFinished(300000));
        QVERIFY(b.waitForFinished(300000));
        QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
        QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());

        QSqlQuery q =
            t->query(QStringLiteral("SELECT 送货单号, (SELECT COUNT(*) FROM shdsp "
                                    "WHERE shdsp.送货单号 = shd.送货单号) FROM shd"));
        QSet<QString> numbers;
        int notes = 0;
        while (q.next()) {
            numbers.insert(q.value(0).toString());
            QCOMPARE(q.value(1).toInt(), codes.size());
            ++notes;
        }
        QCOMPARE(notes, 2 * perProcess);
        QCOMPARE(numbers.size(), 2 * perProcess);

        for (int j = 0; j < codes.size(); ++j) {
            double expected = 0;
            for (int i = 0; i < perProcess; ++i)
                expected += 2 * ((i % 4) + j + 1);  // two workstations
            const auto value = [&](const QString& sql) {
                return t->scalar(sql, {{QStringLiteral("c"), codes[j]}}).toDouble();
            };
            QCOMPARE(value(QStringLiteral("SELECT SUM(数量) FROM shdsp WHERE 商品编号 = :c")),
                     expected);
            QCOMPARE(value(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = :c")),
                     10000 - expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestIssueConcurrency)
#include "tst_issue_concurrency.moc"
