// Binding a delivery note to its print template, from the desk while it is issued and from the
// stored note, on the engine under test.
#include <QTemporaryDir>
#include <QTest>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"
#include "core/Capitals.h"
#include "core/NoteStore.h"
#include "core/NumberGenerator.h"
#include "data/Settings.h"
#include "desk/IssueService.h"
#include "printing/FormatRegistry.h"
#include "printing/NoteBinding.h"
#include "report/Report.h"
#include "report/ValueFormat.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

// The apostrophe checks that the name passes through bound parameters and onto the printed note
// intact.
const QString kCustomer = QStringLiteral("O'Neil 五金");

// A template-driven format with the objects whose handling depends on the format's name.
const QByteArray kSpecialTemplate = R"(<report version="1">
  <page width="210" height="100" left="10" right="10" top="10" bottom="10" copies="1"/>
  <band kind="page-header" height="40">
    <text name="shdno" x="0" y="0" w="60" h="6"/>
    <text name="ywmc" x="60" y="0" w="60" h="6">模板英文名</text>
    <barcode name="shdbc" x="0" y="8" w="80" h="15" type="code128"/>
  </band>
</report>)";

// Each test gets a fresh temporary database. The fixed clock makes note numbers and the printed
// date predictable.
struct Fixture {
    TempDatabase t;
    FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(9, 0))};
    Database& db() { return t.db(); }

    // These are the company fields the reference layout prints. The note remark holds HTML markup,
    // and the tests expect it printed as plain text.
    Fixture() {
        Settings s(db());
        s.set(QStringLiteral("中文名称"), QStringLiteral("星河贸易有限公司"));
        s.set(QStringLiteral("英文名称"), QStringLiteral("Xinghe Trading"));
        s.set(QStringLiteral("公司地址"), QStringLiteral("广州市天河路1号"));
        s.set(QStringLiteral("公司电话"), QStringLiteral("020-1234"));
        s.set(QStringLiteral("公司传真"), QStringLiteral("020-5678"));
        s.set(QStringLiteral("开单人"), QStringLiteral("陈开单"));
        s.set(QStringLiteral("送货人"), QStringLiteral("李送货"));
        s.set(QStringLiteral("送货单备注"), QStringLiteral("<p>货物<b>当面</b>点清</p>"));
        // The PO number and vehicle plate of this row are printed on the reference layout.
        db().exec(QStringLiteral("INSERT INTO cust (客户名称, 订单号码, 送货车牌) VALUES (:k, "
                                 "'PO-77', '粤A88888')"),
                  {{QStringLiteral("k"), kCustomer}});
        for (const QString& name : {QStringLiteral("Tamsel格式"), QStringLiteral("Brevik格式"),
                                    QStringLiteral("普通格式")})
            FormatRegistry(db()).importTemplate(name, kSpecialTemplate);
    }

    // Adds n lines to the customer's working list. Each line has quantity 2 at the given price and
    // an amount of twice the price, so the default 12.5 gives 25 per line. For example,
    // addLines(3) totals 75, printed as 人民币柒拾伍圆整. addLines(0) adds nothing.
    void addLines(int n, double price = 12.5) {
        for (int i = 1; i <= n; ++i)
            db().exec(QStringLiteral(
                          "INSERT INTO cust_sp (客户名称, 商品编号, 名称, 规格型号, 单位, 数量, "
                          "售价, 金额) VALUES (:k, :c, :n, '型', '只', 2, :p, :a)"),
                      {{QStringLiteral("k"), kCustomer},
                       {QStringLiteral("c"), QStringLiteral("P%1").arg(i)},
                       {QStringLiteral("n"), QStringLiteral("产品%1").arg(i)},
                       {QStringLiteral("p"), price},
                       {QStringLiteral("a"), 2 * price}});
    }

    // Issues the working list by the direct path, binding it in `format` on the way; the bound
    // report is kept.
    QString issue(const QString& format, report::Report& out, BindOptions options = {}) {
        // Forces the operator name so that the binding and the issue request agree on it.
        options.operatorName = QStringLiteral("王操作");
        IssueRequest r;
        r.path = IssuePath::Direct;
        r.customer = kCustomer;
        r.shownNumber = NumberGenerator(db(), clock).generateDelivery();
        r.operatorName = QStringLiteral("王操作");
        r.formatName = format;
        // The print callback loads the note's template bytes and returns false when they do not
        // load. The note is bound to the report that the caller gets back.
        r.print = [&](const NoteData& note) {
            if (!out.load(note.templateBytes)) return false;
            NoteBinding(db()).bind(out, note.formatName, IssueService::printView(note), options);
            return true;
        };
        const auto o = IssueService(db(), clock).issue(r);
        // A refusal is logged, and the empty number that is returned is what the tests check with
        // isEmpty.
        if (!o) qWarning() << o.refusal().message;
        return o ? o->number : QString();
    }

    // Binds the stored note by number with the format's template loaded by loadAndBind. An unknown
    // number leaves the report empty.
    report::Report record(const QString& number, const QString& format, BindOptions options = {}) {
        options.operatorName = QStringLiteral("王操作");
        report::Report r;
        const auto view = NoteStore(db()).view(number);
        if (view) NoteBinding(db()).loadAndBind(r, format, *view, options);
        return r;
    }
};

