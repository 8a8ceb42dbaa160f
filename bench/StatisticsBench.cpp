// The reports on years of notes: each summary report (all time and one year) and the statement of
// the busiest customer over one year, run through the background list the screens use and
// compared with the raw SQL of the same report read in full on the same database; plus the
// longest pause of the event loop while each ran (the window must never stall).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include "Bench.h"
#include "records/RecordListModel.h"
#include "reports/CustomerBalances.h"
#include "reports/CustomerStatement.h"
#include "reports/DeliveryStatistics.h"
#include "reports/Profit.h"

namespace {

using dd::ListStatement;
using dd::RecordListModel;
using dd::bench::BenchContext;

// The raw statement: every row and every value read, as a report needs them.
double rawAll(dd::Database& db, const ListStatement& s, int reps) {
    return BenchContext::time(
        [&] {
            QSqlQuery q = db.forwardQuery(s.sql(), s.params);
            const int columns = q.record().count();
            while (q.next())
                for (int c = 0; c < columns; ++c)
                    q.value(c);
        },
        reps);
}

struct ModelRun {
    double firstRows = 0;   // statement set -> first rows in the list
    double complete = 0;    // statement set -> every row (summaries) or the sums known (lines)
    double longestGap = 0;  // longest the event loop went without running a 2 ms timer
};

ModelRun throughModel(RecordListModel& model, const ListStatement& s, int reps) {
    std::vector<double> first, complete, gaps;
    for (int rep = 0; rep < reps; ++rep) {
        QElapsedTimer clock;
        QElapsedTimer sinceTick;
        double gap = 0;
        QTimer ticker;
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e9);
            sinceTick.restart();
        });
        ticker.start();
        clock.start();
        sinceTick.start();
        model.setStatement(s);
        model.waitUntilLoaded(600000);
        first.push_back(clock.nsecsElapsed() / 1e9);
        model.waitUntilLoaded(600000, true);
        complete.push_back(clock.nsecsElapsed() / 1e9);
        gaps.push_back(gap);
    }
    std::sort(first.begin(), first.end());
    std::sort(complete.begin(), complete.end());
    return {first[first.size() / 2], complete[complete.size() / 2],
            *std::max_element(gaps.begin(), gaps.end())};
}

void measure(BenchContext& ctx, const QString& name, const ListStatement& s, int reps = 3) {
    auto raw = ctx.openAnother();
    RecordListModel model(ctx.url());
    // Warm both paths once (file cache, worker connections).
    rawAll(*raw, s, 1);
    model.setStatement(s);
    model.waitUntilLoaded(600000, true);

    const ModelRun run = throughModel(model, s, reps);
    const double baseline = rawAll(*raw, s, reps);
    ctx.report(name + (s.fetchAll ? QStringLiteral(": every row and the sums")
                                  : QStringLiteral(": the sums of every line")),
               run.complete, baseline, QStringLiteral("same SQL raw, every row read"));
    if (!s.fetchAll)
        ctx.note(name + QStringLiteral(": first screenful"), run.firstRows,
                 QStringLiteral("%1 rows").arg(model.rowCount()));
    ctx.note(
        name + QStringLiteral(": longest event-loop pause while it ran"), run.longestGap,
        QStringLiteral("%1 rows").arg(model.totalsKnown() ? model.totalRows() : model.rowCount()));
}

// The last full year of notes in the database.
dd::ReportFilter lastYear(dd::Database& db) {
    const QDate last = db.scalar(QStringLiteral("SELECT MAX(日期2) FROM shd")).toDate();
    const int year = last.isValid() ? last.year() - 1 : QDate::currentDate().year() - 1;
    dd::ReportFilter f;
    f.dateFrom = QDate(year, 1, 1).toString(Qt::ISODate);
    f.dateTo = QDate(year, 12, 31).toString(Qt::ISODate);
    return f;
}

}  // namespace

DD_BENCH(reports_summaries) {
    dd::DeliveryStatistics stats(ctx.db());
    const dd::ReportFilter year = lastYear(ctx.db());
    for (const auto kind : dd::DeliveryStatistics::kinds()) {
        const QString title = dd::DeliveryStatistics::title(kind);
        measure(ctx, QStringLiteral("reports: %1, all notes").arg(title),
                *stats.statement(kind, {}));
        measure(ctx, QStringLiteral("reports: %1, %2").arg(title, year.dateFrom.left(4)),
                *stats.statement(kind, year));
    }
}

DD_BENCH(reports_statement) {
    dd::Database& db = ctx.db();
    dd::ReportFilter f = lastYear(db);
    // The customer with the most lines that year.
    QSqlQuery q = db.forwardQuery(
        QStringLiteral("SELECT shd.客户名称, COUNT(*) AS n FROM shd JOIN shdsp ON shd.送货单号 = "
                       "shdsp.送货单号 WHERE shd.日期2 >= :a AND shd.日期2 <= :b "
                       "GROUP BY shd.客户名称 ORDER BY n DESC LIMIT 1"),
        {{QStringLiteral("a"), QDate::fromString(f.dateFrom, Qt::ISODate)},
         {QStringLiteral("b"), QDate::fromString(f.dateTo, Qt::ISODate)}});
    if (!q.next()) return;
    f.customer = q.value(0).toString();
    const qint64 lines = q.value(1).toLongLong();
    measure(ctx,
            QStringLiteral("reports: statement of the busiest customer over %1 (%2 lines)")
                .arg(f.dateFrom.left(4))
                .arg(lines),
            *dd::CustomerStatement(db).statement(f), 5);
}

DD_BENCH(reports_balances_profit) {
    dd::Database& db = ctx.db();
    const dd::ReportFilter year = lastYear(db);
    measure(ctx, QStringLiteral("reports: customer balances, all notes"),
            *dd::CustomerBalances(db).statement({}));
    dd::ReportFilter month = year;
    month.dateFrom = year.dateTo.left(4) + QStringLiteral("-12-01");
    measure(ctx, QStringLiteral("reports: profit of one month (%1)").arg(month.dateFrom.left(7)),
            *dd::Profit(db).statement(month));
}
