// The preview window and the page designer on their main paths.
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "ReportTestUtil.h"
#include "data/BuiltinTemplates.h"
#include "report/PreviewWindow.h"
#include "report/ReportDesigner.h"
#include "report/TemplateXml.h"

using namespace dd;
using namespace dd::report;

class TestReportUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void previewPagesZoomsAndExports() {
        Report r;
        QVERIFY(r.load(BuiltinTemplates::xml(QStringLiteral("delivery-note.xml"))));
        QList<QVariantMap> lines;
        for (int i = 1; i <= 25; ++i)
            lines << QVariantMap{{"名称", QStringLiteral("产品%1").arg(i)}, {"金额", 1.0}};
        r.setDataset(QStringLiteral("sdbst"), lines);
        PreviewWindow w(r);
        w.show();
        QCOMPARE(w.pageCount(), 3);
        auto* label = w.findChild<QLabel*>(QStringLiteral("pageLabel"));
        QCOMPARE(label->text(), QStringLiteral("第 1 / 3 页"));
        w.nextPage();
        w.nextPage();
        w.nextPage();  // stays on the last page
        QCOMPARE(w.currentPage(), 2);
        QCOMPARE(label->text(), QStringLiteral("第 3 / 3 页"));
        auto* page = w.findChild<QLabel*>(QStringLiteral("page"));
        const int width100 = page->pixmap().width();
        w.findChild<QComboBox*>(QStringLiteral("zoom"))->setCurrentText(QStringLiteral("200%"));
        QCOMPARE(w.zoom(), 2.0);
        QVERIFY(std::abs(page->pixmap().width() - 2 * width100) <= 2);
        // 215 mm at 96 dpi.
        QVERIFY(std::abs(width100 - 813) <= 1);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
        QVERIFY(w.exportPdf(pdf));
        QCOMPARE(dd::test::pdfPages(pdf).size(), 3);
    }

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
        QVERIFY(canvas->selectByName(QStringLiteral("skr")));
        const QRectF before = canvas->selected()->rect;
        canvas->select(-1, -1);
        // Drag the payee box 5 mm right and 2 mm down.
        const double k = canvas->pixelsPerMm();
        int band = 0;
        for (int b = 0; b < int(d.reportTemplate().bands.size()); ++b)
            for (const ReportObject& o : d.reportTemplate().bands[size_t(b)].objects)
                if (o.name == QLatin1String("skr")) band = b;
        const QPoint from = canvas->toCanvas(band, before.center());
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QCOMPARE(canvas->selected()->name, QStringLiteral("skr"));
        QMouseEvent move(QEvent::MouseMove, QPointF(from) + QPointF(5 * k, 2 * k),
                         canvas->mapToGlobal(QPointF(from)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(int(5 * k), int(2 * k)));
        QCOMPARE(canvas->selected()->rect.topLeft(), before.topLeft() + QPointF(5, 2));
        // Nudge with the keyboard, then save.
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(canvas->selected()->rect.x(), before.x() + 6);
        // A box added and one removed.
        d.addObject(ObjectKind::Text);
        canvas->selected()->name = QStringLiteral("bz");
        QVERIFY(canvas->selectByName(QStringLiteral("mm")));
        d.removeSelected();
        QVERIFY(!canvas->selected());
        QVERIFY(canvas->selectByName(QStringLiteral("skr")));
        QSignalSpy saved(&d, &ReportDesigner::saved);
        QVERIFY(d.save());
        QCOMPARE(saved.count(), 1);
        Report r;
        QVERIFY(r.loadFile(file));
        QCOMPARE(r.object(QStringLiteral("skr"))->rect,
                 QRectF(before.topLeft() + QPointF(6, 2), before.size()));
        QCOMPARE(r.object(QStringLiteral("yxmc"))->rect, t->object(QStringLiteral("yxmc"))->rect);
        QVERIFY(r.object(QStringLiteral("bz")));
        QVERIFY(!r.object(QStringLiteral("mm")));
    }
};

QTEST_MAIN(TestReportUi)
#include "tst_reportui.moc"
