// Several workstations at once on one database, as separate processes: command lines issuing for
// customers the desk is issuing for too, and copies racing deletions of the same notes. Every
// command either does its whole work or reports a refusal; nothing is half-done, no quantity is
// taken twice and no deadlock reaches the user.
#include <QProcess>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <functional>
#include <memory>

#include "TempDatabase.h"
#include "printing/FormatRegistry.h"

using dd::test::TempDatabase;

namespace {

// Runs `lanes` sequences of command lines at the same time; each lane runs its commands one after
// another. Returns, per lane, the failures (exit code and error output) it met.
QList<QStringList> runLanes(int lanes, const std::function<QList<QStringList>(int)>& commands) {
    QList<QStringList> failures(lanes);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int lane = 0; lane < lanes; ++lane) {
        const QList<QStringList> list = commands(lane);
        threads.emplace_back(QThread::create([lane, list, &failures] {
            for (const QStringList& args : list) {
                const dd::test::CliRun r = dd::test::runCli(args);
                if (r.code != 0)
                    failures[lane].append(QStringLiteral("%1 → %2: %3")
                                              .arg(args.join(QLatin1Char(' ')))
                                              .arg(r.code)
                                              .arg(r.err));
            }
        }));
        threads.back()->start();
    }
    for (auto& t : threads)
        t->wait();
    return failures;
}

}  // namespace