// The "<missing>" marker tells an absent object apart from one with empty text.
QString textOf(report::Report& r, const QString& name) {
    auto* o = r.object(name);
    return o ? o->text : QStringLiteral("<missing>");
}

// If rendering fails, the "<no pdf>" marker makes any comparison of text fail.
QString pdfOf(const report::Report& r, const QString& path) {
    if (!r.renderToPdf(path)) return QStringLiteral("<no pdf>");
    return test::pdfText(path);
}

}  // namespace

class TestNoteBinding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // The same note printed from the desk while issued and later from the records prints the
    // same text, in the reference layout and in a fixed-grid form.
    void deskAndRecordPrintTheSame_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("reference") << QStringLiteral("标准送货单");
        QTest::newRow("varnel") << QStringLiteral("varnel格式(套打)");
        QTest::newRow("ostrin") << QStringLiteral("Ostrin格式(套打)");
    }
    void deskAndRecordPrintTheSame() {
        QFETCH(QString, format);
        Fixture f;
        f.addLines(3);
        report::Report desk;
        const QString number = f.issue(format, desk);
        QVERIFY(!number.isEmpty());
        QTemporaryDir dir;
        const QString deskText = pdfOf(desk, dir.filePath(QStringLiteral("desk.pdf")));
        const QString recordText =
            pdfOf(f.record(number, format), dir.filePath(QStringLiteral("record.pdf")));
        QCOMPARE(recordText, deskText);
        QVERIFY2(deskText.contains(QStringLiteral("产品3")), qPrintable(deskText));
        if (format == QLatin1String("标准送货单")) {
            QVERIFY2(deskText.contains(number), qPrintable(deskText));
            // Values derived from the fixture: three lines at 25 total 75, the PO number and plate
            // come from the customer row, and the remark, deliverer, note issuer and phone come
            // from the settings.
            for (const char* text : {"2026年12月12日", "人民币柒拾伍圆整", "PO-77", "粤A88888",
                                     "货物当面点清", "李送货", "陈开单", "电话: 020-1234"})
                QVERIFY2(deskText.contains(QString::fromUtf8(text)), text);
        }
    }

    // A template may list the notes of the records tab (dxjebDdst), on the desk's print and on
    // the record print alike; without a list the band prints nothing.
    void recordsListOnEveryPath() {
        // The master band repeats once per row of dxjebDdst and prints "列表" followed by that row's
        // note number.
        Fixture f;
        FormatRegistry(f.db()).importTemplate(QStringLiteral("清单格式"), R"(<report version="1">
  <page width="210" height="100" left="10" right="10" top="10" bottom="10" copies="1"/>
  <band kind="page-header" height="8">
    <text name="shdno" x="0" y="0" w="60" h="6"/>
  </band>
  <band kind="master" dataset="dxjebDdst" height="6">
    <text x="0" y="0" w="60" h="6">列表[dxjebDdst."送货单号"]</text>
  </band>
</report>)");
        f.addLines(1);
        report::Report first;
        const QString one = f.issue(QStringLiteral("清单格式"), first);
        QVERIFY(!one.isEmpty());
        // The list is a query with its bindings: the customer's stored notes, ordered by number.
        BindOptions listed;
        listed.recordsList = {
            QStringLiteral("SELECT * FROM shd WHERE 客户名称 = :k ORDER BY 送货单号"),
            {{QStringLiteral("k"), kCustomer}}};
        f.addLines(1);
        report::Report desk;
        // Only the second issue gets the list. Its desk print already sees the first note, which
        // was stored by the earlier issue.
        const QString two = f.issue(QStringLiteral("清单格式"), desk, listed);
        QVERIFY(!two.isEmpty());
        QTemporaryDir dir;
        // The desk's print lists the customer's notes, the earlier one among them.
        QString text = pdfOf(desk, dir.filePath(QStringLiteral("desk.pdf")));
        QVERIFY2(text.contains(QStringLiteral("列表") + one), qPrintable(text));
        text = pdfOf(f.record(two, QStringLiteral("清单格式"), listed),
                     dir.filePath(QStringLiteral("record.pdf")));
        QVERIFY2(text.contains(QStringLiteral("列表") + one), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("列表") + two), qPrintable(text));
        // With no list in the options, the master band prints no rows, so "列表" is absent.
        text = pdfOf(f.record(two, QStringLiteral("清单格式")),
                     dir.filePath(QStringLiteral("none.pdf")));
        QVERIFY2(!text.contains(QStringLiteral("列表")), qPrintable(text));
    }

    // The objects of the reference layout as the settings and the desk's tick make them.
    void templateDrivenRules() {
        Fixture f;
        f.addLines(1);
        Settings s(f.db());
        // Three decimals make the price format "%2.3n", checked on memo22.
        s.set(QStringLiteral("小数位数"), 3);
        // 打印用户名 makes kdr show the operator 王操作 instead of the note-issuer setting 陈开单.
        s.set(QStringLiteral("打印用户名"), true);
        // A typed null fax leaves dhcz empty.
        s.set(QStringLiteral("公司传真"), QVariant(QMetaType(QMetaType::QString)));
        // The logo flag makes gsbz both visible and printable.
        s.set(QStringLiteral("是否打印标志"), true);
        report::Report desk;
        const QString number = f.issue(QStringLiteral("标准送货单"), desk);
        QCOMPARE(desk.object(QStringLiteral("memo22"))->format, QStringLiteral("%2.3n"));
        QCOMPARE(textOf(desk, QStringLiteral("kdr")), QStringLiteral("王操作"));
        QCOMPARE(textOf(desk, QStringLiteral("dhcz")), QString());  // fax missing
        QCOMPARE(textOf(desk, QStringLiteral("shdbz")), QStringLiteral("货物当面点清"));
        QCOMPARE(textOf(desk, QStringLiteral("gsmc")), QStringLiteral("星河贸易有限公司"));
        QCOMPARE(textOf(desk, QStringLiteral("shdno")), number);
        QVERIFY(desk.object(QStringLiteral("gsbz"))->visible);
        QVERIFY(desk.object(QStringLiteral("gsbz"))->printable);

        // Decimals outside 1 … 8 keep the template's format.
        for (const QVariant& d : {QVariant(0), QVariant(9), QVariant(QMetaType(QMetaType::Int))})
            QCOMPARE(NoteBinding::priceFormat(d), QString());
        // With zero decimals the record print keeps the template's "%2.2n".
        s.set(QStringLiteral("小数位数"), 0);
        report::Report r = f.record(number, QStringLiteral("标准送货单"));
        QCOMPARE(r.object(QStringLiteral("Memo22"))->format, QStringLiteral("%2.2n"));
    }

    // "不打印单价、金额" of the customer selected on the desk hides the price objects in the
    // preview and record prints; the direct print ignores it.
    void priceTick_data() {
        // record picks the record print, applySwitch sets applyPriceSwitch, deskCustomer names the
        // customer whose tick is consulted, and hidden is the expected outcome.
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("applySwitch");
        QTest::addColumn<QString>("deskCustomer");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("preview") << false << true << kCustomer << true;
        QTest::newRow("direct") << false << false << kCustomer << false;
        QTest::newRow("record, ticked desk customer") << true << true << kCustomer << true;
        QTest::newRow("record, other desk customer") << true << true << "乙" << false;
    }
    void priceTick() {
        QFETCH(bool, record);
        QFETCH(bool, applySwitch);
        QFETCH(QString, deskCustomer);
        QFETCH(bool, hidden);
        Fixture f;
        f.addLines(2);
        // The second customer, 乙, has no tick; only the note's own customer is ticked below.
        f.db().exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('乙')"));
        f.db().exec(QStringLiteral("UPDATE cust SET 是否打印单价 = :t WHERE 客户名称 = :k"),
                    {{QStringLiteral("t"), true}, {QStringLiteral("k"), kCustomer}});
        BindOptions o;
        o.deskCustomer = deskCustomer;
        o.applyPriceSwitch = applySwitch;
        report::Report desk;
        // For record rows the desk issue is bound with default options, so only the record print
        // sees the options under test.
        const QString number =
            f.issue(QStringLiteral("标准送货单"), desk, record ? BindOptions{} : o);
        report::Report r = record ? f.record(number, QStringLiteral("标准送货单"), o) : desk;
        // The unit price, amount and total objects, including the capitals dxje, are hidden
        // together.
        for (const char* name : {"Memo22", "Memo23", "Memo29", "byxj", "dxje"})
            QCOMPARE(r.object(QString::fromLatin1(name))->visible, !hidden);
        QTemporaryDir dir;
        const QString text = pdfOf(r, dir.filePath(QStringLiteral("n.pdf")));
        // Two lines at 25 total 50, so the capitals 人民币伍拾圆整 appear only when the price objects are
        // shown.
        QCOMPARE(text.contains(QStringLiteral("人民币伍拾圆整")), !hidden);
    }

    // Tamsel fills the English name, Brevik the barcode; other formats leave both alone.
    void namedFormats_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("record");
        QTest::addColumn<QString>("ywmc");
        QTest::addColumn<bool>("barcode");
        // The format is written in lowercase while it was imported as "Tamsel格式", so the rule for
        // this format still applies.
        QTest::newRow("tamsel") << "tamsel格式" << false << "Xinghe Trading" << false;
        QTest::newRow("brevik desk") << "Brevik格式" << false << "模板英文名" << true;
        QTest::newRow("brevik record") << "Brevik格式" << true << "模板英文名" << true;
        QTest::newRow("other") << "普通格式" << true << "模板英文名" << false;
    }
    void namedFormats() {
        QFETCH(QString, format);
        QFETCH(bool, record);
        QFETCH(QString, ywmc);
        QFETCH(bool, barcode);
        Fixture f;
        f.addLines(1);
        report::Report desk;
        const QString number = f.issue(format, desk);
        report::Report r = record ? f.record(number, format) : desk;
        QCOMPARE(textOf(r, QStringLiteral("ywmc")), ywmc);
        // Only Brevik puts the note number into the barcode; every other row expects it empty.
        QCOMPARE(textOf(r, QStringLiteral("shdbc")), barcode ? number : QString());
    }

    // Keldor prints six line rows; the totals cover every line. A total of 1234.50 is written
    // digit by digit.
    void keldorRowsAndTotals() {
        Fixture f;
        // Seven lines at 2 × 75 come to 1050, and the P8 line adds 184.5, for a total of 1234.50
        // over eight lines. addLines(0) adds nothing.
        f.addLines(7, 75);
        f.addLines(0);
        f.db().exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 名称, 数量, 售价, "
                                   "金额) VALUES (:k, 'P8', '产品8', 1, 184.5, 184.5)"),
                    {{QStringLiteral("k"), kCustomer}});
        report::Report desk;
        const QString number = f.issue(QStringLiteral("Keldor送货格式"), desk);
        QVERIFY(!number.isEmpty());
        QTemporaryDir dir;
        for (report::Report* r : {&desk}) {
            // 1234.50 has the digits 1 2 3 4 5 0 down to the fen; padded to eight places this
            // gives 零 零 壹 貳 叁 肆 伍 零 in m1 to m8.
            const QStringList expected = {"零", "零", "壹", "貳", "叁", "肆", "伍", "零"};
            for (int i = 0; i < 8; ++i)
                QCOMPARE(textOf(*r, QStringLiteral("m%1").arg(i + 1)), expected[i]);
            QCOMPARE(textOf(*r, QStringLiteral("mxx")), QStringLiteral("￥1234.50"));
        }
        for (const QString& source : {QStringLiteral("desk"), QStringLiteral("record")}) {
            report::Report r = source == QLatin1String("desk")
                                   ? desk
                                   : f.record(number, QStringLiteral("Keldor送货格式"));
            const QString text = test::squeeze(pdfOf(r, dir.filePath(source + ".pdf")));
            // Only six line rows print, so 产品7 and 产品8 are missing while the totals still include
            // them.
            QVERIFY2(text.contains(QStringLiteral("产品6")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("产品7")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("产品8")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("￥1234.50")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("零 零 壹 貳 叁 肆 伍 零")), qPrintable(text));
        }
    }

    // A note longer than a page: each page before the last shows its own sum, labelled as such
    // and without capitals; the last page shows the note's total beside its capitals.
    void multiPageNoteShowsOnePageSumPerPage_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("general") << QStringLiteral("通用送货单");
        QTest::newRow("reference") << QStringLiteral("标准送货单");
    }
    void multiPageNoteShowsOnePageSumPerPage() {
        QFETCH(QString, format);
        Fixture f;
        // Twenty lines at 25 total 500, which does not fit on one page in either format.
        f.addLines(20, 12.5);
        report::Report desk;
        const QString number = f.issue(format, desk);
        QVERIFY(!number.isEmpty());
        const report::Report r = f.record(number, format);
        const report::PreparedDocument doc = r.prepare();
        QVERIFY(doc.pages.size() >= 2);
        const double total = 20 * 25.0;
        for (size_t p = 0; p < doc.pages.size(); ++p) {
            const report::PreparedPage& page = doc.pages[p];
            const bool last = p + 1 == doc.pages.size();
            QStringList sums, capitals, labels;
            for (const report::PreparedItem& item : page.items) {
                // The sums are read from Memo29 (matched in any case) or byxj, and the capitals
                // from dxje.
                if (item.name.compare(QStringLiteral("Memo29"), Qt::CaseInsensitive) == 0 ||
                    item.name == QStringLiteral("byxj"))
                    sums << item.text;
                if (item.name == QStringLiteral("dxje")) capitals << item.text;
                if (item.text.startsWith(QStringLiteral("本页小计")) ||
                    item.text.startsWith(QStringLiteral("合计")))
                    labels << item.text;
            }
            // Padding rows are not note lines, so a page's sum is its real line count times 25.
            const int lines = int(page.rows.size()) - page.emptyRows;
            const double pageSum = last ? total : lines * 25.0;
            QCOMPARE(sums,
                     QStringList(report::ValueFormat::apply(pageSum, QStringLiteral("%2.2m"))));
            if (last) {
                QCOMPARE(capitals, QStringList(QStringLiteral("人民币") + Capitals::text(total)));
                QCOMPARE(labels.size(), 1);
                QVERIFY(labels.first().startsWith(QStringLiteral("合计")));
            } else {
                QVERIFY(capitals.isEmpty());
                // Each earlier page carries exactly one label, the page-subtotal one, and no
                // capitals.
                QCOMPARE(labels, QStringList(QStringLiteral("本页小计：")));
            }
        }
    }
};

QTEST_MAIN(TestNoteBinding)
#include "tst_notebinding.moc"
