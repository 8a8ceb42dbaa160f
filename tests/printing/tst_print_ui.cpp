// The print screens: the desk's issue buttons, the format chooser in both modes and the record
// print.
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "ScreenFixture.h"
#include "core/NumberGenerator.h"
#include "desk/CustomerPanel.h"
#include "desk/CustomerTree.h"
#include "desk/DeskPage.h"
#include "desk/IssueService.h"
#include "printing/FormatChooser.h"
#include "printing/FormatRegistry.h"
#include "printing/PrintPaths.h"
#include "report/Report.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

// Each test gets a fresh fixture whose desk holds one customer with a line of 2 units of item X9,
// whose stock is 100. Message boxes are recorded from initTestCase on, so every assertion reads
// the latest box through MessageBoxes::last().
class TestPrintUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        MessageBoxes::startRecording(true);
    }
    void cleanupTestCase() { MessageBoxes::stopRecording(); }
    void init();
    void cleanup();

    void printLaterStoresTheNote();
    void refusalShowsTheCurrentNumber();
    void previewPrintStoresAfterTheChooser();
    void directPrintWithoutPrinterIsRefused();
    void recordPrintTakesStockOnce();
    void chooserPrintGuards();
    void chooserMaintenance();

private:
    // Reads item X9's stock, which init sets to 100. The desk line holds 2, so a note that is
    // stored and printed once leaves 98.
    double stock() {
        return m_f->db().scalar("SELECT 库存 FROM sp WHERE 商品编号 = 'X9'").toDouble();
    }
    QString status(const QString& number) {
        return m_f->db()
            .scalar("SELECT 状态 FROM shd WHERE 送货单号 = :n", {{"n", number}})
            .toString();
    }

    // The page is built from the fixture's context, so cleanup destroys the page before the
    // fixture.
    std::unique_ptr<test::ScreenFixture> m_f;
    std::unique_ptr<DeskPage> m_page;
};

void TestPrintUi::init() {
    m_f = std::make_unique<test::ScreenFixture>();
    Database& db = m_f->db();
    CustomerTree tree(db);
    NewCustomer c;
    c.name = "杭州建材";
    c.code = "K002";
    // The id of the new customer links the cust_sp line below to it. The dereference relies on add
    // having succeeded.
    const qint64 psid = *tree.add(c, 0);
    db.exec(
        "INSERT INTO sp (商品编号, 名称, 售价, 单位, 库存) VALUES ('X9', '水泥', 30, '包', 100)");
    db.exec(
        "INSERT INTO cust_sp (psid, 客户名称, 商品编号, 名称, 数量, 售价, 金额) "
        "VALUES (:p, '杭州建材', 'X9', '水泥', 2, 30, 60)",
        {{"p", psid}});
    m_page = std::make_unique<DeskPage>(m_f->context());
    // The page starts on the number the generator hands out for this database and fixture clock.
    // previewPrintStoresAfterTheChooser expects the number after it to keep its first six
    // characters and end in 0002.
    m_page->setNoteNumber(NumberGenerator(db, m_f->clock()).generateDelivery());
    QVERIFY(test::ScreenFixture::show(*m_page));
    // Polls until the page has loaded the customer, because loading can finish after show returns.
    QTRY_COMPARE(m_page->customerName(), QStringLiteral("杭州建材"));
    // Drops the boxes raised while the page was loading, so last() only sees what the test itself
    // triggers.
    MessageBoxes::clearRecorded();
}

void TestPrintUi::cleanup() {
    m_page.reset();
    m_f.reset();
}

// Print-later stores the note as 未打印 and leaves stock at 100. The page then moves to a new number
// with an empty total. A second click finds nothing to issue and is refused, so shd still holds
// one row.
void TestPrintUi::printLaterStoresTheNote() {
    const QString shown = m_page->noteNumber();
    QVERIFY(m_page->printLaterButton()->isEnabled());
    QTest::mouseClick(m_page->printLaterButton(), Qt::LeftButton);
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("送货单已经保存!"));
    QCOMPARE(MessageBoxes::last().caption, QStringLiteral("信息"));
    QCOMPARE(status(shown), QStringLiteral("未打印"));
    QCOMPARE(stock(), 100.0);
    QVERIFY(m_page->noteNumber() != shown);
    QCOMPARE(m_page->total(), 0.0);

    // Nothing left to issue: the refusal, nothing stored.
    QTest::mouseClick(m_page->printLaterButton(), Qt::LeftButton);
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("送货数量不能为零!"));
    QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM shd").toInt(), 1);
}

// After any refusal the number field shows what the next note would really get: another
// workstation may have taken the shown number meanwhile, and the read-only field must not keep
// a number that can no longer be used.
void TestPrintUi::refusalShowsTheCurrentNumber() {
    const QString shown = m_page->noteNumber();
    // With every quantity null, both buttons refuse with the zero-quantity message.
    m_f->db().exec("UPDATE cust_sp SET 数量 = NULL");
    // A second connection advances the delivery counter, as another workstation would. This makes
    // the shown number stale.
    auto other = m_f->database().openAnother();
    const QString taken = NumberGenerator(*other, m_f->clock()).advanceDelivery();
    for (QPushButton* button : {m_page->printLaterButton(), m_page->printPreviewButton()}) {
        // The stale number is put back before each button, so both passes start from the same
        // situation.
        m_page->setNoteNumber(shown);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("送货数量不能为零!"));
        QCOMPARE(m_page->noteNumber(), taken);
    }
}

