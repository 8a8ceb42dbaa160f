#include "PrintPaths.h"

#include "FormatChooser.h"
#include "core/StockMovements.h"
#include "data/DbError.h"
#include "desk/IssueService.h"
#include "report/Report.h"
#include "widgets/MessageBoxes.h"

namespace dd {

bool PrintPaths::printDirect(const NoteData& note) {
    m_error.clear();
    report::Report r;
    if (!r.load(note.templateBytes)) {
        m_error = r.errorString();
        return false;
    }
    BindOptions options;
    options.deskCustomer = note.customer;
    options.applyPriceSwitch = false;
    options.fromChooser = false;
    options.operatorName = m_ctx.session.user;
    options.salesman = m_salesman;
    NoteBinding(m_ctx.db).bind(r, note.formatName, IssueService::printView(note), options);
    return r.printDirect(&m_error);
}

bool PrintPaths::printPreview(const NoteData& note) {
    BindOptions options;
    options.deskCustomer = note.customer;
    options.operatorName = m_ctx.session.user;
    options.salesman = m_salesman;
    return runChooser(IssueService::printView(note), options);
}

bool PrintPaths::printRecord(const QString& number, const QString& deskCustomer,
                             const QString& salesman) {
    try {
        NoteBinding binding(m_ctx.db);
        if (!binding.recordView(number)) {
            MessageBoxes::warning(m_parent, QStringLiteral("送货单\"%1\"不存在!").arg(number));
            return false;
        }
        // The first print takes the stock, before the chooser opens.
        StockMovements(m_ctx.db).takeForFirstPrint(number);
        const auto view = binding.recordView(number);
        BindOptions options;
        options.deskCustomer = deskCustomer;
        options.operatorName = m_ctx.session.user;
        options.salesman = salesman;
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
    return chooser.printCount() > 0;
}

}  // namespace dd
