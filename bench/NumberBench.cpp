// Generating the next delivery number on a database with years of notes.
#include <QSqlQuery>

#include "Bench.h"
#include "core/NumberGenerator.h"

DD_BENCH(number_generation) {
    dd::Database& db = ctx.db();
    const dd::FixedClock clock(QDate::currentDate());
    dd::NumberGenerator numbers(db, clock);
    const double measured = dd::bench::BenchContext::time([&] { numbers.generateDelivery(); }, 21);
    // The one statement generation cannot do without: today's notes by their date text.
    const QString today = dd::NumberGenerator::dateText(QDate::currentDate());
    const double baseline = dd::bench::BenchContext::time(
        [&] {
            QSqlQuery q =
                db.forwardQuery(QStringLiteral("SELECT MAX(送货单号) FROM shd WHERE 日期 = :d"),
                                {{QStringLiteral("d"), today}});
            q.next();
        },
        21);
    ctx.report(QStringLiteral("generate next delivery number"), measured, baseline,
               QStringLiteral("raw SELECT MAX over today's notes"));
}
