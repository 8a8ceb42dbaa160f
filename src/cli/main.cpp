// deliverydesk-cli: the program's services without windows, for scripting and support.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "CliContext.h"
#include "data/DbError.h"
#include "data/Version.h"

using namespace dd;
using namespace dd::cli;

namespace {

// The global options, shared by the help text and the manual page.
struct GlobalOption {
    const char* option;
    const char* text;
};
// One table feeds both printHelp and printManual, so the two option lists match.
constexpr GlobalOption kGlobalOptions[] = {
    {"--data DIR", "数据文件夹 (含 kxdb.db)"},
    {"--database URL", "数据库: sqlite:文件 或 postgresql://用户:密码@主机:端口/库名"},
    {"--today YYYY-MM-DD", "以该日期作为今天"},
    {"--user NAME", "以该用户身份登录 (有用户设置了密码后, 每个命令都须登录)"},
    {"--password-stdin", "登录密码从标准输入读一行; 也可由环境变量 DD_PASSWORD 给出"},
    {"--password PW",
     "登录密码写在命令行上 (其他用户可从进程列表看到, 不建议; user "
     "命令的登录密码选项写在命令之前)"},
    {"--json", "以 JSON 输出"},
    {"--version", "显示版本"},
};

// Each usage is padded to 44 columns before the summary. A usage of 44 characters or more is
// followed by a line break, and the summary is then indented 46 spaces, the 2-space margin plus
// 44, to line up with the others.
void printHelp(CliContext& ctx, const CommandTable& table) {
    QTextStream& o = ctx.out();
    o << "用法: deliverydesk-cli [全局选项] 命令 [参数]\n\n命令:\n";
    for (const auto& [name, cmd] : table)
        o << "  " << cmd.usage.leftJustified(44)
          << (cmd.usage.size() >= 44 ? QStringLiteral("\n") + QString(46, QLatin1Char(' '))
                                     : QString())
          << cmd.summary << '\n';
    o << "  " << QStringLiteral("help [--man]").leftJustified(44)
      << "列出所有命令 (--man: 手册页格式)\n";
    o << "\n全局选项:\n";
    for (const GlobalOption& g : kGlobalOptions)
        o << "  " << QString::fromUtf8(g.option).leftJustified(27) << QString::fromUtf8(g.text)
          << '\n';
    o << "\n数据库服务器的密码可不写在地址中: 与 PostgreSQL 的其他程序一样, 由环境变量\n"
         "PGPASSWORD 或密码文件 ~/.pgpass (Windows: %APPDATA%\\postgresql\\pgpass.conf) 给出。\n";
    o.flush();
}

// Text for a roff line: backslashes doubled, a leading dot or quote kept from starting a request,
// and hyphens of option names kept as hyphens.
QString roff(QString text) {
    // Backslashes are replaced before hyphens. If the order were reversed, the backslash in each
    // "\-" would itself be turned into "\e".
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // "\&" is a zero-width character, so a line starting with '.' or '\'' is printed as text
    // instead of being read as a request.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

// The manual page, written from the same command table as the help text so the two always agree.
void printManual(CliContext& ctx, const CommandTable& table) {
    QTextStream& o = ctx.out();
    o << ".TH DELIVERYDESK-CLI 1 \"\" \"DeliveryDesk " << kVersion << "\" \"DeliveryDesk\"\n"
      << ".SH NAME\n"
      << "deliverydesk-cli \\- 送货单管理的命令行工具\n"
      << ".SH SYNOPSIS\n"
      << ".B deliverydesk-cli\n"
      << "[\\fI全局选项\\fR] \\fI命令\\fR [\\fI参数\\fR]\n"
      << ".SH DESCRIPTION\n"
      << "不打开窗口使用送货单管理的功能：开单、打印到 "
         "PDF、查询记录、导入导出、报表、支票、条码、用户与备份。"
         "与程序使用同一个数据库和同样的权限。\n"
      << ".SH COMMANDS\n";
    for (const auto& [name, cmd] : table)
        o << ".TP\n.B " << roff(cmd.usage) << '\n' << roff(cmd.summary) << '\n';
    // help is not in the command table, so it is added by hand here and in printHelp.
    o << ".TP\n.B help " << roff(QStringLiteral("[--man]")) << "\n列出所有命令\n";
    o << ".SH OPTIONS\n";
    for (const GlobalOption& g : kGlobalOptions)
        o << ".TP\n.B " << roff(QString::fromUtf8(g.option)) << '\n'
          << roff(QString::fromUtf8(g.text)) << '\n';
    o << ".SH FILES\n"
         ".TP\n.I ~/.local/share/DeliveryDesk/DeliveryDesk/kxdb.db\n"
         "没有给出 \\-\\-data 或 \\-\\-database 时使用的数据文件；程序所在文件夹中有 kxdb.db "
         "时使用该文件。\n"
         ".SH EXIT STATUS\n"
         "0 成功；1 用法、输入或数据库错误 (信息写到标准错误)；2 程序拒绝了操作 (例如权限不足)。\n";
    o.flush();
}

// The login password: --password, else one line read from standard input with
// --password-stdin, else the environment variable DD_PASSWORD. The `user` commands have a
// --password of their own (the new password), so for them the login options are those written
// before the command word.
QString takeLoginPassword(QStringList& args) {
    // The options that take a value. When looking for the command word, their value is skipped
    // along with them. For example, with ["--user","a","user","passwd","b","--password","x"],
    // "--user" moves the index by 2 to "user". The login password is then looked for only in
    // ["--user","a"], and "--password x" is left for the user command.
    const QStringList valueOptions = {QStringLiteral("--data"), QStringLiteral("--database"),
                                      QStringLiteral("--user"), QStringLiteral("--password"),
                                      QStringLiteral("--today")};
    int command = 0;
    while (command < args.size() && args[command].startsWith(QLatin1String("--")))
        command += valueOptions.contains(args[command]) ? 2 : 1;
    QString password;
    bool fromStdin = false;
    if (command >= args.size() || args[command] != QLatin1String("user")) {
        password = takeOption(args, QStringLiteral("--password"));
        fromStdin = takeFlag(args, QStringLiteral("--password-stdin"));
    } else {
        QStringList head = args.mid(0, command);
        password = takeOption(head, QStringLiteral("--password"));
        fromStdin = takeFlag(head, QStringLiteral("--password-stdin"));
        args = head + args.mid(command);
    }
    // The order of precedence is a non-empty --password, then --password-stdin, then DD_PASSWORD.
    // An empty --password falls through to the next source.
    if (!password.isEmpty()) return password;
    if (fromStdin) {
        QTextStream in(stdin);
        return in.readLine();
    }
    return qEnvironmentVariable("DD_PASSWORD");
}

}  // namespace

int main(int argc, char** argv) {
    // Rendering templates and barcodes needs fonts and painting but no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
#ifdef Q_OS_UNIX
    // Without a desktop session Qt warns on every run that it has no runtime folder; give it a
    // private one so scripts see only the command's own output on stderr.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // A per-user folder named after the uid and limited to its owner, so users do not share
        // one runtime folder.
        const QString runtime =
            QDir::temp().filePath(QStringLiteral("deliverydesk-runtime-%1").arg(getuid()));
        QDir().mkpath(runtime);
        QFile::setPermissions(
            runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
#endif
    // Created after the environment variables above are set, so it starts with the offscreen
    // platform and the runtime folder.
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("DeliveryDesk"));
    QCoreApplication::setApplicationName(QStringLiteral("DeliveryDesk"));

    // Registers every command family. A later registration under the same name would replace an
    // earlier one.
    CommandTable table;
    addDataCommands(table);
    addAdminCommands(table);
    addReportCommands(table);
    addUserCommands(table);
    addMasterDataCommands(table);
    addNoteCommands(table);
    addChequeCommands(table);
    addPurchaseCommands(table);
    addOrderCommands(table);

    CliContext ctx;
    QStringList args = app.arguments().mid(1);
    try {
        // The global options are taken out of args before the command name is read. --user is
        // taken before takeLoginPassword, so its value is gone by the time the command word is
        // searched for.
        ctx.dataFolderOption = takeOption(args, QStringLiteral("--data"));
        ctx.databaseOption = takeOption(args, QStringLiteral("--database"));
        ctx.userOption = takeOption(args, QStringLiteral("--user"));
        ctx.passwordOption = takeLoginPassword(args);
        ctx.json = takeFlag(args, QStringLiteral("--json"));
        const QString today = takeOption(args, QStringLiteral("--today"));
        if (!today.isEmpty()) {
            const QDate d = QDate::fromString(today, Qt::ISODate);
            if (!d.isValid())
                throw CliError(QStringLiteral("日期无效: %1 (格式 YYYY-MM-DD)").arg(today));
            ctx.today = d;
        }
        // --version counts only when it is the first argument left after the global options.
        if (!args.isEmpty() && args.first() == QLatin1String("--version")) {
            ctx.out() << "deliverydesk-cli " << kVersion << Qt::endl;
            return 0;
        }
        // "help --man" must be exactly these two arguments; "help" with anything else prints the
        // plain help.
        if (args.size() == 2 && args.first() == QLatin1String("help") &&
            args.last() == QLatin1String("--man")) {
            printManual(ctx, table);
            return 0;
        }
        if (args.isEmpty() || args.first() == QLatin1String("help") ||
            args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
            printHelp(ctx, table);
            // Running with no arguments prints the help but returns 1, while an explicit help
            // request returns 0.
            return args.isEmpty() ? 1 : 0;
        }
        const QString name = args.takeFirst();
        const auto it = table.find(name);
        if (it == table.end())
            throw CliError(
                QStringLiteral("未知命令: %1 (deliverydesk-cli help 列出所有命令)").arg(name));
        const int rc = it->second.run(ctx, args);
        ctx.out().flush();
        return rc;
    } catch (const CliRefusal& r) {
        ctx.out().flush();
        ctx.err() << r.refusal().message << Qt::endl;
        return 2;
    } catch (const CliError& e) {
        ctx.out().flush();
        ctx.err() << "错误: " << e.message() << Qt::endl;
        return 1;
    } catch (const DbError& e) {
        ctx.out().flush();
        ctx.err() << "数据库错误: " << e.message() << Qt::endl;
        return 1;
    }
}
