#include <QComboBox>
#include <QHeaderView>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include "TempDatabase.h"
#include "data/Database.h"
#include "widgets/DataGrid.h"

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
};

namespace {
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
    t->exec("UPDATE setlm SET 名称s = '货品名', 散数 = :f", {{"f", false}});
    DataGrid grid;
    grid.setModel(lines(&grid));
    grid.setColumns({"名称", "数量", "散数"});
    grid.applyScreenLabels(DataGrid::readScreenLabels(t.db()), {{"数量", "送货数量"}});
    QVERIFY(!grid.isColumnVisible("id"));
    QVERIFY(!grid.isColumnVisible("散数"));
    QVERIFY(grid.isColumnVisible("数量"));
    QCOMPARE(grid.caption("名称"), QStringLiteral("货品名"));
    QCOMPARE(grid.caption("数量"), QStringLiteral("送货数量"));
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
    QTest::keyClick(grid.view(), Qt::Key_Return);
    QCOMPARE(grid.currentField(), QStringLiteral("数量"));
    QTest::keyClick(grid.view(), Qt::Key_Tab);
    QCOMPARE(grid.currentRow(), 1);
    QCOMPARE(grid.currentField(), QStringLiteral("名称"));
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
    grid.setCellWriter([&](int row, const QString& field, const QVariant& v) {
        writes.append({row, field, v.toString()});
        return field != "数量";  // refuse quantities
    });
    QSignalSpy edited(&grid, &DataGrid::cellEdited);
    grid.show();
    QAbstractItemModel* shown = grid.view()->model();
    QVERIFY(!(shown->flags(shown->index(0, grid.columnOf("id"))) & Qt::ItemIsEditable));

    grid.setCurrent(1, "名称");
    grid.view()->edit(grid.view()->currentIndex());
    auto* box = grid.view()->findChild<QComboBox*>();
    QVERIFY(box);
    QCOMPARE(box->count(), 2);
    box->setCurrentText("盘");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0], std::make_tuple(1, QStringLiteral("名称"), QStringLiteral("盘")));
    QTRY_COMPARE(edited.count(), 1);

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
    QCOMPARE(shown->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!shown->index(0, 1).data(Qt::BackgroundRole).isValid());
    QCOMPARE(shown->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));

    QSignalSpy clicked(&grid, &DataGrid::editButtonClicked);
    grid.setCurrent(0, "名称");
    grid.view()->edit(grid.view()->currentIndex());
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
    grid.setCurrent(1500);
    QCOMPARE(grid.currentRow(), 1500);
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
