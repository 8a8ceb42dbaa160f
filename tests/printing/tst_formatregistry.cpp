// The print-format registry: order, lookup, default format, delete guards, template files.
#include <QTemporaryDir>
#include <QTest>

#include "TempDatabase.h"
#include "printing/FormatRegistry.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

// A minimal template that the registry accepts on import. It is stored and read back, and must
// come back byte for byte.
const QByteArray kTemplate = "<report version=\"1\"><page width=\"215\"/></report>";

// Inserts a row straight into bbmc, bypassing the registry. The default bytes are a typed null
// QByteArray, so the format is stored with no template, which findTemplate then treats as absent.
void addFormat(Database& db, const QString& name, const QVariant& sortKey,
               const QVariant& bytes = QVariant(QMetaType(QMetaType::QByteArray))) {
    db.exec(QStringLiteral("INSERT INTO bbmc (报表名称, bc, 排序) VALUES (:n, :b, :s)"),
            {{QStringLiteral("n"), name},
             {QStringLiteral("b"), bytes},
             {QStringLiteral("s"), sortKey}});
}

// Collects the names in list order so that a whole ordering can be checked with one QCOMPARE.
QStringList names(const QList<PrintFormat>& list) {
    QStringList out;
    for (const auto& f : list)
        out.append(f.name);
    return out;
}

}  // namespace

