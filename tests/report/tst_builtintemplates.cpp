// The templates a new database and a new data folder start with.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "ReportTestUtil.h"
#include "TempDatabase.h"
#include "data/BuiltinTemplates.h"
#include "data/Settings.h"
#include "report/Report.h"

using namespace dd;
using namespace dd::report;

namespace {

// Builds names column by column. For example, columns "d p" with 2 rows give d1 d2 p1 p2.
QStringList cells(const QStringList& columns, int rows) {
    QStringList names;
    for (const QString& c : columns)
        for (int k = 1; k <= rows; ++k)
            names << c + QString::number(k);
    return names;
}

// Splits on single spaces; two spaces in a row would yield an empty name.
QStringList split(const char* names) {
    return QString::fromUtf8(names).split(QLatin1Char(' '));
}

}  // namespace

class TestBuiltinTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // Stored formats, read in 排序 order, must match BuiltinTemplates::formats() in order, and each
    // must load.
    void newDatabaseHoldsTheFormatsAndTheDefault() {
        dd::test::TempDatabase t;
        Database& db = t.db();
        QSqlQuery q = db.query(QStringLiteral("SELECT 报表名称, bc, 排序 FROM bbmc ORDER BY 排序"));
        QStringList names;
        while (q.next()) {
            names << q.value(0).toString();
            Report r;
            QVERIFY2(r.load(q.value(1).toByteArray()), qPrintable(names.last() + r.errorString()));
        }
        QStringList expected;
        for (const auto& f : BuiltinTemplates::formats())
            expected << f.name;
        QCOMPARE(names, expected);
        // These names are required independently of formats(), so dropping one from that list
        // still fails here.
        for (const char* must :
             {"客户对账单", "入库单", "客户订单", "生产通知单", "箱单", "Keldor送货格式",
              "Keldor收据格式", "Ostrin格式(套打)", "Varnel格式(套打)"})
            QVERIFY2(names.contains(QString::fromUtf8(must)), must);
        QCOMPARE(Settings(db).text(QStringLiteral("默认格式")),
                 BuiltinTemplates::defaultFormatName());
        QVERIFY(names.contains(BuiltinTemplates::defaultFormatName()));

        // Seeding again adds nothing and keeps a default the firm chose.
        Settings(db).set(QStringLiteral("默认格式"), QStringLiteral("Keldor送货格式"));
        BuiltinTemplates::seed(db);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM bbmc")).toInt(),
                 int(expected.size()));
        QCOMPARE(Settings(db).text(QStringLiteral("默认格式")), QStringLiteral("Keldor送货格式"));
    }

    // Every listed object name must exist exactly once in its template. Where a dataset is given,
    // a master band must iterate over it.
    void templatesNameTheirObjects_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("objects");
        QTest::addColumn<QString>("dataset");
        QTest::newRow("reference")
            << "delivery-note.xml"
            << split("gsbz gsmc dhcz shdno shrq Memo22 Memo23 Memo29 dxje shdbz shr kdr gsdz")
            << "sdbst";
        // Seven columns by 6 rows (42), plus m1 to m8, plus 10 names: 60 objects, shared by both
        // Keldor layouts.
        const QStringList keldor = cells(split("d p g w s j je"), 6) +
                                   cells({QStringLiteral("m")}, 8) +
                                   split("mxx gsmc wz gsdz dhcz kfmc shdz shrq gsbz ddno");
        QTest::newRow("Keldor delivery") << "keldor-delivery.xml" << keldor << "";
        QTest::newRow("Keldor receipt") << "keldor-receipt.xml" << keldor << "";
        // Seven columns by 4 rows (28), plus 11 names.
        QTest::newRow("Ostrin") << "ostrin.xml"
                                << cells(split("js p g w s j je"), 4) +
                                       split("mxx shdno kfmc shdz shrq xslx lxr lxdh dxje ywy kdry")
                                << "";
        QTest::newRow("Varnel")
            << "varnel.xml"
            << cells(split("d p g w s j je"), 6) + cells({QStringLiteral("m")}, 8) +
                   split("mxx kfmc shdz rem yy mm dd xj yj zp rmb gb my bhs ps zzs ts sl")
            << "";
        QTest::newRow("statement")
            << "statement.xml" << split("gsmc dzdh yf kfmc dh cz") << "dzdbdst";
        QTest::newRow("stock-in") << "stock-in.xml" << QStringList() << "purddbt";
        QTest::newRow("order") << "order.xml" << QStringList() << "ddddbt";
        QTest::newRow("production notice") << "production-notice.xml" << split("kdr") << "ddddbt";
        QTest::newRow("packing list") << "packing-list.xml" << QStringList() << "dyxddst";
        QTest::newRow("reconciliation") << "jhdzd.xml" << QStringList() << "jhbdst";
        const QStringList cheque = split("yxmc yyd mmd ddd fkh cprzh skr jedx jexx yt mm");
        // Stub names belong only to the layouts with a stub; the wcg files are checked without
        // them.
        const QStringList stub = split("cgyx fjxx1 fjxx2 fjxx3 yyx mmx ddx cskr cje cyt zg hj");
        QTest::newRow("cheque landscape") << "gsxjhd.xml" << cheque + stub << "";
        QTest::newRow("cheque portrait") << "gsxjzd.xml" << cheque + stub << "";
        QTest::newRow("cheque no stub landscape") << "wcgzphd.xml" << cheque << "";
        QTest::newRow("cheque no stub portrait") << "wcgzpzd.xml" << cheque << "";
        // Five fields at each of 60 label positions: 300 objects.
        QTest::newRow("labels") << "sptm.xml" << cells(split("barcode sj je y mc"), 60) << "";
    }
    void templatesNameTheirObjects() {
        QFETCH(QString, file);
        QFETCH(QStringList, objects);
        QFETCH(QString, dataset);
        Report r;
        QVERIFY2(r.load(BuiltinTemplates::xml(file)), qPrintable(r.errorString()));
        for (const QString& name : objects) {
            QVERIFY2(r.object(name), qPrintable(file + QStringLiteral(": no object ") + name));
            // A count of exactly one means r.object(name) cannot pick among duplicates.
            QCOMPARE(r.reportTemplate().objects(name).size(), size_t(1));
        }
        if (!dataset.isEmpty()) {
            bool found = false;
            // Any master band over the dataset counts; other bands over it do not.
            for (const ReportBand& b : r.reportTemplate().bands)
                found = found || (b.kind == BandKind::Master && b.dataset == dataset);
            QVERIFY2(found, qPrintable(file + QStringLiteral(": no master band over ") + dataset));
        }
        // The default family extracts correctly from PDFs.
        for (const ReportBand& b : r.reportTemplate().bands)
            for (const ReportObject& o : b.objects)
                QCOMPARE(o.fontFamily, QStringLiteral("WenQuanYi Micro Hei"));
        // The stub objects are the cheque's only when it has a stub.
        if (file.startsWith(QLatin1String("wcg"))) QVERIFY(!r.object(QStringLiteral("cgyx")));
    }

    // Sixteen lines at 14 rows a page give two pages. The second page holds 2 data rows and 12
    // empty rows, and rows.size() counts both.
    void stockInFillsFourteenRowsAPage() {
        Report r;
        QVERIFY(r.load(BuiltinTemplates::xmlOfFormat(QStringLiteral("入库单"))));
        QList<QVariantMap> lines;
        for (int i = 1; i <= 16; ++i)
            lines << QVariantMap{
                {"名称", QStringLiteral("配件%1").arg(i)}, {"数量", 1}, {"金额", 5.0}};
        r.setDataset(QStringLiteral("purddbt"), lines);
        const PreparedDocument doc = r.prepare();
        QCOMPARE(int(doc.pages.size()), 2);
        QCOMPARE(int(doc.pages[0].rows.size()), 14);
        QCOMPARE(int(doc.pages[1].rows.size()), 14);
        QCOMPARE(doc.pages[1].emptyRows, 12);
    }

    void labelPositionsHideAfterTheCount() {
        Report r;
        QVERIFY(r.load(BuiltinTemplates::xml(QStringLiteral("sptm.xml"))));
        // Row 0 is A100 and row 1 is B200.
        r.setDataset(QStringLiteral("tmbdst"), {QVariantMap{{"商品编号", QStringLiteral("A100")},
                                                            {"名称", QStringLiteral("甲")},
                                                            {"售价", 9.9}},
                                                QVariantMap{{"商品编号", QStringLiteral("B200")},
                                                            {"名称", QStringLiteral("铜球阀DN20")},
                                                            {"售价", 35.5}}});
        // The dataset was set as tmbdst, and this call with the name in capitals must still
        // succeed.
        QVERIFY(
            r.setCurrentRow(QStringLiteral("TMBDST"), 1));  // the product selected in the catalogue
        // Hiding positions 3 to 60 leaves positions 1 and 2.
        for (int k = 3; k <= 60; ++k)
            for (const char* p : {"barcode", "sj", "je", "y", "mc"})
                r.setVisible(QString::fromLatin1(p) + QString::number(k), false);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        QVERIFY(r.renderToPdf(pdf));
        const QString text = dd::test::pdfText(pdf);
        // Both remaining positions show the current row, so the name appears twice. The price
        // appears twice as 35.50, with two decimals.
        QCOMPARE(text.count(QStringLiteral("铜球阀DN20")), 2);
        QCOMPARE(text.count(QStringLiteral("35.50")), 2);
        const QString png =
            dd::test::pdfPagePng(pdf, 1, 300, dir.filePath(QStringLiteral("labels")));
        const QStringList codes = dd::test::decodeBarcodes(png);
        // zbar reports one of several equal symbols; what matters is that it is the selected
        // product.
        QVERIFY2(!codes.isEmpty(), "no barcode decoded");
        for (const QString& c : codes)
            QCOMPARE(c, QStringLiteral("CODE-128:B200"));
    }

    void filesAreInstalledOnceAndNeverOverwritten() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("数据"));
        QString error;
        // On an empty folder, installFiles returns every file it wrote, which is all of
        // fileTemplates().
        QCOMPARE(BuiltinTemplates::installFiles(folder, &error), BuiltinTemplates::fileTemplates());
        QVERIFY(error.isEmpty());
        for (const QString& f : BuiltinTemplates::fileTemplates()) {
            Report r;
            QVERIFY2(r.loadFile(QDir(folder).filePath(f)), qPrintable(r.errorString()));
        }
        // A cheque layout the user adjusted stays as it is.
        QFile adjusted(QDir(folder).filePath(QStringLiteral("gsxjhd.xml")));
        QVERIFY(adjusted.open(QIODevice::WriteOnly | QIODevice::Truncate));
        adjusted.write("<report version=\"1\"><page width=\"200\" height=\"90\"/></report>");
        adjusted.close();
        QVERIFY(QFile::remove(QDir(folder).filePath(QStringLiteral("sptm.xml"))));
        // A second install writes only the removed sptm.xml. The altered gsxjhd.xml is left as it
        // is.
        QCOMPARE(BuiltinTemplates::installFiles(folder), QStringList{QStringLiteral("sptm.xml")});
        Report r;
        QVERIFY(r.loadFile(adjusted.fileName()));
        // A width of 200 proves the adjusted file survived the second install.
        QCOMPARE(r.reportTemplate().page.width, 200.0);
    }
};

QTEST_MAIN(TestBuiltinTemplates)
#include "tst_builtintemplates.moc"
