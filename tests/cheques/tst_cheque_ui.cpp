// The cheque screen and the label dialog, driven by keyboard as a clerk works them.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ScreenFixture.h"
#include "cheques/ChequeScreen.h"
#include "cheques/Cheques.h"
#include "cheques/LabelDialog.h"
#include "cheques/TemplateDesign.h"
#include "data/BuiltinTemplates.h"
#include "masterdata/ProductCatalogue.h"
#include "report/ReportDesigner.h"
#include "report/TemplateXml.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

namespace {

// Drives the cheque screen, the label dialog and the catalogue's label button from the keyboard,
// as a clerk does, with message boxes recorded and answered by MessageBoxes. Every test gets a
// fresh ScreenFixture whose clock reads 2010-10-20 09:00, so "today" is fixed, plus an empty data
// folder for template files. Printing goes to a preview handler that collects each report into
// m_previews instead of showing it. TemplateDesign's runner replaces the designer window, and
// cleanup resets it. Two seeded random-key tests check the stored cheques and printed label sheets
// for consistency afterwards.
QString textOf(QWidget* w) {
    // Line edits give their text and combo boxes their current text; any other widget reads as
    // empty.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    return {};
}

// Typed into the focused box key by key; Chinese arrives as the input method commits it, one
// character per key event.
void typeInto(const QString& text) {
    // Keys go to whatever has focus, so a call lands in the box the previous Enter moved to.
    QWidget* w = QApplication::focusWidget();
    QVERIFY(w);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void enter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

}  // namespace

class TestChequeUi : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::ScreenFixture> m_f;
    std::unique_ptr<QTemporaryDir> m_data;
    // Every report handed to a preview handler in this test, in order; init empties it.
    QList<report::Report> m_previews;

    // The admin user and this test's temp folder, so template files are read from and written to
    // m_data.
    AppContext& ctx() { return m_f->context(test::ScreenFixture::admin(), m_data->path()); }
    int stored() { return m_f->db().scalar(QStringLiteral("SELECT COUNT(*) FROM zp")).toInt(); }

private Q_SLOTS:
    void init() {
        // The fixed clock makes the date picker's "today" 2010-10-20, which the capital-date
        // checks rely on.
        m_f = std::make_unique<test::ScreenFixture>(QDateTime(QDate(2010, 10, 20), QTime(9, 0)));
        m_data = std::make_unique<QTemporaryDir>();
        m_previews.clear();
        MessageBoxes::startRecording(true);
        MessageBoxes::clearRecorded();
    }
    void cleanup() {
        MessageBoxes::stopRecording();
        // The runner lambdas capture locals of the test that set them, so they are removed before
        // the next test.
        TemplateDesign::setRunner({});
        m_f.reset();
        m_data.reset();
    }

