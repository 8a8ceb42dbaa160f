#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "data/Refusal.h"
#include "report/Report.h"

namespace dd {

class Database;

// A sheet of barcode labels for one product: the label template "sptm.xml" of the data folder
// has 60 positions of five objects each (barcodeK, sjK, jeK, yK, mcK); the positions after the
// count asked for are hidden. The template reads the product from the dataset `tmbdst`.
class BarcodeLabels {
public:
    static constexpr int kPositions = 60;
    static QString templateFile() { return QStringLiteral("sptm.xml"); }
    // The five objects of position k (1 … 60).
    static QStringList positionObjects(int k);

    // The count box: empty asks for a count ("请先输入打印条码数量!"); anything but a whole number
    // from 0 to 60 is refused with the reason.
    static Outcome<int> parseCount(const QString& text);

    explicit BarcodeLabels(Database& db);
    // The product's row for `tmbdst` (the built-in sheet encodes its 商品编号, which is what the
    // desk's scanner matches).
    Outcome<QVariantMap> product(const QString& code);
    // Points `tmbdst` at the product and hides the positions after `count`.
    static void bind(report::Report& report, const QVariantMap& product, int count);
    // Loads the label template of the data folder (the built-in one when it has none) and binds
    // it.
    Outcome<report::Report> prepare(const QString& folder, const QString& code, int count);

private:
    Database& m_db;
};

}  // namespace dd
