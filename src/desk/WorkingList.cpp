/*
 * Keeps a customer's cust_sp rows in step with the line rule: each write that can change an amount
 * is followed by recomputing 税额 and 金额 from the stored row. setValue is the grid's entry point. It
 * checks the value against editableColumns and the column's type, writes inside a Transaction,
 * applies the tax rules, recomputes, and commits only when the resulting 金额 is in range. recompute
 * and recomputeAfter open no transaction of their own. total, capitalsText and owed work out the
 * figures shown under the list.
 */
#include "WorkingList.h"

#include <QSqlRecord>

#include "core/Capitals.h"
#include "core/LineRule.h"
#include "core/Money.h"
#include "core/NoteLines.h"
#include "data/Database.h"
#include "data/Schema.h"

namespace dd {

namespace {

// Both a blank value and text that is not a number give nullopt; only a parsed number yields a
// value.
std::optional<double> number(const QVariant& v) {
    const TypedNumber n = Money::parse(v);
    return n.valid ? n.value : std::nullopt;
}

// An absent number binds as a null QVariant, so NULL is stored rather than 0.
QVariant bindable(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant();
}

}  // namespace

QString WorkingList::listSql() {
    return QStringLiteral("SELECT * FROM cust_sp WHERE 客户名称 = :kh ORDER BY id");
}

// This list is also what setValue checks before it builds its UPDATE from the column name.
QStringList WorkingList::editableColumns() {
    return {QStringLiteral("采购单号"), QStringLiteral("商品编号"), QStringLiteral("名称"),
            QStringLiteral("产地"),     QStringLiteral("类别"),     QStringLiteral("其它1"),
            QStringLiteral("其它2"),    QStringLiteral("其它3"),    QStringLiteral("规格型号"),
            QStringLiteral("单位"),     QStringLiteral("数量"),     QStringLiteral("售价"),
            QStringLiteral("散数"),     QStringLiteral("散数单价"), QStringLiteral("折扣"),
            QStringLiteral("税率"),     QStringLiteral("含税单价"), QStringLiteral("税额"),
            QStringLiteral("金额"),     QStringLiteral("备注"),     QStringLiteral("条码"),
            QStringLiteral("单位数量"), QStringLiteral("散数单位")};
}

// A missing id returns 0 and writes nothing. Otherwise the whole row is read, so the rule sees
// every column it uses, and a line without tax stores 税额 as NULL.
double WorkingList::recompute(qint64 id) {
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT * FROM cust_sp WHERE id = :id"),
                                    {{QStringLiteral("id"), id}});
    if (!q.next()) return 0;
    const LineAmounts a =
        LineRule::compute(LineValues::of(q.record(), NoteLines::deskFactorColumn()));
    q.finish();
    m_db.exec(QStringLiteral("UPDATE cust_sp SET 税额 = :tax, 金额 = :amount WHERE id = :id"),
              {{QStringLiteral("tax"), bindable(a.tax)},
               {QStringLiteral("amount"), a.amount},
               {QStringLiteral("id"), id}});
    return a.amount;
}

// Every amount is computed before any write, so the read is finished before the first update runs.
void WorkingList::recomputeAfter(qint64 lastId, const QString& customer) {
    struct Amounts {
        qint64 id;
        QVariant tax;
        double amount;
    };
    QList<Amounts> lines;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT * FROM cust_sp WHERE id > :last AND 客户名称 = :kh ORDER BY id"),
        {{QStringLiteral("last"), lastId}, {QStringLiteral("kh"), customer}});
    while (q.next()) {
        const QSqlRecord r = q.record();
        const LineAmounts a = LineRule::compute(LineValues::of(r, NoteLines::deskFactorColumn()));
        lines.append({r.value(QStringLiteral("id")).toLongLong(), bindable(a.tax), a.amount});
    }
    q.finish();
    if (m_db.isSqlite()) {
        // A statement is cheap on SQLite: one prepared update, run for each line.
        Statement update(
            m_db, QStringLiteral("UPDATE cust_sp SET 税额 = :tax, 金额 = :amount WHERE id = :id"));
        for (const Amounts& l : std::as_const(lines))
            update.exec({{QStringLiteral("tax"), l.tax},
                         {QStringLiteral("amount"), l.amount},
                         {QStringLiteral("id"), l.id}});
        return;
    }
    // A server: a round trip per statement, so a thousand lines at a time.
    constexpr qsizetype kPerStatement = 1000;
    // Example: 2,500 lines give three statements, with 1,000, 1,000 and 500 tuples, each tuple
    // binding three values.
    for (qsizetype start = 0; start < lines.size(); start += kPerStatement) {
        const qsizetype count = std::min(kPerStatement, lines.size() - start);
        QStringList tuples;
        QVariantList values;
        for (qsizetype i = start; i < start + count; ++i) {
            // The casts give the VALUES columns i, t and a the types bigint, numeric and double
            // precision. A null 税额 stays null through its cast.
            tuples.append(QStringLiteral(
                "(CAST(? AS bigint), CAST(? AS numeric), CAST(? AS double precision))"));
            values << lines[i].id << lines[i].tax << lines[i].amount;
        }
        m_db.positionalQuery(
            QStringLiteral(
                "UPDATE cust_sp SET 税额 = v.t, 金额 = v.a FROM (VALUES %1) AS v(i, t, a) "
                "WHERE cust_sp.id = v.i")
                .arg(tuples.join(QStringLiteral(", "))),
            values);
    }
}

