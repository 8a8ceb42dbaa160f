#pragma once

#include <QString>
#include <QStringList>

#include "data/Refusal.h"
#include "data/Session.h"
#include "report/Report.h"

namespace dd {

class Database;

// "打印&P" of the order window: the customer order ("客户订单") and the production notice
// ("生产通知单") read the order's header as the dataset `ddmdbt` and its lines as `ddddbt`; the
// packing lists ("箱单" and the customers' own label layouts) read the dataset `dyxddst`, one
// record per label: every order line gives as many labels as units ordered (a fraction of a unit
// takes a label of its own), with 条码 = order number, a blank and the product code. Templates
// come from the print-format registry by name.
class OrderPrint {
public:
    OrderPrint(Database& db, const Session& session) : m_db(db), m_session(session) {}
    OrderPrint(Database& db, const Session&& session) = delete;

    static QString orderFormat() { return QStringLiteral("客户订单"); }
    static QString productionFormat() { return QStringLiteral("生产通知单"); }
    // The packing-list formats of the print menu, "箱单" first.
    static const QStringList& packingFormats();
    // The formats `order pdf` accepts: the two above and the packing lists.
    static bool isFormat(const QString& name);

    // The template of `format` bound to the order. Refused for a missing order, a format without
    // a template, and a packing list of an order with nothing to label.
    Outcome<report::Report> prepare(const QString& number, const QString& format);
    // Writes the PDF. The production notice marks the order "已排产", also when the registry has
    // no template for it.
    Result toPdf(const QString& number, const QString& format, const QString& path);

    // The label records of an order (dataset `dyxddst`), one per label.
    QList<QVariantMap> labels(const QString& number);

private:
    Database& m_db;
    const Session& m_session;
};

}  // namespace dd
