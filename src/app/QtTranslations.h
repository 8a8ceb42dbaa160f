#pragma once

class QCoreApplication;

namespace dd {

// Qt's own dialogs and buttons (file and print dialogs, OK/Cancel, the line edits' context menu) in
// Chinese: qtbase_zh_CN from the translations folder beside the program (an installation on
// Windows) or from Qt's own. Returns whether the translation was found and installed.
bool loadQtTranslations(QCoreApplication& app);

}  // namespace dd
