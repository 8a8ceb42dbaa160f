#pragma once

#include <QString>

class QMenu;
class QWidget;

namespace dd {

// The help menu of the main window: the user guide, its getting-started section, the platform's
// calculator and the about box.
class HelpMenu {
public:
    static QMenu* create(QWidget* parent);

    // The user guide shipped with the program (guide/index.html beside the program or in the
    // installed share folder); empty when it cannot be found.
    static QString guideFile();
    // Opens the guide, at `section` (an anchor) when given. False when there is no guide.
    static bool openGuide(QWidget* parent, const QString& section = {});
    // Starts the first calculator program found; a message when there is none.
    static bool startCalculator(QWidget* parent);
    static QStringList calculatorCandidates();
    static void showAbout(QWidget* parent);
};

}  // namespace dd
