// template: rendering report templates without the program, for support and tests.
// report: the statistics, the customer statement, profit, stock alarm and customer balances.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "CliContext.h"
#include "admin/Rights.h"
#include "data/BuiltinTemplates.h"
#include "data/SpreadsheetReader.h"
#include "orders/OverdueOrders.h"
#include "printing/FormatRegistry.h"
#include "purchasing/PurchaseReconciliation.h"
#include "report/Report.h"
#include "report/TemplateLimits.h"
#include "reports/CustomerBalances.h"
#include "reports/CustomerStatement.h"
#include "reports/DeliveryStatistics.h"
#include "reports/Profit.h"
#include "reports/ReportTable.h"
#include "reports/StockAlarm.h"

namespace dd::cli {

namespace {

// A path that exists on disk is read as a file. Otherwise the name is looked up among the built-in
// templates, first by format name and then by file name. An empty result at each step counts as
// "not found".
QByteArray readTemplate(const QString& source) {
    if (QFileInfo::exists(source)) {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly))
            throw CliError(QStringLiteral("无法读取模板 %1: %2").arg(source, f.errorString()));
        return f.readAll();
    }
    // Not a file: a built-in template by its format name or file name.
    QByteArray xml = BuiltinTemplates::xmlOfFormat(source);
    if (xml.isEmpty()) xml = BuiltinTemplates::xml(source);
    if (xml.isEmpty()) throw CliError(QStringLiteral("找不到模板: %1").arg(source));
    return xml;
}

// An empty argument gives an empty object, so bind() changes nothing. Text that starts with '{'
// after trimming is parsed as inline JSON. Anything else is read as a file path. The result must
// be a JSON object; an array is rejected even when it parses.
QJsonObject readData(const QString& data) {
    if (data.isEmpty()) return {};
    QByteArray bytes;
    if (data.trimmed().startsWith(QLatin1Char('{'))) {
        bytes = data.toUtf8();
    } else {
        QFile f(data);
        if (!f.open(QIODevice::ReadOnly))
            throw CliError(QStringLiteral("无法读取数据文件 %1: %2").arg(data, f.errorString()));
        bytes = f.readAll();
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (doc.isNull() || !doc.isObject())
        throw CliError(QStringLiteral("数据不是 JSON 对象: %1 (位置 %2)")
                           .arg(err.errorString())
                           .arg(err.offset));
    return doc.object();
}

// {"datasets": {"sdbst": [{...}, ...]}, "objects": {"Memo22": {"text": "…", "visible": false,
//  "printable": false, "format": "%2.3n", "barcode": "…"}}, "copies": 2}
void bind(report::Report& r, const QJsonObject& data) {
    // A dataset value may be a single object, which becomes one row, or an array of objects, one
    // row each. An array entry that is not an object becomes an empty row through toObject().
    const QJsonObject datasets = data.value(QStringLiteral("datasets")).toObject();
    for (auto it = datasets.begin(); it != datasets.end(); ++it) {
        QList<QVariantMap> rows;
        const QJsonValue v = it.value();
        if (v.isObject()) {
            rows << v.toObject().toVariantMap();
        } else {
            for (const QJsonValue& row : v.toArray())
                rows << row.toObject().toVariantMap();
        }
        r.setDataset(it.key(), rows);
    }
    const QJsonObject objects = data.value(QStringLiteral("objects")).toObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString name = it.key();
        if (!r.object(name)) continue;  // what the template lacks is skipped
        // Only the keys present are applied, so a property left out of the JSON keeps the
        // template's own value.
        if (o.contains(QStringLiteral("text")))
            r.setText(name, o.value(QStringLiteral("text")).toString());
        if (o.contains(QStringLiteral("barcode")))
            r.setBarcodeText(name, o.value(QStringLiteral("barcode")).toString());
        if (o.contains(QStringLiteral("visible")))
            r.setVisible(name, o.value(QStringLiteral("visible")).toBool());
        if (o.contains(QStringLiteral("printable")))
            r.setPrintable(name, o.value(QStringLiteral("printable")).toBool());
        if (o.contains(QStringLiteral("format")))
            r.setDisplayFormat(name, o.value(QStringLiteral("format")).toString());
        if (o.contains(QStringLiteral("picture"))) {
            const QString path = o.value(QStringLiteral("picture")).toString();
            QImage image;
            // A picture that cannot be loaded stops the whole render instead of printing an empty
            // frame.
            if (!image.load(path)) throw CliError(QStringLiteral("无法读取图片 %1").arg(path));
            r.setPicture(name, image);
        }
    }
    if (data.contains(QStringLiteral("copies"))) {
        const double copies = data.value(QStringLiteral("copies")).toDouble(-1);
        if (!(copies >= 1 && copies <= report::TemplateLimits::kMaxCopies) ||
            copies != std::floor(copies))
            throw CliError(QStringLiteral("份数须为 1 到 %1 的整数: %2")
                               .arg(report::TemplateLimits::kMaxCopies)
                               .arg(data.value(QStringLiteral("copies")).toVariant().toString()));
        r.setCopies(int(copies));
    }
}

