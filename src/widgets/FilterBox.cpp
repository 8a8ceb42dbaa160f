/*
 * A line edit with an optional drop-down button that opens a popup of offered values or a calendar
 * and writes the chosen value back into the edit. The constructor builds the row and, for List and
 * Calendar kinds only, the button and the key filter on the edit. openDropDown() dispatches by
 * kind to openList() or openCalendar(); each builds a QFrame popup and hands it to showPopup() for
 * placement and focus. The open popup is held in a guarded pointer that its destroyed handler
 * clears, and eventFilter() watches both the edit (Alt+Down, F4) and the popup's list or calendar
 * (Esc). A pick closes the popup first, then sets the text, returns focus to the edit and emits
 * picked().
 */
#include "FilterBox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace dd {

// The edit takes all the stretch so the button keeps its own size. Text signals are forwarded for
// every kind, but a Text box returns before the button and the event filter exist, so m_button
// stays null and the drop-down keys do nothing there.
FilterBox::FilterBox(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_edit = new QLineEdit(this);
    row->addWidget(m_edit, 1);
    // Focus given to the box lands in the edit, so the box sits in tab chains and takes setFocus()
    // as if it were the edit.
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, &FilterBox::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &FilterBox::returnPressed);
    if (kind == Kind::Text) return;
    m_button = new QToolButton(this);
    m_button->setArrowType(Qt::DownArrow);
    // NoFocus keeps a click on the button from pulling focus away from the edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolTip(QStringLiteral("Alt+↓ 打开"));
    row->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, &FilterBox::openDropDown);
    // Installed only for the drop-down kinds; Alt+Down and F4 reach eventFilter() through this.
    m_edit->installEventFilter(this);
}

QWidget* FilterBox::popup() const {
    return m_popup.data();
}

QString FilterBox::text() const {
    return m_edit->text();
}

void FilterBox::setText(const QString& text) {
    m_edit->setText(text);
}

// Two watched roles: the edit, where Alt+Down or a bare F4 opens the drop-down, and the popup's
// list or calendar, where Esc closes the popup. A consumed key returns true so the edit or inner
// widget never sees it; everything else goes on to QWidget.
bool FilterBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt only has to be among the modifiers here, so Ctrl+Alt+Down also opens; F4 below must
        // come with no modifier at all, so Shift+F4 passes through.
        const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
        if (altDown || (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)) {
            openDropDown();
            return true;
        }
    }
    // Any watched object other than the edit is the popup's list or calendar; with no popup open,
    // its keys pass through untouched.
    if (m_popup && watched != m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // The popup carries WA_DeleteOnClose, so closing it deletes it and runs the destroyed
            // handler set up in showPopup().
            m_popup->close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// For a Text box neither branch runs and the call does nothing.
void FilterBox::openDropDown() {
    if (m_kind == Kind::List) openList();
    if (m_kind == Kind::Calendar) openCalendar();
}

// Makes the popup delete itself on close, places it under the box, shows it and moves focus into
// the given inner widget. The position starts at the box's bottom-left in global coordinates; if
// the popup would pass the screen's available bottom it flips above the box, and it is shifted
// left so its right edge stays inside. Example: box top at y 700, height 24, popup 320 high,
// available bottom 899: 724 + 320 = 1044 > 899, so y becomes 700 - 320 = 380.
void FilterBox::showPopup(QFrame* popup, QWidget* focus) {
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    // m_edit is the context object, so this handler is dropped if the edit is gone before the
    // popup.
    connect(popup, &QObject::destroyed, m_edit, [this] {
        // The popup is half destroyed here: forget it before the focus moves, so the focus
        // events passing eventFilter() never look at it.
        m_popup.clear();
        // Focus returns to the edit only while the box is still shown.
        if (isVisible()) m_edit->setFocus();
    });
    m_popup = popup;
    // Lays the popup out before its size is read, so the height and width used for placement below
    // are the final ones.
    popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        if (at.y() + popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
        // Keeps the popup's right edge at or left of the available area's right edge.
        at.setX(std::min(at.x(), area.right() - popup->width()));
    }
    popup->move(at);
    popup->show();
    focus->setFocus();
}

// Fills a list from m_values each time it opens. A provider returning nullopt shows a single
// disabled placeholder row instead of values. The current row is the first value that starts with
// the typed text, ignoring case, or row 0 when nothing matches or nothing was typed; an empty
// value list selects no row. Example: values box, pcs with P typed make pcs current.
void FilterBox::openList() {
    auto* popup = new QFrame(this, Qt::Popup);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* list = new QListWidget(popup);
    list->setObjectName(QStringLiteral("filterValues"));
    list->setUniformItemSizes(true);
    layout->addWidget(list);
    // With no provider set this is an empty QStringList, which counts as values present, not as
    // still being read.
    const std::optional<QStringList> values = m_values ? m_values() : QStringList();
    if (!values) {
        auto* item = new QListWidgetItem(QStringLiteral("正在读取…"), list);
        item->setFlags(Qt::NoItemFlags);
    } else {
        list->addItems(*values);
        // Start on the value typed so far.
        int current = 0;
        const QString typed = m_edit->text();
        for (int i = 0; !typed.isEmpty() && i < values->size(); ++i)
            if (values->at(i).startsWith(typed, Qt::CaseInsensitive)) {
                current = i;
                break;
            }
        if (!values->isEmpty()) list->setCurrentRow(current);
    }
    // At least 220 wide, wider when the box is, and 320 high; the minimum size keeps adjustSize()
    // in showPopup() from shrinking it below this.
    popup->resize(std::max(width(), 220), 320);
    popup->setMinimumSize(popup->size());
    // The item text is copied before close() because closing deletes the popup and with it the
    // list and its items. Items without ItemIsEnabled, such as the placeholder row, pick nothing.
    const auto choose = [this, popup](QListWidgetItem* item) {
        if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
        const QString v = item->text();
        popup->close();
        pick(v);
    };
    connect(list, &QListWidget::itemActivated, this, choose);
    // Both activation and a single click pick a value.
    connect(list, &QListWidget::itemClicked, this, choose);
    // Lets eventFilter() see Esc pressed in the list.
    list->installEventFilter(this);
    showPopup(popup, list);
}

// Opens on the day in the edit when its trimmed text parses as an ISO date, otherwise on
// m_defaultDay. A pick is written back as yyyy-MM-dd, a form that parse accepts, so reopening
// lands on the same day.
void FilterBox::openCalendar() {
    auto* popup = new QFrame(this, Qt::Popup);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setObjectName(QStringLiteral("filterCalendar"));
    calendar->setGridVisible(true);
    layout->addWidget(calendar);
    const QDate typed = QDate::fromString(m_edit->text().trimmed(), Qt::ISODate);
    calendar->setSelectedDate(typed.isValid() ? typed : m_defaultDay);
    const auto choose = [this, popup](const QDate& day) {
        popup->close();
        pick(day.toString(QStringLiteral("yyyy-MM-dd")));
    };
    connect(calendar, &QCalendarWidget::activated, this, choose);
    connect(calendar, &QCalendarWidget::clicked, this, choose);
    // Lets eventFilter() see Esc pressed in the calendar.
    calendar->installEventFilter(this);
    showPopup(popup, calendar);
}

// setText() emits textChanged (forwarded by the constructor) before picked is emitted, so
// listeners see the new text through textChanged first.
void FilterBox::pick(const QString& text) {
    m_edit->setText(text);
    m_edit->setFocus();
    emit picked(text);
}

}  // namespace dd
