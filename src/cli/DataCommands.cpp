// init, capitals, number: the data-layer commands.
#include <QFileInfo>
#include <QJsonArray>

#include "CliContext.h"
#include "admin/Rights.h"
#include "core/Capitals.h"
#include "core/NumberGenerator.h"
#include "data/BuiltinTemplates.h"
#include "data/ConsistencyCheck.h"
#include "data/DataFolder.h"
#include "data/DemoData.h"
#include "data/Schema.h"

namespace dd::cli {

namespace {

// Checks that no database exists, then creates it, then fills demo data; when a database is found,
// nothing is opened for writing.
int runInit(CliContext& ctx, QStringList& args) {
    const bool demo = takeFlag(args, QStringLiteral("--demo"));
    expectNoMore(args);
    const QString url = ctx.databaseUrl();
    {
        // An existing database is never overwritten.
        std::unique_ptr<Database> probe;
        bool exists = false;
        // For SQLite, the file's existence decides. Any other engine is connected to and counts as
        // existing once Schema::version reports above 0. The block scope closes that probe
        // connection before createDb() opens its own.
        if (Database::engineOf(url) == Dialect::Engine::Sqlite) {
            exists = QFileInfo::exists(url.startsWith(QLatin1String("sqlite:")) ? url.mid(7) : url);
        } else {
            probe = Database::connect(url);
            exists = Schema::version(*probe) > 0;
        }
        if (exists) throw CliError(QStringLiteral("数据库已存在, 未做任何更改: %1").arg(url));
    }
    Database& db = ctx.createDb();
    // Demo data is given the context clock, so --today applies to it.
    if (demo) DemoData::fillSmall(db, ctx.clock());
    // The template files belong to the data folder the database lives in.
    if (ctx.databaseOption.isEmpty()) {
        QString error;
        // A failed template install is only reported on stderr; the database is already created
        // and the command still succeeds.
        BuiltinTemplates::installFiles(ctx.dataFolder(), &error);
        if (!error.isEmpty()) ctx.err() << error << Qt::endl;
    }
    ctx.print(QStringLiteral("已创建数据库: %1%2")
                  .arg(url, demo ? QStringLiteral(" (含演示数据)") : QString()),
              QJsonObject{{"database", url}, {"demo", demo}});
    return 0;
}

int runCapitals(CliContext& ctx, QStringList& args) {
    if (args.size() != 1) throw CliError(QStringLiteral("用法: capitals AMOUNT"));
    // Commas are removed before parsing, so "1,234.50" reads as 1234.5. The command never touches
    // the database.
    QString text = args.takeFirst().trimmed();
    text.remove(QLatin1Char(','));
    bool ok = false;
    const double amount = text.toDouble(&ok);
    if (!ok) throw CliError(QStringLiteral("金额无效: %1").arg(text));
    const auto capitals = Capitals::of(amount);
    // An amount Capitals::of gives no value for is an input error, not a refusal.
    if (!capitals) throw CliError(QStringLiteral("金额超出范围: %1 (须小于 10^16)").arg(text));
    ctx.print(*capitals, QJsonObject{{"amount", amount}, {"capitals", *capitals}});
    return 0;
}

int runNumber(CliContext& ctx, QStringList& args) {
    // Two words are always required, so "set N" takes N as `what`.
    if (args.size() < 2)
        throw CliError(QStringLiteral(
            "用法: number show|advance delivery, number new purchase|order, number set N"));
    const QString verb = args.takeFirst();
    const QString what = args.takeFirst();
    expectNoMore(args);
    // The generator is built before the verb is checked, so even an unknown subcommand opens the
    // database and logs in.
    NumberGenerator numbers(ctx.db(), ctx.clock());
    QString number;
    if (verb == QLatin1String("show") && what == QLatin1String("delivery")) {
        number = numbers.generateDelivery();
    } else if (verb == QLatin1String("advance") && what == QLatin1String("delivery")) {
        number = numbers.advanceDelivery();
    } else if (verb == QLatin1String("new") && what == QLatin1String("purchase")) {
        number = numbers.nextPurchase();
    } else if (verb == QLatin1String("new") && what == QLatin1String("order")) {
        number = numbers.nextOrder();
    } else if (verb == QLatin1String("set")) {
        // The counter is set on the system settings screen, which only 管理 opens.
        if (!Rights::allows(ctx.session(), Action::OpenSystemSettings))
            throw CliRefusal(Refusal::warning(QStringLiteral("管理权限用户才能设置送货单号!")));
        // typedCounter reads N, and a refused value stops through take before anything is set.
        number = numbers.setDeliveryCounter(ctx.take(NumberGenerator::typedCounter(what)));
    } else {
        throw CliError(QStringLiteral("未知的 number 子命令: %1 %2").arg(verb, what));
    }
    ctx.print(number, QJsonObject{{"number", number}});
    return 0;
}

int runCheck(CliContext& ctx, QStringList& args) {
    const bool quick = takeFlag(args, QStringLiteral("--quick"));
    expectNoMore(args);
    Database& db = ctx.readOnlyDb();
    // The second argument is true unless --quick is given.
    const ConsistencyCheck::Result result = ConsistencyCheck::run(db, !quick);
    QJsonArray findings;
    for (const ConsistencyCheck::Finding& f : result.findings)
        findings.append(
            QJsonObject{{"kind", ConsistencyCheck::kindName(f.kind)}, {"text", f.text}});
    ctx.print(result.text(), QJsonObject{{"ok", result.ok()},
                                         {"integrityChecked", result.integrityChecked},
                                         {"findings", findings}});
    // Findings do not throw: they are printed, and only the exit code becomes 2.
    return result.ok() ? 0 : 2;
}

}  // namespace

// Each command is stored under its first word, replacing any earlier entry with that word.
void addDataCommands(CommandTable& table) {
    table[QStringLiteral("init")] = {QStringLiteral("init [--demo]"),
                                     QStringLiteral("新建数据库 (--demo 加入演示数据)"), runInit};
    table[QStringLiteral("capitals")] = {QStringLiteral("capitals AMOUNT"),
                                         QStringLiteral("金额的中文大写"), runCapitals};
    table[QStringLiteral("number")] = {
        QStringLiteral("number show|advance delivery | new purchase|order | set N"),
        QStringLiteral("单号: 显示/推进送货单号, 新进仓单/订单号, 设置送货单计数 (管理权限)"),
        runNumber};
    table[QStringLiteral("check")] = {
        QStringLiteral("check [--quick]"),
        QStringLiteral("检查数据库: 文件完整性, 明细与送货单、总金额与明细、计数器与单号是否一致 "
                       "(只读; 发现问题时退出码为 2)"),
        runCheck};
}

}  // namespace dd::cli
