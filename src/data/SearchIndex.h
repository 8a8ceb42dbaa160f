#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "Database.h"

namespace dd {

// What makes the record tab's contains-searches fast on years of notes.
//
// Trigram indexes over the note columns the free-text box searches (shd) and the line columns the
// product box searches (shdsp):
// - SQLite: FTS5 tables with the trigram tokenizer that index the rows without a copy of their
//   text (external content), kept in step by triggers. A statement asks them for the candidate
//   rows and still applies its own LIKE conditions, so the results are those of the scan.
// - PostgreSQL: GIN indexes with pg_trgm's operator class, which the planner uses for ILIKE itself.
//
// Trigrams cannot find texts of one or two characters, and a text of a few characters is in most
// notes, so counting and summing its notes means reading nearly all of them. For those, pre-summed
// totals: for every run of one to three characters (a "gram") that the free-text columns hold,
// lower-cased as LIKE compares them, the number of notes holding it and the sums of their
// amounts. Triggers add a change row for every note written (only inserts: workstations writing at
// once never wait for each other there); compact() folds them together now and then.
//
// Either engine may lack the means for the trigram index (a SQLite library without FTS5 or its
// trigram tokenizer, a server without pg_trgm or the right to add it). It is then left out, the
// user is told why, and searches scan the tables as before; the next open tries again.
class SearchIndex {
public:
    // The shd columns the free-text box searches, in the order of its statement.
    static const QStringList& noteColumns();
    // The shdsp columns the product box searches.
    static const QStringList& lineColumns();
    // SQLite: the FTS5 tables (their rowids are shd's rowid and shdsp's sid).
    static QString noteTable() { return QStringLiteral("shd_search"); }
    static QString lineTable() { return QStringLiteral("shdsp_search"); }
    // The pre-summed totals of short texts.
    static QString gramTable() { return QStringLiteral("shd_search_grams"); }
    // Texts of up to this many characters are counted from the pre-summed totals.
    static constexpr int kGramLength = 3;

    // The trigram index and the totals are there and kept in step (catalogue lookups, whatever
    // the amount of data).
    static bool present(Database& db);
    // Whether the trigram index is there (SQLite: the statements may name its tables).
    static bool trigramsPresent(Database& db);
    // Builds the index and the totals from the rows already stored, after removing any part of
    // them left behind; reports progress through the database's feedback. In one transaction (a
    // savepoint inside the caller's): a failure part-way leaves nothing. When the engine cannot
    // build the trigram index it warns through the feedback and builds the totals alone; throws
    // DbError on any other failure.
    static void build(Database& db);
    // Builds what is missing; never fails the open (a read-only file, a server without pg_trgm):
    // it warns, and the searches scan.
    static void ensure(Database& db);
    // Removes the index, the totals and their triggers (before loading many rows at once).
    static void drop(Database& db);
    // Folds the change rows of the totals together (a short transaction of its own; skipped
    // while another connection does it).
    static void compact(Database& db);

    // The text of an FTS5 query for rows holding `literal` in one column (`column`, or any
    // column when empty); empty when it has fewer than three characters, which a trigram index
    // cannot find.
    static QString phrase(const QString& literal, const QString& column = {});

    // One statement giving the count of the notes that hold `literal` in one of the free-text
    // columns and the sums of their 总金额, 已收金额 and 欠款金额 (in that order), from the
    // pre-summed totals; nothing when they cannot tell (longer than kGramLength, or a note holds
    // a text too long to be counted).
    struct Totals {
        QString sql;
        Params params;
    };
    static std::optional<Totals> shortTextTotals(Database& db, const QString& literal);
};

}  // namespace dd
