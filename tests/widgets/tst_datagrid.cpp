/*
 * Qt Test cases for DataGrid. Each builds a grid over a small QStandardItemModel or over a query
 * on a TempDatabase, and checks one behaviour: visible columns and captions from the setlm table,
 * footer sums, Enter and Tab navigation, edits routed through the cell writer, header-click
 * sorting, row colours and edit buttons, lazy fetching, remembered column widths, and telling
 * scanner bursts apart from typing. initTestCase skips the whole suite when PostgreSQL is
 * requested but no server is configured.
 */
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "TempDatabase.h"
#include "data/Database.h"
#include "widgets/DataGrid.h"
#include "widgets/ScreenMemory.h"

using namespace dd;

class TestDataGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void columnsCaptionsAndScreenLabels();
    void footerSumsFollowTheModel();
    void enterMovesAndAppends();
    void editsGoThroughTheWriter();
    void titleClickSorts();
    void editButtonsAndRowColours();
    void longListsFetchLazily();
    void titleClickSortsTheRowsInPinyinOrder();
    void widthsAreRememberedPerUser();
    void scannerBurstsAreNotValues_data();
    void scannerBurstsAreNotValues();
};

namespace {
// Two rows with columns id, 名称, 数量 and 散数; the 数量 values 2.0 and 3.5 produce the footer sums
// checked below.
QStandardItemModel* lines(QObject* parent) {
    auto* m = new QStandardItemModel(0, 4, parent);
    m->setHorizontalHeaderLabels({"id", "名称", "数量", "散数"});
    const QList<QList<QVariant>> rows = {{1, "杯", 2.0, 1.0}, {2, "碗", 3.5, 0.0}};
    for (const auto& r : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : r) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::DisplayRole);
            items << item;
        }
        m->appendRow(items);
    }
    return m;
}
}  // namespace

void TestDataGrid::columnsCaptionsAndScreenLabels() {
    test::TempDatabase t;
    // 名称s overrides the caption of 名称, and 散数 false hides the 散数 column, as the checks below show.
    t->exec("UPDATE setlm SET 名称s = '货品名', 散数 = :f", {{"f", false}});
    DataGrid grid;
    grid.setModel(lines(&grid));
    grid.setColumns({"名称", "数量", "散数"});
    // The second map supplies captions used where setlm has none, so 数量 gets 送货数量 from it.
    grid.applyScreenLabels(DataGrid::readScreenLabels(t.db()), {{"数量", "送货数量"}});
    // id is not in setColumns, so it is hidden whatever setlm says.
    QVERIFY(!grid.isColumnVisible("id"));
    QVERIFY(!grid.isColumnVisible("散数"));
    QVERIFY(grid.isColumnVisible("数量"));
    QCOMPARE(grid.caption("名称"), QStringLiteral("货品名"));
    QCOMPARE(grid.caption("数量"), QStringLiteral("送货数量"));
    // Columns appear in the order given to setColumns, so 名称 is first on screen.
    QCOMPARE(grid.view()->horizontalHeader()->visualIndex(grid.columnOf("名称")), 0);

    // An emptied caption gives the default back.
    t->exec("UPDATE setlm SET 名称s = '', 散数 = :t", {{"t", true}});
    grid.applyScreenLabels(DataGrid::readScreenLabels(t.db()), {{"名称", "品 名"}});
    QCOMPARE(grid.caption("名称"), QStringLiteral("品 名"));
    QVERIFY(grid.isColumnVisible("散数"));
}

void TestDataGrid::footerSumsFollowTheModel() {
    DataGrid grid;
    auto* m = lines(&grid);
    grid.setModel(m);
    grid.setFooterSum("数量");
    grid.setFooterText("名称", "合计：");
    // The sum is shown with two decimals: 2.0 + 3.5 gives 5.50. After row 0 becomes 10 it is
    // 13.50, and after row 1 is removed it is 10.00, with no call to the grid in between.
    QCOMPARE(grid.footerText("数量"), QStringLiteral("5.50"));
    QCOMPARE(grid.footerText("名称"), QStringLiteral("合计："));
    m->item(0, 2)->setData(10.0, Qt::DisplayRole);
    QCOMPARE(grid.footerText("数量"), QStringLiteral("13.50"));
    m->removeRow(1);
    QCOMPARE(grid.footerText("数量"), QStringLiteral("10.00"));
}

