// cheque add/list/pdf, label pdf: the cheque register and barcode labels without windows.
#include <QFileInfo>
#include <QJsonArray>

#include "CliContext.h"
#include "cheques/BarcodeLabels.h"
#include "cheques/ChequePrint.h"
#include "cheques/Cheques.h"

namespace dd::cli {

namespace {

// Each key of the cheque map becomes a JSON key as it stands (the Chinese column names), and
// values go through jsonValueOf, so numbers stay numbers and dates become ISO text.
QJsonObject jsonOf(const QVariantMap& cheque) {
    QJsonObject o;
    for (auto it = cheque.begin(); it != cheque.end(); ++it)
        o.insert(it.key(), jsonValueOf(it.value()));
    return o;
}

// A render failure becomes a CliError that carries the renderer's own message, so it ends the
// command like any input error.
void writePdf(const report::Report& r, const QString& out) {
    QString error;
    if (!r.renderToPdf(out, &error)) throw CliError(error);
}

// Every option is parsed and checked before ctx.session(), so a bad option is reported without
// opening the database or logging in.
int runAdd(CliContext& ctx, QStringList& args) {
    // Options and the columns they fill.
    static const QList<std::pair<const char*, const char*>> texts = {
        {"--payee", "收款人"},           {"--purpose", "用途"},       {"--bank", "银行名称"},
        {"--paying-bank", "付款行名称"}, {"--account", "出票人帐号"}, {"--stub-bank", "存根银行"},
        {"--info1", "附加信息1"},        {"--info2", "附加信息2"},    {"--info3", "附加信息3"},
        {"--head", "单位主管"},          {"--accountant", "会计"}};
    QVariantMap cheque = Cheques::blank();
    // Each text option is inserted even when absent, so unless its option is given, a column the
    // blank cheque had is overwritten with an empty string.
    for (const auto& [option, column] : texts)
        cheque.insert(QString::fromUtf8(column), takeOption(args, QString::fromLatin1(option)));
    const QString currency = takeOption(args, QStringLiteral("--currency"));
    // The currency is set only when given; otherwise the blank cheque's value stays.
    if (!currency.isEmpty()) {
        if (!Cheques::currencies().contains(currency))
            throw CliError(QStringLiteral("币别只能是 %1, 不是: %2")
                               .arg(Cheques::currencies().join(QStringLiteral("、")), currency));
        cheque.insert(QStringLiteral("币别"), currency);
    }
    const QString dateText = takeOption(args, QStringLiteral("--date"));
    // Without --date the context clock supplies today, which honours --today. Text that is not
    // YYYY-MM-DD gives an invalid date and the error below.
    const QDate date =
        dateText.isEmpty() ? ctx.clock().today() : QDate::fromString(dateText, Qt::ISODate);
    if (!date.isValid())
        throw CliError(QStringLiteral("日期无效: %1 (格式 YYYY-MM-DD)").arg(dateText));
    Cheques::setDate(cheque, date);
    const QString amount = takeOption(args, QStringLiteral("--amount"));
    // An empty --amount is still handed to parseAmount; whatever it refuses becomes a CliRefusal
    // through take.
    Cheques::setAmount(cheque, ctx.take(Cheques::parseAmount(amount)));
    expectNoMore(args);
    ctx.session();
    Cheques register_(ctx.db());
    // The number the register returns is added to the map as 编号 only for the printed result.
    const qint64 number = register_.insert(cheque);
    cheque.insert(QStringLiteral("编号"), number);
    ctx.print(QString::number(number), jsonOf(cheque));
    return 0;
}

int runList(CliContext& ctx, QStringList& args) {
    expectNoMore(args);
    ctx.session();
    const QList<QVariantMap> rows = Cheques(ctx.db()).list();
    QJsonArray array;
    QStringList lines;
    for (const QVariantMap& c : rows) {
        array.append(jsonOf(c));
        // One tab-separated line per cheque: the number, then year-month-day joined from the three
        // 小 date columns, then the payee, the currency mark directly followed by the amount text,
        // and the purpose.
        lines << QStringLiteral("%1\t%2\t%3\t%4%5\t%6")
                     .arg(c.value(QStringLiteral("编号")).toString(),
                          c.value(QStringLiteral("日期年小")).toString() + QLatin1Char('-') +
                              c.value(QStringLiteral("日期月小")).toString() + QLatin1Char('-') +
                              c.value(QStringLiteral("日期日小")).toString(),
                          c.value(QStringLiteral("收款人")).toString(),
                          Cheques::currencyMark(c.value(QStringLiteral("币别")).toString()),
                          Cheques::amountText(Cheques::amountOf(c)),
                          c.value(QStringLiteral("用途")).toString());
    }
    ctx.print(lines.join(QLatin1Char('\n')), array);
    return 0;
}

int runPdf(CliContext& ctx, QStringList& args) {
    const QString name = takeOption(args, QStringLiteral("--template"));
    QString out = takeOption(args, QStringLiteral("-o"));
    // -o wins over --output. If both are given, --output and its value stay in args and the size
    // check below rejects the command.
    if (out.isEmpty()) out = takeOption(args, QStringLiteral("--output"));
    const QString password = takeOption(args, QStringLiteral("--pay-password"));
    // Once the options are taken, exactly the cheque number must remain.
    if (args.size() != 1 || out.isEmpty())
        throw CliError(QStringLiteral(
            "用法: cheque pdf 编号 [--template 横打|纵打|无存根横打|无存根纵打] -o 文件.pdf"));
    bool ok = false;
    const qint64 number = args.takeFirst().toLongLong(&ok);
    if (!ok) throw CliError(QStringLiteral("支票编号应为数字"));
    // Without --template the 横打 variant is used.
    const auto variant = ChequePrint::variantNamed(name.isEmpty() ? QStringLiteral("横打") : name);
    if (!variant)
        throw CliError(
            QStringLiteral("未知的支票格式: %1 (横打、纵打、无存根横打、无存根纵打)").arg(name));
    ctx.session();
    const auto cheque = Cheques(ctx.db()).find(number);
    // The number parsed, so a cheque that is not found is a refusal rather than an input error.
    if (!cheque)
        throw CliRefusal(Refusal::warning(QStringLiteral("没有编号为 %1 的支票").arg(number)));
    const report::Report r =
        ctx.take(ChequePrint::prepare(ctx.dataFolder(), *variant, *cheque, password));
    writePdf(r, out);
    const QString path = QFileInfo(out).absoluteFilePath();
    ctx.print(path,
              QJsonObject{
                  {"编号", number}, {"template", ChequePrint::fileName(*variant)}, {"file", path}});
    return 0;
}

int runCheque(CliContext& ctx, QStringList& args) {
    // With no verb the string is empty, matches no branch and falls through to the usage error.
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb == QLatin1String("add")) return runAdd(ctx, args);
    if (verb == QLatin1String("list")) return runList(ctx, args);
    if (verb == QLatin1String("pdf")) return runPdf(ctx, args);
    throw CliError(QStringLiteral("用法: cheque add|list|pdf ..."));
}

int runLabel(CliContext& ctx, QStringList& args) {
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb != QLatin1String("pdf"))
        throw CliError(
            QStringLiteral("用法: label pdf --product 商品编号 --count 数量 -o 文件.pdf"));
    const QString code = takeOption(args, QStringLiteral("--product"));
    const QString count = takeOption(args, QStringLiteral("--count"));
    QString out = takeOption(args, QStringLiteral("-o"));
    if (out.isEmpty()) out = takeOption(args, QStringLiteral("--output"));
    // Leftover words are reported as unrecognised before a missing --product or -o is reported.
    expectNoMore(args);
    if (code.isEmpty() || out.isEmpty())
        throw CliError(
            QStringLiteral("用法: label pdf --product 商品编号 --count 数量 -o 文件.pdf"));
    // The --count text goes to parseCount even when empty; a refusal stops the command before the
    // database is opened.
    const int n = ctx.take(BarcodeLabels::parseCount(count));
    ctx.session();
    const report::Report r = ctx.take(BarcodeLabels(ctx.db()).prepare(ctx.dataFolder(), code, n));
    writePdf(r, out);
    const QString path = QFileInfo(out).absoluteFilePath();
    ctx.print(path, QJsonObject{{"product", code}, {"count", n}, {"file", path}});
    return 0;
}

}  // namespace

// Assigning by key replaces any earlier entry with the same first word.
void addChequeCommands(CommandTable& table) {
    table[QStringLiteral("cheque")] = {
        QStringLiteral("cheque add --payee P --amount A [--date D] [--currency C] ..."),
        QStringLiteral("登记支票 (--bank --paying-bank --account --purpose --stub-bank "
                       "--info1..3 --head --accountant); cheque list 列出支票; "
                       "cheque pdf 编号 --template 横打|纵打|无存根横打|无存根纵打 "
                       "[--pay-password 密码] -o 文件.pdf"),
        runCheque};
    table[QStringLiteral("label")] = {QStringLiteral("label pdf --product CODE --count N -o OUT"),
                                      QStringLiteral("把商品的条码标签 (0~60 个) 打印为 PDF"),
                                      runLabel};
}

}  // namespace dd::cli