    // A new cheque typed box by box with Enter, saved, printed from the menu by keyboard.
    void typeSaveAndPrintACheque() {
        ChequeScreen w(ctx());
        w.setPreviewHandler([this](const report::Report& r) { m_previews << r; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Accelerators click their button a moment later, as a mouse click would show.
        QTest::keyClick(&w, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), w.box(QStringLiteral("yxmc")));
        typeInto(QStringLiteral("中国工商银行"));
        enter();
        QCOMPARE(QApplication::focusWidget(), w.datePicker());
        // Worked example for 2010-10-20: yyd 贰零壹零, mmd 零壹拾 for month 10, ddd 零贰拾 for day 20, and
        // mmx 10.
        enter();  // today, 2010-10-20
        QCOMPARE(textOf(w.box(QStringLiteral("yyd"))), QStringLiteral("贰零壹零"));
        QCOMPARE(textOf(w.box(QStringLiteral("mmd"))), QStringLiteral("零壹拾"));
        QCOMPARE(textOf(w.box(QStringLiteral("ddd"))), QStringLiteral("零贰拾"));
        QCOMPARE(textOf(w.box(QStringLiteral("mmx"))), QStringLiteral("10"));
        QCOMPARE(QApplication::focusWidget(), w.box(QStringLiteral("fkh")));
        typeInto(QStringLiteral("工行西湖支行"));
        enter();
        // Each Enter moves focus to the next box in the form's order, which these checks follow.
        QCOMPARE(QApplication::focusWidget(), w.box(QStringLiteral("skredit")));
        typeInto(QStringLiteral("杭州恒通's"));
        enter();
        typeInto(QStringLiteral("1202021209"));
        enter();
        QCOMPARE(QApplication::focusWidget(), w.box(QStringLiteral("sbb")));
        // Down in the currency box picks 美元, and the mark label shows USD at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(textOf(w.box(QStringLiteral("sbb"))), QStringLiteral("美元"));
        QCOMPARE(qobject_cast<QLabel*>(w.box(QStringLiteral("mark")))->text(),
                 QStringLiteral("USD"));
        enter();
        QCOMPARE(QApplication::focusWidget(), w.box(QStringLiteral("zpje")));
        // A slip of the finger is refused and the focus stays.
        typeInto(QStringLiteral("12a"));
        enter();
        QVERIFY(MessageBoxes::last().text.contains(QStringLiteral("不是有效的数值")));
        QCOMPARE(QApplication::focusWidget(), w.box(QStringLiteral("zpje")));
        // Ctrl+A selects the rejected 12a so the next typing replaces it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        typeInto(QStringLiteral("1234.5"));
        enter();
        // 1234.5 becomes the capitals 壹仟贰佰叁拾肆圆伍角整, cje gets the currency prefix, USD1234.50, and
        // the amount box itself is reformatted to two decimals.
        QCOMPARE(textOf(w.box(QStringLiteral("jedxedit"))),
                 QStringLiteral("壹仟贰佰叁拾肆圆伍角整"));
        QCOMPARE(textOf(w.box(QStringLiteral("cje"))), QStringLiteral("USD1234.50"));
        QCOMPARE(textOf(w.box(QStringLiteral("zpje"))), QStringLiteral("1234.50"));
        QCOMPARE(QApplication::focusWidget(), w.box(QStringLiteral("ytedit")));
        typeInto(QStringLiteral("货款"));
        enter();
        QCOMPARE(QApplication::focusWidget(), w.box(QStringLiteral("mm")));
        typeInto(QStringLiteral("735916"));
        enter();
        QCOMPARE(QApplication::focusWidget(), w.box(QStringLiteral("cgyx")));
        // The stub shares the payee and purpose with the cheque.
        QCOMPARE(textOf(w.box(QStringLiteral("cskr"))), QStringLiteral("杭州恒通's"));
        QCOMPARE(textOf(w.box(QStringLiteral("cyt"))), QStringLiteral("货款"));
        // The grid row already shows the payee before saving.
        QCOMPARE(w.grid()->value(0, QStringLiteral("收款人")).toString(),
                 QStringLiteral("杭州恒通's"));

        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(MessageBoxes::last().text, QStringLiteral("资料已经保存"));
        QCOMPARE(stored(), 1);
        QSqlQuery q = m_f->db().query(QStringLiteral("SELECT * FROM zp"));
        QVERIFY(q.next());
        QCOMPARE(q.value(QStringLiteral("币别")).toString(), QStringLiteral("美元"));
        QCOMPARE(q.value(QStringLiteral("金额小写")).toDouble(), 1234.5);
        QCOMPARE(q.value(QStringLiteral("日期日大")).toString(), QStringLiteral("零贰拾"));
        QCOMPARE(q.value(QStringLiteral("银行名称")).toString(), QStringLiteral("中国工商银行"));
        // The password 735916 must appear in no column of the stored row.
        for (int i = 0; i < q.record().count(); ++i)
            QVERIFY(!q.value(i).toString().contains(QStringLiteral("735916")));
        QVERIFY(!w.hasPendingEdits());

        // 打印 opens the menu under the button; Enter prints the first item.
        QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(w.printMenu()->isVisible());
        // Return picks the menu's first item, which prints to the preview handler.
        QTest::keyClick(w.printMenu(), Qt::Key_Return);
        QTRY_COMPARE(m_previews.size(), 1);
        report::Report& r = m_previews.first();
        // jexx holds the digits without the decimal point, USD plus 123450 from 1234.50, while cje
        // keeps the formatted amount.
        QCOMPARE(r.object(QStringLiteral("jexx"))->text, QStringLiteral("USD123450"));
        QCOMPARE(r.object(QStringLiteral("mm"))->text, QStringLiteral("735916"));
        QCOMPARE(r.object(QStringLiteral("cje"))->text, QStringLiteral("USD1234.50"));
        QCOMPARE(r.object(QStringLiteral("skr"))->text, QStringLiteral("杭州恒通's"));
        // The first item prints on a template whose page is 240 wide.
        QCOMPARE(r.reportTemplate().page.width, 240.0);
    }

    // Leaving with unsaved edits asks; No leaves the register as it was. Deleting asks too.
    void closeAndDeleteAsk() {
        // Two stored cheques, the second with payee 乙, so the delete can be checked by payee.
        Cheques(m_f->db()).insert(Cheques::blank());
        QVariantMap second = Cheques::blank();
        second.insert(QStringLiteral("收款人"), QStringLiteral("乙"));
        Cheques(m_f->db()).insert(second);
        {
            ChequeScreen w(ctx());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.grid()->rowCount(), 2);
            QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
            QTRY_COMPARE(QApplication::focusWidget(), w.box(QStringLiteral("yxmc")));
            typeInto(QStringLiteral("农行"));
            QVERIFY(w.hasPendingEdits());
            // The No answer applies to the save question raised by Escape.
            MessageBoxes::setAnswer(false);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCOMPARE(MessageBoxes::last().text, QStringLiteral("支票资料已修改, 是否保存?"));
            // Answering No still closes the screen, and the 农行 edit is not stored.
            QVERIFY(!w.isVisible());
            QCOMPARE(m_f->db()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM zp WHERE 银行名称 = '农行'"))
                         .toInt(),
                     0);
        }
        ChequeScreen w(ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.grid()->setCurrent(1);
        QCOMPARE(textOf(w.box(QStringLiteral("skredit"))), QStringLiteral("乙"));
        // The first delete is answered No and must leave both rows.
        MessageBoxes::setAnswer(false);
        QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(MessageBoxes::last().text, QStringLiteral("您是否确定要删除这笔支票记录吗?"));
        QCOMPARE(MessageBoxes::last().caption, QStringLiteral("提示信息"));
        QCOMPARE(stored(), 2);
        MessageBoxes::setAnswer(true);
        QTest::keyClick(&w, Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(stored(), 1);
        QCOMPARE(w.grid()->rowCount(), 1);
        QCOMPARE(
            m_f->db().scalar(QStringLiteral("SELECT COUNT(*) FROM zp WHERE 收款人 = '乙'")).toInt(),
            0);
    }

    // "… 设置" opens the file of the data folder with the cheque's values shown; what is saved
    // is the layout, not the values, and it goes to the data folder.
    void designingSavesTheLayoutOnly() {
        QVariantMap c = Cheques::blank();
        c.insert(QStringLiteral("收款人"), QStringLiteral("杭州恒通"));
        Cheques(m_f->db()).insert(c);
        ChequeScreen w(ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QRectF before;
        // Stands in for the designer: it selects skr, nudges it with Ctrl+Right and Ctrl+Down,
        // saves with Alt+S, and waits until nothing is left unsaved. Any step that fails returns 0
        // and leaves before null, so the check below fails.
        TemplateDesign::setRunner([&](report::ReportDesigner& d) {
            d.show();
            QApplication::setActiveWindow(&d);
            if (!QTest::qWaitForWindowActive(&d)) return 0;
            report::DesignCanvas* canvas = d.canvas();
            canvas->setFocus();
            if (!canvas->selectByName(QStringLiteral("skr"))) return 0;
            before = canvas->selected()->rect;
            QTest::keyClick(canvas, Qt::Key_Right, Qt::ControlModifier);
            QTest::keyClick(canvas, Qt::Key_Down, Qt::ControlModifier);
            QTest::keyClick(canvas, Qt::Key_S, Qt::AltModifier);  // 保存&S
            if (!QTest::qWaitFor([&] { return !d.isModified(); })) return 0;
            return 1;
        });
        w.designCheque(ChequeVariant::NoStubLandscape);
        QVERIFY(!before.isNull());
        // The NoStubLandscape layout is saved as wcgzphd.xml in the data folder.
        QFile saved(QDir(m_data->path()).filePath(QStringLiteral("wcgzphd.xml")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const auto t = report::TemplateXml::parse(saved.readAll(), nullptr);
        QVERIFY(t);
        const report::ReportObject* skr = t->object(QStringLiteral("skr"));
        // The two nudges moved skr by 0.1 in x and 0.1 in y.
        QCOMPARE(skr->rect, before.translated(0.1, 0.1));
        // The saved file holds no cheque values: skr has no text and zpbj no picture.
        QCOMPARE(skr->text, QString());
        QVERIFY(t->object(QStringLiteral("zpbj"))->picture.isNull());
        // Printing now uses the adjusted file, with the cheque's values.
        w.setPreviewHandler([this](const report::Report& r) { m_previews << r; });
        QVERIFY(w.printCheque(ChequeVariant::NoStubLandscape));
        QCOMPARE(m_previews.size(), 1);
        // The print reads the adjusted file and fills in the stored payee.
        QCOMPARE(m_previews[0].object(QStringLiteral("skr"))->rect, before.translated(0.1, 0.1));
        QCOMPARE(m_previews[0].object(QStringLiteral("skr"))->text, QStringLiteral("杭州恒通"));
    }

    // A seeded stream of random keys over the cheque screen: it stays alive, and every stored
    // cheque keeps its capitals and dates consistent with its figures. DD_MONKEY_SEED replays a
    // run.
    void randomKeysKeepTheRegisterConsistent() {
        // DD_MONKEY_SEED replays a chosen run; otherwise the seed is fixed, so every run presses
        // the same keys.
        const quint32 seed = qEnvironmentVariableIsSet("DD_MONKEY_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("DD_MONKEY_SEED"))
                                 : 20101020u;
        QRandomGenerator random(seed);
        // The runner returns 0 at once, so a random design request never opens a window.
        TemplateDesign::setRunner([](report::ReportDesigner&) { return 0; });
        ChequeScreen w(ctx());
        int previews = 0;
        w.setPreviewHandler([&](const report::Report&) { ++previews; });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString typed = QStringLiteral("0123456789.,-a中文 ");
        const std::pair<int, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Return, {}},    {Qt::Key_Tab, {}},    {Qt::Key_Backtab, Qt::ShiftModifier},
            {Qt::Key_Escape, {}},    {Qt::Key_Up, {}},     {Qt::Key_Down, {}},
            {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}, {Qt::Key_A, Qt::ControlModifier}};
        const Qt::Key accelerators[] = {Qt::Key_A, Qt::Key_E, Qt::Key_S, Qt::Key_D, Qt::Key_P};
        for (int i = 0; i < 1200; ++i) {
            // Each step answers the next question box Yes or No at random, so saving, closing and
            // deleting all take both branches.
            MessageBoxes::setAnswer(random.bounded(2) == 0);
            // Escape or a No can close the screen; it is shown again so the keys keep reaching it.
            if (!w.isVisible()) {
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
            }
            // An open popup, such as the print menu, takes the keys first, then the focused box,
            // then the window.
            QWidget* target = QApplication::activePopupWidget();
            if (!target) target = QApplication::focusWidget();
            if (!target) target = &w;
            // Out of 30: 1 is an accelerator, 9 are navigation or editing keys, and 20 type a
            // character.
            const int dice = random.bounded(30);
            if (dice == 0) {
                // An accelerator clicks its button a moment later.
                QTest::keyClick(target, accelerators[random.bounded(int(std::size(accelerators)))],
                                Qt::AltModifier);
                // Waits 120 ms for the accelerator's delayed click before the next key.
                QTest::qWait(120);
            } else if (dice < 10) {
                const auto& [key, mods] = keys[random.bounded(int(std::size(keys)))];
                QTest::keyClick(target, Qt::Key(key), mods);
            } else {
                const QChar c = typed[random.bounded(int(typed.size()))];
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
            // Every 50 keys the event loop runs briefly, so queued work is processed during the
            // run.
            if (i % 50 == 0) QTest::qWait(1);
        }
        // After the keys, pending clicks run out, any popup closes, and one final save with Yes
        // answers stores what is on screen.
        QTest::qWait(200);
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        MessageBoxes::setAnswer(true);
        w.saveCheques();

        const QString replay = QStringLiteral(" (DD_MONKEY_SEED=%1)").arg(seed);
        for (const QVariantMap& c : Cheques(m_f->db()).list()) {
            // The capitals are recomputed from the stored figures with setAmount and must equal
            // what was stored.
            const auto amount = Cheques::amountOf(c);
            QVariantMap expected = c;
            Cheques::setAmount(expected, amount);
            QVERIFY2(
                c.value(QStringLiteral("金额大写")) == expected.value(QStringLiteral("金额大写")),
                qPrintable(c.value(QStringLiteral("金额大写")).toString() + replay));
            const QDate day = Cheques::dateOf(c);
            // With a valid date, setDate must reproduce the row exactly; without one, no capital
            // year may be stored.
            if (day.isValid()) {
                QVariantMap dated = c;
                Cheques::setDate(dated, day);
                QVERIFY2(dated == c, qPrintable(QStringLiteral("date") + replay));
            } else {
                QVERIFY2(c.value(QStringLiteral("日期年大")).toString().isEmpty(),
                         qPrintable(QStringLiteral("capital date without figures") + replay));
            }
        }
        qInfo("%d cheques stored, %d printed", stored(), previews);
        // Zero stored cheques would mean the keys never got to save anything.
        QVERIFY2(stored() > 0, "the keys never reached the screen");
    }

    // The label dialog by keyboard: refusals keep the focus in the count box and print nothing.
    void labelDialogByKeyboard() {
        m_f->db().exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价) VALUES ('A100', '铜球阀', 35.5)"));
        LabelDialog d(ctx(), QStringLiteral("A100"));
        d.setPreviewHandler([this](const report::Report& r) { m_previews << r; });
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The count box has focus when the dialog opens.
        QCOMPARE(QApplication::focusWidget(), d.countBox());
        // Enter on an empty count box gives the 请先输入打印条码数量! message under the caption 信息.
        enter();
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("请先输入打印条码数量!"));
        QCOMPARE(MessageBoxes::last().caption, QStringLiteral("信息"));
        // abc, 61 and -1 are each refused with a count message, and focus stays in the count box.
        for (const char* bad : {"abc", "61", "-1"}) {
            d.countBox()->clear();
            typeInto(QString::fromLatin1(bad));
            enter();
            QVERIFY2(MessageBoxes::last().text.contains(QStringLiteral("打印条码数量")) ||
                         MessageBoxes::last().text.contains(QStringLiteral("60 个条码")),
                     bad);
            QCOMPARE(QApplication::focusWidget(), d.countBox());
        }
        QVERIFY(m_previews.isEmpty());
        d.countBox()->clear();
        typeInto(QStringLiteral("3"));
        enter();
        QCOMPARE(m_previews.size(), 1);
        report::Report& r = m_previews.first();
        // With a count of 3, labels 1 to 3 are shown and 4 to 60 are hidden: barcode3 and mc3 are
        // visible, barcode4 and je60 are not.
        QVERIFY(r.object(QStringLiteral("barcode3"))->visible);
        QVERIFY(r.object(QStringLiteral("mc3"))->visible);
        QVERIFY(!r.object(QStringLiteral("barcode4"))->visible);
        QVERIFY(!r.object(QStringLiteral("je60"))->visible);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!d.isVisible());
    }

    // Random keys into the label dialog: every sheet printed has exactly as many visible labels
    // as the count box said when it printed.
    void randomKeysIntoTheLabelDialog() {
        m_f->db().exec(QStringLiteral("INSERT INTO sp (商品编号, 名称) VALUES ('A100', '甲')"));
        TemplateDesign::setRunner([](report::ReportDesigner&) { return 0; });
        // When DD_MONKEY_SEED is unset, qEnvironmentVariableIntValue gives 0, so the seed is 7.
        QRandomGenerator random(quint32(qEnvironmentVariableIntValue("DD_MONKEY_SEED")) + 7);
        LabelDialog d(ctx(), QStringLiteral("A100"));
        QList<int> expected;
        QList<int> printed;
        // For each print, records how many of barcode1 to barcode60 are visible next to the count
        // box's value at that moment.
        d.setPreviewHandler([&](const report::Report& r) {
            int visible = 0;
            for (int k = 1; k <= 60; ++k)
                visible +=
                    r.reportTemplate().object(QStringLiteral("barcode%1").arg(k))->visible ? 1 : 0;
            printed << visible;
            expected << d.countBox()->text().trimmed().toInt();
        });
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Includes a minus sign, a letter, a point, a space and a full-width digit, to mix valid
        // input with input the dialog refuses.
        const QString typed = QStringLiteral("0123456789-a. ６");
        for (int i = 0; i < 400; ++i) {
            // Escape can close the dialog, so it is shown again before the next key.
            if (!d.isVisible()) d.show();
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &d;
            // Out of 10: 1 is Return, 1 is Backspace, 1 is Tab or Escape, and 7 type a character.
            const int dice = random.bounded(10);
            if (dice == 0)
                QTest::keyClick(target, Qt::Key_Return);
            else if (dice == 1)
                QTest::keyClick(target, Qt::Key_Backspace);
            else if (dice == 2)
                QTest::keyClick(target, random.bounded(2) ? Qt::Key_Tab : Qt::Key_Escape);
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown,
                                    QString(typed[random.bounded(int(typed.size()))]),
                                    Qt::NoModifier);
        }
        // Every sheet shows exactly as many labels as the count box held, and at least three
        // sheets were printed.
        QCOMPARE(printed, expected);
        QVERIFY2(printed.size() >= 3, qPrintable(QString::number(printed.size())));
    }

    // "&B打印条码" in the catalogue opens the label dialog for the product selected there.
    void catalogueOpensTheLabelsOfItsProduct() {
        m_f->db().exec(
            QStringLiteral("INSERT INTO sp (编号, 商品编号, 名称) VALUES (1, 'A100', '甲'), "
                           "(2, 'B200', '乙')"));
        ProductCatalogue w(ctx());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Row 1 is product B200, the one whose labels should open.
        w.productGrid()->setCurrent(1);
        QCOMPARE(w.currentCode(), QStringLiteral("B200"));
        QString opened;
        // The label dialog opens modally, so a timer polling every 20 ms finds it while it is up,
        // notes its product and closes it with Escape.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<LabelDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened = dialog->productCode();
            QTest::keyClick(dialog->countBox(), Qt::Key_Escape);
        });
        poll.start(20);
        QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(opened, QStringLiteral("B200"));
        // Afterwards no label dialog may still be the active modal widget.
        QTRY_VERIFY(!QApplication::activeModalWidget() ||
                    !qobject_cast<LabelDialog*>(QApplication::activeModalWidget()));
    }
};

QTEST_MAIN(TestChequeUi)
#include "tst_cheque_ui.moc"
