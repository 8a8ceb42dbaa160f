// deliverydesk-cli as a user drives it: results, exit codes, and nothing written on bad input.
#include <QTest>

#include "TempDatabase.h"
#include "data/Version.h"

namespace {

using Run = dd::test::CliRun;

Run cli(const QStringList& args) {
    return dd::test::runCli(args);
}

}  // namespace

class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
    }

    void capitals_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("table") << "12340567"
                               << "壹仟贰佰叁拾肆万零伍佰陆拾柒圆整";
        QTest::newRow("thousands separators") << "1,005"
                                              << "壹仟零伍圆整";
        QTest::newRow("cents") << "12.3449"
                               << "壹拾贰圆叁角肆分";
        QTest::newRow("negative") << "-1.05"
                                  << "负壹圆零伍分";
    }
    void capitals() {
        QFETCH(QString, amount);
        QFETCH(QString, expected);
        const Run r = cli({QStringLiteral("capitals"), amount});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, expected);
    }

    void version() {
        const Run r = cli({QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("deliverydesk-cli %1").arg(QString::fromUtf8(dd::kVersion)));
    }

    // The manual page is written from the command table: every command of the help text is in
    // it, and no text line turns into a roff request or loses the hyphens of an option.
    void manualPageFollowsTheHelp() {
        const Run help = cli({QStringLiteral("help")});
        const Run man = cli({QStringLiteral("help"), QStringLiteral("--man")});
        QCOMPARE(help.code, 0);
        QCOMPARE(man.code, 0);
        QVERIFY(man.out.startsWith(QStringLiteral(".TH DELIVERYDESK-CLI 1 ")));
        QVERIFY(man.out.contains(QString::fromUtf8(dd::kVersion)));

        QStringList commands;
        bool inCommands = false;
        for (const QString& line : help.out.split(QLatin1Char('\n'))) {
            if (line == QStringLiteral("命令:")) {
                inCommands = true;
            } else if (line.trimmed().isEmpty()) {
                inCommands = false;
            } else if (inCommands && line.startsWith(QStringLiteral("  ")) &&
                       !line.startsWith(QStringLiteral("   "))) {
                commands << line.trimmed().section(QLatin1Char(' '), 0, 0);
            }
        }
        QVERIFY(commands.size() >= 10);
        for (const QString& c : commands)
            QVERIFY2(man.out.contains(QStringLiteral("\n.B ") + c), qPrintable(c));

        static const QStringList requests = {QStringLiteral(".TH"), QStringLiteral(".SH"),
                                             QStringLiteral(".TP"), QStringLiteral(".B"),
                                             QStringLiteral(".I")};
        for (const QString& line : man.out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
                QVERIFY2(requests.contains(line.section(QLatin1Char(' '), 0, 0)), qPrintable(line));
        QVERIFY(man.out.contains(QStringLiteral("\\-\\-data DIR")));
        QVERIFY(!man.out.contains(QRegularExpression(QStringLiteral("[^\\\\]-\\-data"))));
    }

    void badInputFailsClearly_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "未知命令";
        QTest::newRow("bad amount") << QStringList{"capitals", "12元"} << "金额无效";
        QTest::newRow("too large") << QStringList{"capitals", "1e16"} << "超出范围";
        QTest::newRow("bad date") << QStringList{"--today", "2026-13-01", "capitals", "1"}
                                  << "日期无效";
        QTest::newRow("bad counter") << QStringList{"number", "set", "-3"} << "非负整数";
        QTest::newRow("counter beyond the column")
            << QStringList{"number", "set", "99999999999"} << "不超过 99999999";
        QTest::newRow("unknown number kind") << QStringList{"number", "new", "invoice"} << "未知";
        QTest::newRow("unreachable server")
            << QStringList{"--database", "postgresql://dd:dd@127.0.0.1:1/dd", "number", "show",
                           "delivery"}
            << "无法连接";
    }
    void badInputFailsClearly() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Point at an existing database so only the input is wrong (except for the server row).
        QVERIFY(cli({QStringLiteral("--data"), dir.path(), QStringLiteral("init")}).code == 0);
        const QByteArray before = [&] {
            QFile f(dir.filePath(QStringLiteral("kxdb.db")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const Run r = cli(QStringList{QStringLiteral("--data"), dir.path()} + args);
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QFile f(dir.filePath(QStringLiteral("kxdb.db")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void missingOrUnreadableDatabase() {
        QTemporaryDir dir;
        Run r = cli({QStringLiteral("--data"), dir.path(), QStringLiteral("number"),
                     QStringLiteral("show"), QStringLiteral("delivery")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("不存在")), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("kxdb.db"))));

        QFile garbage(dir.filePath(QStringLiteral("kxdb.db")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("this is not a database");
        garbage.close();
        r = cli({QStringLiteral("--data"), dir.path(), QStringLiteral("number"),
                 QStringLiteral("show"), QStringLiteral("delivery")});
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.isEmpty());
        QCOMPARE(QFile(dir.filePath(QStringLiteral("kxdb.db"))).size(), qint64(22));
        // init never overwrites what is there.
        r = cli({QStringLiteral("--data"), dir.path(), QStringLiteral("init")});
        QCOMPARE(r.code, 1);
        QCOMPARE(QFile(dir.filePath(QStringLiteral("kxdb.db"))).size(), qint64(22));
    }

    // The numbering commands on the engine under test.
    void numbering() {
        dd::test::TempDatabase t(false);
        t.close();
        // init creates the database itself: leave no empty file in its way.
        if (!dd::test::usingPostgres()) QFile::remove(t.url().mid(7));
        const QStringList db{QStringLiteral("--database"), t.url(), QStringLiteral("--today"),
                             QStringLiteral("2026-12-12")};
        QCOMPARE(cli(db + QStringList{"init", "--demo"}).code, 0);
        QCOMPARE(cli(db + QStringList{"number", "show", "delivery"}).out,
                 QStringLiteral("2026120001"));
        QCOMPARE(cli(db + QStringList{"number", "advance", "delivery"}).out,
                 QStringLiteral("2026120002"));
        QCOMPARE(cli(db + QStringList{"number", "set", "9999"}).out, QStringLiteral("20261210000"));
        QCOMPARE(cli(db + QStringList{"--json", "number", "new", "purchase"}).out,
                 QStringLiteral("{\"number\":\"JH2026120001\"}"));
        QCOMPARE(cli(db + QStringList{"number", "new", "order"}).out,
                 QStringLiteral("DD2026120001"));
        QCOMPARE(cli(db + QStringList{"number", "new", "order"}).out,
                 QStringLiteral("DD2026120002"));
        // The demo firm is there.
        auto conn = t.openAnother();
        QVERIFY(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM cust")).toInt() >= 20);
        QVERIFY(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM sp")).toInt() >= 200);
        QVERIFY(conn->scalar(QStringLiteral("SELECT COUNT(*) FROM khdj")).toInt() > 0);
        QVERIFY(
            conn->scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE FatherId <> 0")).toInt() >=
            20);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
