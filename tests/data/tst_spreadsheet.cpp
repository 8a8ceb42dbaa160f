// Reading .xlsx/.xls/.csv files, writing .xlsx, and the all-or-nothing import.
#include <QTemporaryDir>
#include <QTest>

#include "TempDatabase.h"
#include "data/SpreadsheetImport.h"
#include "data/SpreadsheetReader.h"
#include "data/SpreadsheetWriter.h"

using namespace dd;

namespace {
// Fixture path under the spreadsheets folder of DD_FIXTURES, which must expand to a string literal
// because it is joined to the other literal at compile time.
QString fixture(const QString& name) {
    return QStringLiteral(DD_FIXTURES "/spreadsheets/") + name;
}

// Finds the cell by its header text, not by position. rows.at(row) requires a valid row, but
// QStringList::value returns an empty string for an index out of range, including -1. A missing
// column or a short row therefore reads as empty instead of failing.
QString cell(const SpreadsheetTable& t, int row, const QString& column) {
    return t.rows.at(row).value(t.columnIndex(column));
}
}  // namespace

class TestSpreadsheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // The same three products are stored as xlsx, xls and csv, and the test body runs once for
    // each row with identical expectations, so every format must produce the same text.
    void readsEveryFormat_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "products.xlsx";
        QTest::newRow("xls") << "products.xls";
        QTest::newRow("csv") << "products.csv";
    }
    // Every value comes back as text in the form typed, for example "8.5" rather than 8.50 and
    // "100" rather than 100.0, and the header containing "(%)" must match exactly.
    void readsEveryFormat() {
        QFETCH(QString, file);
        const SpreadsheetTable t = SpreadsheetReader::read(fixture(file));
        QCOMPARE(t.rows.size(), 3);
        QVERIFY(t.columnIndex(QStringLiteral("折扣(%)")) >= 0);
        QCOMPARE(cell(t, 0, "商品编号"), QStringLiteral("P001"));
        QCOMPARE(cell(t, 0, "名称"), QStringLiteral("螺丝 M3"));
        QCOMPARE(cell(t, 0, "单位数量"), QStringLiteral("100"));
        QCOMPARE(cell(t, 0, "进价"), QStringLiteral("8.5"));
        QCOMPARE(cell(t, 0, "含税单价"), QStringLiteral("13.56"));
        QCOMPARE(cell(t, 1, "名称"), QStringLiteral("垫片 \"大\""));
        QCOMPARE(cell(t, 1, "折扣(%)"), QString());  // empty cell
        QCOMPARE(cell(t, 2, "名称"), QStringLiteral("O'Brien 胶水"));
        QCOMPARE(cell(t, 2, "售价"), QStringLiteral("22.8"));
        // Row numbers are sheet rows: the header sits in row 1, so the first data row reports 2.
        QCOMPARE(t.rowNumbers.value(0), 2);
    }

    // The data sheet is the second one, named like the file; a date-formatted cell reads as a date.
    void xlsxPicksSheetByFileNameAndReadsDates() {
        // The existing fixture has two sheets, and the second is named like the file.
        const SpreadsheetTable t = SpreadsheetReader::read(fixture("products.xlsx"));
        QCOMPARE(t.sheet, QStringLiteral("products"));
        QCOMPARE(cell(t, 0, "登记日期"), QStringLiteral("2026-12-12"));
        // Renamed copy: no sheet is named like it, so the first sheet is read.
        QTemporaryDir dir;
        const QString other = dir.filePath("别的名字.xlsx");
        QVERIFY(QFile::copy(fixture("products.xlsx"), other));
        // Here the read falls back to the first sheet, which is named 说明.
        QCOMPARE(SpreadsheetReader::read(other).sheet, QStringLiteral("说明"));
    }

    // The address keeps its comma and the remark keeps its CRLF, because both are quoted fields
    // inside one record.
    void csvInLocalCodePageWithQuotedBreaks() {
        const SpreadsheetTable t = SpreadsheetReader::read(fixture("customers.csv"));
        QCOMPARE(t.rows.size(), 3);
        QCOMPARE(cell(t, 0, "客户名称"), QStringLiteral("华南五金店"));
        QCOMPARE(cell(t, 0, "送货地址"), QStringLiteral("广州市天河区, 88号"));
        QCOMPARE(cell(t, 0, "备注"), QStringLiteral("老客户\r\n月结"));
        QCOMPARE(t.rowNumbers.value(1), 3);  // a quoted line break stays inside its row
    }

    // Each row holds bytes that do not form a readable file of its suffix; the last is a CSV whose
    // quote never closes.
    void unreadableFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("text as xlsx") << QByteArray("hello") << "xlsx";
        QTest::newRow("broken zip") << QByteArray("PK\x03\x04garbage") << "xlsx";
        QTest::newRow("broken xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1xx") << "xls";
        QTest::newRow("open quote") << QByteArray("a,b\r\n\"x,y\r\n") << "csv";
    }
    // The file takes the row's suffix, and the read must throw SpreadsheetError rather than return
    // a partial table.
    void unreadableFilesAreRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        QFile f(dir.filePath("bad." + suffix));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, SpreadsheetReader::read(f.fileName()));
    }

    // headerRow is the sheet row the headers are written to: row 1 without a title, or row 2 when
    // a title line sits above them.
    void writerLayout_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("headerRow");
        QTest::newRow("without title") << QString() << 1;
        QTest::newRow("with title") << QStringLiteral("供应商资料") << 2;
    }
    void writerLayout() {
        QFETCH(QString, title);
        QFETCH(int, headerRow);
        QTemporaryDir dir;
        const QString path = dir.filePath("list.xlsx");
        // "编 号" has an inner blank, the second line has a null cell, and 12.5 and 3 are numbers,
        // so the read-back covers trimming, empty cells and number formatting.
        SpreadsheetWriter::write(path, title, {"编 号", "名称", "单价"},
                                 {{"A1", "O'Neil \"甲\"", 12.5}, {"A2", QVariant(), 3}});
        // Read back raw: the reader's first non-empty row becomes the column names.
        const SpreadsheetTable t = SpreadsheetReader::read(path);
        // Without a title the written headers are the first non-empty row, so they become columns.
        // The first data row is sheet row 1 + 1 = 2, and the null cell reads back as "".
        if (title.isEmpty()) {
            QCOMPARE(t.columns, QStringList({"编号", "名称", "单价"}));  // blanks removed
            QCOMPARE(t.rowNumbers.value(0), headerRow + 1);
            QCOMPARE(t.rows.at(0), QStringList({"A1", "O'Neil \"甲\"", "12.5"}));
            QCOMPARE(t.rows.at(1), QStringList({"A2", "", "3"}));
        } else {
            // With a title, the title row is read as the column row, so the written headers arrive
            // as data row 0 at sheet row 2, followed by the two data lines, three rows in total.
            QCOMPARE(t.columns.value(2), title);  // row 1, column 3
            QCOMPARE(t.rows.at(0), QStringList({"编号", "名称", "单价"}));
            QCOMPARE(t.rowNumbers.value(0), headerRow);
            QCOMPARE(t.rows.size(), 3);
        }
    }

    // With no data lines the writer leaves out even the header, so the reader finds no non-empty
    // row and no columns.
    void emptyListWritesNoHeader() {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.xlsx");
        SpreadsheetWriter::write(path, QString(), {"编号"}, {});
        const SpreadsheetTable t = SpreadsheetReader::read(path);
        QVERIFY(t.columns.isEmpty());
    }

    // A fault in the middle of an import leaves nothing behind and names the row.
    void importIsAllOrNothing() {
        // Three rows carry sheet numbers 2, 3 and 4. The fault hook throws DbError at the import's
        // per-row point once two rows are stored, and the refusal must name 第3行.
        test::TempDatabase tdb;
        Database& db = tdb.db();
        SpreadsheetTable table;
        table.columns = {"编号", "名称"};
        table.rows = {{"G1", "甲"}, {"G2", "乙"}, {"G3", "丙"}};
        table.rowNumbers = {2, 3, 4};
        int stored = 0;
        db.setFaultHook([&](const QString& point) {
            if (point == QLatin1String("import:row") && stored == 2) throw DbError("磁盘已满");
        });
        QList<int> progress;
        // Each stored row is inserted into gys and counted; the counter is what arms the fault
        // hook.
        const auto store = [&](const ImportRow& row) {
            db.exec("INSERT INTO gys (编号, 名称) VALUES (:b, :m)",
                    {{"b", row.text("编号")}, {"m", row.text("名称")}});
            ++stored;
            return true;
        };
        auto r = SpreadsheetImport::run(db, table, {"编号", "名称"}, store,
                                        [&](int done, int) { progress << done; });
        QVERIFY(!r.ok());
        QVERIFY(r.refusal().message.startsWith(SpreadsheetImport::invalidFileText()));
        QVERIFY2(r.refusal().message.contains("第3行"), qPrintable(r.refusal().message));
        QCOMPARE(r.refusal().caption, QStringLiteral("错误提示"));
        // Zero rows means the two inserts made before the fault were rolled back with it.
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM gys").toInt(), 0);

        // An empty hook disarms the fault, so the second run stores everything.
        db.setFaultHook({});
        progress.clear();
        r = SpreadsheetImport::run(db, table, {"编号", "名称"}, store,
                                   [&](int done, int) { progress << done; });
        QVERIFY(r.ok());
        QCOMPARE(r.value(), 3);
        // Progress is reported once before the first row and once after each row: 0, 1, 2, 3 for
        // three rows.
        QCOMPARE(progress, QList<int>({0, 1, 2, 3}));
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM gys").toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
