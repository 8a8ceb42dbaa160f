// Issuing a 30-line note on a database with years of notes, against the same statements run as
// raw SQL in one transaction. Everything runs inside an outer transaction that is rolled back,
// so the large database is left as it was.
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>

#include "Bench.h"
#include "core/NoteLines.h"
#include "core/NumberGenerator.h"
#include "desk/IssueService.h"
#include "desk/WorkingList.h"

namespace {

// The customer exists only inside the benchmark's rolled-back transaction.
const QString kCustomer = QStringLiteral("基准客户");
const int kLines = 30;

// Issuing clears the customer's quantities, so this refills every line (quantity 2, amount twice
// the price) before each run; median calls it outside the timed part.
void fillQuantities(dd::Database& db) {
    db.exec(QStringLiteral("UPDATE cust_sp SET 数量 = 2, 金额 = 2 * 售价 WHERE 客户名称 = :k"),
            {{QStringLiteral("k"), kCustomer}});
}

// The statements an issue cannot do without, written out by hand: the same rows as the service
// stores (header values, every issued column of the lines), without any of its checks.
void rawIssue(dd::Database& db, const QString& number, const QDate& today) {
    dd::Transaction tx(db);
    const dd::Params k = {{QStringLiteral("k"), kCustomer}};
    // The value read is discarded; the statement is there for the lock added by the dialect's
    // forUpdate suffix on the counter row.
    db.scalar(QStringLiteral("SELECT 送货单号 FROM djno") + db.dialect().forUpdate());
    // "数量 > 0 OR 数量 < 0" keeps the lines with a nonzero quantity and leaves out both 0 and NULL.
    QSqlQuery lines = db.query(
        QStringLiteral("SELECT 商品编号, 数量, 金额 FROM cust_sp WHERE (数量 > 0 OR 数量 < 0) AND "
                       "客户名称 = :k ORDER BY id"),
        k);
    double total = 0;
    while (lines.next()) {
        db.exec(QStringLiteral("UPDATE sp SET 库存 = COALESCE(库存, 0) - :q WHERE 商品编号 = :c"),
                {{QStringLiteral("q"), lines.value(1)}, {QStringLiteral("c"), lines.value(0)}});
        total += lines.value(2).toDouble();
    }
    db.exec(QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 日期, 日期2, 录入人员, 录入时间, "
                           "总金额, 大写金额, 已收金额, 欠款金额, 状态) "
                           "VALUES (:n, :k, :d, :d2, :u, :t, :a, :c, NULL, NULL, '已打印')"),
            {{QStringLiteral("n"), number},
             {QStringLiteral("k"), kCustomer},
             {QStringLiteral("d"), dd::NumberGenerator::dateText(today)},
             {QStringLiteral("d2"), today},
             {QStringLiteral("u"), QStringLiteral("bench")},
             {QStringLiteral("t"),
              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
             {QStringLiteral("a"), total},
             {QStringLiteral("c"), dd::WorkingList::capitalsText(total)}});
    // The same column list names the target and the source, so shdsp receives exactly the issued
    // columns of cust_sp.
    const QString columns = dd::NoteLines::issuedColumns().join(QStringLiteral(", "));
    db.exec(QStringLiteral("INSERT INTO shdsp (送货单号, %1) SELECT :n, %1 FROM cust_sp "
                           "WHERE (数量 > 0 OR 数量 < 0) AND 客户名称 = :k ORDER BY id")
                .arg(columns),
            {{QStringLiteral("n"), number}, {QStringLiteral("k"), kCustomer}});
    db.exec(QStringLiteral("UPDATE djno SET 送货单号 = 送货单号 + 1"));
    db.exec(QStringLiteral("UPDATE cust SET 已收金额 = NULL, 欠款金额 = NULL WHERE 客户名称 = :k"),
            k);
    db.exec(QStringLiteral("UPDATE cust_sp SET 数量 = NULL, 散数 = NULL, 税额 = NULL, 金额 = NULL "
                           "WHERE 客户名称 = :k"),
            k);
    tx.commit();
}

// Works like BenchContext::time, but refills quantities before each untimed start and passes the
// run index. With 21 runs the result is the 11th after sorting.
template <typename F>
double median(int reps, dd::Database& db, F&& f) {
    std::vector<double> runs;
    for (int i = 0; i < reps; ++i) {
        fillQuantities(db);
        QElapsedTimer t;
        t.start();
        f(i);
        runs.push_back(t.nsecsElapsed() / 1e9);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

}  // namespace

DD_BENCH(issue_note) {
    dd::Database& db = ctx.db();
    // A fixed clock gives the service and the raw path the same date.
    const dd::FixedClock clock(QDate::currentDate());
    dd::Transaction outer(db);  // rolled back at the end

    // Sets up the customer and a working list of the first 30 products by code.
    db.exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES (:k)"),
            {{QStringLiteral("k"), kCustomer}});
    db.exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 名称, 售价) "
                           "SELECT :k, 商品编号, 名称, 售价 FROM sp WHERE 商品编号 IS NOT NULL "
                           "ORDER BY 商品编号 LIMIT %1")
                .arg(kLines),
            {{QStringLiteral("k"), kCustomer}});

    dd::IssueService service(db, clock);
    // Each issue returns the next number to show, and that number becomes the shown number for the
    // following run.
    QString shown = dd::NumberGenerator(db, clock).generateDelivery();
    const int reps = 21;
    const double measured = median(reps, db, [&](int) {
        dd::IssueRequest r;
        r.path = dd::IssuePath::Preview;
        r.customer = kCustomer;
        r.shownNumber = shown;
        r.operatorName = QStringLiteral("bench");
        // Printing is reported as done without doing anything, so only database work is timed.
        r.print = [](const dd::NoteData&) { return true; };
        const auto o = service.issue(r);
        // A refusal stops the benchmark with the service's message.
        if (!o.ok()) throw dd::DbError(o.refusal().message);
        shown = o->nextNumberField;
    });
    const double baseline = median(reps, db, [&](int i) {
        // The run index gives every raw note its own number: BENCH-RAW-0, BENCH-RAW-1, and so on.
        rawIssue(db, QStringLiteral("BENCH-RAW-%1").arg(i), clock.today());
    });
    ctx.report(QStringLiteral("issue a %1-line note").arg(kLines), measured, baseline,
               QStringLiteral("the same writes as raw SQL in one transaction"));
}
