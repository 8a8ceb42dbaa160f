// import, export: products and customers to and from spreadsheets; customer, supplier, price
// and basic: the master lists.
#include <QFileInfo>
#include <QJsonArray>
#include <QSqlRecord>

#include "CliContext.h"
#include "admin/Rights.h"
#include "core/Money.h"
#include "data/SpreadsheetReader.h"
#include "masterdata/BasicLists.h"
#include "masterdata/Customers.h"
#include "masterdata/Pickers.h"
#include "masterdata/ProductsTransfer.h"
#include "masterdata/Suppliers.h"

namespace dd::cli {

namespace {

// Which list a command acts on, and the right its window needs in the program.
Action actionFor(const QString& what) {
    if (what == QLatin1String("products")) return Action::OpenProductMaintenance;
    if (what == QLatin1String("customers")) return Action::OpenCustomerMaintenance;
    // Any other list name is an input error, and the callers check it before logging in.
    throw CliError(QStringLiteral("只能导入或导出 customers 或 products, 不是: %1").arg(what));
}

int runImport(CliContext& ctx, QStringList& args) {
    // Exactly the list name and the file must be given; the file's type is not checked here.
    if (args.size() != 2) throw CliError(QStringLiteral("用法: import customers|products FILE"));
    const QString what = args.takeFirst();
    const QString file = args.takeFirst();
    const Action action = actionFor(what);
    // The right checked is the one actionFor picked for that list's maintenance window.
    ctx.take(Rights::check(ctx.session(), action));
    Outcome<int> r = what == QLatin1String("products")
                         ? ProductsTransfer(ctx.db()).importFile(file)
                         : CustomersTransfer(ctx.db()).importFile(file);
    if (!r) {
        // The message's line breaks are the message box's; a terminal needs newlines.
        Refusal refusal = r.refusal();
        // Each \r becomes \n, so a "\r\n" pair prints as two newlines.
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
    // The suffix check ignores case and runs before the login: "out.XLSX" passes, while "out.xls"
    // or "out" is refused.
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

// The rows of a list query as text lines (tab-separated columns) and as JSON objects; `rk` (the
// row key) is printed as "id".
void printRows(CliContext& ctx, QSqlQuery& q, const QStringList& columns) {
    QStringList lines;
    QJsonArray rows;
    while (q.next()) {
        // The row key rk is always the first text cell and the JSON "id", and the other cells
        // follow `columns` in order. With no rows the output is an empty line or an empty array.
        QStringList cells{q.value(QStringLiteral("rk")).toString()};
        QJsonObject row{{"id", q.value(QStringLiteral("rk")).toLongLong()}};
        for (const QString& c : columns) {
            cells << q.value(c).toString();
            // JSON gets the typed value and the text line its string form, so a number prints as
            // text but stays numeric in JSON.
            row.insert(c, jsonValueOf(q.value(c)));
        }
        lines << cells.join(QLatin1Char('\t'));
        rows.append(row);
    }
    ctx.print(lines.join(QLatin1Char('\n')), rows);
}

// Options of `add` → list columns.
QVariantMap takeFields(QStringList& args, const QList<std::pair<const char*, const char*>>& map) {
    QVariantMap values;
    for (const auto& [option, column] : map) {
        const QString v = takeOption(args, QString::fromUtf8(option));
        // Absent options and empty values are left out of the map entirely, unlike cheque add,
        // which inserts every text column.
        if (!v.isEmpty()) values.insert(QString::fromUtf8(column), v);
    }
    return values;
}

const char* const kCustomerUsage =
    "用法: customer list [--query TEXT] | customer add NAME [--code C] [--contact X] [--phone P] "
    "[--mobile M] [--fax F] [--qq Q] [--email E] [--address A] [--note N] [--parent NAME] | "
    "customer delete NAME";

int runCustomer(CliContext& ctx, QStringList& args) {
    // With no words at all, the usage error comes before the database is opened.
    if (args.isEmpty()) throw CliError(QString::fromUtf8(kCustomerUsage));
    const QString verb = args.takeFirst();
    // This is built before the verb is checked, so from here on the database is opened and logged
    // in, even for a verb that turns out unknown.
    Customers customers(ctx.db());
    if (verb == QLatin1String("list")) {
        const QString query = takeOption(args, QStringLiteral("--query"));
        expectNoMore(args);
        // Listing needs the customer maintenance right, as add and delete do. expectNoMore runs
        // first, so option errors are reported before the right is checked.
        ctx.take(Rights::check(ctx.session(), Action::OpenCustomerMaintenance));
        QSqlQuery q = customers.list(query);
        printRows(ctx, q, Customers::listColumns());
        return 0;
    }
    // Both add and delete need NAME next, and it is trimmed before use.
    if (args.isEmpty()) throw CliError(QString::fromUtf8(kCustomerUsage));
    const QString name = args.takeFirst().trimmed();
    if (verb == QLatin1String("add")) {
        QVariantMap values = takeFields(args, {{"--code", "客户编号"},
                                               {"--contact", "联系人"},
                                               {"--phone", "联系电话"},
                                               {"--mobile", "手机"},
                                               {"--fax", "传真"},
                                               {"--qq", "QQ"},
                                               {"--email", "EMAIL"},
                                               {"--address", "送货地址"},
                                               {"--note", "备注"}});
        const QString parent = takeOption(args, QStringLiteral("--parent"));
        expectNoMore(args);
        ctx.take(Rights::check(ctx.session(), Action::OpenCustomerMaintenance));
        qint64 father = 0;
        // Without --parent the new customer's parent id is 0; a given parent must exist and is
        // looked up by its trimmed name.
        if (!parent.isEmpty()) {
            const auto p = customers.psidOf(parent.trimmed());
            if (!p)
                throw CliRefusal(Refusal::warning(QStringLiteral("客户“%1”不存在!").arg(parent)));
            father = *p;
        }
        values.insert(QStringLiteral("客户名称"), name);
        // The outcome of add gives the new psid, which is printed as "id" together with the parent
        // id as FatherId.
        const qint64 psid = ctx.take(customers.add(values, father, true));
        ctx.print(QStringLiteral("已增加客户 %1 (%2)").arg(name).arg(psid),
                  QJsonObject{{"id", psid}, {"客户名称", name}, {"FatherId", father}});
        return 0;
    }
    if (verb == QLatin1String("delete")) {
        expectNoMore(args);
        ctx.take(Rights::check(ctx.session(), Action::OpenCustomerMaintenance));
        // A customer that cannot be found by this name is a refusal, and remove is never called.
        const auto psid = customers.psidOf(name);
        if (!psid) throw CliRefusal(Refusal::warning(QStringLiteral("客户“%1”不存在!").arg(name)));
        ctx.take(customers.remove(*psid));
        ctx.print(QStringLiteral("已删除客户 %1").arg(name),
                  QJsonObject{{"id", *psid}, {"客户名称", name}});
        return 0;
    }
    throw CliError(QString::fromUtf8(kCustomerUsage));
}

const char* const kSupplierUsage =
    "用法: supplier list [--query TEXT] | supplier add NAME [--code C] [--phone P] [--mobile M] "
    "[--fax F] [--email E] [--qq Q] [--address A] | supplier delete NAME";

// Unlike the customer commands, every supplier verb needs only a successful login; no right is
// checked.
int runSupplier(CliContext& ctx, QStringList& args) {
    if (args.isEmpty()) throw CliError(QString::fromUtf8(kSupplierUsage));
    const QString verb = args.takeFirst();
    Suppliers suppliers(ctx.db());
    if (verb == QLatin1String("list")) {
        const QString query = takeOption(args, QStringLiteral("--query"));
        expectNoMore(args);
        ctx.session();
        QSqlQuery q = suppliers.list(query);
        printRows(ctx, q, Suppliers::listColumns());
        return 0;
    }
    if (args.isEmpty()) throw CliError(QString::fromUtf8(kSupplierUsage));
    const QString name = args.takeFirst().trimmed();
    if (verb == QLatin1String("add")) {
        QVariantMap values = takeFields(args, {{"--code", "编号"},
                                               {"--phone", "电话"},
                                               {"--mobile", "手机"},
                                               {"--fax", "传真"},
                                               {"--email", "EMAIL"},
                                               {"--qq", "QQ"},
                                               {"--address", "地址"}});
        expectNoMore(args);
        ctx.session();
        values.insert(QStringLiteral("名称"), name);
        const qint64 key = ctx.take(suppliers.add(values, true));
        ctx.print(QStringLiteral("已增加供应商 %1").arg(name),
                  QJsonObject{{"id", key}, {"名称", name}});
        return 0;
    }
    if (verb == QLatin1String("delete")) {
        expectNoMore(args);
        ctx.session();
        // The supplier is looked up by its trimmed name; a missing one is refused before remove is
        // called.
        const auto key = suppliers.keyOf(name);
        if (!key) throw CliRefusal(Refusal::warning(QStringLiteral("供应商“%1”不存在!").arg(name)));
        suppliers.remove(*key);
        ctx.print(QStringLiteral("已删除供应商 %1").arg(name),
                  QJsonObject{{"id", *key}, {"名称", name}});
        return 0;
    }
    throw CliError(QString::fromUtf8(kSupplierUsage));
}

const char* const kPriceUsage =
    "用法: price add --product CODE (--customer NAME | --supplier NAME) --price P [--note N]";

int runPrice(CliContext& ctx, QStringList& args) {
    // takeFirst inside the condition consumes the verb, so only "add" continues.
    if (args.isEmpty() || args.takeFirst() != QLatin1String("add"))
        throw CliError(QString::fromUtf8(kPriceUsage));
    const QString product = takeOption(args, QStringLiteral("--product"));
    const QString customer = takeOption(args, QStringLiteral("--customer"));
    const QString supplier = takeOption(args, QStringLiteral("--supplier"));
    // takeOption returns empty both for an absent option and for an empty value, so presence is
    // checked first. --price "" passes and reaches PriceRows::set, while no --price at all is a
    // usage error.
    const bool hasPrice = args.contains(QStringLiteral("--price"));
    const QString price = takeOption(args, QStringLiteral("--price"));
    const QString note = takeOption(args, QStringLiteral("--note"));
    expectNoMore(args);
    // customer.isEmpty() == supplier.isEmpty() holds when both or neither are given, so exactly
    // one of --customer and --supplier is required.
    if (product.isEmpty() || !hasPrice || customer.isEmpty() == supplier.isEmpty())
        throw CliError(QString::fromUtf8(kPriceUsage));
    // Both price lists are guarded by the product maintenance right.
    ctx.take(Rights::check(ctx.session(), Action::OpenProductMaintenance));
    const auto list =
        customer.isEmpty() ? Products::PriceList::Supplier : Products::PriceList::Customer;
    const QString party = customer.isEmpty() ? supplier : customer;
    // A true outcome is printed as 已增加 and a false one as 已修改.
    const bool added = ctx.take(PriceRows::set(ctx.db(), list, product, party, price, note));
    // The JSON key is "supplier" or "customer" after the option given. A price Money::parse cannot
    // read shows as 0 in JSON, while the text line shows it as typed.
    ctx.print(QStringLiteral("%1 %2 的价格 %3 (%4)")
                  .arg(product.trimmed(), party.trimmed(), price.trimmed(),
                       added ? QStringLiteral("已增加") : QStringLiteral("已修改")),
              QJsonObject{{"product", product.trimmed()},
                          {customer.isEmpty() ? "supplier" : "customer", party.trimmed()},
                          {"price", Money::parse(price).value.value_or(0)},
                          {"added", added}});
    return 0;
}

const char* const kBasicUsage = "用法: basic list [KIND] | basic add KIND NAME";

int runBasic(CliContext& ctx, QStringList& args) {
    if (args.isEmpty()) throw CliError(QString::fromUtf8(kBasicUsage));
    const QString verb = args.takeFirst();
    BasicLists lists(ctx.db());
    if (verb == QLatin1String("list")) {
        // One word names the kind, and a second word is rejected by expectNoMore.
        const QString kind = args.isEmpty() ? QString() : args.takeFirst();
        expectNoMore(args);
        ctx.session();
        if (kind.isEmpty()) {
            QSqlQuery q = lists.kinds();
            QStringList lines;
            QJsonArray rows;
            while (q.next()) {
                // The kinds query gives zid in column 0 and the kind name in column 1; only the
                // name goes to the text line.
                const QString name = q.value(1).toString();
                lines << name;
                rows.append(QJsonObject{{"zid", q.value(0).toLongLong()}, {"资料类别", name}});
            }
            ctx.print(lines.join(QLatin1Char('\n')), rows);
            return 0;
        }
        // An unknown kind is refused instead of printing an empty list.
        if (!lists.kindId(kind))
            throw CliRefusal(Refusal::warning(QStringLiteral("没有资料类别“%1”!").arg(kind)));
        const QStringList names = lists.entryNames(kind);
        ctx.print(names.join(QLatin1Char('\n')), QJsonArray::fromStringList(names));
        return 0;
    }
    if (verb == QLatin1String("add")) {
        // add takes exactly KIND and NAME and needs the system settings right, while list needs
        // only the login.
        if (args.size() != 2) throw CliError(QString::fromUtf8(kBasicUsage));
        const QString kind = args.takeFirst();
        const QString name = args.takeFirst();
        ctx.take(Rights::check(ctx.session(), Action::OpenSystemSettings));
        const auto zid = lists.kindId(kind);
        if (!zid) throw CliRefusal(Refusal::warning(QStringLiteral("没有资料类别“%1”!").arg(kind)));
        const qint64 key = ctx.take(lists.addEntry(*zid, name));
        // The name is shown trimmed in both the text and the JSON.
        ctx.print(QStringLiteral("已在“%1”中增加 %2").arg(kind, name.trimmed()),
                  QJsonObject{{"id", key}, {"资料类别", kind}, {"名称", name.trimmed()}});
        return 0;
    }
    throw CliError(QString::fromUtf8(kBasicUsage));
}

}  // namespace

// All six commands are registered under their first word; a later registration of the same word
// replaces the earlier one.
void addMasterDataCommands(CommandTable& table) {
    table[QStringLiteral("customer")] = {QStringLiteral("customer list|add|delete ..."),
                                         QStringLiteral("客户资料: 列出、增加、删除 (管理权限)"),
                                         runCustomer};
    table[QStringLiteral("supplier")] = {QStringLiteral("supplier list|add|delete ..."),
                                         QStringLiteral("供应商资料: 列出、增加、删除"),
                                         runSupplier};
    table[QStringLiteral("price")] = {
        QStringLiteral("price add --product CODE --customer|--supplier NAME --price P"),
        QStringLiteral("设置产品的客户或供应商单价"), runPrice};
    table[QStringLiteral("basic")] = {QStringLiteral("basic list [KIND] | basic add KIND NAME"),
                                      QStringLiteral("选择资料 (车牌、付款方式、单位…)"), runBasic};
    table[QStringLiteral("import")] = {
        QStringLiteral("import customers|products FILE"),
        QStringLiteral("从 .xlsx/.xls/.csv 导入客户或产品 (已有的跳过)"), runImport};
    table[QStringLiteral("export")] = {QStringLiteral("export customers|products FILE.xlsx"),
                                       QStringLiteral("把客户或产品资料导出为 .xlsx"), runExport};
}

}  // namespace dd::cli
