// The marker that tells the program at start that its previous run did not end cleanly.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "TempDatabase.h"
#include "data/RunMarker.h"

using dd::RunMarker;

class TestRunMarker : public QObject {
    Q_OBJECT

    // Another process holding the marker, as a running program does.
    static bool startHolder(QProcess& p, const QString& folder) {
        p.start(dd::test::binFolder() + QStringLiteral("/dd_run_marker_holder"), {folder});
        return p.waitForStarted() && p.waitForReadyRead(10000) && p.readLine().trimmed() == "held";
    }

private Q_SLOTS:
    void cleanEndsLeaveNothing() {
        QTemporaryDir dir;
        {
            RunMarker first(dir.path());
            QVERIFY(!first.start());
            QVERIFY(first.held());
        }
        RunMarker second(dir.path());
        QVERIFY(!second.start());
    }

    void aKilledRunIsNoticed() {
        QTemporaryDir dir;
        QProcess holder;
        QVERIFY(startHolder(holder, dir.path()));
        // While it runs, the marker is not ours and nothing is reported.
        {
            RunMarker meanwhile(dir.path());
            QVERIFY(!meanwhile.start());
            QVERIFY(!meanwhile.held());
        }
        holder.kill();  // no chance to clean up
        QVERIFY(holder.waitForFinished());
        {
            RunMarker next(dir.path());
            QVERIFY(next.start());
            QVERIFY(next.held());
        }
        RunMarker afterThat(dir.path());
        QVERIFY(!afterThat.start());
    }
};

QTEST_GUILESS_MAIN(TestRunMarker)
#include "tst_run_marker.moc"
