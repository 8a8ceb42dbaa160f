#pragma once

#include <QString>
#include <stdexcept>

namespace dd {

// A failure reported by the database engine (or by opening it). Carries the engine's own text so
// the screen or the command line can show it unchanged.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& statement = {},
                     const QString& code = {})
        : std::runtime_error(message.toStdString()),
          m_message(message),
          m_statement(statement),
          m_code(code) {}

    QString message() const { return m_message; }
    QString statement() const { return m_statement; }
    // The engine's error code: PostgreSQL's SQLSTATE ("40P01"), SQLite's result code ("5").
    QString code() const { return m_code; }

    // Another connection's work stood in the way (PostgreSQL: a deadlock or a serialization
    // failure; SQLite: the database stayed locked): the transaction was rolled back whole and the
    // same work may succeed when run again.
    bool isConflict() const {
        if (m_code == QLatin1String("40P01") || m_code == QLatin1String("40001")) return true;
        bool number = false;
        const int sqlite = m_code.toInt(&number) & 0xff;  // primary code of an extended one
        return number && (sqlite == 5 || sqlite == 6);    // SQLITE_BUSY, SQLITE_LOCKED
    }

private:
    QString m_message;
    QString m_statement;
    QString m_code;
};

}  // namespace dd
