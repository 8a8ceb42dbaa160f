// note issue, note show: issuing delivery notes from the command line through the desk's service.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSqlQuery>
#include <QSqlRecord>

#include "CliContext.h"
#include "core/Money.h"
#include "core/NoteStore.h"
#include "core/NumberGenerator.h"
#include "core/StockMovements.h"
#include "data/Settings.h"
#include "desk/IssueService.h"
#include "desk/QuickEntry.h"
#include "orders/Orders.h"
#include "printing/FormatRegistry.h"
#include "printing/NoteBinding.h"
#include "printing/RecordPrint.h"
#include "records/RecordSearch.h"
#include "report/Report.h"
#include "report/ReportPrinter.h"

namespace dd::cli {

namespace {

// What a template shows besides the note: its 业务员 (the desk's field; here the note's own) and
// the records list as the records tab opens with it.
void fillPrintContext(Database& db, const NoteView& view, BindOptions& options) {
    options.salesman = view.header.value(QStringLiteral("业务员")).toString();
    const ListStatement latest = RecordSearch(db).latest();
    options.recordsList = RecordsList{latest.sql(), latest.params};
}

// The PDF of a note that was then not stored goes again: no file may show a note the database
// does not hold. (A PDF that could not be written is removed by the renderer itself.)
void removeWrittenPdf(const QString& path) {
    if (QFileInfo(path).isFile()) QFile::remove(path);
}

int runIssue(CliContext& ctx, QStringList& args) {
    const QString customer = takeOption(args, QStringLiteral("--customer"));
    const QString typed = takeOption(args, QStringLiteral("--number"));
    const bool later = takeFlag(args, QStringLiteral("--later"));
    const bool direct = takeFlag(args, QStringLiteral("--direct"));
    const QString pdf = takeOption(args, QStringLiteral("--pdf"));
    const QString format = takeOption(args, QStringLiteral("--format"));
    const QString order = takeOption(args, QStringLiteral("--order")).trimmed();
    if (int(later) + int(direct) + int(!pdf.isEmpty()) > 1)
        throw CliError(QStringLiteral("--later, --direct 和 --pdf 只能选一个"));
    if (!format.isEmpty() && pdf.isEmpty() && !direct)
        throw CliError(QStringLiteral("--format 只能与 --pdf 或 --direct 一起使用"));
    QList<LineArg> lines;
    for (QString l; !(l = takeOption(args, QStringLiteral("--line"))).isEmpty();)
        lines.append(parseLineArg(l, QStringLiteral("送货行")));
    expectNoMore(args);
    if (customer.isEmpty() || (lines.isEmpty() && order.isEmpty()))
        throw CliError(
            QStringLiteral("用法: note issue --customer 客户名称 [--order 订单编号] "
                           "--line 商品编号:数量[:单价] … "
                           "[--later|--direct|--pdf 文件 [--format 格式]] [--number 单号]"));

    // Several lines of one product become one line with the quantities added up.
    QList<LineArg> merged;
    for (const LineArg& l : lines) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const LineArg& m) { return m.code == l.code; });
        if (it == merged.end()) {
            merged.append(l);
        } else {
            it->quantity =
                QString::number(it->quantity.toDouble() + l.quantity.toDouble(), 'g', 15);
            if (!l.price.isEmpty()) it->price = l.price;
        }
    }

    Database& db = ctx.db();
    const QString operatorName = ctx.session().operatorName();
    if (!db.scalar(QStringLiteral("SELECT 1 FROM cust WHERE 客户名称 = :k"),
                   {{QStringLiteral("k"), customer}})
             .isValid())
        throw CliRefusal(Refusal::warning(QStringLiteral("客户\"%1\"不存在!").arg(customer)));

    // The note holds exactly the lines given here. The customer's working list belongs to the
    // desk (and to other processes issuing for the customer): it is neither read nor changed.
    QList<QSqlRecord> given;
    // An order's lines come first, each with what is left of it, as the desk's order picker puts
    // them on the list; issuing credits exactly those order lines.
    if (!order.isEmpty())
        given = ctx.take(Orders(db, ctx.session(), ctx.clock()).deliveryLines(order, customer));
    QuickEntry entry(db);
    for (const LineArg& l : merged)
        given.append(ctx.take(entry.line(l.code, customer, l.quantity, l.price)));

    IssueRequest r;
    r.path = (direct || !pdf.isEmpty()) ? IssuePath::Direct : IssuePath::Later;
    r.customer = customer;
    r.operatorName = operatorName;
    r.formatName = format;
    r.lines = given;
    if (!order.isEmpty()) r.header.insert(QStringLiteral("订单号码"), order);
    QString printError;
    bool pdfWritten = false;
    if (r.path == IssuePath::Direct) {
        // Printed at once like the desk's direct print: to a PDF file instead of a printer when
        // asked. A failed print stores nothing.
        r.print = [&](const NoteData& note) {
            report::Report report;
            if (!report.load(note.templateBytes)) {
                printError = report.errorString();
                return false;
            }
            BindOptions options;
            options.deskCustomer = customer;
            options.applyPriceSwitch = false;
            options.fromChooser = false;
            options.operatorName = operatorName;
            const NoteView view = IssueService::printView(note);
            fillPrintContext(db, view, options);
            NoteBinding(db).bind(report, note.formatName, view, options);
            if (pdf.isEmpty()) return report::ReportPrinter::printDirect(report, &printError);
            pdfWritten = report.renderToPdf(pdf, &printError);
            return pdfWritten;
        };
    }
    const bool handTyped = Settings(db).flag(QStringLiteral("是否生成单号"));
    if (handTyped && typed.isEmpty())
        throw CliError(QStringLiteral("系统设置为手工输入单号, 请用 --number 指定送货单号"));
    r.shownNumber = typed.isEmpty() ? NumberGenerator(db, ctx.clock()).generateDelivery() : typed;
    std::optional<Outcome<IssuedNote>> issued;
    try {
        issued = IssueService(db, ctx.clock()).issue(r);
    } catch (...) {
        if (pdfWritten) removeWrittenPdf(pdf);
        throw;
    }
    if (!issued->ok()) {
        if (pdfWritten) removeWrittenPdf(pdf);
        if (!printError.isEmpty()) ctx.err() << printError << Qt::endl;
    }
    const IssuedNote note = ctx.take(*issued);

    ctx.print(note.message + QLatin1Char('\n') + note.number,
              QJsonObject{{"number", note.number},
                          {"status", note.status},
                          {"lines", note.lineCount},
                          {"total", note.total},
                          {"next", note.nextNumberField}});
    return 0;
}

