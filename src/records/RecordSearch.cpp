/*
 * Builds the SQL statements of the record tab as ListStatement values, keeping select, order,
 * limit and named parameters apart so the list model can run them, re-sort them with sortedBy and
 * count them with totals without parsing SQL. The filter and product searches turn typed text into
 * LIKE conditions through the Dialect. On SQLite, with the trigram index present, they also add a
 * MATCH subquery that narrows the candidate rows; the LIKE conditions still decide each row. A
 * filled date box that does not parse refuses the whole filter instead of running it.
 */
#include "RecordSearch.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "data/SearchIndex.h"

namespace dd {

namespace {

// The filter boxes of the record tab pass "%" and "_" on as wildcards; the product box searches
// for the text as typed.
QString filterPattern(const QString& text) {
    // Typed makes a "%" or "_" in a box act as a wildcard rather than as a literal character.
    return Dialect::containsPattern(text, Dialect::Wildcards::Typed);
}

// What a contains-pattern asks the trigram index for: every run of text between typed wildcards
// that is long enough for a trigram, in `column` (any indexed column when empty). A row the
// pattern matches holds each run in that column, so the index's rows include every match; the
// statement's LIKE conditions then decide exactly.
void addIndexTerms(QStringList& terms, const QString& text, Dialect::Wildcards wildcards,
                   const QString& column = {}) {
    // Example: with Typed, "ab%cdef" splits into the runs "ab" and "cdef", and "%%" gives no runs
    // and so no terms. With Literal the whole text is one run, wildcard characters included. A run
    // for which SearchIndex::phrase returns empty adds nothing.
    static const QRegularExpression wildcard(QStringLiteral("[%_]"));
    const QStringList runs = wildcards == Dialect::Wildcards::Typed
                                 ? text.split(wildcard, Qt::SkipEmptyParts)
                                 : QStringList{text};
    for (const QString& run : runs) {
        const QString phrase = SearchIndex::phrase(run, column);
        if (!phrase.isEmpty()) terms << phrase;
    }
}

}  // namespace

QString ListStatement::sql() const {
    // ORDER BY goes before LIMIT. A limit of 0 adds no LIMIT. For latest() this gives "SELECT *
    // FROM shd ORDER BY 日期 DESC, 送货单号 DESC LIMIT 200".
    QString s = select;
    if (!orderBy.isEmpty()) s += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit > 0) s += QStringLiteral(" LIMIT %1").arg(limit);
    return s;
}

ListStatement ListStatement::sortedBy(const QString& field, bool descending) const {
    // The field comes from the fixed list of sortable titles, never from typed text.
    ListStatement s;
    // Wrapping the full sql(), with its own ORDER BY and LIMIT, re-sorts the same rows. The latest
    // 200 stay those 200 instead of becoming the first 200 in the new order. The new statement's
    // limit stays 0.
    s.select = QStringLiteral("SELECT * FROM (%1) listed").arg(sql());
    s.orderBy = field + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    // Unless the list is sorted by the number itself, rows that tie on the field fall back to the
    // number, newest first.
    if (field.compare(QStringLiteral("送货单号"), Qt::CaseInsensitive) != 0)
        s.orderBy += QStringLiteral(", 送货单号 DESC");
    s.params = params;
    s.shownSums = shownSums;
    s.fetchAll = fetchAll;
    s.readInPages = readInPages;  // the number stays the last key
    // The same rows in another order: the same totals.
    s.totalsSelect = totalsSelect;
    s.totalsParams = totalsParams;
    return s;
}

ListStatement ListStatement::totals() const {
    ListStatement s;
    // The pre-summed statement is used only for an unlimited list.
    if (!totalsSelect.isEmpty() && limit == 0) {
        s.select = totalsSelect;
        s.params = totalsParams;
        return s;
    }
    // A limited list is summed over exactly the rows it shows.
    const QString rows = limit > 0 ? sql() : select;
    // COALESCE counts a missing amount as zero. The sums keep their column names, and the count is
    // named n.
    s.select = QStringLiteral(
                   "SELECT COUNT(*) AS n, SUM(COALESCE(总金额, 0)) AS 总金额, "
                   "SUM(COALESCE(已收金额, 0)) AS 已收金额, SUM(COALESCE(欠款金额, 0)) AS 欠款金额 "
                   "FROM (%1) listed")
                   .arg(rows);
    // The wrapped select still uses the same named placeholders, so it needs the same parameters.
    s.params = params;
    return s;
}

QStringList RecordSearch::listColumns() {
    return {QStringLiteral("选择"),     QStringLiteral("日期"),     QStringLiteral("送货单号"),
            QStringLiteral("客户名称"), QStringLiteral("状态"),     QStringLiteral("总金额"),
            QStringLiteral("已收金额"), QStringLiteral("欠款金额"), QStringLiteral("签回人员"),
            QStringLiteral("签回时间"), QStringLiteral("送货车牌"), QStringLiteral("送货地址"),
            QStringLiteral("收款方式"), QStringLiteral("发货方式"), QStringLiteral("联系电话"),
            QStringLiteral("开票方式"), QStringLiteral("业务员"),   QStringLiteral("录入人员"),
            QStringLiteral("录入时间"), QStringLiteral("客户编号"), QStringLiteral("订单号码"),
            QStringLiteral("备注")};
}

