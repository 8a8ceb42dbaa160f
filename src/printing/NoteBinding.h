#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <optional>

#include "FixedGridFormats.h"
#include "core/NoteView.h"
#include "data/Database.h"

namespace dd {

class Database;
namespace report {
class Report;
}

// The notes the records tab lists (dataset dxjebDdst): its statement with the values it binds.
// An empty statement: no list, the dataset has no rows.
struct RecordsList {
    QString sql;
    Params params;
};

// How a note is bound beyond what it carries.
struct BindOptions {
    // The customer selected on the desk: its "不打印单价、金额" tick hides prices, in record mode
    // too. Empty: no customer selected, nothing hidden.
    QString deskCustomer;
    // The direct print ignores the tick.
    bool applyPriceSwitch = true;
    // Desk mode from the chooser: the fixed-grid forms re-read the working list (lines with a
    // quantity or loose pieces); the direct print uses the lines of the view.
    bool fromChooser = true;
    QString operatorName;     // the operator name typed at login
    QString salesman;         // the desk's 业务员 field at the time of printing
    RecordsList recordsList;  // the records tab's list at the time of printing
};

// Fills a loaded delivery-note template from a note: the datasets xhbdbst (header), sdbst (lines)
// and dxjebDdst (the records list), the company header, the note's number, date and amount in
// capitals, and the switches of the settings row. The four fixed-grid forms are filled cell by cell
// instead.
class NoteBinding {
public:
    explicit NoteBinding(Database& db) : m_db(db) {}

    // Points the datasets at the note and writes the named objects for the format.
    void bind(report::Report& report, const QString& formatName, const NoteView& note,
              const BindOptions& options = {});

    // Loads a format's template from the registry and binds it. False when the format is missing
    // or has no template (nothing to print), or its template cannot be read.
    bool loadAndBind(report::Report& report, const QString& formatName, const NoteView& note,
                     const BindOptions& options = {}, QString* error = nullptr);

    // The decimal places of unit prices as a display format: "%2.1n" … "%2.8n"; empty for any
    // other value (the template's format stays).
    static QString priceFormat(const QVariant& decimals);

private:
    void bindTemplateDriven(report::Report& report, const QString& formatName, const NoteView& note,
                            const BindOptions& options);
    void bindFixedGrid(report::Report& report, FixedGridMember member, const NoteView& note,
                       const BindOptions& options);
    bool pricesHidden(const BindOptions& options);
    void bindRecordsList(report::Report& report, const RecordsList& list);

    Database& m_db;
};

}  // namespace dd
