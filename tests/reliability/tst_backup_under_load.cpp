// Backups taken while other workstations issue notes: every copy is one consistent state of the
// firm, on both engines.
#include <QElapsedTimer>
#include <QtTest>

#include "TempDatabase.h"
#include "Workload.h"
#include "admin/BackupCopy.h"
#include "admin/Restore.h"

using namespace dd;
using dd::test::TempDatabase;

// Takes copies of a live firm while one worker process per customer issues notes, then checks each
// copy on its own.
class TestBackupUnderLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void everyCopyIsConsistent() {
        TempDatabase t;
        const QStringList customers = {QStringLiteral("甲"), QStringLiteral("乙")};
        reliability::setUpFirm(t.db(), customers);
        QTemporaryDir dir;

        // With 150 notes for each of two customers, a copy holding 1 to 299 notes was taken
        // midway; 0 or 300 means it was taken before the first note or after the last.
        const int notesPerWorker = 150;
        const int maxCopies = 12;
        reliability::Workers workers(t.url(), customers, notesPerWorker);
        QStringList copies;
        int taken = 0;
        // Copies are taken back to back until every worker has exited or 12 copies exist, so a
        // fast run may yield few copies.
        while (workers.running() && taken < maxCopies) {
            const QString file = dir.filePath(QStringLiteral("copy-%1.db").arg(taken++));
            BackupCopy::write(t.db(), file);
            copies << file;
        }
        // Waits up to 300000 ms for each worker; a non-empty text holds a timeout line or the
        // stderr of each worker that failed.
        QString errors = workers.finish(300000);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        // One more copy of the quiet end state.
        copies << dir.filePath(QStringLiteral("copy-end.db"));
        BackupCopy::write(t.db(), copies.back());

        int midway = 0;
        for (const QString& file : copies) {
            // Each copy is one a restore accepts: whole, ours, of this version.
            const Outcome<int> restorable = Restore::check(file);
            QVERIFY2(restorable.ok(),
                     qPrintable(file + QLatin1Char(' ') + restorable.refusal().message));
            auto copy =
                Database::connect(QStringLiteral("sqlite:") + file, Database::Access::ReadOnly);
            // With two workstations, the counter may run at most 3 past the last four digits of
            // the highest note number, leaving room for numbers reserved in open print dialogs.
            const QString problems = reliability::issuedStateProblems(*copy, int(customers.size()));
            QVERIFY2(problems.isEmpty(), qPrintable(file + QLatin1Char('\n') + problems));
            const int notes = copy->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt();
            if (notes > 0 && notes < notesPerWorker * customers.size()) ++midway;
        }
        qInfo("%d copies, %d taken while notes were being issued", int(copies.size()), midway);
        // Fails if no copy caught the firm midway, because then every copy was of a quiet state.
        QVERIFY(midway > 0);
        // The live database, now quiet, is checked with zero workstations, so its counter may be
        // at most one past the highest number.
        QVERIFY(reliability::issuedStateProblems(t.db(), 0).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackupUnderLoad)
#include "tst_backup_under_load.moc"