// Only the "render" verb exists. The template is loaded, then data is bound, then the result is
// validated, prepared and rendered to PDF, and each failure stops with the report's error text.
// The page count printed comes from the prepared document.
int runTemplate(CliContext& ctx, QStringList& args) {
    if (args.isEmpty())
        throw CliError(QStringLiteral("用法: template render FILE [--data JSON] --pdf OUT"));
    const QString verb = args.takeFirst();
    if (verb != QLatin1String("render"))
        throw CliError(QStringLiteral("未知的 template 子命令: %1").arg(verb));
    // The global option of the same name is read first by main(); for this command it is the data.
    QString data = takeOption(args, QStringLiteral("--data"));
    // main() takes --data out of the arguments wherever it appears. A --data written after
    // "template render" therefore ends up in ctx.dataFolderOption, and this line recovers it.
    if (data.isEmpty()) data = ctx.dataFolderOption;
    const QString pdf = takeOption(args, QStringLiteral("--pdf"));
    // After the two options are taken, exactly one argument must remain: the template source.
    if (args.size() != 1 || pdf.isEmpty())
        throw CliError(QStringLiteral("用法: template render FILE [--data JSON] --pdf OUT"));
    const QString source = args.takeFirst();

    report::Report r;
    if (!r.load(readTemplate(source))) throw CliError(r.errorString());
    bind(r, readData(data));
    QString error;
    if (!r.validate(&error)) throw CliError(error);
    const report::PreparedDocument doc = r.prepare();
    if (!r.renderToPdf(pdf, &error)) throw CliError(error);
    ctx.print(QStringLiteral("已生成 %1 (%2 页)").arg(pdf).arg(doc.pages.size()),
              QJsonObject{{"pdf", pdf}, {"pages", int(doc.pages.size())}, {"copies", r.copies()}});
    return 0;
}

// ---- report ---------------------------------------------------------------------------------

const QString kReportUsage = QStringLiteral(
    "report stats --type customer|customer-month|plate|plate-month|salesman|salesman-month|month|"
    "product [--from D --to D] [--customer C] [--plate P] [--salesman S] [--product P] "
    "[--xlsx OUT]\n"
    "report statement [--customer C] [--from D --to D] [--product P] [--pdf OUT|--xlsx OUT]\n"
    "report profit [--from D --to D] [--customer C] [--plate P] [--status S] [--salesman S] "
    "[--xlsx OUT]\n"
    "report stock-alarm [--above] [--xlsx OUT]\n"
    "report balances [--from D --to D] [--customer C] [--xlsx OUT]\n"
    "report purchases [--from D --to D] [--supplier S] [--product P] [--xlsx OUT|--pdf OUT]\n"
    "report overdue [--from D --to D] [--customer C] [--xlsx OUT]");

// What one report printed: its rows read in full, the fields shown and their captions.
struct Shown {
    QString title;  // the report type, title of the export
    QString line;   // what the figures cover
    // The report's rows, read in full before anything is printed or exported.
    ReportTable table;
    // The fields shown, in column order, for the text, the JSON and the spreadsheet alike.
    QStringList fields;
    // Caption by field name. A field without an entry is shown under its own name.
    QHash<QString, QString> captions;
};

