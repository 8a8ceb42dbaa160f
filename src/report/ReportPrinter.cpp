/*
 * Sends a report to a Qt printer. print() refuses an empty report, checks the prepared page count
 * against the output limit, then makes the printer use the whole sheet at the template's page
 * layout and hands the prepared pages to Report::paint. printDirect() builds a high-resolution
 * printer for the template's named printer or the system default, sets the template's copy count
 * and goes through print().
 */
#include "report/ReportPrinter.h"

#include <QPrinter>
#include <QPrinterInfo>

#include "report/Report.h"
#include "report/TemplateLimits.h"

namespace dd::report {

bool ReportPrinter::print(const Report& report, QPrinter* printer, QString* error) {
    if (report.isEmpty()) {
        if (error) *error = QStringLiteral("没有载入报表模板");
        return false;
    }
    // Prepared once, so the page count checked below and the page layout applied to the printer
    // come from the same run.
    const PreparedDocument doc = report.prepare();
    // The copies a printer makes itself count against the output limit too.
    if (const QString output = TemplateLimits::checkOutput(qint64(doc.pages.size()),
                                                           std::max(1, printer->copyCount()));
        doc.error.isEmpty() && !output.isEmpty()) {
        if (error) *error = QStringLiteral("报表不能输出: %1").arg(output);
        return false;
    }
    // Full page puts the painter's origin at the paper's corner, so the page's own margins in
    // millimetres decide where things land.
    printer->setFullPage(true);
    Report::applyPageLayout(*printer, doc.page);
    // Printers that cannot make copies themselves get the pages repeated.
    const int copies = printer->supportsMultipleCopies() ? 1 : std::max(1, printer->copyCount());
    return report.paint(*printer, doc, copies, error);
}

bool ReportPrinter::printDirect(const Report& report, QString* error) {
    QPrinter printer(QPrinter::HighResolution);
    const QString name = report.reportTemplate().page.printer;
    if (!name.isEmpty()) {
        if (QPrinterInfo::printerInfo(name).isNull()) {
            if (error) *error = QStringLiteral("找不到打印机 %1").arg(name);
            return false;
        }
        printer.setPrinterName(name);
    } else if (QPrinterInfo::defaultPrinter().isNull()) {
        if (error) *error = QStringLiteral("没有可用的打印机");
        return false;
    }
    // The template's copies; print() then either leaves them to the printer or repeats the pages
    // itself.
    printer.setCopyCount(report.copies());
    return print(report, &printer, error);
}

}  // namespace dd::report