void TestDataGrid::enterMovesAndAppends() {
    DataGrid grid;
    grid.setModel(lines(&grid));
    grid.setColumns({"名称", "数量"});
    grid.setAppendOnLastRow(true);
    QSignalSpy append(&grid, &DataGrid::appendRowRequested);
    grid.show();
    grid.setCurrent(0, "名称");
    // Return moves to the next column of the same row.
    QTest::keyClick(grid.view(), Qt::Key_Return);
    QCOMPARE(grid.currentField(), QStringLiteral("数量"));
    // Tab on the last listed column wraps to the first column of the next row.
    QTest::keyClick(grid.view(), Qt::Key_Tab);
    QCOMPARE(grid.currentRow(), 1);
    QCOMPARE(grid.currentField(), QStringLiteral("名称"));
    // On the last row, the first Return moves from 名称 to 数量. Return on the last cell of the last
    // row asks for a new row instead of moving.
    QTest::keyClick(grid.view(), Qt::Key_Return);
    QTest::keyClick(grid.view(), Qt::Key_Return);
    QCOMPARE(append.count(), 1);
}

void TestDataGrid::editsGoThroughTheWriter() {
    DataGrid grid;
    grid.setModel(lines(&grid));
    grid.setEditable({"名称", "数量"});
    grid.setPickList("名称", {"杯", "盘"});
    QList<std::tuple<int, QString, QString>> writes;
    // The writer sees every attempted edit, accepted or not; returning false refuses it.
    grid.setCellWriter([&](int row, const QString& field, const QVariant& v) {
        writes.append({row, field, v.toString()});
        return field != "数量";  // refuse quantities
    });
    QSignalSpy edited(&grid, &DataGrid::cellEdited);
    grid.show();
    QAbstractItemModel* shown = grid.view()->model();
    // Columns not passed to setEditable stay read-only.
    QVERIFY(!(shown->flags(shown->index(0, grid.columnOf("id"))) & Qt::ItemIsEditable));

    grid.setCurrent(1, "名称");
    grid.view()->edit(grid.view()->currentIndex());
    // A pick list makes the editor a combo box holding exactly the listed values.
    auto* box = grid.view()->findChild<QComboBox*>();
    QVERIFY(box);
    QCOMPARE(box->count(), 2);
    box->setCurrentText("盘");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0], std::make_tuple(1, QStringLiteral("名称"), QStringLiteral("盘")));
    // QTRY_COMPARE waits, because the signal may arrive after the key event has been handled.
    QTRY_COMPARE(edited.count(), 1);

    // A refused write makes setData fail and emits no cellEdited, although the writer was still
    // called.
    QVERIFY(!shown->setData(shown->index(0, grid.columnOf("数量")), "9", Qt::EditRole));
    QCOMPARE(writes.size(), 2);
    QCOMPARE(edited.count(), 1);
}

void TestDataGrid::titleClickSorts() {
    DataGrid grid;
    grid.setModel(lines(&grid));
    QStringList asked;
    grid.setSortHandler([&](const QString& f, Qt::SortOrder o) {
        asked << f + (o == Qt::AscendingOrder ? "+" : "-");
    });
    grid.show();
    QHeaderView* h = grid.view()->horizontalHeader();
    const int col = grid.columnOf("数量");
    // The header signal is emitted directly. The first click asks for ascending order and the
    // second for descending order on the same field.
    emit h->sectionClicked(col);
    emit h->sectionClicked(col);
    QCOMPARE(asked, QStringList({"数量+", "数量-"}));
}

void TestDataGrid::editButtonsAndRowColours() {
    DataGrid grid;
    grid.setModel(lines(&grid));
    grid.setEditable({"名称"});
    grid.setEditButton("名称");
    grid.setCellWriter([](int, const QString&, const QVariant&) { return true; });
    grid.setRowColour([](int row) { return row == 1 ? QColor(Qt::red) : QColor(); });
    grid.setHighlighted("数量", QColor(Qt::yellow));
    grid.show();
    QAbstractItemModel* shown = grid.view()->model();
    // Row 1 gets the row colour. Row 0, for which the callback returns an invalid colour, has no
    // background at all, while the highlighted column still colours row 0.
    QCOMPARE(shown->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!shown->index(0, 1).data(Qt::BackgroundRole).isValid());
    QCOMPARE(shown->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));

    QSignalSpy clicked(&grid, &DataGrid::editButtonClicked);
    grid.setCurrent(0, "名称");
    grid.view()->edit(grid.view()->currentIndex());
    // The edit button lives in the editor, so it exists only once editing has started.
    auto* button = grid.view()->findChild<QToolButton*>();
    QVERIFY(button);
    button->click();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked[0][0].toInt(), 0);
    QCOMPARE(clicked[0][1].toString(), QStringLiteral("名称"));
}

