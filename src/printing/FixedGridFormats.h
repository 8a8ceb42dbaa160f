#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <optional>

#include "CompanyHeader.h"
#include "core/NoteView.h"

namespace dd {

class Database;

// The delivery-note forms printed onto pre-printed paper, one text box per cell.
enum class FixedGridMember { Keldor, Ostrin, Varnel };

// What a fixed-grid form needs to know about the note.
struct FixedGridInput {
    FixedGridMember member = FixedGridMember::Keldor;
    NoteSource source = NoteSource::Desk;
    // The lines in print order (working-list rows in desk mode, shdsp rows in record mode).
    QList<QSqlRecord> lines;
    // Desk mode: the customer's cust row (the card); record mode: the shd row.
    QSqlRecord header;
    // Desk mode: the working list's amount total; record mode: shd.总金额.
    double total = 0;
    // Desk values as they stand on the screen.
    QString noteDate;      // note-date text "2026年12月12日"
    QString numberField;   // the note-number field
    QString capitalsText;  // "人民币…" under the working list
    QString salesman;      // the desk's 业务员 field (both modes)
    QString operatorName;  // the operator name typed at login
    CompanyHeader company;
};

// What to put into the template: texts by object name (the binder matches names without regard
// to ASCII case and skips objects the template lacks), the visibility of objects, and pictures.
// A cell absent from `texts` keeps the template's own text.
struct FixedGridFill {
    QMap<QString, QString> texts;
    QMap<QString, bool> visible;  // visible and printable
    QMap<QString, QByteArray> pictures;

    bool has(const QString& name) const { return texts.contains(name); }
    QString text(const QString& name) const { return texts.value(name); }
};

// Cell values of the fixed-grid delivery-note forms.
class FixedGridFormats {
public:
    // The member printed under a registry name, nothing for a template-driven format.
    static std::optional<FixedGridMember> memberOf(const QString& formatName);
    // Line rows of a form.
    static int rowCount(FixedGridMember member);

    static FixedGridFill fill(const FixedGridInput& in);

    // Value forms.
    // General number form: no thousands separator, no trailing zeros, 15 significant digits.
    static QString quantity(double v);
    // Two decimals, no thousands separator: 1234.5 -> "1234.50".
    static QString money(double v);
    // The money form without its decimal point, cut to 9 characters: 1234.5 -> "123450".
    static QString digitString(double v);
    // "￥1234.50".
    static QString yenTotal(double v);
    // The capital of one digit; 2 is "貳".
    static QString digitCapital(int digit);
    // The texts of m1 … m8 for a total: hundred-thousands down to fen, "零" above the leading
    // digit. A negative total puts "负" in m1 and its absolute value in m2 … m8. Nothing when the
    // total does not fit (one million or more, or minus one hundred thousand or less).
    static std::optional<QList<QString>> capitalCells(double total);

    // Line sources. Desk mode from the chooser: lines with a quantity or loose pieces; desk mode
    // from the direct print: lines with a quantity; both in list order.
    static QList<QSqlRecord> deskLines(Database& db, const QString& customer, bool fromChooser);
    // Record mode: the note's lines in the order they were stored.
    static QList<QSqlRecord> recordLines(Database& db, const QString& number);
};

}  // namespace dd
