#pragma once

#include <QDate>
#include <QString>

#include "data/AppContext.h"
#include "masterdata/BasicLists.h"

namespace dd {

// What the main window works out once at start, after the login, from the settings row, the
// basic-data lists and the logged-in right. The pages of the main window read it when they are
// set up (the desk, the record tab, the note editor), so every page starts from the same values.
struct ShellState {
    QDate noteDate;              // today
    QString noteDateText;        // "2026年12月12日"
    QString nextDeliveryNumber;  // empty when note numbers are typed by hand
    bool noteNumberEditable = false;
    QDate recordsFrom;  // record search: today minus 30 days …
    QDate recordsTo;    // … through today
    BasicLists::Snapshot lists;
    bool hideCostPrices = false;   // 不显示单价 on and the user is not "管理"
    bool standardTheme = true;     // 标准主题: the platform's own look
    bool showCustomerCard = true;  // 是否显示客户
    bool backupFoldersReady = false;
    QString todayBackupFolder;

    static ShellState load(AppContext& ctx);
};

}  // namespace dd
