#pragma once

#include <QUrl>
#include <functional>

namespace dd {

// Opening a file or page with the desktop's own program for it (the spreadsheet program for an
// export, the browser for the guide).
class DesktopOpen {
public:
    // False when no program took it, so that the caller can tell the user where the file is.
    static bool open(const QUrl& url);
    // Replaces how files are opened (tests open nothing); an empty function restores the desktop.
    static void setOpener(std::function<bool(const QUrl&)> opener);
};

}  // namespace dd