QStringList RecordSearch::lineColumns() {
    return {QStringLiteral("采购单号"), QStringLiteral("商品编号"), QStringLiteral("名称"),
            QStringLiteral("产地"),     QStringLiteral("类别"),     QStringLiteral("其它1"),
            QStringLiteral("其它2"),    QStringLiteral("其它3"),    QStringLiteral("规格型号"),
            QStringLiteral("单位"),     QStringLiteral("数量"),     QStringLiteral("售价"),
            QStringLiteral("散数"),     QStringLiteral("散数单价"), QStringLiteral("折扣"),
            QStringLiteral("税率"),     QStringLiteral("含税单价"), QStringLiteral("税额"),
            QStringLiteral("金额"),     QStringLiteral("备注"),     QStringLiteral("单位数量"),
            QStringLiteral("散数单位")};
}

QStringList RecordSearch::sortableColumns() {
    return {QStringLiteral("日期"),     QStringLiteral("送货单号"), QStringLiteral("客户名称"),
            QStringLiteral("状态"),     QStringLiteral("签回人员"), QStringLiteral("签回时间"),
            QStringLiteral("送货车牌"), QStringLiteral("送货地址"), QStringLiteral("联系电话"),
            QStringLiteral("开票方式"), QStringLiteral("业务员"),   QStringLiteral("录入人员"),
            QStringLiteral("录入时间"), QStringLiteral("备注")};
}

ListStatement RecordSearch::latest() const {
    ListStatement s;
    s.select = QStringLiteral("SELECT * FROM shd");
    s.orderBy = QStringLiteral("日期 DESC, 送货单号 DESC");
    s.limit = 200;
    return s;
}

ListStatement RecordSearch::ofCustomer(const QString& customer) const {
    ListStatement s;
    s.select = QStringLiteral("SELECT * FROM shd WHERE 客户名称 = :kh");
    s.orderBy = QStringLiteral("日期 DESC, 送货单号 DESC");
    s.params = {{QStringLiteral("kh"), customer}};
    return s;
}

Outcome<ListStatement> RecordSearch::filter(const RecordFilter& f) const {
    const Dialect& dialect = m_db.dialect();
    ListStatement s;
    const QString q = filterPattern(f.query);
    // Each of the twelve note columns gets its own parameter, q0 to q11, all bound to the same
    // pattern. A note matches when any one column holds the text.
    const QStringList& twelve = SearchIndex::noteColumns();
    QStringList terms;
    // The free-text box's terms carry no column, so the index may find them in any indexed column.
    addIndexTerms(terms, f.query, Dialect::Wildcards::Typed);
    QStringList any;
    for (int i = 0; i < twelve.size(); ++i) {
        any << dialect.likeParam(twelve[i], QStringLiteral("q%1").arg(i));
        s.params.append({QStringLiteral("q%1").arg(i), q});
    }
    s.select = QStringLiteral("SELECT * FROM shd WHERE (") + any.join(QStringLiteral(" OR ")) +
               QLatin1Char(')');

    const QString from = f.dateFrom.trimmed();
    const QString to = f.dateTo.trimmed();
    // The date range applies only when both boxes are filled; one filled box alone adds no
    // condition. Both ends are inclusive against 日期2.
    if (!from.isEmpty() && !to.isEmpty()) {
        const auto a = parseDate(from);
        // The refusal returns before any statement exists, so the caller keeps its current list.
        if (!a)
            return Refusal::warning(
                QStringLiteral("“日期从”中的\"%1\"不是日期, 请输入如 2026-12-12 的日期").arg(from));
        const auto b = parseDate(to);
        if (!b)
            return Refusal::warning(
                QStringLiteral("“日期到”中的\"%1\"不是日期, 请输入如 2026-12-12 的日期").arg(to));
        s.select += QStringLiteral(" AND (日期2 >= :srq) AND (日期2 <= :trq)");
        s.params.append({QStringLiteral("srq"), *a});
        s.params.append({QStringLiteral("trq"), *b});
    }

    const std::pair<QString, QString> boxes[] = {
        {QStringLiteral("客户名称"), f.customer}, {QStringLiteral("送货车牌"), f.plate},
        {QStringLiteral("状态"), f.status},       {QStringLiteral("签回人员"), f.signer},
        {QStringLiteral("开单人员"), f.issuer},   {QStringLiteral("业务员"), f.salesman},
        {QStringLiteral("收款方式"), f.payment}};
    int n = 0;
    // Parameters are numbered over filled boxes only. With customer and status filled they are b0
    // and b1. n ends as the count of filled boxes, which onlyText reads.
    for (const auto& [column, text] : boxes) {
        if (text.isEmpty()) continue;
        const QString name = QStringLiteral("b%1").arg(n++);
        s.select += QStringLiteral(" AND (%1)").arg(dialect.likeParam(column, name));
        s.params.append({name, filterPattern(text)});
        // Only a box whose column is one of the indexed note columns adds terms, and those terms
        // are tied to that column.
        if (twelve.contains(column)) addIndexTerms(terms, text, Dialect::Wildcards::Typed, column);
    }
    // Terms joined with AND: an index candidate must hold every run.
    if (!terms.isEmpty() && indexed()) {
        s.select += QStringLiteral(" AND rowid IN (SELECT rowid FROM %1 WHERE %1 MATCH :fts)")
                        .arg(SearchIndex::noteTable());
        s.params.append({QStringLiteral("fts"), terms.join(QStringLiteral(" AND "))});
    }
    s.orderBy = QStringLiteral("送货单号 DESC");

    // A short text alone in the free-text box is in most notes: its count and sums come from
    // the pre-summed totals rather than from reading those notes.
    static const QRegularExpression wildcard(QStringLiteral("[%_]"));
    // True when no box is filled and no date condition was added.
    const bool onlyText = n == 0 && (from.isEmpty() || to.isEmpty());
    // A wildcard in the text rules out the shortcut. When shortTextTotals gives nothing, the
    // totals fall back to totals().
    if (m_useIndex && onlyText && !f.query.contains(wildcard)) {
        if (const auto t = SearchIndex::shortTextTotals(m_db, f.query)) {
            s.totalsSelect = t->sql;
            s.totalsParams = t->params;
        }
        // Paging is chosen only when no run yielded an index term.
        s.readInPages = terms.isEmpty();
    }
    return s;
}