void TestDataGrid::longListsFetchLazily() {
    test::TempDatabase t;
    Transaction tx(t.db());
    // 2000 rows go in under one transaction, enough that the model cannot have fetched them all on
    // first show.
    for (int i = 0; i < 2000; ++i)
        t->exec("INSERT INTO sp (商品编号, 售价) VALUES (:c, 1)", {{"c", QString::number(i)}});
    tx.commit();
    DataGrid grid;
    QSqlQueryModel model;
    model.setQuery(t->query("SELECT 商品编号, 售价 FROM sp ORDER BY 编号"));
    grid.setModel(&model);
    grid.show();
    QVERIFY(model.rowCount() < 2000);  // only what the view needs
    QVERIFY(model.canFetchMore());
    // Moving to row 1500 makes the grid fetch until that row exists.
    grid.setCurrent(1500);
    QCOMPARE(grid.currentRow(), 1500);
}

void TestDataGrid::titleClickSortsTheRowsInPinyinOrder() {
    QStandardItemModel m(0, 3);
    m.setHorizontalHeaderLabels({"客户名称", "数量", "编号"});
    const QList<std::tuple<QString, double, QString>> rows = {{"张三", 10, "P10"},
                                                              {"李四", 2, "P2"},
                                                              {"赵六", 100, "P100"},
                                                              {"阿明", 2.5, "P1"},
                                                              {"王五", 0, ""}};
    for (const auto& [name, qty, code] : rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : {QVariant(name), QVariant(qty), QVariant(code)}) {
            auto* item = new QStandardItem;
            item->setData(v, Qt::DisplayRole);
            items << item;
        }
        m.appendRow(items);
    }
    DataGrid grid;
    grid.setModel(&m);
    grid.setEditable({"数量"});
    QList<std::pair<int, QString>> writes;
    grid.setCellWriter([&](int row, const QString&, const QVariant& v) {
        writes.append({row, v.toString()});
        return true;
    });
    grid.show();
    auto shown = [&](const QString& field) {
        QStringList order;
        QAbstractItemModel* v = grid.view()->model();
        for (int r = 0; r < v->rowCount(); ++r)
            order << v->index(r, grid.columnOf(field)).data().toString();
        return order;
    };
    QHeaderView* h = grid.view()->horizontalHeader();
    const struct {
        const char* field;
        QStringList ascending;
    } cases[] = {
        // Pinyin: a-ming, li-si, wang-wu, zhang-san, zhao-liu.
        {"客户名称", {"阿明", "李四", "王五", "张三", "赵六"}},
        {"数量", {"0", "2", "2.5", "10", "100"}},
        // Codes with numbers in them sort by the number; an empty code first.
        {"编号", {"", "P1", "P2", "P10", "P100"}},
    };
    // Each field is clicked twice, giving ascending order and then its exact reverse. Quantities
    // sort as numbers, so 10 comes after 2.5, rather than before 2 as it would as text.
    for (const auto& c : cases) {
        h->sectionClicked(grid.columnOf(c.field));
        QCOMPARE(shown(c.field), c.ascending);
        h->sectionClicked(grid.columnOf(c.field));
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(shown(c.field), descending);
    }
    // Rows stay the model's rows: the cursor, the values and the writes.
    grid.setCurrent(0, "数量");  // 张三, shown elsewhere now
    // Row numbers stay those of the model, not those of the sorted view.
    QCOMPARE(grid.currentRow(), 0);
    QCOMPARE(grid.value(grid.currentRow(), "客户名称").toString(), QStringLiteral("张三"));
    // F2 opens the editor, and End moves past the existing text so the typed 5 is appended to 10.
    // Tab then commits 105 for model row 0.
    QTest::keyClick(grid.view(), Qt::Key_F2);
    QTest::keyClick(grid.view()->focusWidget() ? grid.view()->focusWidget() : grid.view(),
                    Qt::Key_End);
    QTest::keyClicks(grid.view()->focusWidget(), "5");
    QTest::keyClick(grid.view()->focusWidget(), Qt::Key_Tab);
    QCOMPARE(writes, (QList<std::pair<int, QString>>{{0, "105"}}));
}

