// The record tab on years of notes: one keystroke in "智能查询", the product search and opening the
// tab, each run through the background list model and compared with the same SQL run raw on the
// same database; plus the time until the first screenful shows and the longest pause of the
// event loop while the statement runs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTimer>
#include <optional>

#include "Bench.h"
#include "records/RecordListModel.h"
#include "records/RecordSearch.h"

namespace {

using dd::ListStatement;
using dd::RecordListModel;
using dd::bench::BenchContext;

// The raw statement: run it and read the rows a screen would show first.
double rawFirstRows(dd::Database& db, const ListStatement& s) {
    return BenchContext::time([&] {
        QSqlQuery q = db.forwardQuery(s.sql(), s.params);
        for (int i = 0; i < RecordListModel::kChunk && q.next(); ++i)
            q.value(0);
    });
}

double rawAll(dd::Database& db, const ListStatement& s) {
    return BenchContext::time(
        [&] {
            QSqlQuery q = db.forwardQuery(s.sql(), s.params);
            while (q.next())
                q.value(0);
        },
        3);
}

struct ModelRun {
    double firstRows = 0;   // statement set -> first screenful in the model
    double totals = 0;      // statement set -> count and sums known
    double longestGap = 0;  // longest the event loop went without running a 2 ms timer
};

ModelRun throughModel(RecordListModel& model, const ListStatement& s) {
    std::vector<double> first, totals, gaps;
    for (int rep = 0; rep < 5; ++rep) {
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
        totals.push_back(clock.nsecsElapsed() / 1e9);
        gaps.push_back(gap);
    }
    std::sort(first.begin(), first.end());
    std::sort(totals.begin(), totals.end());
    return {first[2], totals[2], *std::max_element(gaps.begin(), gaps.end())};
}

void measure(BenchContext& ctx, const QString& name, const ListStatement& s,
             const std::optional<ListStatement>& plain = std::nullopt) {
    auto raw = ctx.openAnother();
    RecordListModel model(ctx.url());
    // Warm both paths once (file cache, worker connections).
    rawFirstRows(*raw, s);
    model.setStatement(s);
    model.waitUntilLoaded(600000, true);

    const ModelRun run = throughModel(model, s);
    ctx.report(name + QStringLiteral(": first screenful"), run.firstRows, rawFirstRows(*raw, s),
               QStringLiteral("same SQL raw, first %1 rows").arg(RecordListModel::kChunk));
    ctx.report(name + QStringLiteral(": count and sums"), run.totals,
               BenchContext::time(
                   [&] {
                       const ListStatement t = s.totals();
                       QSqlQuery q = raw->forwardQuery(t.sql(), t.params);
                       q.next();
                   },
                   3),
               QStringLiteral("same count/sum SQL raw"));
    if (plain) {
        // What the count and sums cost without the search index: SQLite's statement without it,
        // PostgreSQL's with the bitmap scans its trigram (GIN) indexes need turned off.
        const bool pg = raw->isPostgres();
        if (pg) raw->exec(QStringLiteral("SET enable_bitmapscan = off"));
        const ListStatement t = plain->totals();
        const double scan = BenchContext::time(
            [&] {
                QSqlQuery q = raw->forwardQuery(t.sql(), t.params);
                q.next();
            },
            3);
        if (pg) raw->exec(QStringLiteral("RESET enable_bitmapscan"));
        ctx.report(name + QStringLiteral(": count and sums against the plain scan"), run.totals,
                   scan, QStringLiteral("the same count/sum without the index"));
    }
    ctx.note(name + QStringLiteral(": whole result raw"), rawAll(*raw, s),
             QStringLiteral("what a list that fetched everything would wait for"));
    ctx.note(name + QStringLiteral(": longest event-loop pause while it ran"), run.longestGap);
}

}  // namespace

DD_BENCH(records_open_tab) {
    measure(ctx, QStringLiteral("records: open the tab (latest 200)"),
            dd::RecordSearch(ctx.db()).latest());
}

// The same search built without the search index: the plain scan it replaces.
dd::RecordSearch plainSearch(dd::Database& db) {
    dd::RecordSearch search(db);
    search.setUseIndex(false);
    return search;
}

DD_BENCH(records_keystroke) {
    dd::RecordSearch search(ctx.db());
    const dd::RecordSearch plain = plainSearch(ctx.db());
    dd::RecordFilter f;
    f.query = QStringLiteral("客户0065");
    measure(ctx, QStringLiteral("records: keystroke in 智能查询 (\"客户0065\")"), *search.filter(f),
            *plain.filter(f));
    f.query = QStringLiteral("浙A");
    measure(ctx, QStringLiteral("records: keystroke in 智能查询 (\"浙A\", most notes)"),
            *search.filter(f), *plain.filter(f));
}

DD_BENCH(records_product_search) {
    const QString text = QStringLiteral("铜螺母8");
    measure(ctx, QStringLiteral("records: product search (\"铜螺母8\")"),
            dd::RecordSearch(ctx.db()).products(text), plainSearch(ctx.db()).products(text));
}
