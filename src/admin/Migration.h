#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "data/DatabaseCopy.h"
#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Database;

// Moving a firm from its SQLite file onto a PostgreSQL server, so several workstations can work
// on it: every table (notes, stock, counters, users with their password hashes, print formats)
// is copied in one transaction of the server, and the copy is checked table by table - row
// counts and the sums of the number columns - before it is committed. A server database that
// already holds a firm's data is refused; an empty one gets the schema first. 管理 only.
class Migration {
public:
    using Progress = DatabaseCopy::Progress;

    static Outcome<QList<DatabaseCopy::TableSummary>> run(Database& source,
                                                          const QString& targetUrl,
                                                          const Session& session,
                                                          const Progress& progress = {});
};

}  // namespace dd
