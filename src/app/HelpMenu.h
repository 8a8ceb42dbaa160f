#pragma once

#include <QString>

class QMenu;
class QWidget;

namespace dd {

class Database;

// The help menu of the main window: the user guide, its getting-started section, the platform's
// calculator and the about box.
class HelpMenu {
public:
    // `db` is the connection the about box names.
    static QMenu* create(QWidget* parent, const Database* db = nullptr);

    // The user guide shipped with the program: guide/index.html beside the program (build tree,
    // portable folder) or in share/deliverydesk of the prefix the program is installed in; empty
    // when it cannot be found.
    static QString guideFile();
    // Opens the guide in its window, at `section` (an anchor) when given. False when there is no
    // guide.
    static bool openGuide(QWidget* parent, const QString& section = {});
    // Starts the first calculator program found; a message when there is none.
    static bool startCalculator(QWidget* parent);
    static QStringList calculatorCandidates();
    // The about box: program, version and the database this workstation works on.
    static QString aboutText(const Database* db);
    static void showAbout(QWidget* parent, const Database* db);
};

}  // namespace dd
