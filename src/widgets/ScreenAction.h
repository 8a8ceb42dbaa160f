#pragma once

#include <QString>
#include <utility>

#include "data/DbError.h"

class QWidget;

namespace dd {

// One action a user started on a screen: a button, a menu item, a cell written, a row added.
// A database failure (the engine's error, a dropped server connection, a SQLite file locked past
// its wait) ends that action, never the program: the engine's message is shown in a box and the
// screen stays usable. The next statement opens a dropped PostgreSQL connection again.
//
//   connect(button, &QPushButton::clicked, this, [this] {
//       ScreenAction::run(this, [&] { copyCurrent(); });
//   });
class ScreenAction {
public:
    // False when the action ended on a database failure (already shown).
    template <typename F>
    static bool run(QWidget* parent, F&& action) {
        try {
            std::forward<F>(action)();
            return true;
        } catch (const DbError& e) {
            failed(parent, e);
            return false;
        }
    }

    // Shows the failure of an action.
    static void failed(QWidget* parent, const DbError& e);
    static QString failureText(const DbError& e);
};

}  // namespace dd
