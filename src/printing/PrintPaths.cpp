/*
 * Builds the BindOptions for each of the three paths. The direct path loads and binds the template
 * itself and prints it at once; the preview and record paths hand the note to a print-mode
 * FormatChooser. Only printDirect sets m_error; the other two paths show their own messages.
 */
#include "PrintPaths.h"

#include "FormatChooser.h"
#include "RecordPrint.h"
#include "data/DbError.h"
#include "report/Report.h"
#include "report/ReportPrinter.h"
#include "widgets/MessageBoxes.h"

namespace dd {

bool PrintPaths::printDirect(const NoteView& note, const QString& formatName,
                             const QByteArray& templateBytes) {
    // Cleared first, so error() describes this call only.
    m_error.clear();
    report::Report r;
    if (!r.load(templateBytes)) {
        m_error = r.errorString();
        return false;
    }
    BindOptions options;
    options.deskCustomer = note.customer;
    // Direct print: the price tick is ignored and the fixed-grid forms use the view's lines
    // instead of re-reading.
    options.applyPriceSwitch = false;
    options.fromChooser = false;
    options.operatorName = m_ctx.session.operatorName();
    options.salesman = m_salesman;
    options.recordsList = recordsList();
    NoteBinding(m_ctx.db).bind(r, formatName, note, options);
    return report::ReportPrinter::printDirect(r, &m_error);
}

bool PrintPaths::printPreview(const NoteView& note) {
    // The defaults stay: the price tick applies and the fixed-grid forms re-read the working list.
    BindOptions options;
    options.deskCustomer = note.customer;
    options.operatorName = m_ctx.session.operatorName();
    options.salesman = m_salesman;
    options.recordsList = recordsList();
    return runChooser(note, options);
}

bool PrintPaths::printRecord(const QString& number, const QString& deskCustomer,
                             const QString& salesman) {
    try {
        // The first print takes the stock, before the chooser opens; the note is read whole.
        const auto view = RecordPrint(m_ctx.db).open(number);
        if (!view) {
            MessageBoxes::show(m_parent, view.refusal());
            return false;
        }
        BindOptions options;
        options.deskCustomer = deskCustomer;
        options.operatorName = m_ctx.session.operatorName();
        options.salesman = salesman;
        options.recordsList = recordsList();
        // The chooser's result is not used: once the note is opened this returns true, even if
        // nothing was printed.
        runChooser(*view, options);
        return true;
    } catch (const DbError& e) {
        MessageBoxes::error(m_parent, e.message());
        return false;
    }
}

bool PrintPaths::runChooser(const NoteView& note, const BindOptions& options) {
    FormatChooser chooser(m_ctx, FormatChooser::Mode::Print, m_parent);
    chooser.setNote(note, options);
    if (m_runChooser)
        m_runChooser(chooser);
    else
        chooser.exec();
    // Closing the chooser without printing gives false.
    return chooser.printCount() > 0;
}

}  // namespace dd