// Every check runs before the transaction opens, so a refused value writes nothing. A blank cell
// in a number column stores NULL.
std::optional<Refusal> WorkingList::setValue(qint64 id, const QString& column,
                                             const QVariant& value) {
    if (!editableColumns().contains(column))
        return Refusal::error(QStringLiteral("送货清单没有可修改的栏目“%1”").arg(column));
    QVariant stored;
    std::optional<double> asNumber;
    if (NoteLines::isNumberColumn(column)) {
        const TypedNumber parsed = Money::parse(value);
        if (!parsed.valid) return Money::notANumber(value.toString());
        asNumber = parsed.value;
        stored = bindable(asNumber);
    } else {
        stored = value.toString();
        if (const Result ok = ShortText::check(column, stored.toString(),
                                               Schema::width(QStringLiteral("cust_sp"), column));
            !ok)
            return ok.refusal();
    }

    Transaction tx(m_db);
    // The column name comes from the fixed list above, never from the caller's text.
    m_db.exec(QStringLiteral("UPDATE cust_sp SET %1 = :v WHERE id = :id").arg(column),
              {{QStringLiteral("v"), stored}, {QStringLiteral("id"), id}});

    double amount = 0;
    // Net price: 售价 = 含税单价 / (1 + 税率/100). Example: 含税单价 113 with 税率 13 gives 100. The result is
    // rounded to 2 places when the rate was edited and to 4 places when the inclusive price was.
    const bool taxRate = column == QStringLiteral("税率");
    const bool taxInclusive = column == QStringLiteral("含税单价");
    if (taxRate || taxInclusive) {
        QSqlQuery q =
            m_db.query(QStringLiteral("SELECT 含税单价, 税率 FROM cust_sp WHERE id = :id"),
                       {{QStringLiteral("id"), id}});
        if (q.next()) {
            const auto inclusive = number(q.value(0));
            const auto rate = number(q.value(1));
            if (inclusive && rate) {
                const double net = *inclusive / (1 + *rate / 100);
                m_db.exec(QStringLiteral("UPDATE cust_sp SET 售价 = :p WHERE id = :id"),
                          {{QStringLiteral("p"), taxRate ? Money::round2(net) : Money::round4(net)},
                           {QStringLiteral("id"), id}});
            }
            // When the edited rate is blank or not a number, 税额 is cleared before the line is
            // recomputed.
            if (taxRate && !rate)
                m_db.exec(QStringLiteral("UPDATE cust_sp SET 税额 = NULL WHERE id = :id"),
                          {{QStringLiteral("id"), id}});
        }
        amount = recompute(id);
    } else if (NoteLines::deskRecomputeColumns().contains(column)) {
        amount = recompute(id);
    }
    // Valid numbers can still multiply beyond what an amount may be: nothing is written then.
    if (!Money::inRange(amount)) return Money::outOfRange(QStringLiteral("金额"), amount);
    // This point is reached only with an in-range amount. Columns outside the tax and recompute
    // sets leave amount at 0, which passes.
    tx.commit();
    return std::nullopt;
}

// The new line holds only psid and the customer name; its amounts stay null until a column read by
// the line rule is edited.
qint64 WorkingList::addEmptyLine(const QString& customer, qint64 psid) {
    return m_db.insert(QStringLiteral("INSERT INTO cust_sp (psid, 客户名称) VALUES (:p, :kh)"),
                       {{QStringLiteral("p"), psid}, {QStringLiteral("kh"), customer}},
                       QStringLiteral("id"));
}

void WorkingList::deleteLine(qint64 id) {
    m_db.exec(QStringLiteral("DELETE FROM cust_sp WHERE id = :id"), {{QStringLiteral("id"), id}});
}

// Returns the count that exec reports for the deleted rows.
int WorkingList::deleteAll(const QString& customer) {
    return m_db.exec(QStringLiteral("DELETE FROM cust_sp WHERE 客户名称 = :kh"),
                     {{QStringLiteral("kh"), customer}});
}

// Rows with a null 金额 count as 0, and an empty list sums to 0 through the outer COALESCE.
double WorkingList::total(const QString& customer) {
    // The engine sums binary doubles; the total is money at its two places.
    return Money::round2(
        m_db.scalar(QStringLiteral("SELECT COALESCE(SUM(COALESCE(金额, 0)), 0) FROM cust_sp "
                                   "WHERE 客户名称 = :kh"),
                    {{QStringLiteral("kh"), customer}})
            .toDouble());
}

QString WorkingList::capitalsText(double total) {
    return QStringLiteral("人民币") + Capitals::text(total);
}

// A blank paid text counts as nothing paid, so the total comes back unchanged. Example: a total of
// 100.00 with 30.5 paid gives 69.50.
Outcome<double> WorkingList::owed(double total, const QString& paidText) {
    const TypedNumber paid = Money::parse(paidText);
    if (!paid.valid) return Money::notANumber(paidText);
    if (!paid.value) return total;
    return Money::round2(total - *paid.value);
}

}  // namespace dd
