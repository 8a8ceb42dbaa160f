#include "ShellState.h"

#include "admin/ExitBackup.h"
#include "admin/Rights.h"
#include "core/NumberGenerator.h"
#include "data/Settings.h"

namespace dd {

ShellState ShellState::load(AppContext& ctx) {
    ShellState s;
    const Settings settings(ctx.db);
    s.noteDate = ctx.clock.today();
    s.noteDateText = NumberGenerator::dateText(s.noteDate);
    s.noteNumberEditable = settings.flag(QStringLiteral("是否生成单号"));
    if (!s.noteNumberEditable)
        // Read only: the first write waits for the file's integrity check, which reads the
        // whole file; the number is confirmed under the counter's lock when the note is stored.
        s.nextDeliveryNumber = NumberGenerator(ctx.db, ctx.clock).previewDelivery();
    s.recordsTo = s.noteDate;
    s.recordsFrom = s.noteDate.addDays(-30);

    const ExitBackup backup(ctx.db, ctx.clock, ctx.dataFolder);
    s.backupFoldersReady = backup.ensureFolders();
    s.todayBackupFolder = backup.todayFolder();

    s.lists = BasicLists(ctx.db).snapshot();
    s.hideCostPrices = settings.flag(QStringLiteral("不显示单价")) &&
                       !Rights::allows(ctx.session, Action::SeeCostPrices);
    s.standardTheme = settings.flag(QStringLiteral("标准主题"));
    s.showCustomerCard = settings.flag(QStringLiteral("是否显示客户"));
    return s;
}

}  // namespace dd