class TestWorkstationRaces : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
    }

    // One desk (a worker process filling 甲's working list and issuing it) and three command
    // lines issuing for 甲 and for 乙, whose list holds product A twice. Each note holds exactly
    // what its issuer asked for, stock follows the notes to the unit, both lists are as the desk
    // left them, and no command is refused for a deadlock.
    void deskAndCommandLinesShareCustomers() {
        TempDatabase t;
        const QStringList codes = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (const QString& code : codes)
            t->exec(QStringLiteral(
                        "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES (:c, :c, 2, 100000)"),
                    {{QStringLiteral("c"), code}});
        for (const QString& customer : {QStringLiteral("甲"), QStringLiteral("乙")})
            t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES (:k)"),
                    {{QStringLiteral("k"), customer}});
        for (const QString& code : codes)
            t->exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 名称, 售价) VALUES "
                                   "('甲', :c, :c, 2)"),
                    {{QStringLiteral("c"), code}});
        for (int i = 0; i < 2; ++i)
            t->exec(
                QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 名称, 售价) VALUES "
                               "('乙', 'A', 'A', 3)"));
        t->exec(
            QStringLiteral("INSERT INTO bbmc (报表名称, bc, 排序) VALUES ('并发格式', :b, '0')"),
            {{QStringLiteral("b"), QByteArray("<report version=\"1\"/>")}});
        dd::FormatRegistry(t.db()).setDefaultFormat(QStringLiteral("并发格式"));
        const QString url = t.url();
        QTemporaryDir dir;

        const int deskNotes = 60;
        const int lanes = 3;
        const int perLane = 15;
        QProcess desk;
        desk.start(dd::test::binFolder() + QStringLiteral("/dd_issue_worker"),
                   {url, QStringLiteral("甲"), QString::number(deskNotes)});
        QVERIFY(desk.waitForStarted());
        const QList<QStringList> failures = runLanes(lanes, [&](int lane) {
            QList<QStringList> list;
            for (int i = 0; i < perLane; ++i)
                list.append({QStringLiteral("--database"), url, QStringLiteral("note"),
                             QStringLiteral("issue"), QStringLiteral("--customer"),
                             i % 2 ? QStringLiteral("乙") : QStringLiteral("甲"),
                             QStringLiteral("--line"), QStringLiteral("A:%1").arg(lane + 1),
                             QStringLiteral("--line"), QStringLiteral("C:%1").arg(i % 3 + 1),
                             QStringLiteral("--pdf"),
                             dir.filePath(QStringLiteral("lane%1.pdf").arg(lane))});
            return list;
        });
        QVERIFY(desk.waitForFinished(240000));
        QVERIFY2(desk.exitCode() == 0, desk.readAllStandardError().constData());
        for (const QStringList& f : failures)
            QVERIFY2(f.isEmpty(), qPrintable(f.join(QLatin1Char('\n'))));

        // What each issuer asked for.
        QMap<QString, double> expected;
        for (int i = 0; i < deskNotes; ++i)
            for (int j = 0; j < codes.size(); ++j)
                expected[codes[j]] += (i % 4) + j + 1;
        for (int lane = 0; lane < lanes; ++lane)
            for (int i = 0; i < perLane; ++i) {
                expected[QStringLiteral("A")] += lane + 1;
                expected[QStringLiteral("C")] += i % 3 + 1;
            }

        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(),
                 deskNotes + lanes * perLane);
        // Every note holds as many lines as its issuer gave, and its total is theirs.
        QSqlQuery notes = t->query(
            QStringLiteral("SELECT shd.送货单号, shd.录入人员, shd.总金额, COUNT(shdsp.sid), "
                           "SUM(shdsp.金额) FROM shd LEFT JOIN shdsp ON shdsp.送货单号 = "
                           "shd.送货单号 GROUP BY shd.送货单号, shd.录入人员, shd.总金额"));
        int checked = 0;
        while (notes.next()) {
            const bool fromDesk = notes.value(1).toString() == QStringLiteral("甲");
            QCOMPARE(notes.value(3).toInt(), fromDesk ? 3 : 2);
            QCOMPARE(notes.value(2).toDouble(), notes.value(4).toDouble());
            ++checked;
        }
        QCOMPARE(checked, deskNotes + lanes * perLane);
        for (const QString& code : codes) {
            const dd::Params c = {{QStringLiteral("c"), code}};
            QCOMPARE(t->scalar(QStringLiteral("SELECT SUM(数量) FROM shdsp WHERE 商品编号 = :c"), c)
                         .toDouble(),
                     expected.value(code));
            QCOMPARE(
                t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = :c"), c).toDouble(),
                100000 - expected.value(code));
        }
        // The lists: 乙's two untouched lines, 甲's three cleared by the desk's last note.
        QCOMPARE(
            t->scalar(QStringLiteral("SELECT COUNT(*) FROM cust_sp WHERE 数量 IS NULL")).toInt(),
            5);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM cust_sp")).toInt(), 5);
    }

    // Two workstations work down the same notes, one copying each, the other deleting it. Each
    // copy either finds its note and copies every line, or reports it missing; no note is ever
    // without its lines and no line without its note.
    void copiesRaceDeletions() {
        TempDatabase t;
        const int count = 12;
        QStringList numbers;
        for (int i = 0; i < count; ++i) {
            const QString number = QStringLiteral("20261201%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            numbers << number;
            t->exec(QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 状态, 日期, 总金额) "
                                   "VALUES (:n, '甲', '未打印', '2026年12月01日', 30)"),
                    {{QStringLiteral("n"), number}});
            for (int l = 0; l < 3; ++l)
                t->exec(QStringLiteral("INSERT INTO shdsp (id, 送货单号, 商品编号, 名称, 数量, "
                                       "售价, 金额) VALUES (:i, :n, 'A', 'A', 1, 10, 10)"),
                        {{QStringLiteral("i"), l + 1}, {QStringLiteral("n"), number}});
        }
        t->exec(QStringLiteral("UPDATE djno SET 送货单号 = 20"));
        const QString url = t.url();

        const QList<QStringList> failures = runLanes(2, [&](int lane) {
            QList<QStringList> list;
            for (const QString& n : numbers)
                list.append({QStringLiteral("--database"), url, QStringLiteral("note"),
                             lane == 0 ? QStringLiteral("copy") : QStringLiteral("delete"), n});
            return list;
        });
        // A copy may find its note deleted already; nothing else may fail.
        for (const QString& f : failures[0])
            QVERIFY2(f.contains(QStringLiteral("不存在")), qPrintable(f));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1].join(QLatin1Char('\n'))));

        for (const QString& n : numbers)
            QVERIFY(!t->scalar(QStringLiteral("SELECT 1 FROM shd WHERE 送货单号 = :n"),
                               {{QStringLiteral("n"), n}})
                         .isValid());
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(),
                 count - int(failures[0].size()));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd WHERE (SELECT COUNT(*) FROM "
                                          "shdsp WHERE shdsp.送货单号 = shd.送货单号) <> 3"))
                     .toInt(),
                 0);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shdsp WHERE NOT EXISTS (SELECT 1 "
                                          "FROM shd WHERE shd.送货单号 = shdsp.送货单号)"))
                     .toInt(),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestWorkstationRaces)
#include "tst_workstation_races.moc"
