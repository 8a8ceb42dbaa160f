#pragma once

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;
class QFrame;

namespace dd {

// A filter box of the list screens: a text box with a small drop-down button beside it that
// offers the values already present in the data, or a calendar. The drop-down opens with the
// button, Alt+Down or F4; in it the arrow keys move, Enter picks and Esc closes. Picking writes
// the value (a day as "2026-12-12") into the box.
class FilterBox : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Text, List, Calendar };

    explicit FilterBox(Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);

    // List: the values offered, asked for each time the list opens; nothing while they are
    // still being read (the list then says so).
    void setValues(std::function<std::optional<QStringList>()> values) {
        m_values = std::move(values);
    }
    // Calendar: the day it opens on while the box holds no day.
    void setDefaultDay(const QDate& day) { m_defaultDay = day; }
    QDate defaultDay() const { return m_defaultDay; }

    // Opens the drop-down (the button does the same); the open popup, for tests.
    void openDropDown();
    QWidget* popup() const;

signals:
    void textChanged(const QString& text);
    void returnPressed();
    // A value or day was picked from the drop-down.
    void picked(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openList();
    void openCalendar();
    void showPopup(QFrame* popup, QWidget* focus);
    void pick(const QString& text);

    Kind m_kind;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    QPointer<QFrame> m_popup;
    std::function<std::optional<QStringList>()> m_values;
    QDate m_defaultDay = QDate::currentDate();
};

}  // namespace dd