class TestFormatRegistry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // The sort key is compared as text, so "1" < "10" < "2", and the uppercase "B" sorts before
    // the lowercase "a". The expected order is 一, 十, 二, b, a, not the numeric order or the
    // case-folded order.
    void listSortsByKeyAsText() {
        TempDatabase t;
        // Empties the table first so that only the five rows added below take part in the
        // ordering.
        t->exec(QStringLiteral("DELETE FROM bbmc"));
        addFormat(t.db(), QStringLiteral("二"), QStringLiteral("2"));
        addFormat(t.db(), QStringLiteral("十"), QStringLiteral("10"));
        addFormat(t.db(), QStringLiteral("一"), QStringLiteral("1"));
        addFormat(t.db(), QStringLiteral("b"), QStringLiteral("B"));
        addFormat(t.db(), QStringLiteral("a"), QStringLiteral("a"));
        QCOMPARE(names(FormatRegistry(t.db()).list()), QStringList({"一", "十", "二", "b", "a"}));
    }

    void lookupIgnoresAsciiCase() {
        TempDatabase t;
        // The registry is built before the rows are added and still finds them, so lookups read
        // the table when they are called.
        FormatRegistry r(t.db());
        addFormat(t.db(), QStringLiteral("Zorn送货格式"), QStringLiteral("90"), kTemplate);
        addFormat(t.db(), QStringLiteral("Empty格式"), QStringLiteral("91"));
        QCOMPARE(r.find(QStringLiteral("ZORN送货格式"))->name, QStringLiteral("Zorn送货格式"));
        QCOMPARE(r.findTemplate(QStringLiteral("zorn送货格式")).value(), kTemplate);
        // A prefix of a stored name does not match; only whole names match.
        QVERIFY(!r.find(QStringLiteral("Zorn送货")));
        // A format without a template yields nothing, like one that does not exist.
        QVERIFY(r.find(QStringLiteral("empty格式")));
        QVERIFY(!r.findTemplate(QStringLiteral("empty格式")));
        QVERIFY(!r.findTemplate(QStringLiteral("没有的格式")));
        // Only ASCII letters fold: full-width letters are distinct.
        QVERIFY(!r.find(QStringLiteral("Ｚorn送货格式")));
        // An exact match wins over one differing in case.
        addFormat(t.db(), QStringLiteral("zorn送货格式"), QStringLiteral("92"));
        // Both "Zorn送货格式" and "zorn送货格式" now match when case is folded, and the exact spelling is
        // the one returned.
        QCOMPARE(r.find(QStringLiteral("zorn送货格式"))->name, QStringLiteral("zorn送货格式"));
    }

    void defaultTemplateSaysWhyThereIsNone() {
        TempDatabase t;
        FormatRegistry r(t.db());
        // An empty default name gives a falsy result.
        r.setDefaultFormat(QString());
        QVERIFY(!r.defaultTemplate());
        r.setDefaultFormat(QStringLiteral("没有的格式"));
        QVERIFY(r.defaultTemplate().refusal().message.contains(QStringLiteral("不存在")));
        addFormat(t.db(), QStringLiteral("空格式"), QStringLiteral("99"));
        r.setDefaultFormat(QStringLiteral("空格式"));
        QVERIFY(r.defaultTemplate().refusal().message.contains(QStringLiteral("没有报表模板")));
        // The name holds an apostrophe and double quotes and is set in a different letter case.
        // defaultFormat returns it as it was set, yet the template is still found.
        addFormat(t.db(), QStringLiteral("My's \"format\""), QStringLiteral("98"), kTemplate);
        r.setDefaultFormat(QStringLiteral("my's \"FORMAT\""));
        QCOMPARE(r.defaultFormat(), QStringLiteral("my's \"FORMAT\""));
        QCOMPARE(r.defaultTemplate().value(), kTemplate);
    }

    // Each row gives the expected refusal messages of checkPrintable and of remove for one name;
    // an empty string means the call succeeds.
    void guards_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("printRefusal");
        QTest::addColumn<QString>("deleteRefusal");
        QTest::newRow("statement") << "客户对账单"
                                   << "客户对账单在统计报表打印！"
                                   << "请不要删除客户对账单格式！";
        QTest::newRow("empty") << ""
                               << "请先选择打印报表格式"
                               << "请先选择报表格式";
        QTest::newRow("missing") << "没有的格式"
                                 << ""
                                 << "报表格式\"没有的格式\"不存在!";
        QTest::newRow("ordinary") << "X格式"
                                  << ""
                                  << "";
    }
    void guards() {
        QFETCH(QString, name);
        QFETCH(QString, printRefusal);
        QFETCH(QString, deleteRefusal);
        TempDatabase t;
        // The statement format must survive every row. "x格式" is stored in lowercase so that the
        // "ordinary" row's "X格式" is removed only through case folding.
        addFormat(t.db(), QStringLiteral("客户对账单"), QStringLiteral("1"), kTemplate);
        addFormat(t.db(), QStringLiteral("x格式"), QStringLiteral("2"), kTemplate);
        const auto countRows = [&] {
            return t->scalar(QStringLiteral("SELECT COUNT(*) FROM bbmc")).toInt();
        };
        const int before = countRows();

        // checkPrintable is static and receives no database, so it judges the name alone; that is
        // why a missing format passes it.
        const Result p = FormatRegistry::checkPrintable(name);
        QCOMPARE(p.ok() ? QString() : p.refusal().message, printRefusal);
        const Result d = FormatRegistry(t.db()).remove(name);
        QCOMPARE(d.ok() ? QString() : d.refusal().message, deleteRefusal);
        // A successful remove deletes exactly one row; a refused one deletes none.
        QCOMPARE(countRows(), d.ok() ? before - 1 : before);
        if (d.ok()) QVERIFY(!FormatRegistry(t.db()).find(name));
        QVERIFY(FormatRegistry(t.db()).find(QStringLiteral("客户对账单")));
    }

    void importAndExportTemplateFiles() {
        TempDatabase t;
        QTemporaryDir dir;
        FormatRegistry r(t.db());
        const QString in = dir.filePath(QStringLiteral("in.xml"));
        const QString out = dir.filePath(QStringLiteral("out.xml"));
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kTemplate);
        f.close();

        // The starting count includes whatever formats the temporary database already holds.
        const int before = int(r.list().size());
        const auto id = r.importFile(QStringLiteral("自带格式"), in);
        QVERIFY(id.ok());
        QCOMPARE(r.list().size(), before + 1);
        QCOMPARE(r.list().last().name, QStringLiteral("自带格式"));  // sorted after the others
        QVERIFY(r.exportFile(QStringLiteral("自带格式"), out).ok());
        QFile back(out);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), kTemplate);

        // Importing under an existing name (any letter case) replaces its template.
        const QByteArray other = "<report version=\"1\"/>";
        // Re-importing under the same name returns the same id, so the existing row is replaced
        // rather than a second row added.
        QCOMPARE(r.importTemplate(QStringLiteral("自带格式"), other).value(), id.value());
        QCOMPARE(r.findTemplate(QStringLiteral("自带格式")).value(), other);

        // Files that are not templates and missing files change nothing.
        for (const QByteArray& bad :
             {QByteArray("not xml"), QByteArray("<html></html>"), QByteArray("<report><page>"),
              QByteArray("<report version=\"1\"><band kind=\"nonsense\"/></report>"), QByteArray()})
            QVERIFY2(!r.importTemplate(QStringLiteral("坏格式"), bad).ok(), bad.constData());
        QVERIFY(
            !r.importFile(QStringLiteral("坏格式"), dir.filePath(QStringLiteral("none.xml"))).ok());
        // None of the rejected imports, and not the missing file, left a "坏格式" row behind.
        QVERIFY(!r.find(QStringLiteral("坏格式")));
        QVERIFY(!r.exportFile(QStringLiteral("没有的格式"), out).ok());
    }
};

// Runs the tests under a core application with no GUI.
QTEST_GUILESS_MAIN(TestFormatRegistry)
#include "tst_formatregistry.moc"
