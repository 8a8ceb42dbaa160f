#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "data/Refusal.h"

namespace dd {

class Database;

// The cheque register (table zp) and the rules that turn a cheque's date and amount into the
// texts a cheque form needs. A cheque is a row keyed by its column names ("收款人", "金额小写",
// …); "编号" numbers the stored rows and orders the list, a row without it is not stored yet.
class Cheques {
public:
    explicit Cheques(Database& db);

    // The columns a cheque holds besides its number, in the order of the register's list.
    static const QStringList& columns();
    // The four currencies of the currency box, "人民币" first.
    static const QStringList& currencies();

    // Every stored cheque, ordered by 编号.
    QList<QVariantMap> list();
    // One stored cheque; nothing when there is none with that number.
    std::optional<QVariantMap> find(qint64 number);
    // Stores a new cheque under the next free number and returns it.
    qint64 insert(const QVariantMap& cheque);
    // Writes every row of `rows`: those without a number are inserted (and get theirs), the
    // others updated; all or nothing. Refused when a row was deleted meanwhile (on another
    // workstation): nothing is written then.
    Result saveAll(QList<QVariantMap>& rows);
    // Deletes a stored cheque; false when there was none.
    bool remove(qint64 number);

    // A new cheque as "增加&A" makes it: currency "人民币", everything else empty.
    static QVariantMap blank();

    // ---- dates ----
    // The year digit by digit (2009 → "贰零零玖").
    static QString yearCapitals(int year);
    // The month as a cheque writes it: "零壹", "零贰", "叁" … "玖", "零壹拾", "壹拾壹", "壹拾贰".
    static QString monthCapitals(int month);
    // The day: "零伍", "壹拾叁", "零贰拾", "叁拾壹"; "零" before 1–9, 10, 20 and 30.
    static QString dayCapitals(int day);
    // Fills the six date columns from a day (capitals for the cheque, figures for the stub).
    static void setDate(QVariantMap& cheque, const QDate& day);
    // The day the figures of a cheque's stub date give; invalid when they are not a date.
    static QDate dateOf(const QVariantMap& cheque);

    // ---- amounts ----
    // The amount typed into the amount box, read as every number the program takes: empty is no
    // amount (NULL); otherwise a number of at most two decimals from 0 up to
    // 9,999,999,999,999.99. Refused otherwise, with the reason.
    static Outcome<std::optional<double>> parseAmount(const QString& text);
    // Sets 金额小写 and the capitals of 金额大写 (empty when the amount is NULL).
    static void setAmount(QVariantMap& cheque, std::optional<double> amount);
    static std::optional<double> amountOf(const QVariantMap& cheque);
    // The mark of a currency ("￥", "USD", "HKD", "EUR"); empty for any other.
    static QString currencyMark(const QString& currency);
    // The digits for the digit cells: mark, then the amount in cents without a decimal point
    // ("USD123450"). Nothing when the currency is not one of the four; empty without an amount.
    static std::optional<QString> digitAmount(const QString& currency,
                                              std::optional<double> amount);
    // The stub's amount: mark and the amount with two decimals ("USD1234.50"); empty without an
    // amount.
    static QString stubAmount(const QString& currency, std::optional<double> amount);
    // The amount as the cheque shows it in the amount box: two decimals, empty when NULL.
    static QString amountText(std::optional<double> amount);

private:
    Database& m_db;
};

}  // namespace dd
