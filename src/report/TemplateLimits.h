#pragma once

#include <QString>

#include "report/ReportTemplate.h"

namespace dd::report {

// How large and how small a template and its output may be. A template outside these limits is
// refused when it is loaded, and checked again before output (callers change templates after
// loading): a damaged or hostile template would otherwise ask for millions of rows and pages,
// fill the memory and bring the program down after a note was stored.
struct TemplateLimits {
    static constexpr double kMinPageSize = 10;    // mm, each way (small labels)
    static constexpr double kMaxPageSize = 3000;  // mm
    static constexpr double kMinPrintable = 5;    // mm inside the margins, each way
    static constexpr double kMinRowHeight = 1;    // mm, a master band (one row of data)
    // Text, barcode and picture objects: a size of 0 keeps a value without drawing it.
    static constexpr double kMinObjectSize = 0.5;  // mm
    static constexpr double kMaxFrameWidth = 10;   // mm
    static constexpr double kMaxPadding = 50;      // mm
    static constexpr double kMinFontSize = 1;      // points
    static constexpr int kMaxCopies = 999;
    static constexpr int kMaxBands = 100;
    static constexpr int kMaxObjects = 10000;
    // Output: rows on one page, pages of one document, pages with all copies, objects laid out.
    static constexpr int kMaxRowsPerPage = 1000;
    static constexpr int kMaxPages = 2000;
    static constexpr int kMaxOutputPages = 10000;
    static constexpr qint64 kMaxItems = 1000000;

    // Empty when the template keeps the limits, else what is wrong, worded for the user.
    static QString check(const ReportTemplate& t);
    // The parts of check(), for a reader that names the line of what is wrong.
    static QString checkPage(const ReportPage& page);
    static QString checkBand(const ReportBand& band);
    static QString checkObject(const ReportObject& object);
    // Counts, and the bands against the page.
    static QString checkWhole(const ReportTemplate& t);
    // Empty when `pages` pages printed `copies` times stay within the output limit.
    static QString checkOutput(qint64 pages, int copies);
};

}  // namespace dd::report