void TestPrintUi::previewPrintStoresAfterTheChooser() {
    const QString shown = m_page->noteNumber();
    int previews = 0;
    QString printedNumber;
    // The runner receives the chooser that the preview button opens, and the lambda drives it in
    // place of a user.
    m_page->printPaths().setChooserRunner([&](FormatChooser& chooser) {
        // The default format is in the name box; nothing is stored while the chooser is open.
        QCOMPARE(chooser.nameText(), QStringLiteral("通用送货单"));
        QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM shd").toInt(), 0);
        chooser.setPreviewHandler([&](const report::Report& r) {
            ++previews;
            // The report's shdno object carries the note number the print would show.
            if (auto* o = const_cast<report::Report&>(r).object("shdno")) printedNumber = o->text;
        });
        // The first click prints the default format and the second prints the typed name. Both
        // reach the preview handler, which is why previews is 2.
        QTest::mouseClick(chooser.button(QStringLiteral("打印 &P")), Qt::LeftButton);
        chooser.setNameText(QStringLiteral("Keldor送货格式"));
        QTest::mouseClick(chooser.button(QStringLiteral("打印 &P")), Qt::LeftButton);
    });
    QTest::mouseClick(m_page->printPreviewButton(), Qt::LeftButton);
    QCOMPARE(previews, 2);
    QCOMPARE(printedNumber, shown);
    // The note is stored as 已打印 only after the chooser returns. Stock falls once, 100 → 98,
    // although two prints were made.
    QCOMPARE(status(shown), QStringLiteral("已打印"));
    QCOMPARE(stock(), 98.0);
    QCOMPARE(m_page->noteNumber(), shown.left(6) + QStringLiteral("0002"));
}

void TestPrintUi::directPrintWithoutPrinterIsRefused() {
    // With PRINTER cleared, a note that still got stored means this machine can print, so the
    // refusal cannot be tested here.
    qputenv("PRINTER", "");
    const QString shown = m_page->noteNumber();
    QTest::mouseClick(m_page->printDirectButton(), Qt::LeftButton);
    if (m_f->db().scalar("SELECT COUNT(*) FROM shd").toInt() == 1)
        QSKIP("this machine has a printer");
    QVERIFY2(MessageBoxes::last().text.startsWith(QStringLiteral("送货单没有打印出来")),
             qPrintable(MessageBoxes::last().text));
    // A refused direct print takes no stock and keeps the shown number.
    QCOMPARE(stock(), 100.0);
    QCOMPARE(m_page->noteNumber(), shown);
}

void TestPrintUi::recordPrintTakesStockOnce() {
    const QString number = m_page->noteNumber();
    QTest::mouseClick(m_page->printLaterButton(), Qt::LeftButton);
    QCOMPARE(status(number), QStringLiteral("未打印"));
    // Prints from stored records rather than from the desk, starting from the note that
    // print-later saved as 未打印.
    PrintPaths paths(m_f->context(), nullptr);
    int previews = 0;
    paths.setChooserRunner([&](FormatChooser& chooser) {
        // Stock is taken and the note marked before the chooser shows.
        QCOMPARE(status(number), QStringLiteral("已打印"));
        chooser.setPreviewHandler([&](const report::Report&) { ++previews; });
        chooser.printNamed();
    });
    // Two prints of the same record each reach the preview, yet stock falls only once, 100 → 98.
    QVERIFY(paths.printRecord(number, QStringLiteral("杭州建材")));
    QVERIFY(paths.printRecord(number, QStringLiteral("杭州建材")));
    QCOMPARE(previews, 2);
    QCOMPARE(stock(), 98.0);
    MessageBoxes::clearRecorded();
    // An unknown number returns false and raises the 不存在 message.
    QVERIFY(!paths.printRecord(QStringLiteral("没有")));
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("送货单\"没有\"不存在!"));
}

