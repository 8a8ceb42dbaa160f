#pragma once

#include <QString>
#include <QStringList>

#include "data/Database.h"
#include "data/Refusal.h"
#include "records/RecordSearch.h"
#include "report/Report.h"

namespace dd {

// The filter boxes of "进货对账报表", as typed.
struct PurchaseFilter {
    QString dateFrom;  // 日期 从
    QString dateTo;    // 到
    QString supplier;  // 供应商: compared with LIKE as typed, "%" and "_" being wildcards
    QString product;   // 产品名称: the line's 名称, compared the same way
};

// "进货对账报表": purchase lines with their document headers for a period, a supplier and a
// product name, to check a supplier's bill against. Booked and open documents are listed alike; a
// document without lines is listed once with empty line columns.
//
// A date condition applies only when both date boxes hold a day. The supplier and product boxes
// match the whole value: "A" finds the supplier "A" but not "AB", "A%" finds both.
class PurchaseReconciliation {
public:
    explicit PurchaseReconciliation(Database& db) : m_db(db) {}

    static QString title() { return QStringLiteral("进货对账报表"); }
    // Title of the spreadsheet export.
    static QString exportTitle() { return QStringLiteral("进货对账表"); }
    // The statement's template file in the data folder and the dataset it reads.
    static QString templateFile() { return QStringLiteral("jhdzd.xml"); }
    static QString dataset() { return QStringLiteral("jhbdst"); }

    // Grid columns in order.
    static const QStringList& fields();

    // Refused when a filled date box does not hold a day.
    Outcome<ListStatement> statement(const PurchaseFilter& filter) const;

    // The drop-downs: distinct suppliers of the documents, distinct product names of the lines.
    QStringList supplierChoices();
    QStringList productChoices();

    // "打印对账单": the rows of the filter bound to the template file of `folder` (the user's
    // own layout there, else the built-in one).
    Outcome<report::Report> prepare(const QString& folder, const PurchaseFilter& filter);

private:
    Database& m_db;
};

}  // namespace dd
