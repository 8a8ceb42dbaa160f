// order new / show / list / audit / unaudit / copy / delete / pdf: customer orders from the command
// line, through the order window's service.
#include <QJsonArray>
#include <QJsonObject>

#include "CliContext.h"
#include "orders/OrderPrint.h"
#include "orders/Orders.h"

namespace dd::cli {

namespace {

// The usage text that oneNumber, runNew and runOrder throw on a bad command line; order pdf builds
// its own message instead, because it also lists the packing formats.
const QString kUsage = QStringLiteral(
    "order new --customer 客户 [--city 城市] [--due YYYY-MM-DD] --line 商品编号:数量[:单价] …\n"
    "order show 订单编号 | order list [--query 文字] [--remaining]\n"
    "order audit 订单编号 | order unaudit 订单编号 | order copy 订单编号 | order delete 订单编号\n"
    "order pdf 订单编号 --format 客户订单|生产通知单|箱单 -o 文件.pdf");

// Takes the single order number that is left once the verb is gone. Zero arguments, or two such as
// "order show A B", throw CliError with the full usage. On success args is left empty.
QString oneNumber(QStringList& args) {
    if (args.size() != 1) throw CliError(QStringLiteral("用法:\n") + kUsage);
    return args.takeFirst();
}

// Dates come out as yyyy-MM-dd, and a date-time keeps only its date part, so its time of day is
// dropped. Every other value goes through QVariant::toString.
QString textOf(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

// Builds a fresh Orders over the context's database, session and clock on each call, so no Orders
// state is carried from one command to the next.
Orders orders(CliContext& ctx) {
    return Orders(ctx.db(), ctx.session(), ctx.clock());
}

// The whole order is written, or nothing: a refused line leaves no half order behind.
int runNew(CliContext& ctx, QStringList& args) {
    // The customer and the city are trimmed, but the due date is not; it must already be a bare
    // ISO date.
    const QString customer = takeOption(args, QStringLiteral("--customer")).trimmed();
    const QString city = takeOption(args, QStringLiteral("--city")).trimmed();
    const QString dueText = takeOption(args, QStringLiteral("--due"));
    QList<LineArg> lines;
    // Every --line is taken in turn until takeOption returns empty. Each one is parsed with "订单行"
    // as the label for its error text.
    for (QString l; !(l = takeOption(args, QStringLiteral("--line"))).isEmpty();)
        lines.append(parseLineArg(l, QStringLiteral("订单行")));
    expectNoMore(args);
    if (customer.isEmpty() || lines.isEmpty()) throw CliError(QStringLiteral("用法:\n") + kUsage);
    QDate due;
    // Without --due, due stays a null QDate. Text that is not an ISO date (for example "tomorrow")
    // stops here with CliError, so an invalid date never reaches create.
    if (!dueText.isEmpty()) {
        due = QDate::fromString(dueText, Qt::ISODate);
        if (!due.isValid())
            throw CliError(QStringLiteral("日期无效: %1 (格式 YYYY-MM-DD)").arg(dueText));
    }
    Database& db = ctx.db();
    // The customer is checked before the transaction opens, so an unknown name is refused before
    // anything is written.
    if (!db.scalar(QStringLiteral("SELECT 1 FROM cust WHERE 客户名称 = :k"),
                   {{QStringLiteral("k"), customer}})
             .isValid())
        throw CliRefusal(Refusal::warning(QStringLiteral("客户\"%1\"不存在!").arg(customer)));
    Orders o = orders(ctx);
    // Opened before create, so the new number, the header update and every line are committed
    // together at the commit below.
    Transaction tx(db);
    const QString number = ctx.take(o.create(customer, city, due));
    if (!city.isEmpty()) {
        // create has already received the city. The header is read back and saved unchanged only
        // so that updateHeader's handling of the city runs.
        OrderHeader h = *o.header(number);
        ctx.take(o.updateHeader(h));  // a new city joins the list "城市"
    }
    // Lines are added in the order given. The same product code given twice makes two separate
    // order lines.
    for (const LineArg& l : lines)
        ctx.take(o.addProductLine(number, l.code, l.quantity, l.price));
    tx.commit();
    // The order number goes on the last line of the text output, after the confirmation.
    ctx.print(Orders::saveConfirmation() + QLatin1Char('\n') + number,
              QJsonObject{{"number", number}, {"lines", int(lines.size())}});
    return 0;
}

int runShow(CliContext& ctx, QStringList& args) {
    const QString number = oneNumber(args);
    Orders o = orders(ctx);
    // Refreshed before the header is looked up, so the header and lines below are read after the
    // refresh.
    o.refreshDelivered(number);
    const auto h = o.header(number);
    if (!h) throw CliRefusal(Refusal::warning(Orders::missingText(number)));
    QStringList text;
    text << QStringLiteral("订单编号: %1  订单日期: %2  计划完成日期: %3  实际完成时间: %4")
                .arg(h->number, textOf(h->date), textOf(h->due), textOf(h->finished));
    text << QStringLiteral("客户名称: %1  城市: %2  检验员: %3  排产: %4  状态: %5")
                .arg(h->customer, h->city, h->inspector, h->scheduled, h->status);
    // These raw field names drive both the caption row and each line's cells, which keeps the
    // tab-separated columns aligned.
    const QStringList columns = {"商品编号", "名称", "类别",     "规格型号", "单位", "数量",
                                 "售价",     "金额", "送货数量", "剩余数量", "备注"};
    QStringList captions;
    for (const QString& c : columns)
        captions << Orders::caption(c);
    text << captions.join(QLatin1Char('\t'));
    QJsonArray lines;
    for (const QSqlRecord& r : o.lines(number)) {
        lines.append(jsonObjectOf(r));
        QStringList cells;
        for (const QString& c : columns)
            cells << textOf(r.value(c));
        text << cells.join(QLatin1Char('\t'));
    }
    // The JSON lines carry every field of each record, while the text shows only the columns
    // listed above.
    QJsonObject header{{"number", h->number},       {"date", textOf(h->date)},
                       {"due", textOf(h->due)},     {"finished", textOf(h->finished)},
                       {"customer", h->customer},   {"city", h->city},
                       {"inspector", h->inspector}, {"scheduled", h->scheduled},
                       {"status", h->status},       {"lines", lines}};
    ctx.print(text.join(QLatin1Char('\n')), header);
    return 0;
}

int runList(CliContext& ctx, QStringList& args) {
    const QString query = takeOption(args, QStringLiteral("--query"));
    const bool remaining = takeFlag(args, QStringLiteral("--remaining"));
    expectNoMore(args);
    Orders o = orders(ctx);
    // Called with no number before the search, so the rows listed are read after the refresh.
    o.refreshDelivered();
    QStringList text;
    QJsonArray rows;
    for (const QSqlRecord& r : o.search(query, remaining)) {
        rows.append(jsonObjectOf(r));
        QStringList cells;
        // Only these columns go into the text; the JSON rows keep all fields.
        for (const char* c : {"单据编号", "日期", "计划完成日期", "实际完成时间", "客户名称",
                              "仓库名称", "工号", "排产", "状态"})
            cells << textOf(r.value(QString::fromUtf8(c)));
        text << cells.join(QLatin1Char('\t'));
    }
    ctx.print(text.join(QLatin1Char('\n')), rows);
    return 0;
}

// Serves both audit and unaudit, and withdraw picks which service call runs. The status in the
// JSON is read again after the change.
int runAudit(CliContext& ctx, QStringList& args, bool withdraw) {
    const QString number = oneNumber(args);
    Orders o = orders(ctx);
    ctx.take(withdraw ? o.withdrawAudit(number) : o.audit(number));
    ctx.print(
        withdraw ? QStringLiteral("客户订单 %1 已反审核").arg(number) : Orders::auditConfirmation(),
        QJsonObject{{"number", number}, {"status", o.header(number)->status}});
    return 0;
}

int runCopy(CliContext& ctx, QStringList& args) {
    const QString number = oneNumber(args);
    // The copy's new number is printed last, after the confirmation.
    const QString made = ctx.take(orders(ctx).copy(number));
    ctx.print(Orders::copyConfirmation() + QLatin1Char('\n') + made,
              QJsonObject{{"from", number}, {"number", made}});
    return 0;
}

int runDelete(CliContext& ctx, QStringList& args) {
    const QString number = oneNumber(args);
    ctx.take(orders(ctx).remove(number));
    ctx.print(QStringLiteral("已删除客户订单 %1").arg(number), QJsonObject{{"deleted", number}});
    return 0;
}

int runPdf(CliContext& ctx, QStringList& args) {
    const QString out = takeOption(args, QStringLiteral("-o"));
    const QString format = takeOption(args, QStringLiteral("--format"));
    // The number, --format and -o are all required. The usage lists the two fixed formats plus
    // OrderPrint::packingFormats.
    if (args.size() != 1 || out.isEmpty() || format.isEmpty())
        throw CliError(QStringLiteral("用法: order pdf 订单编号 --format 格式 -o 文件.pdf\n格式: "
                                      "客户订单, 生产通知单, ") +
                       OrderPrint::packingFormats().join(QStringLiteral(", ")));
    const QString number = args.takeFirst();
    ctx.take(OrderPrint(ctx.db(), ctx.session()).toPdf(number, format, out));
    ctx.print(out, QJsonObject{{"number", number}, {"format", format}, {"file", out}});
    return 0;
}

int runOrder(CliContext& ctx, QStringList& args) {
    // With no arguments the verb is empty, matches nothing and falls through to the usage error.
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb == QLatin1String("new")) return runNew(ctx, args);
    if (verb == QLatin1String("show")) return runShow(ctx, args);
    if (verb == QLatin1String("list")) return runList(ctx, args);
    if (verb == QLatin1String("audit")) return runAudit(ctx, args, false);
    if (verb == QLatin1String("unaudit")) return runAudit(ctx, args, true);
    if (verb == QLatin1String("copy")) return runCopy(ctx, args);
    if (verb == QLatin1String("delete")) return runDelete(ctx, args);
    if (verb == QLatin1String("pdf")) return runPdf(ctx, args);
    throw CliError(QStringLiteral("用法:\n") + kUsage);
}

}  // namespace

void addOrderCommands(CommandTable& table) {
    // Registers "order" with a synopsis, a help text and runOrder as its handler.
    table[QStringLiteral("order")] = {
        QStringLiteral("order new|show|list|audit|unaudit|copy|delete|pdf ..."),
        QStringLiteral("客户订单: 开单 (new --customer 客户 [--city 城市] [--due 日期] --line "
                       "编号:数量[:单价] …, 最后一行是订单编号); 查看 (show 订单编号); 查询 (list "
                       "[--query 文字] [--remaining]); 审核 (audit); 反审核 (unaudit, 要管理权限); "
                       "复制 (copy); 删除 (delete, 已审核的要管理权限); 打印 (pdf 订单编号 "
                       "--format 客户订单|生产通知单|箱单 -o 文件, 生产通知单标记已排产)"),
        runOrder};
}

}  // namespace dd::cli
