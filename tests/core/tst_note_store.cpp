// Stored delivery notes: reads, totals, removal and the view the print templates bind.
#include <QTest>

#include "TempDatabase.h"
#include "core/NoteStore.h"
#include "data/Database.h"

using namespace dd;

class TestNoteStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void readsWritesAndRemoves() {
        test::TempDatabase t;
        t->exec(
            "INSERT INTO shd (送货单号, 客户名称, 日期, 状态, 大写金额, 总金额) VALUES "
            "('N''1', '甲', '2026年12月12日', '未打印', '人民币壹圆整', 1)");
        t->exec("INSERT INTO shd (送货单号, 状态) VALUES ('N2', '已打印')");
        // Lines come back in the order of the working list they were taken from (id), not in
        // the order they were stored.
        for (const auto& [id, code, amount] :
             {std::tuple{2, "B", 0.2}, std::tuple{1, "A", 0.1}, std::tuple{3, "C", 1.005}})
            t->exec("INSERT INTO shdsp (id, 送货单号, 商品编号, 金额) VALUES (:i, 'N''1', :c, :a)",
                    {{"i", id}, {"c", code}, {"a", amount}});
        t->exec("INSERT INTO shd_tick (会话, 送货单号) VALUES ('s', 'N''1')");
        NoteStore notes(t.db());

        QVERIFY(notes.exists("N'1"));
        QVERIFY(!notes.exists("N3"));
        QCOMPARE(notes.lockStatus("N'1").value(), QStringLiteral("未打印"));
        QVERIFY(!notes.lockStatus("N3"));
        QStringList codes;
        for (const QSqlRecord& l : notes.lines("N'1"))
            codes << l.value("商品编号").toString();
        QCOMPARE(codes, QStringList({"A", "B", "C"}));

        // The total is money at two places and its capitals say the same amount.
        notes.writeTotal("N'1", notes.linesSum("N'1"));
        QVERIFY(t->scalar("SELECT 总金额 FROM shd WHERE 送货单号 = 'N''1'").toDouble() == 1.3);
        QCOMPARE(t->scalar("SELECT 大写金额 FROM shd WHERE 送货单号 = 'N''1'").toString(),
                 QStringLiteral("人民币壹圆叁角整"));

        const auto view = notes.view("N'1");
        QVERIFY(view);
        QCOMPARE(view->source, NoteSource::Record);
        QCOMPARE(view->number, QStringLiteral("N'1"));
        QCOMPARE(view->customer, QStringLiteral("甲"));
        QCOMPARE(view->noteDate, QStringLiteral("2026年12月12日"));
        QCOMPARE(view->capitalsText, QStringLiteral("人民币壹圆叁角整"));
        QCOMPARE(view->lines.size(), 3);
        QVERIFY(!notes.view("N3"));

        notes.remove("N'1");
        QVERIFY(!notes.exists("N'1"));
        QCOMPARE(t->scalar("SELECT COUNT(*) FROM shdsp").toInt(), 0);
        QCOMPARE(t->scalar("SELECT COUNT(*) FROM shd_tick").toInt(), 0);
        QVERIFY(notes.exists("N2"));
    }
};

QTEST_GUILESS_MAIN(TestNoteStore)
#include "tst_note_store.moc"
