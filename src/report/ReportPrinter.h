#pragma once

#include <QString>

class QPrinter;

namespace dd::report {

class Report;

// A report on a printer. Qt's printer support brings Qt Widgets with it, so printing lives on the
// screen side of the program (the preview, the print paths, the command line's direct print);
// the report engine itself writes PDF with QtGui alone.
class ReportPrinter {
public:
    // Prints to a printer the caller has set up (e.g. from a print dialog): page size from the
    // template, copies from the printer.
    static bool print(const Report& report, QPrinter* printer, QString* error = nullptr);
    // Prints at once to the template's printer (or the default one) with the template's copies.
    static bool printDirect(const Report& report, QString* error = nullptr);
};

}  // namespace dd::report
