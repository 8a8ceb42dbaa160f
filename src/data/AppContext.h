#pragma once

#include <QString>

#include "Clock.h"
#include "Database.h"
#include "Session.h"

namespace dd {

// What every screen of a running program shares: the one database connection, the logged-in
// session, the clock and the data folder (backups, template files).
struct AppContext {
    Database& db;
    Session session;
    const Clock& clock;
    QString dataFolder;
};

}  // namespace dd
