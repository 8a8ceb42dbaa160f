#pragma once

#include <QHash>
#include <QString>

class QSplitter;
class QWidget;

namespace dd {

// Window sizes, splitter positions and column widths, remembered per user on this computer
// (QSettings): every clerk arranges the screens for the monitor in front of them, and two clerks
// sharing a computer keep their own arrangement. Nothing of it belongs in the shared database.
class ScreenMemory {
public:
    // The logged-in user whose arrangement is read and written.
    static void setUser(const QString& user);
    static QString user();

    // Restores the window's remembered size, position and maximised state now (call it after the
    // window set its default size) and remembers them whenever the window is hidden or closed.
    // Returns whether anything was remembered.
    static bool track(QWidget* window, const QString& key);
    // The same for the sizes of a splitter's parts, remembered whenever they are moved.
    static bool track(QSplitter* splitter, const QString& key);

    // Column widths of a grid, by field name.
    static QHash<QString, int> columnWidths(const QString& key);
    static void setColumnWidth(const QString& key, const QString& field, int width);

private:
    static QString group(const QString& kind, const QString& key);
};

}  // namespace dd
