#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "data/Clock.h"
#include "data/Database.h"
#include "data/Refusal.h"
#include "data/Session.h"

namespace dd::cli {

// A usage or input error: printed to stderr, exit code 1.
class CliError : public std::runtime_error {
public:
    explicit CliError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A refusal of a service: its text printed to stderr, exit code 2.
class CliRefusal : public std::runtime_error {
public:
    explicit CliRefusal(Refusal r)
        : std::runtime_error(r.message.toStdString()), m_refusal(std::move(r)) {}
    const Refusal& refusal() const { return m_refusal; }

private:
    Refusal m_refusal;
};

// What every command gets: the global options and the way to the database.
class CliContext {
public:
    QString dataFolderOption;    // --data
    QString databaseOption;      // --database
    QString userOption;          // --user
    QString passwordOption;      // --password, --password-stdin or DD_PASSWORD
    bool json = false;           // --json
    std::optional<QDate> today;  // --today

    QTextStream& out();
    QTextStream& err();

    // The data folder and database URL the options select.
    QString dataFolder() const;
    QString databaseUrl() const;
    // The open database (opened on first use; a missing database is an error, never created),
    // after the login: see session().
    Database& db();
    // For `init`: opens or creates the database.
    Database& createDb();
    // For `check`: opens the database without writing anything, not even an upgrade, and logs in
    // when the damage allows reading the users.
    Database& readOnlyDb();
    // Closes the database (the session stays): nothing of this command holds the file open.
    void closeDb() { m_db.reset(); }
    const Clock& clock();
    // The user the command acts as, checked like the program's login when the database is opened:
    // --user with its password. Without --user the command acts as "Admin", but only while no
    // user has a password: from the first password on, every command logs in. Throws CliRefusal
    // when the login fails.
    const Session& session();

    // Values of a Refusal-or-value outcome: throws CliRefusal when refused.
    template <typename T>
    T take(Outcome<T> o) {
        if (!o.ok()) throw CliRefusal(o.refusal());
        return std::move(o.value());
    }

    // Prints either the plain text or the JSON value, as --json asks.
    void print(const QString& plain, const QJsonValue& json);

private:
    void logIn(Database& db);

    std::unique_ptr<Database> m_db;
    std::unique_ptr<Clock> m_clock;
    std::optional<Session> m_session;
};

// Takes the value of "--name VALUE" out of args; empty when absent. Throws CliError when the
// option is given without a value.
QString takeOption(QStringList& args, const QString& name);
// Takes "--name" out of args; true when present.
bool takeFlag(QStringList& args, const QString& name);
// Throws CliError when args still hold anything (unknown options or extra words).
void expectNoMore(const QStringList& args);

// One document line given as CODE:QTY[:PRICE] (--line of note issue and purchase new).
struct LineArg {
    QString code;
    QString quantity;
    QString price;  // empty: the document's own price rule
};
// Reads CODE:QTY[:PRICE]; the numbers are read from the right so a code may hold a colon. Throws
// CliError naming `what` ("送货行") for any other form.
LineArg parseLineArg(const QString& text, const QString& what);

// A database value for --json output: numbers as numbers, dates as ISO text, NULL as null.
QJsonValue jsonValueOf(const QVariant& v);
// A whole row, by column name.
QJsonObject jsonObjectOf(const QSqlRecord& r);

struct Command {
    QString usage;    // "capitals AMOUNT"
    QString summary;  // one line for the help text
    std::function<int(CliContext&, QStringList&)> run;
};

// Commands by their first word; subsystems add theirs at start.
using CommandTable = std::map<QString, Command>;

void addDataCommands(CommandTable& table);
void addAdminCommands(CommandTable& table);
void addReportCommands(CommandTable& table);
void addUserCommands(CommandTable& table);
void addMasterDataCommands(CommandTable& table);
void addNoteCommands(CommandTable& table);
void addChequeCommands(CommandTable& table);
void addPurchaseCommands(CommandTable& table);
void addOrderCommands(CommandTable& table);
// note list/status/copy/delete (RecordCommands.cpp), run by the "note" command; -1 for another
// verb.
int runRecordNoteCommand(CliContext& ctx, const QString& verb, QStringList& args);

}  // namespace dd::cli
