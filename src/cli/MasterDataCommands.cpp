// import, export: products and customers to and from spreadsheets.
#include <QFileInfo>

#include "CliContext.h"
#include "admin/Rights.h"
#include "data/SpreadsheetReader.h"
#include "masterdata/ProductsTransfer.h"

namespace dd::cli {

namespace {

// Which list a command acts on, and the right its window needs in the program.
Action actionFor(const QString& what) {
    if (what == QLatin1String("products")) return Action::OpenProductMaintenance;
    if (what == QLatin1String("customers")) return Action::OpenCustomerMaintenance;
    throw CliError(QStringLiteral("只能导入或导出 customers 或 products, 不是: %1").arg(what));
}

int runImport(CliContext& ctx, QStringList& args) {
    if (args.size() != 2) throw CliError(QStringLiteral("用法: import customers|products FILE"));
    const QString what = args.takeFirst();
    const QString file = args.takeFirst();
    const Action action = actionFor(what);
    ctx.take(Rights::check(ctx.session(), action));
    Outcome<int> r = what == QLatin1String("products")
                         ? ProductsTransfer(ctx.db()).importFile(file)
                         : CustomersTransfer(ctx.db()).importFile(file);
    if (!r) {
        // The message's line breaks are the message box's; a terminal needs newlines.
        Refusal refusal = r.refusal();
        refusal.message.replace(u'\r', u'\n');
        throw CliRefusal(refusal);
    }
    const int added = r.value();
    ctx.print(QStringLiteral("已导入 %1 行").arg(added),
              QJsonObject{{"list", what}, {"added", added}});
    return 0;
}

int runExport(CliContext& ctx, QStringList& args) {
    if (args.size() != 2)
        throw CliError(QStringLiteral("用法: export customers|products FILE.xlsx"));
    const QString what = args.takeFirst();
    const QString file = args.takeFirst();
    const Action action = actionFor(what);
    if (QFileInfo(file).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        throw CliError(QStringLiteral("导出文件须以 .xlsx 结尾: %1").arg(file));
    ctx.take(Rights::check(ctx.session(), action));
    int rows = 0;
    try {
        rows = what == QLatin1String("products") ? ProductsTransfer(ctx.db()).exportFile(file)
                                                 : CustomersTransfer(ctx.db()).exportFile(file);
    } catch (const SpreadsheetError& e) {
        throw CliError(e.message());
    }
    const QString path = QFileInfo(file).absoluteFilePath();
    ctx.print(QStringLiteral("已导出 %1 行到 %2").arg(rows).arg(path),
              QJsonObject{{"list", what}, {"rows", rows}, {"file", path}});
    return 0;
}

}  // namespace

void addMasterDataCommands(CommandTable& table) {
    table[QStringLiteral("import")] = {
        QStringLiteral("import customers|products FILE"),
        QStringLiteral("从 .xlsx/.xls/.csv 导入客户或产品 (已有的跳过)"), runImport};
    table[QStringLiteral("export")] = {QStringLiteral("export customers|products FILE.xlsx"),
                                       QStringLiteral("把客户或产品资料导出为 .xlsx"), runExport};
}

}  // namespace dd::cli
