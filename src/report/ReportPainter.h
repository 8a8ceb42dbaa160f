#pragma once

#include "report/ReportLayout.h"

class QPainter;

namespace dd::report {

// Paints laid-out pages onto any device: the preview image, a printer or a PDF. The painter works
// in device units; `dotsPerMm` converts the page's millimetres.
class ReportPainter {
public:
    enum class Target {
        Screen,  // the preview: objects that are not printable are shown
        Print    // printer and PDF: they are left out
    };
    static void paintPage(QPainter& painter, const PreparedPage& page, double dotsPerMm,
                          Target target);
};

}  // namespace dd::report
