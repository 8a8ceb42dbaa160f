/*
 * Builds shared pieces of the document windows: buttons that Enter in a box never presses, named
 * by their text for lookup; the text of a list cell; and the lines grid's context menu, whose
 * entries call the window's callbacks, with Ctrl+Delete as a keyboard remove.
 */
#include "DocumentWindowParts.h"

#include <QDate>
#include <QDateTime>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

#include "DataGrid.h"

namespace dd {

QPushButton* DocumentWindowParts::button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // Works on a copy, so the button keeps its caption with the accelerator.
    b->setObjectName(QString(text).remove(QLatin1Char('&')).remove(QLatin1Char(' ')));
    b->setAutoDefault(false);
    return b;
}

QString DocumentWindowParts::cellText(const QVariant& value) {
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

QMenu* DocumentWindowParts::lineMenu(QWidget* window, DataGrid* lines, const LineActions& actions) {
    auto* menu = new QMenu(window);
    QObject::connect(menu->addAction(QStringLiteral("选择产品&S")), &QAction::triggered, window,
                     actions.pick);
    QObject::connect(menu->addAction(QStringLiteral("增加 &A")), &QAction::triggered, window,
                     actions.add);
    QObject::connect(menu->addAction(QStringLiteral("修改 &E")), &QAction::triggered, window,
                     [lines] {
                         // Nothing opens when no row is current.
                         if (lines->currentRow() >= 0)
                             lines->view()->edit(lines->view()->currentIndex());
                     });
    QObject::connect(menu->addAction(QStringLiteral("删除 &D")), &QAction::triggered, window,
                     actions.remove);
    lines->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(lines->view(), &QWidget::customContextMenuRequested, window,
                     [lines, menu](const QPoint& pos) {
                         const QModelIndex i = lines->view()->indexAt(pos);
                         // Right-clicking a line makes it current, keeping the column, so remove
                         // acts on that line; on empty space the current line stays.
                         if (i.isValid()) lines->setCurrent(i.row(), lines->currentField());
                         menu->popup(lines->view()->viewport()->mapToGlobal(pos));
                     });
    auto* deleteKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), lines);
    // Fires only while the focus is in the grid or one of its children.
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(deleteKey, &QShortcut::activated, window, actions.remove);
    return menu;
}

}  // namespace dd
