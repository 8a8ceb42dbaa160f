#pragma once

#include <QString>
#include <stdexcept>

namespace dd {

// A failure reported by the database engine (or by opening it). Carries the engine's own text so
// the screen or the command line can show it unchanged.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, const QString& statement = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement) {}

    QString message() const { return m_message; }
    QString statement() const { return m_statement; }

private:
    QString m_message;
    QString m_statement;
};

}  // namespace dd
