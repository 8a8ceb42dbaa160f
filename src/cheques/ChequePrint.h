#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "data/Refusal.h"
#include "report/Report.h"

namespace dd {

// The four ways a cheque is printed: with or without its stub, fed landscape or portrait.
enum class ChequeVariant { Landscape, Portrait, NoStubLandscape, NoStubPortrait };

// Filling a cheque template from a cheque of the register.
class ChequePrint {
public:
    static QList<ChequeVariant> variants();
    // "横打", "纵打", "无存根横打", "无存根纵打".
    static QString marker(ChequeVariant v);
    // The print menu's item: "支票打印(横打)", … "无存根支票打印(纵打)".
    static QString menuText(ChequeVariant v);
    // The template file of the data folder: "gsxjhd.xml", "gsxjzd.xml", "wcgzphd.xml",
    // "wcgzpzd.xml".
    static QString fileName(ChequeVariant v);
    static bool hasStub(ChequeVariant v);
    static bool isPortrait(ChequeVariant v);
    // A variant by its marker, menu text or file name (with or without ".xml").
    static std::optional<ChequeVariant> variantNamed(const QString& name);

    // The text each named object receives. `jexx` is missing when the currency is not one of the
    // four (the template's own text stays); the stub's objects are missing for the variants
    // without a stub. The password is printed only: it is never stored.
    static QHash<QString, QString> texts(const QVariantMap& cheque, ChequeVariant v,
                                         const QString& password);
    // Writes the texts into the loaded template; the cheque picture `zpbj` gets the drawn blank
    // cheque when the template has none of its own (it is shown, never printed).
    static void fill(report::Report& report, const QVariantMap& cheque, ChequeVariant v,
                     const QString& password);
    // Loads the variant's template from the data folder (the built-in layout when the folder has
    // none) and fills it. Refused when the folder's file cannot be read.
    static Outcome<report::Report> prepare(const QString& folder, ChequeVariant v,
                                           const QVariantMap& cheque, const QString& password);
};

}  // namespace dd
