// The preview window and the page designer on their main paths.
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include "ReportTestUtil.h"
#include "ScreenFixture.h"
#include "data/BuiltinTemplates.h"
#include "report/PreviewWindow.h"
#include "report/ReportDesigner.h"
#include "report/TemplateXml.h"

using namespace dd;
using namespace dd::report;

class TestReportUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fills a built-in delivery note with 25 rows, then checks paging, zoom and PDF export against
    // the same three pages.
    void previewPagesZoomsAndExports() {
        Report r;
        QVERIFY(r.load(BuiltinTemplates::xml(QStringLiteral("delivery-note.xml"))));
        QList<QVariantMap> lines;
        // Twenty-five rows of 1.0 each, named 产品1 to 产品25; the checks below expect them to spread
        // over three pages.
        for (int i = 1; i <= 25; ++i)
            lines << QVariantMap{{"名称", QStringLiteral("产品%1").arg(i)}, {"金额", 1.0}};
        r.setDataset(QStringLiteral("sdbst"), lines);
        PreviewWindow w(r);
        w.show();
        QCOMPARE(w.pageCount(), 3);
        auto* label = w.findChild<QLabel*>(QStringLiteral("pageLabel"));
        // The label counts pages from 1, while currentPage() counts from 0.
        QCOMPARE(label->text(), QStringLiteral("第 1 / 3 页"));
        // From page index 0, two calls reach index 2, the last page, and the third call is held
        // there, so currentPage() stays 2 and the label reads 3 / 3.
        w.nextPage();
        w.nextPage();
        w.nextPage();  // stays on the last page
        QCOMPARE(w.currentPage(), 2);
        QCOMPARE(label->text(), QStringLiteral("第 3 / 3 页"));
        auto* page = w.findChild<QLabel*>(QStringLiteral("page"));
        // The pixmap width at the starting zoom is the base for the 200% check; a difference of up
        // to 2 pixels is allowed for rounding when the page is scaled.
        const int width100 = page->pixmap().width();
        // Choosing the text in the combo box is enough to change zoom(), with no call made on the
        // window itself.
        w.findChild<QComboBox*>(QStringLiteral("zoom"))->setCurrentText(QStringLiteral("200%"));
        QCOMPARE(w.zoom(), 2.0);
        QVERIFY(std::abs(page->pixmap().width() - 2 * width100) <= 2);
        // 215 mm at 96 dpi.
        QVERIFY(std::abs(width100 - 813) <= 1);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
        // The export writes the same three pages the window shows; pdfPages from the test
        // utilities lists them.
        QVERIFY(w.exportPdf(pdf));
        QCOMPARE(dd::test::pdfPages(pdf).size(), 3);
    }

    // Every accelerator the toolbar shows works: 打印(P), 导出PDF(E), 关闭(X).
    void previewAcceleratorsWork() {
        // Each accelerator is pressed as Alt plus its letter; every dialog it opens is recorded by
        // class name and closed with Escape, and the test waits for the preview to be active again
        // before the next key.
        Report r;
        QVERIFY(r.load(BuiltinTemplates::xml(QStringLiteral("general-delivery-note.xml"))));
        r.setDataset(QStringLiteral("sdbst"), {QVariantMap{{"名称", QStringLiteral("螺丝")}}});
        PreviewWindow w(r);
        QVERIFY(dd::test::ScreenFixture::show(&w, w.size()));
        QStringList opened;
        dd::test::BoxAnswerer answer;
        // The callback also sees the preview itself, which is skipped so that only the dialogs the
        // accelerators open are counted.
        answer.setOtherDialog([&](QWidget* dialog) {
            if (dialog == &w) return;
            opened << QString::fromLatin1(dialog->metaObject()->className());
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        dd::test::press(Qt::Key_P, Qt::AltModifier);
        // QTRY_COMPARE keeps the event loop running until the dialog has opened and been recorded.
        QTRY_COMPARE(opened.size(), 1);
        // Only "Print" in the class name is required; on failure the message shows the name that
        // was found.
        QVERIFY2(opened.last().contains(QStringLiteral("Print")), qPrintable(opened.last()));
        // press() names no widget, so the preview must be active again after Escape before the
        // next accelerator is sent.
        QTRY_VERIFY(w.isActiveWindow());
        dd::test::press(Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.last(), QStringLiteral("QFileDialog"));
        QTRY_VERIFY(w.isActiveWindow());
        dd::test::press(Qt::Key_X, Qt::AltModifier);
        // Alt+X only hides the window; w lives on the stack and is destroyed at the end of the
        // case.
        QTRY_VERIFY(!w.isVisible());
    }

    // Moves the payee box by mouse and keyboard, adds one box and removes another, saves to a
    // temporary file and reloads it to check every change.
    void designerMovesResizesAndSaves() {
        const auto t =
            TemplateXml::parse(BuiltinTemplates::xml(QStringLiteral("gsxjhd.xml")), nullptr);
        QVERIFY(t.has_value());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("gsxjhd.xml"));
        ReportDesigner d(*t);
        d.setFilePath(file);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        DesignCanvas* canvas = d.canvas();
        // The box is selected by name only to read its starting rect, then deselected so that the
        // mouse press below must select it by itself.
        QVERIFY(canvas->selectByName(QStringLiteral("skr")));
        const QRectF before = canvas->selected()->rect;
        canvas->select(-1, -1);
        // Drag the payee box 5 mm right and 2 mm down.
        const double k = canvas->pixelsPerMm();
        // toCanvas needs the band that holds the object; the loop keeps the index of the last band
        // whose objects include skr, and stays 0 if none does.
        int band = 0;
        for (int b = 0; b < int(d.reportTemplate().bands.size()); ++b)
            for (const ReportObject& o : d.reportTemplate().bands[size_t(b)].objects)
                if (o.name == QLatin1String("skr")) band = b;
        // The centre of the box, in millimetres within its band, turned into the canvas pixel to
        // press on.
        const QPoint from = canvas->toCanvas(band, before.center());
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QCOMPARE(canvas->selected()->name, QStringLiteral("skr"));
        // The move lists LeftButton among its held buttons so the canvas takes it as a drag; 5 × k
        // and 2 × k are 5 mm and 2 mm in pixels. It is delivered straight to the canvas with
        // sendEvent.
        QMouseEvent move(QEvent::MouseMove, QPointF(from) + QPointF(5 * k, 2 * k),
                         canvas->mapToGlobal(QPointF(from)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        // The release point is cut to whole pixels, yet the check below expects the box to have
        // moved by exactly 5 mm and 2 mm.
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(int(5 * k), int(2 * k)));
        QCOMPARE(canvas->selected()->rect.topLeft(), before.topLeft() + QPointF(5, 2));
        // Nudge with the keyboard, then save.
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
        // Shift+Right moved it another 1 mm, so x is now 6 mm past the start.
        QCOMPARE(canvas->selected()->rect.x(), before.x() + 6);
        // A box added and one removed.
        d.addObject(ObjectKind::Text);
        // addObject leaves the new Text object selected, which is why selected() can be renamed at
        // once; the name bz lets it be found again after the reload.
        canvas->selected()->name = QStringLiteral("bz");
        QVERIFY(canvas->selectByName(QStringLiteral("mm")));
        d.removeSelected();
        QVERIFY(!canvas->selected());
        QVERIFY(canvas->selectByName(QStringLiteral("skr")));
        // The spy counts saved() emissions; save() writes to the path given by setFilePath.
        QSignalSpy saved(&d, &ReportDesigner::saved);
        QVERIFY(d.save());
        QCOMPARE(saved.count(), 1);
        Report r;
        QVERIFY(r.loadFile(file));
        // skr keeps its size and sits 6 mm right and 2 mm down; yxmc, never touched, keeps the
        // rect it has in the parsed template.
        QCOMPARE(r.object(QStringLiteral("skr"))->rect,
                 QRectF(before.topLeft() + QPointF(6, 2), before.size()));
        QCOMPARE(r.object(QStringLiteral("yxmc"))->rect, t->object(QStringLiteral("yxmc"))->rect);
        QVERIFY(r.object(QStringLiteral("bz")));
        QVERIFY(!r.object(QStringLiteral("mm")));
    }

    // Moves by keys in three steps (0.5 mm, Shift 1 mm, Ctrl 0.1 mm) and by mouse, undone and
    // redone; Tab walks the objects.
    void designerUndoesMoves() {
        // Moves yxmc by arrow keys and by a drag, undoes and redoes both, then removes it and
        // undoes the removal.
        const auto t =
            TemplateXml::parse(BuiltinTemplates::xml(QStringLiteral("gsxjhd.xml")), nullptr);
        QVERIFY(t.has_value());
        ReportDesigner d(*t);
        d.show();
        // The key events below go to the canvas, so the window is made active and the canvas
        // focused first; qWaitForWindowActive waits until activation has taken effect.
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d));
        DesignCanvas* canvas = d.canvas();
        canvas->setFocus();
        QVERIFY(canvas->selectByName(QStringLiteral("yxmc")));
        // Tab moves the selection from yxmc to yyd, and Shift+Tab moves it back.
        QTest::keyClick(canvas, Qt::Key_Tab);
        QCOMPARE(canvas->selected()->name, QStringLiteral("yyd"));
        QTest::keyClick(canvas, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(canvas->selected()->name, QStringLiteral("yxmc"));
        const QRectF start = canvas->selected()->rect;
        // Selecting and walking with Tab leave the designer unmodified.
        QVERIFY(!d.isModified());

        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(canvas, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(canvas, Qt::Key_Up, Qt::ControlModifier);
        // Right 0.5 + Ctrl+Right 0.1 = 0.6 mm along x; Shift+Down 1 − Ctrl+Up 0.1 = 0.9 mm along
        // y.
        const QRectF keyed = start.translated(0.6, 0.9);
        QCOMPARE(canvas->selected()->rect, keyed);
        QVERIFY(d.isModified());
        // A run of arrow keys is one step; a drag is another.
        const double k = canvas->pixelsPerMm();
        // yxmc is addressed in band 0 here.
        const QPoint from = canvas->toCanvas(0, keyed.center());
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from) + QPointF(10 * k, 0),
                         canvas->mapToGlobal(QPointF(from)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(int(10 * k), 0));
        const QRectF dragged = canvas->selected()->rect;
        // A purely horizontal drag leaves y exact; x may miss 10 mm by up to 0.5 mm.
        QCOMPARE(dragged.y(), keyed.y());
        QVERIFY(std::abs(dragged.x() - keyed.x() - 10) <= 0.5);
        // The four arrow keys make one undo command and the drag a second one, so the stack holds
        // 2.
        QCOMPARE(d.undoStack()->count(), 2);

        // Ctrl+Z takes back only the drag.
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(canvas->selected()->rect, keyed);
        // Deselecting first shows that the next undo selects the object it moves back.
        canvas->select(-1, -1);
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
        // Undo shows the object it moves back.
        QCOMPARE(canvas->selected()->name, QStringLiteral("yxmc"));
        QCOMPARE(canvas->selected()->rect, start);
        // isModified goes back to false once both commands are undone.
        QVERIFY(!d.isModified());
        // Two Ctrl+Y presses redo the key run and then the drag, leaving the dragged rect.
        QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
        QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(canvas->selected()->rect, dragged);
        // Removing an object and undoing it brings it back where it was.
        d.removeSelected();
        // removeSelected takes yxmc out of the template; one undo puts it back with the rect it
        // had after the drag.
        QVERIFY(!d.reportTemplate().object(QStringLiteral("yxmc")));
        d.undoStack()->undo();
        QCOMPARE(d.reportTemplate().object(QStringLiteral("yxmc"))->rect, dragged);
    }

    // Closing with unsaved changes asks: Cancel stays, No leaves the file alone, Yes saves.
    void designerAsksBeforeClosing() {
        // Three designers are opened in turn over the same template and the same file, each
        // answering the unsaved-changes question differently.
        const auto t =
            TemplateXml::parse(BuiltinTemplates::xml(QStringLiteral("wcgzphd.xml")), nullptr);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("wcgzphd.xml"));
        // asked counts how often the stubbed question runs; answer is what the stub returns, and
        // it is changed between steps.
        int asked = 0;
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        // Every designer gets the same path in the temporary directory, which does not exist until
        // a save writes it, and the stub in place of a real message box.
        auto open = [&](ReportDesigner& d) {
            d.setFilePath(file);
            d.setUnsavedQuestion([&] {
                ++asked;
                return answer;
            });
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
        };
        {
            ReportDesigner d(*t);
            open(d);
            QTest::keyClick(d.canvas(), Qt::Key_Escape);  // nothing changed: closes at once
            QCOMPARE(asked, 0);
            QVERIFY(!d.isVisible());
        }
        ReportDesigner d(*t);
        open(d);
        QVERIFY(d.canvas()->selectByName(QStringLiteral("jexx")));
        // A print offset and then a 0.5 mm move to the left are made before closing.
        d.setPrintOffset(1.2, -0.5);
        QTest::keyClick(d.canvas(), Qt::Key_Left);
        // With changes made, Escape asks first, and the answer Cancel keeps the window open.
        QTest::keyClick(d.canvas(), Qt::Key_Escape);
        QCOMPARE(asked, 1);
        QVERIFY(d.isVisible());
        answer = QMessageBox::No;
        // reject() asks the same question; No closes without saving, so the file still does not
        // exist.
        d.reject();
        QCOMPARE(asked, 2);
        QVERIFY(!d.isVisible());
        QVERIFY(!QFile::exists(file));

        ReportDesigner again(*t);
        open(again);
        QVERIFY(again.canvas()->selectByName(QStringLiteral("jexx")));
        // Ctrl+Left moves jexx 0.1 mm left; answering Yes saves before closing, and the reloaded
        // file shows x reduced by exactly 0.1.
        QTest::keyClick(again.canvas(), Qt::Key_Left, Qt::ControlModifier);
        answer = QMessageBox::Yes;
        again.reject();
        QVERIFY(!again.isVisible());
        Report r;
        QVERIFY(r.loadFile(file));
        QCOMPARE(r.object(QStringLiteral("jexx"))->rect.x(),
                 t->object(QStringLiteral("jexx"))->rect.x() - 0.1);
    }

    // The scanned form lies behind the objects at its true size and is saved with the layout;
    // sample texts show on the canvas only; bands carry Chinese names.
    void designerPlacesObjectsOnAScannedForm() {
        // A plain coloured image with a known resolution stands in as the scan, so that its size
        // on the page can be worked out.
        QTemporaryDir dir;
        QImage scan(400, 200, QImage::Format_RGB32);  // 2 x 1 inches at 200 dpi
        scan.fill(QColor(230, 240, 255));
        // 200 dots per inch / 0.0254 metres per inch = 7874.0157…, rounded to 7874 dots per metre
        // on each axis.
        scan.setDotsPerMeterX(int(std::lround(200 / 0.0254)));
        scan.setDotsPerMeterY(int(std::lround(200 / 0.0254)));
        const QString image = dir.filePath(QStringLiteral("scan.png"));
        QVERIFY(scan.save(image));
        const auto t =
            TemplateXml::parse(BuiltinTemplates::xml(QStringLiteral("gsxjhd.xml")), nullptr);
        ReportDesigner d(*t);
        d.setSampleText(QStringLiteral("SKR"), QStringLiteral("杭州恒通"));
        QString error;
        // A file that does not exist is refused, with a non-empty error.
        QVERIFY(!d.setBackgroundImage(dir.filePath(QStringLiteral("missing.png")), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(d.setBackgroundImage(image, &error));
        // 400 px at 200 dpi is 2 in = 50.8 mm wide, and 200 px is 1 in = 25.4 mm high.
        QCOMPARE(d.reportTemplate().page.background.rect.size(), QSizeF(50.8, 25.4));
        // Setting a background counts as a change.
        QVERIFY(d.isModified());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // grab() renders the canvas as it is shown, background included.
        const QImage shown = d.canvas()->grab().toImage();
        // The form shows under the page header (faded), where the band starts on the canvas.
        const QPoint inForm = d.canvas()->toCanvas(0, QPointF(40, 20));
        const QColor c = shown.pixelColor(inForm);
        // The fill is (230, 240, 255), with blue 25 above red; the pixel shown must still be bluer
        // than red by more than 5.
        QVERIFY2(c.blue() > c.red() + 5, qPrintable(c.name()));
        const QByteArray xml = d.xml();
        QVERIFY(xml.contains("<background"));
        // The sample text set for SKR is not written to the XML.
        QVERIFY(!xml.contains("杭州恒通"));
        const auto back = TemplateXml::parse(xml, nullptr);
        // The image goes into the XML and comes back at its full 400 by 200 pixels.
        QCOMPARE(back->page.background.image.size(), QSize(400, 200));
        QCOMPARE(back->page.background.rect.width(), 50.8);
        d.clearBackground();
        QVERIFY(!d.xml().contains("<background"));

        // The caption expected for each of the six band kinds.
        const std::pair<BandKind, const char*> captions[] = {
            {BandKind::ReportTitle, "报表标题"}, {BandKind::PageHeader, "页眉"},
            {BandKind::Master, "主数据"},        {BandKind::DataFooter, "数据合计"},
            {BandKind::PageFooter, "页脚"},      {BandKind::ReportSummary, "报表汇总"}};
        for (const auto& [kind, caption] : captions)
            QCOMPARE(DesignCanvas::bandCaption(kind), QString::fromUtf8(caption));
    }
};

QTEST_MAIN(TestReportUi)
#include "tst_reportui.moc"
