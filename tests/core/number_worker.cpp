// Plays one workstation issuing notes: shows the next number, then stores a note under the
// confirmed number and advances the counter, in one transaction, COUNT times.
//   dd_number_worker URL COUNT
#include <QCoreApplication>
#include <QTextStream>

#include "core/NumberGenerator.h"
#include "data/Database.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) return 2;
    QTextStream err(stderr);
    try {
        auto db = dd::Database::open(args[1]);
        const dd::Clock& clock = dd::Clock::system();
        dd::NumberGenerator numbers(*db, clock);
        const int count = args[2].toInt();
        QString shown = numbers.generateDelivery();
        for (int i = 0; i < count; ++i) {
            dd::Transaction tx(*db);
            const dd::ConfirmedNumber confirmed = numbers.confirmDelivery(shown);
            db->exec(QStringLiteral("INSERT INTO shd (送货单号, 日期) VALUES (:n, :d)"),
                     {{QStringLiteral("n"), confirmed.number},
                      {QStringLiteral("d"), dd::NumberGenerator::dateText(clock.today())}});
            shown = numbers.advanceDelivery();
            tx.commit();
        }
    } catch (const dd::DbError& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
