/*
 * Computes a delivery line's 税额 and 金额 from the line's cells. LineValues::of reads the cells by
 * column name from a row, taking the factor from the column it is given. compute() reads the
 * factor as a number and applies the rule written in the header.
 */
#include "LineRule.h"

#include "Money.h"

namespace dd {

namespace {

// A missing column, an empty cell or a cell that is not a number all give nothing, and compute()
// counts nothing as 0.
std::optional<double> numberOf(const QSqlRecord& row, const QString& column) {
    const int i = row.indexOf(column);
    if (i < 0) return std::nullopt;
    const TypedNumber n = Money::parse(row.value(i));
    return n.valid ? n.value : std::nullopt;
}

}  // namespace

LineValues LineValues::of(const QSqlRecord& row, const QString& factorColumn) {
    LineValues l;
    l.factor = row.value(factorColumn).toString();
    l.quantity = numberOf(row, QStringLiteral("数量"));
    l.price = numberOf(row, QStringLiteral("售价"));
    l.loose = numberOf(row, QStringLiteral("散数"));
    l.loosePrice = numberOf(row, QStringLiteral("散数单价"));
    l.discount = numberOf(row, QStringLiteral("折扣"));
    l.taxRate = numberOf(row, QStringLiteral("税率"));
    l.tax = numberOf(row, QStringLiteral("税额"));
    l.amount = numberOf(row, QStringLiteral("金额"));
    return l;
}

double LineRule::factorOf(const QString& text) {
    const TypedNumber n = Money::parse(text);
    // Only text that does not parse, or an empty cell, falls back to 1. A typed 0 is kept and
    // zeroes the F×Q×P part.
    return n.valid && n.value ? *n.value : 1.0;
}

LineAmounts LineRule::compute(const LineValues& l) {
    const double factor = factorOf(l.factor);
    const double q = l.quantity.value_or(0), p = l.price.value_or(0);
    const double loose = l.loose.value_or(0), loosePrice = l.loosePrice.value_or(0);
    double base = factor * q * p + loosePrice * loose;
    if (l.discount)
        base = factor * q * p * *l.discount / 100 + loosePrice * loose * *l.discount / 100;
    LineAmounts a;
    a.tax = l.tax;
    // A tax rate replaces any stored 税额. Without a rate the stored 税额 stays, and 金额 is then
    // round2(B) because the rate is taken as 0. Example: F=1, Q=2, P=10, D=90 gives B=18; R=13
    // gives 税额 2.34 and 金额 20.34. The line's own 金额 is never read.
    if (l.taxRate) a.tax = Money::round2(base * *l.taxRate / 100);
    const double rate = l.taxRate.value_or(0);
    a.amount = a.tax ? Money::round2(base + base * rate / 100) : Money::round2(base);
    return a;
}

}  // namespace dd