void TestDataGrid::widthsAreRememberedPerUser() {
    QTemporaryDir dir;
    // Settings go to a temporary folder, and widths are stored per user as set through
    // ScreenMemory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    ScreenMemory::setUser("小王");
    {
        // Widths the program sets, and reloads of the list, are nothing to remember.
        test::TempDatabase t;
        QSqlQueryModel model;
        DataGrid grid;
        grid.setModel(&model);
        grid.setMemoryKey("test/query");
        grid.show();
        // Reloading the query three times and setting a width in code must leave nothing stored
        // under the key.
        for (int i = 0; i < 3; ++i)
            model.setQuery(t->query("SELECT 商品编号, 名称, 售价 FROM sp"));
        grid.setColumns({"名称", "售价"});
        grid.setColumnWidth("名称", 90);
        QVERIFY(ScreenMemory::columnWidths("test/query").isEmpty());
    }
    {
        DataGrid grid;
        grid.setModel(lines(&grid));
        // The sample text makes the column wider than that text, which the check below compares
        // using the font metrics.
        grid.setSampleWidth("名称", "6901234567890");
        grid.setMemoryKey("test/lines");
        QVERIFY(grid.columnWidth("名称") >
                grid.view()->fontMetrics().horizontalAdvance("6901234567890"));
        // A resize through the header, as a user's drag would do, is what gets remembered.
        grid.view()->horizontalHeader()->resizeSection(grid.columnOf("名称"), 333);
    }
    DataGrid again;
    again.setModel(lines(&again));
    // The remembered 333 wins over a width set in code before the key was given.
    again.setColumnWidth("名称", 80);
    again.setMemoryKey("test/lines");
    QCOMPARE(again.columnWidth("名称"), 333);
    // Another user has nothing stored under the key, so the width set in code stays.
    ScreenMemory::setUser("小李");
    DataGrid other;
    other.setModel(lines(&other));
    other.setColumnWidth("名称", 80);
    other.setMemoryKey("test/lines");
    QCOMPARE(other.columnWidth("名称"), 80);
}

// A gap of 0 sends keys back to back, like a scanner; a gap of 60 ms spaces them out, like a
// person typing.
void TestDataGrid::scannerBurstsAreNotValues_data() {
    QTest::addColumn<bool>("editable");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("scan");
    QTest::newRow("scan into an editable cell") << true << 0 << true;
    QTest::newRow("scan into a read-only cell") << false << 0 << true;
    QTest::newRow("typed into an editable cell") << true << 60 << false;
}

void TestDataGrid::scannerBurstsAreNotValues() {
    QFETCH(bool, editable);
    QFETCH(int, gapMs);
    QFETCH(bool, scan);
    DataGrid grid;
    grid.setModel(lines(&grid));
    if (editable) grid.setEditable({"名称"});
    QStringList writes;
    grid.setCellWriter([&](int, const QString&, const QVariant& v) {
        writes << v.toString();
        return true;
    });
    QSignalSpy scanned(&grid, &DataGrid::scanned);
    grid.show();
    // The window must be active so that key clicks reach QApplication::focusWidget.
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    grid.setCurrent(0, "名称");
    grid.view()->setFocus();
    for (QChar c : QStringLiteral("6901234")) {
        if (gapMs) QTest::qWait(gapMs);
        QTest::keyClick(QApplication::focusWidget(), char(c.unicode()));
    }
    if (gapMs) QTest::qWait(gapMs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // A burst emits scanned with the whole code, and neither writes nor changes the cell or the
    // current column, even in an editable cell. Typed keys instead end in one write of the text.
    // Either way, no editor stays open.
    QTRY_COMPARE(scanned.size(), scan ? 1 : 0);
    if (scan) {
        QCOMPARE(scanned[0][0].toString(), QStringLiteral("6901234"));
        QVERIFY(writes.isEmpty());
        QCOMPARE(grid.value(0, "名称").toString(), QStringLiteral("杯"));
        QCOMPARE(grid.currentField(), QStringLiteral("名称"));
    } else {
        QCOMPARE(writes, QStringList{"6901234"});
    }
    QVERIFY(!grid.isEditing());
}

// Creates the application object the widgets need and runs each private slot in turn.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
