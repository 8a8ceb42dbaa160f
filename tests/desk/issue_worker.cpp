// Plays one workstation at the desk: COUNT times, fills the customer's working list (products
// A, B, C with quantities that vary by note) and issues it, alternating the direct and the
// preview print.
//   dd_issue_worker URL CUSTOMER COUNT
#include <QCoreApplication>
#include <QSqlQuery>
#include <QTextStream>

#include "core/NumberGenerator.h"
#include "data/Database.h"
#include "desk/IssueService.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    QTextStream err(stderr);
    try {
        auto db = dd::Database::open(args[1]);
        const QString customer = args[2];
        const int count = args[3].toInt();
        const dd::Clock& clock = dd::Clock::system();
        dd::IssueService service(*db, clock);
        QString shown = dd::NumberGenerator(*db, clock).generateDelivery();
        const QStringList codes = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < codes.size(); ++j) {
                // The quantity the test expects: (i % 4) + j + 1.
                const double q = (i % 4) + j + 1;
                db->exec(QStringLiteral("UPDATE cust_sp SET 数量 = :q, 金额 = :q2 * 售价 "
                                        "WHERE 客户名称 = :k AND 商品编号 = :c"),
                         {{QStringLiteral("q"), q},
                          {QStringLiteral("q2"), q},
                          {QStringLiteral("k"), customer},
                          {QStringLiteral("c"), codes[j]}});
            }
            dd::IssueRequest r;
            r.path = i % 2 ? dd::IssuePath::Preview : dd::IssuePath::Direct;
            r.customer = customer;
            r.shownNumber = shown;
            r.operatorName = customer;
            r.print = [](const dd::NoteData&) { return true; };
            const auto o = service.issue(r);
            if (!o.ok()) {
                err << o.refusal().message << Qt::endl;
                return 1;
            }
            shown = o->nextNumberField;
        }
    } catch (const dd::DbError& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