QString textOf(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return Money::shortText(v.toDouble());
    return v.toString();
}

int runShow(CliContext& ctx, QStringList& args) {
    if (args.size() != 1) throw CliError(QStringLiteral("用法: note show 送货单号 [--json]"));
    const QString number = args.takeFirst();
    Database& db = ctx.db();
    QSqlQuery h = db.query(QStringLiteral("SELECT * FROM shd WHERE 送货单号 = :n"),
                           {{QStringLiteral("n"), number}});
    if (!h.next())
        throw CliRefusal(Refusal::warning(QStringLiteral("送货单\"%1\"不存在!").arg(number)));
    const QSqlRecord header = h.record();
    QSqlQuery l =
        db.query(QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :n ORDER BY id, sid"),
                 {{QStringLiteral("n"), number}});
    QJsonArray lines;
    QStringList lineTexts;
    const QStringList shown = {QStringLiteral("商品编号"), QStringLiteral("名称"),
                               QStringLiteral("规格型号"), QStringLiteral("单位"),
                               QStringLiteral("数量"),     QStringLiteral("售价"),
                               QStringLiteral("金额")};
    while (l.next()) {
        lines.append(jsonObjectOf(l.record()));
        QStringList cells;
        for (const QString& c : shown)
            cells.append(textOf(l.value(c)));
        lineTexts.append(QStringLiteral("  ") + cells.join(QStringLiteral("  ")));
    }

    QStringList text;
    for (const QString& c :
         {QStringLiteral("送货单号"), QStringLiteral("日期"), QStringLiteral("客户名称"),
          QStringLiteral("送货地址"), QStringLiteral("联系人"), QStringLiteral("联系电话"),
          QStringLiteral("业务员"), QStringLiteral("送货车牌"), QStringLiteral("状态"),
          QStringLiteral("总金额"), QStringLiteral("大写金额"), QStringLiteral("已收金额"),
          QStringLiteral("欠款金额"), QStringLiteral("录入人员"), QStringLiteral("录入时间")})
        text.append(c + QStringLiteral(": ") + textOf(header.value(c)));
    text.append(
        QStringLiteral("明细 (%1 行): %2").arg(lines.size()).arg(shown.join(QStringLiteral("  "))));
    text.append(lineTexts);

    QJsonObject o = jsonObjectOf(header);
    o.insert(QStringLiteral("lines"), lines);
    ctx.print(text.join(QLatin1Char('\n')), o);
    return 0;
}

// A stored note printed to a PDF file, as the records tab prints it: the first print of a note
// that is still "未打印" takes its stock and marks it "已打印" — once the file is written.
int runPdf(CliContext& ctx, QStringList& args) {
    const QString out = takeOption(args, QStringLiteral("-o"));
    const QString format = takeOption(args, QStringLiteral("--format"));
    if (args.size() != 1 || out.isEmpty())
        throw CliError(QStringLiteral("用法: note pdf 送货单号 [--format 格式] -o 文件.pdf"));
    const QString number = args.takeFirst();
    BindOptions options;
    options.operatorName = ctx.session().operatorName();
    // The records list as the records tab opens with it; the salesman is the note's own.
    const ListStatement latest = RecordSearch(ctx.db()).latest();
    options.recordsList = RecordsList{latest.sql(), latest.params};
    const QString printed = ctx.take(RecordPrint(ctx.db()).toPdf(number, format, out, options));
    ctx.print(out, QJsonObject{{"number", number}, {"format", printed}, {"file", out}});
    return 0;
}

int runNote(CliContext& ctx, QStringList& args) {
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb == QLatin1String("issue")) return runIssue(ctx, args);
    if (verb == QLatin1String("pdf")) return runPdf(ctx, args);
    if (verb == QLatin1String("show")) return runShow(ctx, args);
    if (const int rc = runRecordNoteCommand(ctx, verb, args); rc >= 0) return rc;
    throw CliError(QStringLiteral(
        "用法: note issue … | note show 送货单号 | note list … | note status 送货单号 状态 | "
        "note copy 送货单号 | note delete 送货单号"));
}

}  // namespace

void addNoteCommands(CommandTable& table) {
    table[QStringLiteral("note")] = {
        QStringLiteral("note issue|show|list|status|copy|delete ..."),
        QStringLiteral(
            "开送货单 (issue --customer 客户 --line 编号:数量[:单价] … [--later] "
            "[--number 单号]: 送货单只含所给的行, 未给单价时按客户价格; 不读也不改客户"
            "的送货清单, 所给单价也不存入清单); 查看送货单 (show 单号); 查询 (list "
            "[--query 文字] …); 改状态 (status 单号 状态); 复制 (copy 单号); 删除未打印单 "
            "(delete 单号)"),
        runNote};
}

}  // namespace dd::cli