// Reads the seven filter options shared by stats, statement, profit and balances. Options that are
// absent stay empty.
ReportFilter takeFilter(QStringList& args) {
    ReportFilter f;
    f.dateFrom = takeOption(args, QStringLiteral("--from"));
    f.dateTo = takeOption(args, QStringLiteral("--to"));
    f.customer = takeOption(args, QStringLiteral("--customer"));
    f.plate = takeOption(args, QStringLiteral("--plate"));
    f.salesman = takeOption(args, QStringLiteral("--salesman"));
    f.product = takeOption(args, QStringLiteral("--product"));
    f.status = takeOption(args, QStringLiteral("--status"));
    return f;
}

// Empty when ReportPeriod::read finds no period in the filter.
QString periodText(const ReportFilter& f) {
    const auto p = ReportPeriod::read(f);
    return p ? p->text() : QString();
}

// The fields of `wanted` the table has, in that order.
QStringList present(const ReportTable& t, const QStringList& wanted) {
    QStringList out;
    for (const QString& f : wanted)
        if (t.columnOf(f) >= 0) out << f;
    return out;
}

// With --xlsx, writes the spreadsheet and prints only its path and row count. Otherwise it prints
// the period line, the caption row, one tab-separated line per row and a totals line, and the JSON
// gets the columns, rows and sums.
void output(CliContext& ctx, const Shown& s, const QString& xlsx) {
    QStringList captions;
    for (const QString& f : s.fields)
        captions << s.captions.value(f, f);
    if (!xlsx.isEmpty()) {
        try {
            s.table.writeXlsx(xlsx, s.title, s.fields, captions);
        } catch (const SpreadsheetError& e) {
            // Turned into a CliError so main() reports it like any other input error, with exit
            // status 1.
            throw CliError(e.message());
        }
        ctx.print(QStringLiteral("已导出 %1 (%2 行)").arg(xlsx).arg(s.table.rows.size()),
                  QJsonObject{{"xlsx", xlsx}, {"rows", int(s.table.rows.size())}});
        return;
    }
    QJsonArray rows;
    QStringList lines{s.line, captions.join(QLatin1Char('\t'))};
    for (int r = 0; r < s.table.rows.size(); ++r) {
        QJsonObject o;
        QStringList cells;
        for (const QString& f : s.fields) {
            const QVariant v = s.table.value(r, f);
            o.insert(f, jsonValueOf(v));
            // Summed fields are shown with 2 decimals, except "数量", which like every unsummed
            // field is passed -1.
            cells << shownText(v, s.table.sums.contains(f) && f != QStringLiteral("数量") ? 2 : -1);
        }
        rows.append(o);
        lines << cells.join(QLatin1Char('\t'));
    }
    QJsonObject sums;
    QStringList total;
    // Every sum is listed, even for a field that is not shown, under its caption or its own name.
    for (auto it = s.table.sums.begin(); it != s.table.sums.end(); ++it) {
        sums.insert(it.key(), it.value());
        total << QStringLiteral("%1 %2").arg(
            s.captions.value(it.key(), it.key()),
            shownText(it.value(), it.key() == QStringLiteral("数量") ? -1 : 2));
    }
    // Sorted by text so the totals line comes out in a fixed order. For example: "合计: 3 行  数量 5
    // 金额 120.00".
    std::sort(total.begin(), total.end());
    lines << QStringLiteral("合计: %1 行  %2")
                 .arg(s.table.rows.size())
                 .arg(total.join(QStringLiteral("  ")));
    ctx.print(lines.join(QLatin1Char('\n')),
              QJsonObject{{"report", s.title},
                          {"period", s.line},
                          {"columns", QJsonArray::fromStringList(s.fields)},
                          {"rows", rows},
                          {"sums", sums}});
}

