#pragma once

#include <QString>

namespace dd {

// The few places where SQLite and PostgreSQL need different SQL. Everything else is written once.
class Dialect {
public:
    enum class Engine { Sqlite, Postgres };

    explicit Dialect(Engine engine) : m_engine(engine) {}

    Engine engine() const { return m_engine; }
    bool isSqlite() const { return m_engine == Engine::Sqlite; }
    bool isPostgres() const { return m_engine == Engine::Postgres; }

    // Case-insensitive LIKE operator ("LIKE" in SQLite, which already ignores ASCII case).
    QString like() const;

    // How a search text typed by a user goes into a LIKE pattern.
    enum class Wildcards {
        Literal,  // "%" and "_" are searched for as they are
        Typed     // "%" and "_" typed by the user match any text / any one character
    };
    // "column LIKE :param" with the one escape rule both engines share (the engines differ
    // without it: PostgreSQL escapes with a backslash by default, SQLite has no escape at all).
    // The parameter must be a pattern made by containsPattern() or escapeLike().
    QString likeParam(const QString& column, const QString& param) const;
    // The text with the escape character, and for Literal also "%" and "_", escaped.
    static QString escapeLike(const QString& text, Wildcards wildcards = Wildcards::Literal);
    // "%" + text + "%", escaped: the pattern of a contains-search.
    static QString containsPattern(const QString& text, Wildcards wildcards = Wildcards::Literal);
    // Month (1..12) of a date column or expression, as an integer.
    QString monthOf(const QString& dateExpr) const;
    // Year of a date column or expression, as an integer.
    QString yearOf(const QString& dateExpr) const;
    // Year and month of a date column or expression, as the text "2026-01".
    QString yearMonthOf(const QString& dateExpr) const;
    // Whole days from `from` to `to` (to - from) for two date or timestamp expressions.
    QString daysBetween(const QString& from, const QString& to) const;
    // Suffix that locks the rows a SELECT reads until the transaction ends (empty on SQLite, where
    // every write transaction already holds the database lock).
    QString forUpdate() const;
    // A statement that keeps other writers out of a table until the transaction ends (so that
    // "MAX(key) + 1" stays free until the insert); empty on SQLite, whose write transactions
    // already hold the database lock.
    QString lockTable(const QString& table) const;
    // Text of a numeric expression, for concatenation.
    QString toText(const QString& expr) const;
    // Length in characters of a text expression.
    QString length(const QString& expr) const;

private:
    Engine m_engine;
};

}  // namespace dd
