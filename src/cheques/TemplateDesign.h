#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace dd {

namespace report {
class ReportDesigner;
}

// Opens a template file of the data folder in the designer and saves it back there (never into
// the program's built-in layouts). A file that cannot be read is not replaced silently: the user
// is asked whether to start again from the built-in layout, and the old file is kept as .bak
// when the new one is saved.
class TemplateDesign {
public:
    // `prepare` sets what the canvas shows besides the template (sample texts and pictures).
    // Returns true when the layout was saved.
    static bool open(QWidget* parent, const QString& folder, const QString& file,
                     const std::function<void(report::ReportDesigner&)>& prepare = {});

    // Test hook: runs the designer instead of its modal loop (returns the dialog's result).
    using Runner = std::function<int(report::ReportDesigner&)>;
    static void setRunner(Runner runner);
};

}  // namespace dd
