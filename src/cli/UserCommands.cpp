// user add | passwd | list: operator accounts from the command line, with the rights of the
// program (only "管理" manages users; anyone may change their own password).
#include <QJsonArray>

#include "CliContext.h"
#include "admin/Rights.h"
#include "admin/Users.h"

namespace dd::cli {

namespace {

const char* const kUsage =
    "用法: user add NAME --right 管理|财务|操作 [--password PW] | user passwd NAME --password PW | "
    "user list";

// Usage errors, such as a missing verb or name, a bad right or leftover options, are raised before
// any Users object or rights check is made. "list" and "add" always require OpenUserManagement.
// "passwd" requires it only for someone else's account.
int runUser(CliContext& ctx, QStringList& args) {
    if (args.isEmpty()) throw CliError(QString::fromUtf8(kUsage));
    const QString verb = args.takeFirst();
    // Usage errors are reported before the login.

    if (verb == QLatin1String("list")) {
        expectNoMore(args);
        Users users(ctx.db());
        ctx.take(Rights::check(ctx.session(), Action::OpenUserManagement));
        QStringList lines;
        QJsonArray rows;
        for (const Users::User& u : users.list()) {
            lines << QStringLiteral("%1\t%2\t%3\t%4")
                         .arg(u.id, u.right, u.post,
                              u.hasPassword ? QStringLiteral("有密码") : QStringLiteral("无密码"));
            rows.append(QJsonObject{{"user", u.id},
                                    {"right", u.right},
                                    {"post", u.post},
                                    {"hasPassword", u.hasPassword}});
        }
        ctx.print(lines.join(QLatin1Char('\n')), rows);
        return 0;
    }

    // Both add and passwd need a user name as their next argument.
    if (args.isEmpty()) throw CliError(QString::fromUtf8(kUsage));
    const QString name = args.takeFirst();

    if (verb == QLatin1String("add")) {
        const QString right = takeOption(args, QStringLiteral("--right"));
        const QString password = takeOption(args, QStringLiteral("--password"));
        expectNoMore(args);
        // The right must be one of Rights::values(). The empty check also catches a missing
        // --right.
        if (!Rights::values().contains(right) || right.isEmpty())
            throw CliError(QStringLiteral("权限须为 管理、财务 或 操作: %1").arg(right));
        Users users(ctx.db());
        ctx.take(Rights::check(ctx.session(), Action::OpenUserManagement));
        // The new user starts with an empty post and no password flag. The password is passed
        // separately to users.add.
        ctx.take(users.add({name, QString(), right, false}, password));
        ctx.print(QStringLiteral("已增加用户 %1 (%2)").arg(name.trimmed(), right),
                  QJsonObject{{"user", name.trimmed()}, {"right", right}});
        return 0;
    }

    if (verb == QLatin1String("passwd")) {
        // Checks that the option is present before taking it, because an absent option and an
        // empty value look alike after takeOption. Only an explicit empty value may clear the
        // password.
        if (!args.contains(QStringLiteral("--password")))
            throw CliError(QStringLiteral("请用 --password 给出新密码 (空字符串表示取消密码)"));
        const QString password = takeOption(args, QStringLiteral("--password"));
        expectNoMore(args);
        Users users(ctx.db());
        const Session& session = ctx.session();
        const auto self = users.find(session.user);
        // The account counts as the caller's own when the names match after trimming and ignoring
        // case, so "Admin " matches "admin".
        const bool own =
            self && self->id.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0;
        if (!own) ctx.take(Rights::check(session, Action::OpenUserManagement));
        ctx.take(users.setPassword(name, password));
        ctx.print(QStringLiteral("已修改用户 %1 的密码").arg(name.trimmed()),
                  QJsonObject{{"user", name.trimmed()}});
        return 0;
    }

    // Reached for any verb other than list, add or passwd.
    throw CliError(QString::fromUtf8(kUsage));
}

}  // namespace

void addUserCommands(CommandTable& table) {
    table[QStringLiteral("user")] = {QStringLiteral("user add|passwd|list ..."),
                                     QStringLiteral("用户: 增加、修改密码、列出 (管理权限)"),
                                     runUser};
}

}  // namespace dd::cli