ListStatement RecordSearch::products(const QString& text) const {
    const Dialect& d = m_db.dialect();
    ListStatement s;
    s.select = QStringLiteral(
                   "SELECT shd.* FROM shd INNER JOIN shdsp ON shd.送货单号 = shdsp.送货单号 "
                   "WHERE (%1 OR %2 OR %3)")
                   .arg(d.likeParam(QStringLiteral("shdsp.商品编号"), QStringLiteral("spno")),
                        d.likeParam(QStringLiteral("shdsp.名称"), QStringLiteral("mc")),
                        d.likeParam(QStringLiteral("shdsp.规格型号"), QStringLiteral("gg")));
    s.orderBy = QStringLiteral("shd.送货单号 DESC");
    // The product box passes no wildcard choice here, and its index terms are made with Literal,
    // so the whole text is one run.
    const QString p = Dialect::containsPattern(text);
    s.params = {{QStringLiteral("spno"), p}, {QStringLiteral("mc"), p}, {QStringLiteral("gg"), p}};
    QStringList terms;
    addIndexTerms(terms, text, Dialect::Wildcards::Literal);
    // The index names candidate lines by rowid, so it restricts shdsp.sid rather than the note.
    if (!terms.isEmpty() && indexed()) {
        s.select += QStringLiteral(" AND shdsp.sid IN (SELECT rowid FROM %1 WHERE %1 MATCH :fts)")
                        .arg(SearchIndex::lineTable());
        s.params.append({QStringLiteral("fts"), terms.join(QStringLiteral(" AND "))});
    }
    return s;
}

bool RecordSearch::indexed() const {
    // PostgreSQL's planner uses its trigram indexes for the LIKE conditions by itself.
    if (!m_useIndex || !m_db.isSqlite()) return false;
    // The first call asks the database and keeps the answer in the mutable member, so later
    // statements do not ask again.
    if (!m_indexPresent) m_indexPresent = SearchIndex::trigramsPresent(m_db);
    return *m_indexPresent;
}

ListStatement RecordSearch::lines(const QString& number) const {
    ListStatement s;
    s.select = QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :dh");
    s.orderBy = QStringLiteral("id, sid");
    s.params = {{QStringLiteral("dh"), number}};
    return s;
}

QStringList RecordSearch::dropDown(const QString& column) const {
    static const QStringList allowed = {QStringLiteral("客户名称"), QStringLiteral("状态"),
                                        QStringLiteral("送货车牌"), QStringLiteral("开单人员"),
                                        QStringLiteral("业务员"),   QStringLiteral("收款方式"),
                                        QStringLiteral("签回人员")};
    // A column name cannot be a bound parameter, so only the seven listed names are put into the
    // SQL text. Any other name returns an empty list without a query.
    if (!allowed.contains(column)) return {};
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT DISTINCT %1 FROM shd WHERE %1 IS NOT NULL ORDER BY %1").arg(column));
    QStringList values;
    while (q.next()) {
        const QString v = q.value(0).toString();
        // NULL is already excluded by the SQL; empty strings are dropped here.
        if (!v.isEmpty()) values << v;
    }
    return values;
}

std::optional<QDate> RecordSearch::parseDate(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch m = separated.match(t);
    if (!m.hasMatch()) m = compact.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A form can match and still be no day. For example, "20261312" fits the eight-digit pattern
    // but has month 13, so it is refused.
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString RecordSearch::dateBoxText(const QDate& day) {
    // parseDate's first pattern reads this form back.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace dd