void TestPrintUi::chooserPrintGuards() {
    Database& db = m_f->db();
    FormatRegistry formats(db);
    QVERIFY(formats.importTemplate("甲10", "<report version=\"1\"/>").ok());
    // The expected list order 标准送货单, 甲10 and then the third format holds when 排序 is compared as
    // text ('1' < '10' < '2'). 'x' sorts every other format after these three.
    db.exec("UPDATE bbmc SET 排序 = 'x'");
    db.exec("UPDATE bbmc SET 排序 = '1' WHERE 报表名称 = '标准送货单'");
    db.exec("UPDATE bbmc SET 排序 = '10' WHERE 报表名称 = '甲10'");
    db.exec("UPDATE bbmc SET 排序 = '2' WHERE 报表名称 = 'Keldor送货格式'");
    FormatChooser chooser(m_f->context(), FormatChooser::Mode::Print);
    // Print mode has a print button and no delete button. chooserMaintenance checks the reverse
    // for Maintenance mode.
    QVERIFY(chooser.button(QStringLiteral("打印 &P")));
    QVERIFY(!chooser.button(QStringLiteral("删除 &D")));
    QCOMPARE(chooser.list()->item(0)->text(), QStringLiteral("标准送货单"));
    QCOMPARE(chooser.list()->item(1)->text(), QStringLiteral("甲10"));
    QCOMPARE(chooser.list()->item(2)->text(), QStringLiteral("Keldor送货格式"));
    int previews = 0;
    chooser.setPreviewHandler([&](const report::Report&) { ++previews; });

    // An empty name asks for a format first. The statement format is turned away with a message.
    // An unknown name prints nothing and raises no box. A name that differs from a stored one only
    // in letter case still previews once.
    const struct {
        const char* name;
        const char* message;  // empty: no message
        int previews;
    } cases[] = {{"", "请先选择打印报表格式", 0},
                 {"客户对账单", "客户对账单在统计报表打印！", 0},
                 {"没有这个格式", "", 0},
                 {"KELDOR送货格式", "", 1}};
    for (const auto& c : cases) {
        MessageBoxes::clearRecorded();
        previews = 0;
        chooser.setNameText(QString::fromUtf8(c.name));
        chooser.printNamed();
        // Because the record was cleared, an empty expected text means no box was raised.
        QCOMPARE(MessageBoxes::last().text, QString::fromUtf8(c.message));
        QCOMPARE(previews, c.previews);
    }

    // By keyboard: Down through the list names the format, Enter prints it.
    QVERIFY(test::ScreenFixture::show(chooser, chooser.size()));
    chooser.list()->setFocus();
    chooser.list()->setCurrentRow(0);
    previews = 0;
    // From row 0, two Down presses reach row 2, which copies that row's name into the name box.
    // Return then prints it.
    QTest::keyClick(chooser.list(), Qt::Key_Down);
    QTest::keyClick(chooser.list(), Qt::Key_Down);
    QCOMPARE(chooser.nameText(), QStringLiteral("Keldor送货格式"));
    QTest::keyClick(chooser.list(), Qt::Key_Return);
    QCOMPARE(previews, 1);
    chooser.hide();

    // Clicking an entry copies its name; the default button stores the box.
    QTest::mouseClick(chooser.list()->viewport(), Qt::LeftButton, {},
                      chooser.list()->visualItemRect(chooser.list()->item(1)).center());
    QCOMPARE(chooser.nameText(), QStringLiteral("甲10"));
    // The default button stores the name box's content as the registry's default format.
    QTest::mouseClick(chooser.button(QStringLiteral("设为默认打印")), Qt::LeftButton);
    QCOMPARE(formats.defaultFormat(), QStringLiteral("甲10"));
}

void TestPrintUi::chooserMaintenance() {
    FormatRegistry formats(m_f->db());
    FormatChooser chooser(m_f->context(), FormatChooser::Mode::Maintenance);
    QVERIFY(!chooser.button(QStringLiteral("打印 &P")));
    // The starting count lets the test check that deleting shrinks the list by one and importing
    // grows it back.
    const int count = chooser.list()->count();

    // The statement is never deleted, whatever the list shows; a "No" keeps the format.
    chooser.setNameText(QStringLiteral("客户对账单"));
    QVERIFY(!chooser.removeNamed());
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("请不要删除客户对账单格式！"));
    chooser.setNameText(QStringLiteral("箱单"));
    // The recorded confirmation answers No, so removeNamed returns false and the format stays.
    MessageBoxes::setAnswer(false);
    QVERIFY(!chooser.removeNamed());
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("您确定要删除这个报表格式吗?"));
    MessageBoxes::setAnswer(true);
    QVERIFY(chooser.removeNamed());
    QCOMPARE(chooser.list()->count(), count - 1);
    QVERIFY(!formats.find(QStringLiteral("箱单")));

    // Export a format, import it under a new name, edit it in the designer.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keldor.xml"));
    chooser.setNameText(QStringLiteral("Keldor送货格式"));
    QVERIFY(chooser.exportTemplate(file));
    chooser.setNameText(QStringLiteral("我的格式"));
    QVERIFY(chooser.importTemplate(file));
    QCOMPARE(chooser.list()->count(), count);
    // An import under a new name stores exactly the exported template bytes.
    QCOMPARE(*formats.findTemplate(QStringLiteral("我的格式")),
             *formats.findTemplate(QStringLiteral("Keldor送货格式")));
    // The handler acts as the designer: it receives the template XML and returns edited XML, which
    // designNamed stores under the named format.
    chooser.setDesignerHandler([](const QByteArray& xml) {
        report::Report r;
        r.load(xml);
        r.setText(QStringLiteral("mxx"), QStringLiteral("改过"));
        return r.toXml();
    });
    QVERIFY(chooser.designNamed());
    QVERIFY(formats.findTemplate(QStringLiteral("我的格式"))->contains("改过"));
}

QTEST_MAIN(TestPrintUi)
#include "tst_print_ui.moc"
