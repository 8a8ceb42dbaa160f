// The modification screen by keyboard: a clerk corrects an unprinted note's lines, and the
// program's message boxes are answered by key while the line is being written.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include "ScreenFixture.h"
#include "records/NoteEditDialog.h"
#include "widgets/DataGrid.h"

using namespace dd;
using namespace dd::test;

namespace {

QStringList g_editorWarnings;
QtMessageHandler g_previous = nullptr;
void watchWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("editor that does not belong")) ||
        message.contains(QLatin1String("Cannot filter events")))
        g_editorWarnings << message;
    if (g_previous) g_previous(type, context, message);
}

const QString kNote = QStringLiteral("2026120002");

}  // namespace

class TestNoteEditKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        g_previous = qInstallMessageHandler(watchWarnings);
    }
    void init();
    void cleanup();

    void boxWhileALineIsWrittenKeepsTheScreenAlive();
    void screenMatchesTheStoredLinesAfterSave();

private:
    void clickCell(int row, const QString& field);
    QVariant stored(int lineId, const QString& column) {
        return m_f->db().scalar(
            QStringLiteral("SELECT %1 FROM shdsp WHERE 送货单号 = :n AND id = :id").arg(column),
            {{QStringLiteral("n"), kNote}, {QStringLiteral("id"), lineId}});
    }
    // The screen's line with this id shows what is stored.
    void compareRow(int lineId) {
        DataGrid* grid = m_dialog->lineGrid();
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (grid->value(r, "id").toInt() != lineId) continue;
            for (const char* c : {"数量", "售价", "金额"})
                QCOMPARE(grid->value(r, c).toDouble(), stored(lineId, c).toDouble());
            return;
        }
        QFAIL("line not shown");
    }

    std::unique_ptr<ScreenFixture> m_f;
    std::unique_ptr<NoteEditDialog> m_dialog;
    std::unique_ptr<BoxAnswerer> m_boxes;
};

void TestNoteEditKeyboard::init() {
    g_editorWarnings.clear();
    m_f = std::make_unique<ScreenFixture>(Session{"小王", "操作"});
    // A bolt whose 规格型号 describes it, and a washer whose 规格型号 is its factor.
    addNote(m_f->db(), kNote, "乙公司", "未打印",
            {{"A", "螺栓", 1, 8, {}, "M8×30"}, {"B", "垫片", 1, 12, {}, "1"}});
    m_dialog = std::make_unique<NoteEditDialog>(m_f->ctx(), kNote, BasicLists::Snapshot{});
    QVERIFY(ScreenFixture::show(m_dialog.get(), QSize(1000, 680)));
    m_boxes = std::make_unique<BoxAnswerer>(Qt::Key_Return);
    press(Qt::Key_E, Qt::AltModifier);  // "修改 &E"
    QTRY_VERIFY(m_dialog->headerPanel()->isEnabled());
}

void TestNoteEditKeyboard::cleanup() {
    ScreenFixture::screenshot(
        m_dialog.get(),
        QStringLiteral("modify-keys-") + QString::fromLatin1(QTest::currentTestFunction()));
    m_boxes.reset();
    m_dialog.reset();
    m_f.reset();
    QVERIFY2(g_editorWarnings.isEmpty(), qPrintable(g_editorWarnings.join('\n')));
}

void TestNoteEditKeyboard::clickCell(int row, const QString& field) {
    QTableView* view = m_dialog->lineGrid()->view();
    const QModelIndex index = view->model()->index(row, m_dialog->lineGrid()->columnOf(field));
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QTRY_VERIFY(view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
}

void TestNoteEditKeyboard::boxWhileALineIsWrittenKeepsTheScreenAlive() {
    // The bolt's quantity: its 规格型号 "M8×30" describes it and is no factor, so the amount is
    // the quantity times the price, without a box; the cursor goes on in the next column.
    clickCell(0, "数量");
    type("5");
    press(Qt::Key_Return);
    QTRY_COMPARE(stored(1, "数量").toDouble(), 5.0);
    QTRY_COMPARE(stored(1, "金额").toDouble(), 40.0);
    QVERIFY(waitForNoBox());
    QVERIFY2(m_boxes->seen().isEmpty(), qPrintable(m_boxes->seen().join('\n')));
    QTRY_COMPARE(m_dialog->lineGrid()->currentField(), QStringLiteral("售价"));
    type("9");
    press(Qt::Key_Return);
    QTRY_COMPARE(stored(1, "售价").toDouble(), 9.0);
    QTRY_COMPARE(m_dialog->lineGrid()->currentField(), QStringLiteral("折扣"));

    // A quantity that is no number: the box, answered with Enter; nothing is written and the
    // cursor stays on the cell.
    m_boxes->clear();
    clickCell(1, "数量");
    type("abc");
    press(Qt::Key_Return);
    QTRY_COMPARE(m_boxes->seen().size(), 1);
    QVERIFY(m_boxes->seen().first().contains("不是有效的数字"));
    QVERIFY(waitForNoBox());
    QCOMPARE(stored(2, "数量").toDouble(), 1.0);
    QCOMPARE(m_dialog->lineGrid()->currentField(), QStringLiteral("数量"));
    compareRow(1);
    compareRow(2);
}

void TestNoteEditKeyboard::screenMatchesTheStoredLinesAfterSave() {
    clickCell(1, "数量");
    type("4");
    press(Qt::Key_Return);
    QTRY_COMPARE(stored(2, "金额").toDouble(), 48.0);
    press(Qt::Key_S, Qt::AltModifier);  // "保存 &S"
    QTRY_VERIFY(m_boxes->seen().contains(QStringLiteral("资料已保存！")));
    const double sum =
        m_f->db()
            .scalar("SELECT SUM(金额) FROM shdsp WHERE 送货单号 = :n", {{"n", kNote}})
            .toDouble();
    QCOMPARE(
        m_f->db().scalar("SELECT 总金额 FROM shd WHERE 送货单号 = :n", {{"n", kNote}}).toDouble(),
        sum);
    compareRow(1);
    compareRow(2);
    QVERIFY(inconsistencies(m_f->db(), stockByCode(m_f->db()), noteNumbers(m_f->db())).isEmpty());
}

QTEST_MAIN(TestNoteEditKeyboard)
#include "tst_note_edit_keyboard.moc"