// --xlsx is taken before the verb is chosen, so every verb accepts it. stock-alarm, purchases and
// overdue run before the OpenReports rights check below. stats, statement, profit and balances
// only run after that check.
int runReport(CliContext& ctx, QStringList& args) {
    if (args.isEmpty()) throw CliError(QStringLiteral("用法:\n") + kReportUsage);
    const QString verb = args.takeFirst();
    Database& db = ctx.db();
    const Session& session = ctx.session();
    const QString xlsx = takeOption(args, QStringLiteral("--xlsx"));
    Shown s;

    if (verb == QLatin1String("stock-alarm")) {
        // With --above, the alarm lists stock above maximum and hides "库存下限". Without it, the
        // alarm lists stock below minimum and hides "库存上限". "进价" is hidden whenever showsCostPrice
        // is false for the session.
        const bool above = takeFlag(args, QStringLiteral("--above"));
        expectNoMore(args);
        StockAlarm alarm(db);
        const auto kind = above ? StockAlarm::Kind::AboveMaximum : StockAlarm::Kind::BelowMinimum;
        s.title = StockAlarm::reportName(kind);
        s.line = s.title;
        s.table = ReportTable::read(db, alarm.statement(kind));
        for (const QString& f : StockAlarm::fields()) {
            if (f == (above ? QStringLiteral("库存下限") : QStringLiteral("库存上限"))) continue;
            if (f == QStringLiteral("进价") && !alarm.showsCostPrice(session)) continue;
            s.fields << f;
        }
        s.captions = {{QStringLiteral("折扣"), QStringLiteral("折扣(%)")}};
        output(ctx, s, xlsx);
        return 0;
    }

    // The purchase reconciliation is open to every user.
    if (verb == QLatin1String("purchases")) {
        const QString pdf = takeOption(args, QStringLiteral("--pdf"));
        PurchaseFilter f;
        f.dateFrom = takeOption(args, QStringLiteral("--from"));
        f.dateTo = takeOption(args, QStringLiteral("--to"));
        f.supplier = takeOption(args, QStringLiteral("--supplier"));
        f.product = takeOption(args, QStringLiteral("--product"));
        expectNoMore(args);
        PurchaseReconciliation reconciliation(db);
        // --pdf prints the prepared reconciliation and returns, so a --xlsx given with it is not
        // used.
        if (!pdf.isEmpty()) {
            const auto r = ctx.take(reconciliation.prepare(ctx.dataFolder(), f));
            QString error;
            if (!r.renderToPdf(pdf, &error)) throw CliError(error);
            ctx.print(pdf, QJsonObject{{"pdf", pdf}});
            return 0;
        }
        s.title = PurchaseReconciliation::exportTitle();
        // A filter with only the two dates, so periodText describes the same period as the other
        // reports.
        ReportFilter dates;
        dates.dateFrom = f.dateFrom;
        dates.dateTo = f.dateTo;
        s.line = PurchaseReconciliation::title() + QStringLiteral("  ") + periodText(dates);
        s.table = ReportTable::read(db, ctx.take(reconciliation.statement(f)));
        s.fields = PurchaseReconciliation::fields();
        output(ctx, s, xlsx);
        return 0;
    }

    // The overdue orders are open to every user.
    if (verb == QLatin1String("overdue")) {
        OverdueFilter f;
        f.dateFrom = takeOption(args, QStringLiteral("--from"));
        f.dateTo = takeOption(args, QStringLiteral("--to"));
        f.customer = takeOption(args, QStringLiteral("--customer"));
        expectNoMore(args);
        ReportFilter dates;
        dates.dateFrom = f.dateFrom;
        dates.dateTo = f.dateTo;
        s.title = OverdueOrders::title();
        s.line = OverdueOrders::title() + QStringLiteral("  ") + periodText(dates);
        s.table = ReportTable::read(db, ctx.take(OverdueOrders(db).statement(f)));
        s.fields = OverdueOrders::fields();
        // Captions are stored only for fields whose caption differs from the field name, matching
        // output()'s fallback to the name.
        for (const QString& field : s.fields)
            if (OverdueOrders::caption(field) != field)
                s.captions.insert(field, OverdueOrders::caption(field));
        output(ctx, s, xlsx);
        return 0;
    }

    ctx.take(Rights::check(session, Action::OpenReports));
    if (verb == QLatin1String("stats")) {
        const QString type = takeOption(args, QStringLiteral("--type"));
        const ReportFilter f = takeFilter(args);
        expectNoMore(args);
        // A missing or unknown --type yields no kind and ends with the full usage text.
        const auto kind = DeliveryStatistics::fromCliName(type);
        if (!kind) throw CliError(QStringLiteral("用法:\n") + kReportUsage);
        s.title = DeliveryStatistics::title(*kind);
        s.line = DeliveryStatistics::titleLine(*kind, f);
        s.table = ReportTable::read(db, ctx.take(DeliveryStatistics(db).statement(*kind, f)));
        s.fields = DeliveryStatistics::fields(*kind);
        s.captions = ReportCaptions::statisticsGrid(db);
        // Whatever the statistics grid calls "客户名称" is replaced by the caption of the grouping
        // chosen by --type.
        s.captions.insert(QStringLiteral("客户名称"), DeliveryStatistics::groupCaption(*kind));
    } else if (verb == QLatin1String("statement")) {
        const QString pdf = takeOption(args, QStringLiteral("--pdf"));
        const ReportFilter f = takeFilter(args);
        expectNoMore(args);
        CustomerStatement statement(db);
        s.title = CustomerStatement::reportType();
        s.line = s.title + QStringLiteral("  ") + periodText(f);
        s.table = ReportTable::read(db, ctx.take(statement.statement(f)));
        // The table is read before the PDF check, so the PDF and the row count come from the same
        // rows. An empty result from printable means no template exists for the statement format.
        if (!pdf.isEmpty()) {
            const auto r = ctx.take(statement.printable(f, s.table));
            if (!r)
                throw CliError(QStringLiteral("报表格式\"%1\"没有报表模板")
                                   .arg(FormatRegistry::statementFormat()));
            QString error;
            if (!r->renderToPdf(pdf, &error)) throw CliError(error);
            ctx.print(QStringLiteral("已生成 %1 (%2 行)").arg(pdf).arg(s.table.rows.size()),
                      QJsonObject{{"pdf", pdf}, {"rows", int(s.table.rows.size())}});
            return 0;
        }
        // Keeps only the configured statement columns that the table actually has, in the
        // configured order.
        s.fields = present(s.table, StatementColumns(db).shownFields());
        s.captions = ReportCaptions::statisticsGrid(db);
    } else if (verb == QLatin1String("profit")) {
        const ReportFilter f = takeFilter(args);
        expectNoMore(args);
        s.title = Profit::title();
        s.line = s.title + QStringLiteral("  ") + periodText(f);
        s.table = ReportTable::read(db, ctx.take(Profit(db).statement(f)));
        s.fields = Profit::fields();
        // Renames "日期2" to "日期" and "折扣" to "折扣%" on output only; the field names in the JSON stay
        // unchanged.
        s.captions = {{QStringLiteral("日期2"), QStringLiteral("日期")},
                      {QStringLiteral("折扣"), QStringLiteral("折扣%")}};
    } else if (verb == QLatin1String("balances")) {
        const ReportFilter f = takeFilter(args);
        expectNoMore(args);
        s.title = CustomerBalances::exportTitle();
        s.line = CustomerBalances::title() + QStringLiteral("  ") + periodText(f);
        s.table = ReportTable::read(db, ctx.take(CustomerBalances(db).statement(f)));
        s.fields = CustomerBalances::fields();
    } else {
        throw CliError(
            QStringLiteral("未知的 report 子命令: %1\n用法:\n%2").arg(verb, kReportUsage));
    }
    output(ctx, s, xlsx);
    return 0;
}

}  // namespace

// Registers "report" and "template" with their usage line, summary and handler.
void addReportCommands(CommandTable& table) {
    table[QStringLiteral("report")] = Command{
        QStringLiteral("report stats|statement|profit|stock-alarm|balances|purchases|overdue …"),
        QStringLiteral(
            "统计报表: 送货统计、客户对账单、利润、库存报警、客户账款、进货对账、订单误期天数"),
        runReport};
    table[QStringLiteral("template")] =
        Command{QStringLiteral("template render FILE --data JSON --pdf OUT"),
                QStringLiteral("用 JSON 数据 (文件或文本) 把报表模板生成 PDF"), runTemplate};
}

}  // namespace dd::cli
