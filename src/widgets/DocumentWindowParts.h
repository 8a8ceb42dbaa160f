#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class QMenu;
class QPushButton;
class QWidget;

namespace dd {

class DataGrid;

// Small pieces the document windows (purchases, customer orders) build their screens from.
class DocumentWindowParts {
public:
    // A push button that Enter in a box never triggers, named after its text without the
    // accelerator and blanks ("增加 &A" → "增加A"), so tests and the guide find it.
    static QPushButton* button(const QString& text, QWidget* parent);
    // A value as a list cell shows it: days as yyyy-MM-dd (also when stored with a time), the
    // rest as text.
    static QString cellText(const QVariant& value);

    // The lines grid's menu (right mouse button on a line): 选择产品&S, 增加 &A, 修改 &E and
    // 删除 &D; Ctrl+Delete deletes the current line by keyboard. The window adds its own
    // entries to the menu returned.
    struct LineActions {
        std::function<void()> pick;
        std::function<void()> add;
        std::function<void()> remove;
    };
    static QMenu* lineMenu(QWidget* window, DataGrid* lines, const LineActions& actions);
};

}  // namespace dd
