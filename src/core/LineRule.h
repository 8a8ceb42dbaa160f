#pragma once

#include <QSqlRecord>
#include <QString>
#include <optional>

namespace dd {

// The values of one note line that its amounts are computed from. Empty numbers are nothing.
struct LineValues {
    QString factor;  // the factor column's text (类别 on the working list, 规格型号 on a note)
    std::optional<double> quantity, price, loose, loosePrice, discount, taxRate, tax, amount;

    // The values of a cust_sp or shdsp row, the factor read from `factorColumn`.
    static LineValues of(const QSqlRecord& row, const QString& factorColumn);
};

// What the line rule gives: 税额 (nothing when the line has no tax) and 金额.
struct LineAmounts {
    std::optional<double> tax;
    double amount = 0;
};

// The amount of a delivery line, the same on the working list and on a stored note:
//   base B = F×Q×P + LP×L, times D/100 when the discount D has a value;
//   税额 = round2(B×R/100) when the tax rate R has a value (otherwise the line's 税额 stays);
//   金额 = round2(B + B×R/100) when the line has a 税额, else round2(B).
// F is the factor column read as a number. Where it is empty or holds a description ("M8×30",
// "大号") the factor is 1: a trade that multiplies by it types numbers there, and every other
// line still gets its amount.
class LineRule {
public:
    static double factorOf(const QString& text);
    static LineAmounts compute(const LineValues& line);
};

}  // namespace dd
