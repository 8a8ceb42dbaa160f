// note list / status / copy / delete through deliverydesk-cli: rights apply, refusals exit 2
// with the user's text, a copy prints its number last.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "TempDatabase.h"

namespace {

using Run = dd::test::CliRun;

// Each run gets the database URL and a fixed --today of 2026-12-12 ahead of its own arguments, so
// date checks do not depend on the real clock.
Run cli(const QString& url, const QStringList& args) {
    return dd::test::runCli(QStringList{QStringLiteral("--database"), url,
                                        QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
                            args);
}

}  // namespace

class TestRecordsCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        // The command line gives itself a private runtime folder when none is set.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void listStatusCopyDelete() {
        dd::test::TempDatabase t;
        // The only stored user has the 操作 right, which the refusals for 已收款 and for deleting are
        // checked against below.
        t->exec(
            QStringLiteral("INSERT INTO usertable (用户, 密码, 权限) VALUES ('小王', '', '操作')"));
        // The doubled quote in SQL stores the customer as 乙's, so the --customer filter below has
        // to match an apostrophe literally; both notes share the bound date :d.
        t->exec(
            QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 状态, 日期, 日期2, 总金额) VALUES "
                           "('2026110001', '甲', '已打印', '2026年12月10日', :d, 50), "
                           "('2026110002', '乙''s', '未打印', '2026年12月11日', :d, 20)"),
            {{QStringLiteral("d"), QDate(2026, 12, 10)}});
        // Only the first note gets a line, with 名称 螺丝, so a product search for 螺 can only find
        // 2026110001.
        t->exec(
            QStringLiteral("INSERT INTO shdsp (id, 送货单号, 商品编号, 名称, 金额) VALUES "
                           "(1, '2026110001', 'A', '螺丝', 50)"));
        const QString url = t.url();

        // With --json the output parses as an array of note objects; only 2026110002 belongs to
        // 乙's.
        Run r = cli(url, {"--json", "note", "list", "--customer", "乙's"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].toObject().value(QStringLiteral("送货单号")).toString(),
                 QStringLiteral("2026110002"));
        // In plain output the first line starts with the matching note's number.
        r = cli(url, {"note", "list", "--product", "螺"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("2026110001")));
        // "12月" is not a date, so the run is refused with exit 2 and the error names the 日期到
        // field.
        r = cli(url, {"note", "list", "--from", "2026-12-01", "--to", "12月"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("日期到")));

        // The whole refusal text is compared, punctuation included, for an operator asking for
        // 已收款.
        r = cli(url, {"--user", "小王", "note", "status", "2026110001", "已收款"});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("管理或财务权限才能将送货单改为已收款状态,!"));
        // Signing back is within the operator's rights and stores the --user name in 签回人员.
        r = cli(url, {"--user", "小王", "note", "status", "2026110001", "已签回"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(t->scalar(QStringLiteral("SELECT 签回人员 FROM shd WHERE 送货单号 = '2026110001'"))
                     .toString(),
                 QStringLiteral("小王"));

        // 2026110001 is no longer 未打印, so deleting it is refused even with no --user given.
        r = cli(url, {"note", "delete", "2026110001"});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("送货单不是未打印状态，不能删除送货单!"));
        // The unprinted note is deleted, leaving one row in shd.
        r = cli(url, {"--user", "小王", "note", "delete", "2026110002"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 1);

        r = cli(url, {"note", "copy", "2026110001"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The new number is read from the last line of standard output; the copy must start as 未打印
        // and carry over its single line.
        const QString copy = r.out.split(QLatin1Char('\n')).last();
        QCOMPARE(t->scalar(QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = :n"),
                           {{QStringLiteral("n"), copy}})
                     .toString(),
                 QStringLiteral("未打印"));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shdsp WHERE 送货单号 = :n"),
                           {{QStringLiteral("n"), copy}})
                     .toInt(),
                 1);
        // A status word that is not recognised is refused with exit 2.
        r = cli(url, {"note", "status", "2026110001", "作废了"});
        QCOMPARE(r.code, 2);
    }

    // The stored user name names the user (签回人员); the ID as typed at login is the operator
    // written into the note (录入人员).
    void typedIdAndStoredUserName() {
        dd::test::TempDatabase t;
        t->exec(
            QStringLiteral("INSERT INTO usertable (用户, 密码, 权限) VALUES ('Bob', '', '管理')"));
        t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('甲')"));
        t->exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 售价) VALUES ('A', '螺丝', 2)"));
        const QString url = t.url();

        // The typed ID has surrounding spaces and lower case; A:1 names product A, inserted just
        // above.
        Run r = cli(url, {"--user", " bob ", "note", "issue", "--customer", "甲", "--line", "A:1",
                          "--later"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString number = r.out.split(QLatin1Char('\n')).last();
        // A third spelling, BOB, still resolves to the stored user Bob for the sign-back.
        r = cli(url, {"--user", "BOB", "note", "status", number, "已签回"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QSqlQuery q = t->query(QStringLiteral("SELECT 录入人员, 签回人员 FROM shd"));
        QVERIFY(q.next());
        // The operator is stored as typed but trimmed, "bob", while 签回人员 gets the stored spelling.
        QCOMPARE(q.value(0).toString(), QStringLiteral("bob"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("Bob"));
    }
};

// Runs without a GUI application, because only the command-line program is driven.
QTEST_GUILESS_MAIN(TestRecordsCli)
#include "tst_records_cli.moc"
