/*
 * Shows a report as page images, with paging, zoom, printing and PDF export. The dialog copies the
 * report and lays it out once, when it is built. setPage and setZoom clamp their argument, store
 * it and call render. render paints the current page of that laid-out document to an image, then
 * refreshes the navigation buttons. Printing and export pass the stored report on again rather
 * than the displayed pages.
 */
#include "report/PreviewWindow.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include "report/ReportPrinter.h"

namespace dd::report {

namespace {
constexpr double kScreenDpi = 96.0;
}

PreviewWindow::PreviewWindow(const Report& report, QWidget* parent)
    : QDialog(parent), m_report(report), m_doc(report.prepare()) {
    setWindowTitle(QStringLiteral("打印预览"));
    resize(1000, 660);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbar = new QToolBar(this);
    layout->addWidget(m_toolbar);

    auto* print =
        m_toolbar->addAction(QStringLiteral("打印(&P)"), this, &PreviewWindow::printWithDialog);
    // The object names let render find and disable these two actions when the template cannot be
    // laid out.
    print->setObjectName(QStringLiteral("print"));
    auto* pdf =
        m_toolbar->addAction(QStringLiteral("导出PDF(&E)"), this, &PreviewWindow::exportWithDialog);
    pdf->setObjectName(QStringLiteral("exportPdf"));
    m_toolbar->addSeparator();
    m_first = m_toolbar->addAction(QStringLiteral("首页"), this, &PreviewWindow::firstPage);
    m_prev = m_toolbar->addAction(QStringLiteral("上一页"), this, &PreviewWindow::previousPage);
    m_next = m_toolbar->addAction(QStringLiteral("下一页"), this, &PreviewWindow::nextPage);
    m_last = m_toolbar->addAction(QStringLiteral("末页"), this, &PreviewWindow::lastPage);
    m_prev->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_next->setShortcut(QKeySequence(Qt::Key_PageDown));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    m_toolbar->addWidget(m_pageLabel);
    m_toolbar->addSeparator();
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    for (int z : {50, 75, 100, 125, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Index 2 is 100%, matching m_zoom's initial 1.0.
    m_zoomBox->setCurrentIndex(2);
    // This is connected only after the items are added and chosen. Those changes emit
    // currentIndexChanged, and a render at that point would run before m_canvas exists.
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    m_toolbar->addWidget(m_zoomBox);
    m_toolbar->addSeparator();
    auto* close = m_toolbar->addAction(QStringLiteral("关闭(&X)"), this, &QDialog::reject);
    close->setObjectName(QStringLiteral("close"));
    // A toolbar shows the accelerators of its actions but does not make them keys.
    for (QAction* a : {print, pdf, close})
        a->setShortcut(QKeySequence::mnemonic(a->text()));

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // There is no parent here; setWidget hands the label to the scroll area.
    m_canvas = new QLabel;
    m_canvas->setObjectName(QStringLiteral("page"));
    m_scroll->setWidget(m_canvas);
    layout->addWidget(m_scroll, 1);
    render();
}

void PreviewWindow::setPage(int index) {
    // With no pages the clamp range would be 0..−1, which std::clamp does not allow, so the page
    // stays as it is.
    if (m_doc.pages.empty()) return;
    // Steps past either end stop there. nextPage on the last of 5 pages gives clamp(5, 0, 4) = 4.
    m_page = std::clamp(index, 0, pageCount() - 1);
    render();
}

void PreviewWindow::setZoom(double zoom) {
    // setZoom is public, so values outside the combo's 50–300% are bounded here too.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    render();
}

void PreviewWindow::render() {
    if (!m_doc.error.isEmpty()) {
        // A template that cannot be laid out: say why instead of showing pages.
        m_canvas->setText(QStringLiteral("报表模板不能使用: %1").arg(m_doc.error));
        m_canvas->adjustSize();
        m_pageLabel->setText(QString());
        for (QAction* a : m_toolbar->actions())
            if (a->objectName() == QLatin1String("print") ||
                a->objectName() == QLatin1String("exportPdf"))
                a->setEnabled(false);
        updateActions();
        return;
    }
    // The resolution is 96 dpi times zoom. At 150% that is 144 dpi, so a 210 mm wide page becomes
    // ceil(210×144/25.4) = 1191 pixels.
    const QImage image = m_report.renderPage(m_doc, m_page, kScreenDpi * m_zoom);
    m_canvas->setPixmap(QPixmap::fromImage(image));
    m_canvas->resize(image.size());
    m_pageLabel->setText(
        QStringLiteral("第 %1 / %2 页").arg(pageCount() ? m_page + 1 : 0).arg(pageCount()));
    updateActions();
}

void PreviewWindow::updateActions() {
    m_first->setEnabled(m_page > 0);
    m_prev->setEnabled(m_page > 0);
    // On the last page, or with no pages, next and last are disabled; on page 0, first and
    // previous are.
    m_next->setEnabled(m_page + 1 < pageCount());
    m_last->setEnabled(m_page + 1 < pageCount());
}

bool PreviewWindow::exportPdf(const QString& path, QString* error) {
    // Lays the report out again through renderToPdf instead of using m_doc.
    return m_report.renderToPdf(path, error);
}

void PreviewWindow::printWithDialog() {
    QPrinter printer(QPrinter::HighResolution);
    // A printer named in the template is preselected. The dialog below can still change the
    // printer, the copies and the layout.
    if (!m_report.reportTemplate().page.printer.isEmpty())
        printer.setPrinterName(m_report.reportTemplate().page.printer);
    printer.setCopyCount(m_report.copies());
    Report::applyPageLayout(printer, m_doc.page);
    QPrintDialog dialog(&printer, this);
    // Cancelling the dialog prints nothing and shows no message.
    if (dialog.exec() != QDialog::Accepted) return;
    QString error;
    if (!ReportPrinter::print(m_report, &printer, &error))
        QMessageBox::warning(this, QStringLiteral("信息"), error);
}

void PreviewWindow::exportWithDialog() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出PDF"), QString(),
                                                      QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty()) return;
    QString error;
    if (!exportPdf(path, &error)) QMessageBox::warning(this, QStringLiteral("信息"), error);
}

}  // namespace dd::report
