#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "report/ReportTemplate.h"

class QPainter;

namespace dd::report {

// A barcode symbol encoded by libzint, as filled rectangles in the symbol's own units.
struct BarcodeSymbol {
    bool ok = false;
    QString error;
    bool twoDimensional = false;
    QSizeF size;
    QList<QRectF> bars;
    QString humanText;  // printed under linear symbols
};

class Barcode {
public:
    // Code 128 unless asked otherwise; Auto picks EAN-13 for 13 digits with a valid check digit.
    static BarcodeSymbol encode(const QString& text, BarcodeType type);
    // Paints the symbol into `rect` (device units): linear symbols fill the width with the text
    // under the bars, QR codes keep square modules centred in the rect.
    static void paint(QPainter& painter, const QRectF& rect, const BarcodeSymbol& symbol,
                      const QFont& font, const QColor& color, bool showText);
};

}  // namespace dd::report
