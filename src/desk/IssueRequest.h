#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace dd {

// The three buttons that issue a note.
enum class IssuePath {
    Direct,   // "送货单直接打印&Y": printed at once in the default format
    Preview,  // "送货单预览打印&V": printed through the print-format chooser
    Later     // "以后打印&K": stored to be printed from the records
};

// What the print step of a printing path gets: the note as it will be stored (the lines printed
// are the lines stored). The direct print runs inside the transaction that stores the note, before
// anything is written (it never waits for the operator); the preview print runs between
// reserving the number and storing the note, outside any transaction, so an operator who leaves
// the chooser open blocks no other workstation.
struct NoteData {
    IssuePath path = IssuePath::Later;
    QString number;       // the number the note is stored under
    QString numberField;  // the note-number field as the desk showed it
    QString customer;
    QSqlRecord customerRow;   // the customer's cust row (desk-mode header)
    QList<QSqlRecord> lines;  // the lines issued (cust_sp rows with a quantity, in list order)
    QMap<QString, QVariant> header;  // the shd header values (column -> value)
    QString noteDate;
    double total = 0;
    QString capitalsText;  // "人民币" + capitals of the total
    // Direct path: the default format and its template, found before anything was written.
    QString formatName;
    QByteArray templateBytes;
};

// Everything the desk holds when one of its three buttons is pressed.
struct IssueRequest {
    IssuePath path = IssuePath::Later;
    QString customer;     // the customer card's 客户名称
    QString shownNumber;  // the note-number field (confirmed, or used as typed)
    // Note-header and card values as shown on the desk, by shd column (客户编号, 联系人, 送货地址,
    // 联系电话, 手机, 备注, 送货车牌, 开票方式, 发货方式, 收款方式, 业务员, 订单号码). A column
    // left out is taken from the customer's cust row.
    QMap<QString, QVariant> header;
    QString noteDate;      // the note-date text; empty: today's
    QString paidText;      // "本单已收款"
    QString owedText;      // "未收款"
    QString operatorName;  // the user name given at login
    // Direct path: the format to print in; empty: the default format of the settings row.
    QString formatName;
    // Lines handed in instead of the customer's working list (the command line, see
    // QuickEntry::line): the note holds exactly these (those with a quantity, in this order), and
    // the working list and the card's payments are neither read nor changed. Each is a line as
    // the working list holds it (cust_sp columns).
    std::optional<QList<QSqlRecord>> lines;
    // Printing paths. Direct: prints once, returns false when printing failed (nothing is issued
    // then). Preview: runs the chooser modally and returns whether anything was printed; the note
    // is stored whatever it returns.
    std::function<bool(const NoteData&)> print;
};

// What came of issuing.
struct IssuedNote {
    QString number;  // the number stored
    QString status;  // "已打印" or "未打印"
    int lineCount = 0;
    double total = 0;
    bool printed = false;  // the print step reported output
    // What the note-number field shows next: the next generated number, the number just used
    // (hand-typed numbers, print later) or empty (hand-typed numbers, printing paths).
    QString nextNumberField;
    // The message to show afterwards, empty when none: "送货单已经保存!" after print later, and
    // the new number when the note could not be stored under the one shown.
    QString message;
};

}  // namespace dd
