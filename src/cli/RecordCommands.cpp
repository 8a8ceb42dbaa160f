// note list, note status, note copy, note delete: the record tab's services from the command line.
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QSqlRecord>

#include "CliContext.h"
#include "core/NoteStatus.h"
#include "records/NoteEditor.h"
#include "records/RecordSearch.h"
#include "records/StatusWorkflow.h"

namespace dd::cli {

namespace {

// Formats one value for the tab-separated text output. A null value gives an empty cell. A double
// is written with two fixed decimals, so 12.5 becomes "12.50". Any other value goes through
// toString.
QString cell(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'f', 2);
    return v.toString();
}

// Takes every filter option out of args first, then calls expectNoMore, so an unknown option is
// rejected before any database work. Each row is output twice: as a JSON object with all list
// columns, and as one tab-separated line with the five columns in `shown`.
int runList(CliContext& ctx, QStringList& args) {
    RecordFilter f;
    f.query = takeOption(args, QStringLiteral("--query"));
    f.customer = takeOption(args, QStringLiteral("--customer"));
    f.status = takeOption(args, QStringLiteral("--status"));
    f.dateFrom = takeOption(args, QStringLiteral("--from"));
    f.dateTo = takeOption(args, QStringLiteral("--to"));
    f.plate = takeOption(args, QStringLiteral("--plate"));
    f.issuer = takeOption(args, QStringLiteral("--issuer"));
    f.salesman = takeOption(args, QStringLiteral("--salesman"));
    f.payment = takeOption(args, QStringLiteral("--payment"));
    f.signer = takeOption(args, QStringLiteral("--signer"));
    const QString product = takeOption(args, QStringLiteral("--product"));
    const QString limitText = takeOption(args, QStringLiteral("--limit"));
    expectNoMore(args);
    // If --limit is absent, the limit stays 0 and is passed on unchanged. A given value must parse
    // as an int and must not be negative, so "-3" and "abc" are both rejected.
    int limit = 0;
    if (!limitText.isEmpty()) {
        bool ok = false;
        limit = limitText.toInt(&ok);
        if (!ok || limit < 0)
            throw CliError(QStringLiteral("--limit 应为非负整数: %1").arg(limitText));
    }

    Database& db = ctx.db();
    RecordSearch search(db);
    // With --product the statement comes from search.products(product) alone. The other filter
    // options have already been consumed, but their RecordFilter is not used in that case.
    ListStatement s = product.isEmpty() ? ctx.take(search.filter(f)) : search.products(product);
    s.limit = limit;
    // Forward-only query: the rows are read once, in order, in the loop below.
    QSqlQuery q = db.forwardQuery(s.sql(), s.params);
    const QStringList shown = {QStringLiteral("送货单号"), QStringLiteral("日期"),
                               QStringLiteral("客户名称"), QStringLiteral("状态"),
                               QStringLiteral("总金额")};
    QJsonArray rows;
    QStringList lines;
    while (q.next()) {
        const QSqlRecord r = q.record();
        QJsonObject o;
        // The JSON row takes every list column except "选择", with values converted by jsonValueOf.
        // The text line uses only the `shown` columns, formatted by cell().
        for (const QString& c : RecordSearch::listColumns())
            if (c != QStringLiteral("选择")) o.insert(c, jsonValueOf(r.value(c)));
        rows.append(o);
        QStringList cells;
        for (const QString& c : shown)
            cells << cell(r.value(c));
        lines << cells.join(QLatin1Char('\t'));
    }
    // The count is the number of rows actually read, so it reflects the limit.
    lines << QStringLiteral("共 %1 张送货单").arg(rows.size());
    ctx.print(lines.join(QLatin1Char('\n')), rows);
    return 0;
}

// Takes the next positional argument. The call fails with the usage text when none is left or when
// the next one starts with "--", so "note delete --x" is reported as a usage error instead of
// deleting a note named "--x".
QString takeNumber(QStringList& args, const QString& usage) {
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        throw CliError(QStringLiteral("用法: ") + usage);
    return args.takeFirst();
}

// Takes two positional arguments in order, the note number and then the status. The usage text
// lists every status from NoteStatus::all() joined by "|". Whether the status is accepted is left
// to StatusWorkflow::setStatus.
int runStatus(CliContext& ctx, QStringList& args) {
    const QString usage = QStringLiteral("note status 送货单号 状态 (%1)")
                              .arg(NoteStatus::all().join(QLatin1Char('|')));
    const QString number = takeNumber(args, usage);
    const QString status = takeNumber(args, usage);
    expectNoMore(args);
    StatusWorkflow flow(ctx.db(), ctx.session(), ctx.clock());
    ctx.take(flow.setStatus(number, status));
    // Printed only after setStatus has gone through ctx.take without throwing.
    ctx.print(QStringLiteral("%1: %2").arg(number, status),
              QJsonObject{{QStringLiteral("送货单号"), number}, {QStringLiteral("状态"), status}});
    return 0;
}

// --number is optional. When it is absent, an empty string is handed to NoteEditor::copy. The text
// output is only the new number. The JSON output also gives the source number and c.nextNumber.
int runCopy(CliContext& ctx, QStringList& args) {
    const QString number = takeNumber(args, QStringLiteral("note copy 送货单号 [--number 新单号]"));
    const QString typed = takeOption(args, QStringLiteral("--number"));
    expectNoMore(args);
    NoteEditor editor(ctx.db(), ctx.session(), ctx.clock());
    const NoteEditor::Copy c = ctx.take(editor.copy(number, typed));
    ctx.print(c.number, QJsonObject{{QStringLiteral("source"), number},
                                    {QStringLiteral("number"), c.number},
                                    {QStringLiteral("next"), c.nextNumber}});
    return 0;
}

int runDelete(CliContext& ctx, QStringList& args) {
    const QString number = takeNumber(args, QStringLiteral("note delete 送货单号"));
    expectNoMore(args);
    StatusWorkflow flow(ctx.db(), ctx.session(), ctx.clock());
    ctx.take(flow.deleteNote(number));
    ctx.print(QStringLiteral("已删除 %1").arg(number),
              QJsonObject{{QStringLiteral("deleted"), number}});
    return 0;
}

}  // namespace

// Dispatches on the verb and returns -1 for any other verb instead of throwing.
int runRecordNoteCommand(CliContext& ctx, const QString& verb, QStringList& args) {
    if (verb == QLatin1String("list")) return runList(ctx, args);
    if (verb == QLatin1String("status")) return runStatus(ctx, args);
    if (verb == QLatin1String("copy")) return runCopy(ctx, args);
    if (verb == QLatin1String("delete")) return runDelete(ctx, args);
    return -1;
}

}  // namespace dd::cli
