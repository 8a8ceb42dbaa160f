#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

namespace dd::report {

enum class BandKind { ReportTitle, PageHeader, Master, DataFooter, PageFooter, ReportSummary };
enum class ObjectKind { Text, Picture, Barcode, Line, Rect };
enum class BarcodeType { Auto, Code128, Ean13, Qr };
// Which pages an object prints on: every page, only the last, or every page but the last (a
// note's total and its capitals on the last page, the page's own sum before it).
enum class PageFilter { All, Last, NotLast };

// Frame sides of an object, combined as flags.
enum FrameSide {
    FrameNone = 0,
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = 15
};

// One object of a band. Positions and sizes are millimetres relative to the band's top-left corner.
// Callers change what a loaded template prints through these members (or the setters).
struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    QRectF rect;
    // Text objects: literal text mixed with [dataset."column"], [SUM(dataset."column")], [LINE],
    // [PAGE], [PAGES] and [objectName] expressions. Barcodes: the text to encode (same
    // expressions).
    QString text;
    QString fontFamily = QStringLiteral("WenQuanYi Micro Hei");
    double fontSize = 9;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    // A line too wide for its box is printed in a smaller font until it fits (a code in the
    // narrow cell of a pre-printed form); below kMinShrinkSize it wraps instead.
    bool shrinkToFit = false;
    static constexpr double kMinShrinkSize = 5;  // points
    int frame = FrameNone;
    double frameWidth = 0.2;  // mm
    double padding = 0.5;     // mm between the frame and the text
    QColor color = Qt::black;
    QColor background;      // invalid: transparent
    bool visible = true;    // false: neither shown nor printed
    bool printable = true;  // false: shown in the preview, left out of print and PDF
    QString format;         // display format of expression values ("%2.2n", "%2.2m", "yyyy-MM-dd")
    bool stretch = false;   // grows with its text in a stretching band
    bool running = false;  // in a page footer, SUM runs over every page so far instead of this page
    PageFilter pages = PageFilter::All;
    QImage picture;
    bool keepAspect = true;
    int rotation = 0;  // text turned by 90, 180 or 270 degrees (forms fed sideways)
    // Text objects: > 0 writes one character per cell of this width (mm), as into the digit
    // cells of a cheque; a run of letters ("USD") shares one cell. The alignment places the row.
    double cellWidth = 0;
    BarcodeType barcodeType = BarcodeType::Auto;
    bool barcodeShowText = true;

    void setText(const QString& t) { text = t; }
    void setVisible(bool v) { visible = v; }
    void setPrintable(bool p) { printable = p; }
    void setDisplayFormat(const QString& f) { format = f; }
    void setPicture(const QImage& image) { picture = image; }
    void setBarcodeText(const QString& t) { text = t; }
};

struct ReportBand {
    BandKind kind = BandKind::Master;
    double height = 6;  // mm
    QString dataset;    // master bands: the dataset whose rows it repeats
    bool stretch = false;
    bool fillPage = false;  // master bands: empty rows after the last one, down to the page footer
    std::vector<ReportObject> objects;
};

// A scanned form shown behind the objects in the designer and the preview so that they can be
// placed onto it; it is never printed. `rect` is in page millimetres.
struct PageBackground {
    QByteArray data;  // the image file as chosen (PNG, JPEG, ...), kept as it was
    QImage image;     // decoded from `data`
    QRectF rect;
    bool isNull() const { return image.isNull(); }
};

struct ReportPage {
    double width = 210;  // mm, as the paper lies when printed
    double height = 297;
    double left = 10, right = 10, top = 10, bottom = 10;
    int copies = 1;
    QString printer;  // printer name for printing without a dialog; empty: the default printer
    // Shift of everything printed, in mm (right and down positive): corrects a printer that
    // feeds a form off its mark without moving every object. The screen shows no offset.
    double offsetX = 0;
    double offsetY = 0;
    PageBackground background;
    double contentWidth() const { return width - left - right; }
};

class ReportTemplate {
public:
    ReportPage page;
    std::vector<ReportBand> bands;

    // The object of that name, ASCII letter case ignored; nullptr when there is none.
    ReportObject* object(const QString& name);
    const ReportObject* object(const QString& name) const;
    // Every object of that name (a template may repeat a name); empty when there is none.
    std::vector<ReportObject*> objects(const QString& name);

    static QString bandKindName(BandKind kind);
    static bool bandKindFromName(const QString& name, BandKind* kind);
    static QString objectKindName(ObjectKind kind);
    static bool objectKindFromName(const QString& name, ObjectKind* kind);
};

}  // namespace dd::report
