#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/Refusal.h"

namespace dd {

class Database;

// The values of one working line that its amounts are computed from. Empty numbers are nullopt.
struct LineValues {
    QString category;  // 类别: the unit factor as text
    std::optional<double> quantity, price, loose, loosePrice, discount, taxRate, tax, amount;
};

// The amounts the line rule gives, or the conversion error that stopped it.
struct LineAmounts {
    std::optional<double> tax;  // 税额
    double amount = 0;          // 金额
};

// A customer's working delivery list (cust_sp rows under the customer's name): line rules, edits,
// totals. Every edit of an amount-bearing column recomputes the line in the same transaction.
class WorkingList {
public:
    explicit WorkingList(Database& db) : m_db(db) {}

    // The list as the grid shows it; bind :kh (the customer name).
    static QString listSql();

    // The line rule: base B = F×Q×P(×D/100) + LP×L(×D/100); 税额 = round2(B×R/100) when R has a
    // value; 金额 = round2(B + B×R/100) when 税额 has a value, else round2(B). An empty 类别 is the
    // factor 1; a 类别 that is not a number is refused (the line keeps its amounts).
    static Outcome<LineAmounts> compute(const LineValues& line);

    // Columns the grid edits, and which of them are numbers.
    static QStringList editableColumns();
    static bool isNumberColumn(const QString& column);

    // Writes one cell of a line and applies the rules of its column (recompute, tax-rate and
    // tax-inclusive price rules). Returns a message to show: a refusal when the value was not
    // written (not a number), or the conversion error of the line rule (value written, amounts
    // kept); nothing when all went through.
    std::optional<Refusal> setValue(qint64 id, const QString& column, const QVariant& value);

    // Recomputes one line from what is stored; the conversion error when 类别 is not a number.
    std::optional<Refusal> recompute(qint64 id);

    LineValues read(qint64 id);

    // "增加": a line with only the customer's name; returns its id.
    qint64 addEmptyLine(const QString& customer);
    void deleteLine(qint64 id);
    // "全部删除".
    int deleteAll(const QString& customer);

    // S: the sum of 金额 over the customer's list, at two places.
    double total(const QString& customer);
    // "人民币" followed by the capitals of the total.
    static QString capitalsText(double total);
    // "未收款": the total less "本单已收款" (the total when that is empty); refused when it is not
    // a number.
    static Outcome<double> owed(double total, const QString& paidText);

private:
    void writeAmounts(qint64 id, const LineAmounts& a);
    Database& m_db;
};

}  // namespace dd
