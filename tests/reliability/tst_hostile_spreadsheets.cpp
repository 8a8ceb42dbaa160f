// Spreadsheets a hostile or broken program wrote: tiny files that name absurd rows and columns or
// unpack to gigabytes. Each is refused with a message naming what is wrong, quickly and within a
// bounded amount of memory, and an import stores nothing.
#include <QElapsedTimer>
#include <QtTest>

#include "TempDatabase.h"
#include "XlsxForge.h"
#include "data/SpreadsheetReader.h"
#include "masterdata/ProductsTransfer.h"

using namespace dd;
using forge::Entry;

namespace {

const QByteArray kHeader =
    "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>商品编号</t></is></c>"
    "<c r=\"B1\" t=\"inlineStr\"><is><t>名称</t></is></c></row>";

// Builds a worksheet entry whose rows come after the shared header row. Every sheet fixture
// therefore starts with a valid row 1, and a refusal can only come from the rows passed in.
Entry sheet(const QByteArray& rows) {
    return forge::part({}, "<worksheet><sheetData>" + kHeader + rows + "</sheetData></worksheet>");
}

// Builds a worksheet whose chunk appears `repeat` times between head and tail. The fixture stays
// small (refusedClearly checks it is under 2 MB), but the unpacked sheet is chunk size times
// repeat; for example, 1 MB of blanks times 1024 is 1 GB.
Entry bombSheet(const QByteArray& head, const QByteArray& chunk, qint64 repeat,
                const QByteArray& tail) {
    return {{},
            "<worksheet><sheetData>" + kHeader + head,
            chunk,
            repeat,
            tail + "</sheetData></worksheet>"};
}

// AddressSanitizer keeps freed memory in quarantine and adds its shadow: the peak says nothing
// about the reader there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakIsMeaningful = false;
#else
// This flag gates only the peak check in refusedClearly. Timing is still logged and messages are
// still compared under the sanitizer.
constexpr bool kPeakIsMeaningful = true;
#endif

// Peak memory of this process in MB since the last reset (Linux); -1 where it cannot be read.
qint64 peakMemoryMb() {
    // Reads VmHWM, the resident-memory high-water mark the kernel reports in kB, and divides by
    // 1024. For example, "VmHWM:   524288 kB" gives 512.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // mid(6) drops the "VmHWM:" label, and the first blank-separated field is the number before
    // "kB". If that field is missing, toLongLong of an empty array gives 0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

// Writing "5" to clear_refs resets VmHWM to the current resident size, so the next peak covers
// only what follows. If the open fails, the reset is skipped and the peak includes earlier work.
void resetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

}  // namespace

// Every test writes its input to the same path in one temporary directory, so each case overwrites
// the last.
class TestHostileSpreadsheets : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // Each row pairs a fixture with text its error must contain. An empty message means the reader
    // must accept the file, return the header's first column and produce at least one row.
    void refusedClearly_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");  // empty: the file is read
        // Zips the sheet, plus any extra parts, into a workbook. The shared-strings case passes
        // its extra part through `more`.
        const auto x = [](const Entry& s, const QList<Entry>& more = {}) {
            return forge::zip(forge::workbook(s, more));
        };
        QTest::newRow("row 2,000,000,000")
            << x(sheet("<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>"))
            << QStringLiteral("第2000000000行超出工作表的最大行数 1048576");
        QTest::newRow("row number beyond 64 bits")
            << x(sheet("<row r=\"99999999999999999999999\"><c><v>1</v></c></row>"))
            << QStringLiteral("行号“99999999999999999999");
        QTest::newRow("cell ZZZZZZ2")
            << x(sheet("<row r=\"2\"><c r=\"ZZZZZZ2\"><v>1</v></c></row>"))
            << QStringLiteral("第2行：单元格“ZZZZZZ2”超出工作表的范围");
        // Fourteen letters whose value wraps round a 32-bit column number to column A: the cell
        // would have replaced the product code.
        QTest::newRow("14 letters wrapping to A")
            << x(sheet("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>P1</t></is></c>"
                       "<c r=\"DELIVERIEEQHTA2\" t=\"inlineStr\"><is><t>EVIL</t></is></c></row>"))
            << QStringLiteral("“DELIVERIEEQHTA2”超出工作表的范围");
        QTest::newRow("cell XFD1048577")
            << x(sheet("<row r=\"3\"><c r=\"XFD1048577\"><v>1</v></c></row>"))
            << QStringLiteral("“XFD1048577”超出工作表的范围");
        // A cell with no reference takes the next column. So 20,000 of them in row 2 run past
        // column 16384 (XFD), and the reader must count positions rather than trust references
        // alone.
        QTest::newRow("cells without references beyond XFD")
            << x(bombSheet("<row r=\"2\">", "<c><v>1</v></c>", 20000, "</row>"))
            << QStringLiteral("第2行超出工作表的最大列数 16384");
        // A lower row number after a higher one is refused, not reordered.
        QTest::newRow("rows going back") << x(sheet("<row r=\"5\"><c r=\"A5\"><v>1</v></c></row>"
                                                    "<row r=\"3\"><c r=\"A3\"><v>1</v></c></row>"))
                                         << QStringLiteral("第3行出现在第5行之后");
        // 1024 chunks of 1 MB give 1 GB of whitespace and no cells. The refusal must come from
        // size, since there is no content to object to.
        QTest::newRow("1 GB of blanks")
            << x(bombSheet("", QByteArray(1 << 20, ' '), 1024, "")) << QStringLiteral("文件太大");
        QTest::newRow("one text of 200 MB")
            << x(bombSheet("<row r=\"2\"><c t=\"inlineStr\"><is><t>", QByteArray(1 << 20, 'a'), 200,
                           "</t></is></c></row>"))
            << QStringLiteral("文件太大");
        // Rows without r number themselves after the header row. The 1,200,000 rows therefore
        // reach row 1048577, one past the limit.
        QTest::newRow("rows beyond the last row")
            << x(bombSheet("", "<row><c t=\"inlineStr\"><is><t>P</t></is></c></row>", 1200000, ""))
            << QStringLiteral("第1048577行超出工作表的最大行数");
        // 3,500,000 shared strings of 48 characters each, plus their tags, make about 200 MB. Only
        // "超过" is required in the message.
        QTest::newRow("200 MB of shared strings")
            << x(sheet("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>"),
                 {forge::bomb(QStringLiteral("xl/sharedStrings.xml"), "<sst>",
                              "<si><t>" + QByteArray(48, 'x') + "</t></si>", 3500000, "</sst>")})
            << QStringLiteral("超过");
        // A million rows, each with an A cell and a cell in column XFD, stay within both limits
        // (row 1,000,001 at most). The file must be read, and within the memory bound.
        QTest::newRow("a far column in every row, in order")
            << x(bombSheet("",
                           "<row><c t=\"inlineStr\"><is><t>P</t></is></c><c r=\"XFD\"><v>1</v>"
                           "</c></row>",
                           1000000, ""))
            << QStringLiteral("");
        // The third workbook part declares 0xFFFFFFF0 bytes in the directory while its content
        // stays small. The file is expected to be read, so a claimed size alone does not cause a
        // refusal.
        QTest::newRow("directory claims 4 GB") << forge::zip([] {
            auto parts = forge::workbook(
                sheet("<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>P1</t></is></c>"
                      "</row>"));
            parts[2].claimedSize = 0xFFFFFFF0LL;
            return parts;
        }()) << QString();
        // A cell at exactly the largest row and column must be accepted. This bounds the limit
        // checks of the rows above from the other side.
        QTest::newRow("the last cell of the largest sheet")
            << x(sheet("<row r=\"1048576\"><c r=\"A1048576\" t=\"inlineStr\"><is><t>P9</t></is>"
                       "</c><c r=\"XFD1048576\"><v>1</v></c></row>"))
            << QString();
    }

    void refusedClearly() {
        // Reading involves no database, so the run on the Postgres engine is skipped.
        if (dd::test::usingPostgres()) QSKIP("reading touches no database: run once");
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        QVERIFY2(file.size() < 2 * 1024 * 1024, "a hostile fixture stays small");
        const QString path = m_dir.filePath(QStringLiteral("products.xlsx"));
        QVERIFY(forge::save(path, file));

        // The reset comes after the fixture is written and just before the read. The peak is then
        // the resident size at this point plus what the read adds.
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        QString error;
        SpreadsheetTable table;
        try {
            table = SpreadsheetReader::read(path);
        } catch (const SpreadsheetError& e) {
            error = e.message();
        }
        const qint64 peak = peakMemoryMb();
        qInfo("%s: %lld KB file, %lld ms, peak %lld MB: %s", QTest::currentDataTag(),
              qint64(file.size() / 1024), timer.elapsed(), peak,
              qPrintable(error.isEmpty() ? QStringLiteral("read") : error));
        // The 500 MB bound applies only where the peak could be read and means something.
        if (kPeakIsMeaningful && peak >= 0) QVERIFY2(peak < 500, qPrintable(QString::number(peak)));
        if (message.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // value(0) yields an empty string when no columns were read, so an empty table fails
            // the compare instead of crashing.
            QCOMPARE(table.columns.value(0), QStringLiteral("商品编号"));
            QVERIFY(!table.rows.isEmpty());
        } else {
            QVERIFY2(error.contains(message), qPrintable(error));
        }
    }

    // Through the importer, on the engine under test: the refusal names the row and column, and
    // nothing is stored.
    void importStoresNothing() {
        // Row 2 is valid and row 3 holds the out-of-range cell. Counting sp before and after shows
        // whether the valid row 2 was stored ahead of the refusal.
        dd::test::TempDatabase t;
        const QString path = m_dir.filePath(QStringLiteral("products.xlsx"));
        QVERIFY(forge::save(
            path, forge::zip(forge::workbook(sheet(
                      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>P1</t></is></c>"
                      "<c r=\"B2\" t=\"inlineStr\"><is><t>螺丝</t></is></c></row>"
                      "<row r=\"3\"><c r=\"DELIVERIEEQHTA3\" t=\"inlineStr\"><is><t>P2</t></is>"
                      "</c></row>")))));
        const qint64 before = t->scalar(QStringLiteral("SELECT COUNT(*) FROM sp")).toLongLong();
        const auto result = ProductsTransfer(t.db()).importFile(path);
        QVERIFY(!result.ok());
        QVERIFY2(result.refusal().message.contains(QStringLiteral("第3行")),
                 qPrintable(result.refusal().message));
        QCOMPARE(result.refusal().caption, QStringLiteral("错误提示"));
        // An unchanged count means the file is refused as a whole: P1 from row 2 was not kept.
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM sp")).toLongLong(), before);
    }

    void hostileCsv_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // 20,000 commas after P1 give row 2 20,001 columns, above 16384.
        QTest::newRow("20,000 columns") << QByteArray("商品编号,名称\nP1") + QByteArray(20000, ',')
                                        << QStringLiteral("第2行超出工作表的最大列数 16384");
        // 100,000 characters exceed the 32767-character cell limit by far.
        QTest::newRow("a cell of 100,000 characters")
            << QByteArray("商品编号,名称\nP1,") + QByteArray(100000, 'x')
            << QStringLiteral("第2行：单元格文字超过 32767 个字符");
    }

    void hostileCsv() {
        if (dd::test::usingPostgres()) QSKIP("reading touches no database: run once");
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("products.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        try {
            SpreadsheetReader::read(path);
            // Reaching this line means read returned, and every row of this table must throw
            // instead.
            QFAIL("read");
        } catch (const SpreadsheetError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestHostileSpreadsheets)
#include "tst_hostile_spreadsheets.moc"
