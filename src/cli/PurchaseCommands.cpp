// purchase new / post / copy / delete / list / pdf: purchase documents from the command line,
// through the purchase window's service.
#include <QJsonArray>
#include <QJsonObject>

#include "CliContext.h"
#include "purchasing/PurchasePrint.h"
#include "purchasing/Purchases.h"

namespace dd::cli {

namespace {

// The usage text thrown by oneNumber, runNew and runPurchase; purchase pdf has its own shorter
// message.
const QString kUsage = QStringLiteral(
    "purchase new --supplier 供应商 [--warehouse 仓库] --line 商品编号:数量[:进价] … [--post]\n"
    "purchase post 单据编号 | purchase copy 单据编号 | purchase delete 单据编号\n"
    "purchase list [--query 文字] | purchase pdf 单据编号 -o 文件.pdf");

// Exactly one argument, the document number, must remain. Any other count throws CliError with the
// usage.
QString oneNumber(QStringList& args) {
    if (args.size() != 1) throw CliError(QStringLiteral("用法:\n") + kUsage);
    return args.takeFirst();
}

// Flattens a PostResult for JSON output, with unknownCodes as an array. runNew with --post and
// runPost both use it.
QJsonObject postJson(const PostResult& r) {
    return QJsonObject{{"booked", r.booked},
                       {"unknownCodes", QJsonArray::fromStringList(r.unknownCodes)},
                       {"uncoded", r.uncoded}};
}

// The whole document is written, or nothing: a refused line leaves no half document behind.
int runNew(CliContext& ctx, QStringList& args) {
    // The supplier and warehouse are trimmed where they are used. Because the emptiness check is
    // on the trimmed supplier, a supplier of only spaces is rejected.
    const QString supplier = takeOption(args, QStringLiteral("--supplier"));
    const QString warehouse = takeOption(args, QStringLiteral("--warehouse"));
    const bool post = takeFlag(args, QStringLiteral("--post"));
    QList<LineArg> lines;
    for (QString l; !(l = takeOption(args, QStringLiteral("--line"))).isEmpty();)
        lines.append(parseLineArg(l, QStringLiteral("进货行")));
    expectNoMore(args);
    if (supplier.trimmed().isEmpty() || lines.isEmpty())
        throw CliError(QStringLiteral("用法:\n") + kUsage);

    Database& db = ctx.db();
    Purchases purchases(db, ctx.session(), ctx.clock());
    // Covers create, every line, save and the optional post, so with --post the posting commits or
    // fails together with the document.
    Transaction tx(db);
    const QString number = ctx.take(purchases.create(supplier.trimmed(), warehouse.trimmed()));
    for (const LineArg& l : lines)
        ctx.take(purchases.addProductLine(number, l.code, l.quantity, l.price));
    // save returns how many new products were appended to the product data; that count is reported
    // below.
    const int added = ctx.take(purchases.save(number));
    std::optional<PostResult> posted;
    // posted stays empty without --post. The "posted" JSON key and the post message then do not
    // appear.
    if (post) posted = ctx.take(purchases.post(number));
    tx.commit();

    QStringList text;
    // A count of zero adds no text line. The document number is always the last line.
    if (added > 0) text << QStringLiteral("已追加 %1 个新产品到产品资料").arg(added);
    if (posted) text << posted->message();
    text << number;
    QJsonObject o{{"number", number}, {"lines", int(lines.size())}, {"productsAdded", added}};
    if (posted) o.insert(QStringLiteral("posted"), postJson(*posted));
    ctx.print(text.join(QLatin1Char('\n')), o);
    return 0;
}

int runPost(CliContext& ctx, QStringList& args) {
    const QString number = oneNumber(args);
    // Posts an existing document; this command opens no transaction of its own.
    const PostResult r = ctx.take(Purchases(ctx.db(), ctx.session(), ctx.clock()).post(number));
    QJsonObject o = postJson(r);
    o.insert(QStringLiteral("number"), number);
    ctx.print(r.message(), o);
    return 0;
}

int runCopy(CliContext& ctx, QStringList& args) {
    const QString number = oneNumber(args);
    const QString made = ctx.take(Purchases(ctx.db(), ctx.session(), ctx.clock()).copy(number));
    ctx.print(Purchases::copyConfirmation() + QLatin1Char('\n') + made,
              QJsonObject{{"from", number}, {"number", made}});
    return 0;
}

int runDelete(CliContext& ctx, QStringList& args) {
    const QString number = oneNumber(args);
    ctx.take(Purchases(ctx.db(), ctx.session(), ctx.clock()).remove(number));
    ctx.print(QStringLiteral("已删除进货单 %1").arg(number), QJsonObject{{"deleted", number}});
    return 0;
}

int runList(CliContext& ctx, QStringList& args) {
    const QString query = takeOption(args, QStringLiteral("--query"));
    expectNoMore(args);
    QStringList text;
    QJsonArray rows;
    for (const QSqlRecord& r : Purchases(ctx.db(), ctx.session(), ctx.clock()).search(query)) {
        rows.append(jsonObjectOf(r));
        QStringList cells;
        for (const char* c : {"单据编号", "日期", "供应商", "仓库名称", "工号", "状态"}) {
            const QVariant v = r.value(QString::fromUtf8(c));
            // Date values become yyyy-MM-dd, and everything else goes through toString.
            cells << (v.metaType().id() == QMetaType::QDate
                          ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                          : v.toString());
        }
        text << cells.join(QLatin1Char('\t'));
    }
    ctx.print(text.join(QLatin1Char('\n')), rows);
    return 0;
}

int runPdf(CliContext& ctx, QStringList& args) {
    const QString out = takeOption(args, QStringLiteral("-o"));
    if (args.size() != 1 || out.isEmpty())
        throw CliError(QStringLiteral("用法: purchase pdf 单据编号 -o 文件.pdf"));
    const QString number = args.takeFirst();
    // On success only the output file path is printed.
    ctx.take(PurchasePrint(ctx.db()).toPdf(number, out));
    ctx.print(out, QJsonObject{{"number", number}, {"file", out}});
    return 0;
}

int runPurchase(CliContext& ctx, QStringList& args) {
    // With no arguments the verb is empty, matches nothing and falls through to the usage error.
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb == QLatin1String("new")) return runNew(ctx, args);
    if (verb == QLatin1String("post")) return runPost(ctx, args);
    if (verb == QLatin1String("copy")) return runCopy(ctx, args);
    if (verb == QLatin1String("delete")) return runDelete(ctx, args);
    if (verb == QLatin1String("list")) return runList(ctx, args);
    if (verb == QLatin1String("pdf")) return runPdf(ctx, args);
    throw CliError(QStringLiteral("用法:\n") + kUsage);
}

}  // namespace

void addPurchaseCommands(CommandTable& table) {
    // Registers "purchase" with a synopsis, a help text and runPurchase as its handler.
    table[QStringLiteral("purchase")] = {
        QStringLiteral("purchase new|post|copy|delete|list|pdf ..."),
        QStringLiteral("进货入库单: 开单 (new --supplier 供应商 [--warehouse 仓库] --line "
                       "编号:数量[:进价] … [--post], 最后一行是单据编号); 更新库存 (post 单号); "
                       "复制 (copy 单号); 删除 (delete 单号, 已过账的单要管理权限); 查询 (list "
                       "[--query 文字]); 打印入库单 (pdf 单号 -o 文件)"),
        runPurchase};
}

}  // namespace dd::cli
