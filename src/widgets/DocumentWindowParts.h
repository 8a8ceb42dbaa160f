#pragma once

#include <QString>
#include <QVariant>

class QPushButton;
class QWidget;

namespace dd {

// Small pieces the document windows (purchases, customer orders) build their screens from.
class DocumentWindowParts {
public:
    // A push button that Enter in a box never triggers, named after its text without the
    // accelerator and blanks ("增加 &A" → "增加A"), so tests and the guide find it.
    static QPushButton* button(const QString& text, QWidget* parent);
    // A value as a list cell shows it: days as yyyy-MM-dd (also when stored with a time), the
    // rest as text.
    static QString cellText(const QVariant& value);
};

}  // namespace dd
