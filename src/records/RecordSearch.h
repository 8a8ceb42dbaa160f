#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/Database.h"
#include "data/Refusal.h"

namespace dd {

// A footer sum a list makes from its own rows: the field's values as the list shows them (rounded
// to `places` by the money rule) added up, so the footer agrees with the rows to the cent.
struct ShownSum {
    QString field;
    int places = 2;
};

// One list statement: the rows it selects and their order, kept apart so the list can be sorted,
// summed or counted without parsing SQL.
struct ListStatement {
    QString select;   // without ORDER BY
    QString orderBy;  // "送货单号 DESC"
    int limit = 0;    // 0: all rows
    Params params;
    // Fields shown rounded and summed from the rows; empty: the note totals (总金额, 已收金额,
    // 欠款金额) summed by the database (totals()).
    QList<ShownSum> shownSums;
    // Fetch every row at once instead of a screenful at a time (summaries, whose rows are few and
    // all needed); the sums then come from the fetched rows.
    bool fetchAll = false;
    // When set: a statement giving the same count and sums as totals() would, from pre-summed
    // totals instead of the rows.
    QString totalsSelect;
    Params totalsParams;
    // Read a page at a time, a statement per page (PostgreSQL, which hands over a statement's
    // whole result at once): for a text too short for the trigram index, alone in the boxes. It
    // is in most notes, and the first screenful waited for all of them; with a page's LIMIT the
    // newest matching notes come at once. Each row is a note and the number is the last key of
    // `orderBy`, so the pages neither repeat nor skip a row.
    bool readInPages = false;

    QString sql() const;
    // The same rows ordered by `field` (ties by number, newest first).
    ListStatement sortedBy(const QString& field, bool descending) const;
    // One row: the row count and the sums of 总金额, 已收金额, 欠款金额 over the listed rows.
    ListStatement totals() const;
};

// The ten filter boxes of the record tab. Empty boxes add nothing (the free-text box always
// matches, "%%" listing every note).
struct RecordFilter {
    QString query;     // 智能查询: twelve columns
    QString customer;  // 客户名称
    QString status;    // 状态
    QString dateFrom;  // 日期从 (inclusive, as typed)
    QString dateTo;    // 日期到 (inclusive, as typed)
    QString plate;     // 车牌
    QString issuer;    // 开单人
    QString salesman;  // 业务员
    QString payment;   // 收款方式
    QString signer;    // 签回人
};

// The statements of the record tab: which notes are listed for which input.
class RecordSearch {
public:
    explicit RecordSearch(Database& db) : m_db(db) {}

    // Columns of the record list and of the line list, in screen order.
    static QStringList listColumns();
    static QStringList lineColumns();
    // Record-list titles that sort the list when clicked.
    static QStringList sortableColumns();

    // The latest 200 notes (when the tab opens).
    ListStatement latest() const;
    // The notes of one customer (a click on the customer tree).
    ListStatement ofCustomer(const QString& customer) const;
    // The filter boxes; refused when a filled date box does not hold a date.
    Outcome<ListStatement> filter(const RecordFilter& f) const;
    // Notes containing a product: once per matching line.
    ListStatement products(const QString& text) const;
    // The lines of one note.
    ListStatement lines(const QString& number) const;

    // The distinct values a filter box offers ("客户名称", "状态", "送货车牌", "开单人员",
    // "业务员", "收款方式", "签回人员").
    QStringList dropDown(const QString& column) const;

    // A date box's text as a day: "2026-12-12", "2026/12/12", "2026.12.12", "20261212" or
    // "2026年12月12日"; nothing when it is not a date.
    static std::optional<QDate> parseDate(const QString& text);
    // How a picked day is written into a date box.
    static QString dateBoxText(const QDate& day);

    // Whether the statements ask the trigram index for their candidate rows (SQLite, when the
    // index is there). Off: the plain scan, which gives the same rows more slowly.
    void setUseIndex(bool use) { m_useIndex = use; }

private:
    bool indexed() const;

    Database& m_db;
    bool m_useIndex = true;
    mutable std::optional<bool> m_indexPresent;
};

}  // namespace dd
