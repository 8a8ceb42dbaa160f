// Two workstations numbering notes on one database at the same time.
#include <QProcess>
#include <QSet>
#include <QTest>

#include "TempDatabase.h"

using dd::test::TempDatabase;

class TestConcurrency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // Starts two dd_number_worker processes against the same database at once; each issues 200
    // notes, each note in its own transaction.
    void twoWorkstationsNeverShareANumber() {
        TempDatabase t;
        const int perProcess = 200;
        QProcess a, b;
        const QString worker = dd::test::binFolder() + QStringLiteral("/dd_number_worker");
        a.start(worker, {t.url(), QString::number(perProcess)});
        b.start(worker, {t.url(), QString::number(perProcess)});
        // Each worker gets up to 300000 ms, that is five minutes, to finish.
        QVERIFY(a.waitForFinished(300000));
        QVERIFY(b.waitForFinished(300000));
        // On failure the message shown is the worker's stderr, where it prints the database error
        // before exiting with 1.
        QVERIFY2(a.exitCode() == 0, a.readAllStandardError().constData());
        QVERIFY2(b.exitCode() == 0, b.readAllStandardError().constData());

        QSqlQuery q = t->query(QStringLiteral("SELECT 送货单号 FROM shd"));
        QSet<QString> numbers;
        int rows = 0;
        while (q.next()) {
            numbers.insert(q.value(0).toString());
            ++rows;
        }
        QCOMPARE(rows, 2 * perProcess);
        // Equal row and distinct-number counts mean no number was stored twice.
        QCOMPARE(numbers.size(), 2 * perProcess);
        // The numbers run without gaps: every confirmed number took the counter's value.
        const QString prefix = QDate::currentDate().toString(QStringLiteral("yyyyMM"));
        for (int i = 1; i <= 2 * perProcess; ++i)
            QVERIFY2(
                numbers.contains(prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))),
                qPrintable(QString::number(i)));
    }
};

QTEST_GUILESS_MAIN(TestConcurrency)
#include "tst_concurrency.moc"
