#pragma once

#include <QString>
#include <functional>

#include "NoteBinding.h"
#include "data/AppContext.h"

class QWidget;

namespace dd {

class FormatChooser;

// The three ways a delivery note reaches paper: the desk's direct print (default format, no
// dialog), the desk's preview print through the format chooser, and the records tab's print of a
// stored note.
class PrintPaths {
public:
    PrintPaths(AppContext& ctx, QWidget* parent) : m_ctx(ctx), m_parent(parent) {}

    // The desk values the templates show besides the note itself.
    void setSalesman(const QString& salesman) { m_salesman = salesman; }
    // Where the records tab's list is read at the time of printing (dataset dxjebDdst); without
    // one the dataset has no rows.
    void setRecordsList(std::function<RecordsList()> source) { m_recordsList = std::move(source); }

    // The print step of the direct path: the note in the format the issuing service found (its
    // name and template), filled in desk mode (the price tick is not applied) and sent to the
    // template's printer, or the default printer, without any dialog. False when it could not
    // be printed; error() says why.
    bool printDirect(const NoteView& note, const QString& formatName,
                     const QByteArray& templateBytes);
    // The print step of the preview path: the chooser in print mode on the note being issued.
    // Returns whether anything was printed.
    bool printPreview(const NoteView& note);

    // "送货单记录打印&D" of the records tab: the stored note through the chooser in print mode. The
    // first print of a "未打印" note takes its stock and marks it "已打印" (once, even when two
    // workstations print it at once). `deskCustomer` is the customer selected on the desk (its
    // price tick applies; its working list feeds the catalogue append); `salesman` the desk's
    // 业务员 field. False with a message when there is no such note.
    bool printRecord(const QString& number, const QString& deskCustomer = {},
                     const QString& salesman = {});

    QString error() const { return m_error; }

    // Tests see the chooser before it is shown (to press its buttons) instead of a modal dialog.
    void setChooserRunner(std::function<void(FormatChooser&)> runner) {
        m_runChooser = std::move(runner);
    }

private:
    RecordsList recordsList() const { return m_recordsList ? m_recordsList() : RecordsList(); }
    bool runChooser(const NoteView& note, const BindOptions& options);

    AppContext& m_ctx;
    QWidget* m_parent;
    QString m_salesman;
    std::function<RecordsList()> m_recordsList;
    QString m_error;
    std::function<void(FormatChooser&)> m_runChooser;
};

}  // namespace dd
