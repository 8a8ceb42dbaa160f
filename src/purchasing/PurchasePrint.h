#pragma once

#include <QString>

#include "data/Refusal.h"
#include "report/Report.h"

namespace dd {

class Database;

// "打印入库单": a purchase document printed with the registry's format "入库单", whose template
// reads the header as the dataset `purmdbt` and the lines as `purddbt`.
class PurchasePrint {
public:
    explicit PurchasePrint(Database& db) : m_db(db) {}

    static QString formatName() { return QStringLiteral("入库单"); }

    // The template loaded and bound to the document. Refused for a missing document and when the
    // registry has no "入库单" format with a template.
    Outcome<report::Report> prepare(const QString& number);
    Result toPdf(const QString& number, const QString& path);

private:
    Database& m_db;
};

}  // namespace dd
