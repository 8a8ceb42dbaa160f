// backup, restore, settings, reset: the administration commands.
#include <QJsonArray>

#include "CliContext.h"
#include "admin/Backup.h"
#include "admin/Migration.h"
#include "admin/Restore.h"
#include "admin/Rights.h"
#include "admin/SystemReset.h"
#include "admin/SystemSettings.h"
#include "data/DataFolder.h"
#include "data/DatabaseCopy.h"

namespace dd::cli {

namespace {

// Without --to the folder comes from Backup::defaultFolder, and an empty result there is reported
// as a failure to create it.
int runBackup(CliContext& ctx, QStringList& args) {
    const QString to = takeOption(args, QStringLiteral("--to"));
    expectNoMore(args);
    Backup backup(ctx.db(), ctx.clock(), ctx.dataFolder());
    const QString folder = to.isEmpty() ? backup.defaultFolder() : to;
    if (folder.isEmpty())
        throw CliError(QStringLiteral("无法创建备份文件夹 (数据文件夹: %1)").arg(ctx.dataFolder()));
    // The path of the written file is both printed and returned in the JSON under file.
    const QString file = ctx.take(backup.run(folder));
    ctx.print(QStringLiteral("数据备份完毕! %1").arg(file), QJsonObject{{"file", file}});
    return 0;
}

int runRestore(CliContext& ctx, QStringList& args) {
    // Exactly one argument, the backup file, is accepted.
    if (args.size() != 1) throw CliError(QStringLiteral("用法: restore FILE"));
    const QString file = args.takeFirst();
    // The login and the rights are checked on the database as it is; then this command's own
    // connection is closed before the file's contents are replaced.
    const Session session = ctx.session();
    if (!Rights::allows(session, Action::RestoreDatabase))
        throw CliRefusal(Refusal::warning(Rights::refusalText(Action::RestoreDatabase)));
    // The URL is kept because the connection is closed next and Restore::run is given only the
    // URL.
    const QString url = ctx.db().url();
    ctx.closeDb();
    const Restore::Restored r =
        ctx.take(Restore::run(url, session, ctx.clock(), file, ctx.dataFolder()));
    ctx.print(QStringLiteral("数据恢复完毕! 恢复前的数据库已另存为 %1").arg(r.asideFile),
              QJsonObject{{"aside", r.asideFile}, {"version", r.version}});
    return 0;
}

QJsonValue jsonSetting(const QVariant& v) {
    return jsonValueOf(v);
}

int runSettings(CliContext& ctx, QStringList& args) {
    // The rights check below runs before the verb is looked at, so show, set and even an unknown
    // verb all need the settings right.
    if (args.isEmpty())
        throw CliError(QStringLiteral("用法: settings show | settings set COLUMN VALUE"));
    const QString verb = args.takeFirst();
    const Session& session = ctx.session();
    if (!Rights::allows(session, Action::OpenSystemSettings))
        throw CliRefusal(Refusal::warning(Rights::refusalText(Action::OpenSystemSettings)));
    SystemSettings settings(ctx.db(), session);
    if (verb == QLatin1String("show")) {
        expectNoMore(args);
        QStringList lines;
        QJsonObject json;
        for (const auto& [column, value] : settings.show()) {
            QString text = value.toString();
            // Flags print as 1 or 0, and pictures as their size in bytes (empty when 0); the JSON
            // still carries the raw value.
            if (SystemSettings::field(column)->kind == SystemSettings::Kind::Flag)
                text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            if (SystemSettings::field(column)->kind == SystemSettings::Kind::Picture)
                text =
                    value.toInt() > 0 ? QStringLiteral("(%1 字节)").arg(value.toInt()) : QString();
            // Newlines are escaped so that each setting stays on one tab-separated line.
            lines << column + QLatin1Char('\t') +
                         text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            json.insert(column, jsonSetting(value));
        }
        ctx.print(lines.join(QLatin1Char('\n')), json);
        return 0;
    }
    if (verb == QLatin1String("set")) {
        // set takes exactly COLUMN and VALUE; the text is parsed for that column before set is
        // called.
        if (args.size() != 2) throw CliError(QStringLiteral("用法: settings set COLUMN VALUE"));
        const QString column = args.takeFirst();
        const QString text = args.takeFirst();
        const QVariant value = ctx.take(settings.parse(column, text));
        ctx.take(settings.set(column, value));
        ctx.print(QStringLiteral("%1 已设置").arg(column),
                  QJsonObject{{"column", column}, {"value", jsonSetting(value)}});
        return 0;
    }
    throw CliError(QStringLiteral("未知的 settings 子命令: %1").arg(verb));
}

int runReset(CliContext& ctx, QStringList& args) {
    // Without --yes the command stops with an explanation before anything is backed up or cleared.
    const bool yes = takeFlag(args, QStringLiteral("--yes"));
    expectNoMore(args);
    if (!yes)
        throw CliError(QStringLiteral(
            "系统初始化将清除所有送货单、客户、进货单和订单资料 (先自动备份); 确定时请加 --yes"));
    const SystemReset::Finished r =
        ctx.take(SystemReset(ctx.db(), ctx.clock(), ctx.dataFolder()).run(ctx.session()));
    // The backup file and the next number from the reset result are both printed and put in the
    // JSON.
    ctx.print(QStringLiteral("系统已初始化！初始化前的数据已备份到 %1").arg(r.backupFile),
              QJsonObject{{"backup", r.backupFile}, {"next", r.nextNumber}});
    return 0;
}

int runMigrate(CliContext& ctx, QStringList& args) {
    const QString to = takeOption(args, QStringLiteral("--to"));
    expectNoMore(args);
    // --to is required; the usage line shows the PostgreSQL URL form it expects.
    if (to.isEmpty())
        throw CliError(QStringLiteral("用法: migrate --to postgresql://用户:密码@主机:端口/库名"));
    QString shown;
    // Progress goes to ctx.err() once per table, on that table's first callback; empty table names
    // are ignored.
    const auto progress = [&](const QString& table, qint64 done, qint64 total) {
        if (table.isEmpty() || table == shown) return;
        shown = table;
        ctx.err() << QStringLiteral("复制 %1 (%2/%3 行)").arg(table).arg(done).arg(total)
                  << Qt::endl;
    };
    const QList<DatabaseCopy::TableSummary> copied =
        ctx.take(Migration::run(ctx.db(), to, ctx.session(), progress));
    QStringList lines;
    QJsonArray tables;
    for (const DatabaseCopy::TableSummary& s : copied) {
        // One tab-separated line per copied table: its name, its row count and its amount total
        // with two decimals.
        lines << QStringLiteral("%1\t%2\t%3").arg(s.table).arg(s.rows).arg(s.amount, 0, 'f', 2);
        tables.append(QJsonObject{{"table", s.table}, {"rows", s.rows}, {"amount", s.amount}});
    }
    lines << QStringLiteral("已迁移到 %1, 各表行数与金额合计核对一致。")
                 .arg(DataFolder::describe(to));
    ctx.print(lines.join(QLatin1Char('\n')),
              QJsonObject{{"target", DataFolder::describe(to)}, {"tables", tables}});
    return 0;
}

}  // namespace

// Each entry pairs a usage line and a description with its handler; assigning by name replaces any
// entry already under that name.
void addAdminCommands(CommandTable& table) {
    table[QStringLiteral("backup")] = {
        QStringLiteral("backup [--to DIR]"),
        QStringLiteral("数据备份: 写入 DIR 或数据文件夹的 数据备份/今天 (同一天再备份时替换)"),
        runBackup};
    table[QStringLiteral("restore")] = {
        QStringLiteral("restore FILE"),
        QStringLiteral("数据恢复 (管理权限; 只接受本程序的完好备份, 恢复前的数据库另存一份)"),
        runRestore};
    table[QStringLiteral("settings")] = {
        QStringLiteral("settings show | set COLUMN VALUE"),
        QStringLiteral(
            "系统设置: 公司资料、单号规则与功能开关 (管理权限; 例: settings set 月天格式 "
            "每天从1开始)"),
        runSettings};
    table[QStringLiteral("reset")] = {
        QStringLiteral("reset --yes"),
        QStringLiteral("系统初始化: 先备份, 再清除送货单、客户、进货单和订单 (管理权限)"),
        runReset};
    table[QStringLiteral("migrate")] = {
        QStringLiteral("migrate --to URL"),
        QStringLiteral(
            "把整个 SQLite 数据库迁移到空的 PostgreSQL 数据库 (一个事务, 复制后逐表核对; "
            "管理权限)"),
        runMigrate};
}

}  // namespace dd::cli
