/*
 * Opens and prints stored notes, each call inside one database transaction. The note's status row
 * is locked first, then its view is read, and the transaction is committed only after every step
 * succeeds. open takes a first print's stock as soon as the chooser opens. toPdf writes the file
 * before it takes the stock, so if the commit fails the file can still be removed.
 */
#include "RecordPrint.h"

#include <QFile>
#include <QFileInfo>

#include "FormatRegistry.h"
#include "core/NoteStatus.h"
#include "core/NoteStore.h"
#include "core/StockMovements.h"
#include "data/Database.h"
#include "report/Report.h"

namespace dd {

// Each early return leaves tx uncommitted. The status lock is taken before the view is read, so a
// note deleted meanwhile fails one of the two checks and is reported missing.
Outcome<NoteView> RecordPrint::open(const QString& number) {
    Transaction tx(m_db);
    NoteStore notes(m_db);
    if (!notes.lockStatus(number)) return Refusal::warning(NoteStore::missingText(number));
    StockMovements(m_db).takeForFirstPrint(number);
    auto view = notes.view(number);
    if (!view) return Refusal::warning(NoteStore::missingText(number));
    tx.commit();
    return *view;
}

Outcome<QString> RecordPrint::toPdf(const QString& number, const QString& format,
                                    const QString& path, const BindOptions& options) {
    FormatRegistry formats(m_db);
    Transaction tx(m_db);
    NoteStore notes(m_db);
    const auto status = notes.lockStatus(number);
    if (!status) return Refusal::warning(NoteStore::missingText(number));
    // An empty format name falls back to the registry's default, which is then checked exactly
    // like a named format.
    const QString name = format.isEmpty() ? formats.defaultFormat() : format;
    if (const Result printable = FormatRegistry::checkPrintable(name); !printable)
        return printable.refusal();
    const auto found = formats.find(name);
    if (!found || !found->hasTemplate)
        return Refusal::warning(QStringLiteral("报表格式\"%1\"没有报表模板, 不能打印!").arg(name));
    auto view = notes.view(number);
    if (!view) return Refusal::warning(NoteStore::missingText(number));
    // A first print shows the status the note takes with it.
    const bool first = *status == NoteStatus::unprinted();
    if (first) view->header.setValue(QStringLiteral("状态"), NoteStatus::printed());

    // The salesman printed on a stored note is the note's own unless the caller names one.
    BindOptions bound = options;
    if (bound.salesman.isEmpty())
        bound.salesman = view->header.value(QStringLiteral("业务员")).toString();
    report::Report report;
    QString error;
    // Binding and rendering come before any stock change, so a refusal here returns with the
    // transaction still uncommitted.
    if (!NoteBinding(m_db).loadAndBind(report, found->name, *view, bound, &error))
        return Refusal::error(error);
    if (!report.renderToPdf(path, &error)) return Refusal::error(error);
    // Only exceptions reach the catch. By this point the file exists, so a throw from the stock
    // change, the fault point or the commit deletes the file before the exception is passed on.
    try {
        if (first) StockMovements(m_db).takeForFirstPrint(number);
        m_db.faultPoint(QStringLiteral("record-pdf:before-commit"));
        tx.commit();
    } catch (...) {
        // The file shows a print the database does not record.
        if (QFileInfo(path).isFile()) QFile::remove(path);
        throw;
    }
    return found->name;
}

}  // namespace dd
