/*
 * Adds or raises lines of a customer's cust_sp working list from a typed or scanned text, and
 * builds note lines that are never stored for a given code. Both paths read products through
 * productSelect(), which joins sp with the customer's khdj rows grouped per code, so each sp row
 * yields one result row. enter() first tries an exact code, then a contains search over four
 * columns that is cut at two rows. It writes inside one Transaction and recomputes each touched
 * line through WorkingList. line() writes nothing: it returns a cust_sp-shaped record whose 税额 and
 * 金额 come from LineRule.
 */
#include "QuickEntry.h"

#include <QSqlRecord>

#include "core/LineRule.h"
#include "core/Money.h"
#include "core/NoteLines.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "desk/WorkingList.h"

namespace dd {

namespace {

// The catalogue at the customer's prices: a customer price row replaces the catalogue price (also
// when that row's price is empty, as assigning it would).
QString productSelect() {
    // Callers bind :kmc to the customer name. The text ends in a space, so a WHERE clause can be
    // appended directly. Grouping khdj per 商品编号 keeps the join at one row per sp row. When a code
    // has several price rows, MAX(客户价格) is the one used, and k.n separates a matched code from an
    // unmatched one even when the price is NULL.
    return QStringLiteral(
        "SELECT sp.商品编号, sp.名称, sp.规格型号, sp.单位, sp.类别, sp.产地, sp.单位数量, "
        "CASE WHEN k.n IS NULL THEN sp.售价 ELSE k.客户价格 END AS 售价 "
        "FROM sp LEFT JOIN (SELECT 商品编号, MAX(客户价格) AS 客户价格, COUNT(*) AS n FROM khdj "
        "WHERE 客户名称 = :kmc GROUP BY 商品编号) k ON k.商品编号 = sp.商品编号 ");
}

// The eight columns of productSelect() in select order. unitCount and price stay QVariant so that
// a NULL survives.
struct Product {
    QString code, name, model, unit, category, origin;
    QVariant unitCount, price;
};

// Reads by position, so it must follow productSelect()'s column order: code, name, model, unit,
// category, origin, 单位数量, 售价.
Product productOf(const QSqlQuery& q) {
    return {q.value(0).toString(),
            q.value(1).toString(),
            q.value(2).toString(),
            q.value(3).toString(),
            q.value(4).toString(),
            q.value(5).toString(),
            q.value(6),
            q.value(7)};
}

}  // namespace

Outcome<QSqlRecord> QuickEntry::line(const QString& code, const QString& customer,
                                     const QString& quantity, const QString& price) {
    // A quantity with no value (an empty text) is refused like a non-number. A price may have no
    // value, and then the customer price is used.
    const TypedNumber q = Money::parse(quantity);
    if (!q.valid || !q.value) return Money::notANumber(quantity, QStringLiteral("数量"));
    const TypedNumber p = Money::parse(price);
    if (!p.valid) return Money::notANumber(price, QStringLiteral("单价"));

    // When several sp rows share the code, ORDER BY sp.编号 LIMIT 1 takes the one with the lowest
    // 编号.
    QSqlQuery found = m_db.forwardQuery(
        productSelect() + QStringLiteral("WHERE sp.商品编号 = :code ORDER BY sp.编号 LIMIT 1"),
        {{QStringLiteral("kmc"), customer}, {QStringLiteral("code"), code}});
    if (!found.next())
        return Refusal::warning(QStringLiteral("商品编号\"%1\"不在产品资料中!").arg(code));
    const Product product = productOf(found);
    // The forward query is released before the next statement runs on the same database.
    found.finish();

    // A working line's shape, every value empty.
    QSqlQuery shape = m_db.forwardQuery(QStringLiteral("SELECT * FROM cust_sp WHERE 1 = 0"));
    // The query returns no rows, but its record still carries every cust_sp column. A setValue by
    // name only finds fields the record already has.
    QSqlRecord line = shape.record();
    shape.finish();
    const auto set = [&](const char* column, const QVariant& v) {
        line.setValue(QString::fromUtf8(column), v);
    };
    set("商品编号", product.code);
    set("名称", product.name);
    set("规格型号", product.model);
    set("单位", product.unit);
    set("类别", product.category);
    set("产地", product.origin);
    set("客户名称", customer);
    set("售价", p.value ? QVariant(*p.value) : product.price);
    // The loose-piece price comes from the customer's price, as on a line the quick entry adds;
    // a price handed in sets the unit price only, as typing it into the list does.
    const double count = product.unitCount.isNull() ? 0.0 : product.unitCount.toDouble();
    // Example: a customer price of 24 with 单位数量 12 gives 散数单价 2.00. A null or zero 单位数量 leaves
    // both columns null.
    if (count != 0) {
        set("单位数量", product.unitCount);
        set("散数单价", Money::round2(product.price.toDouble() / count));
    }
    set("数量", *q.value);
    // The line rule reads the record as filled so far. Only the range of the amount is checked,
    // and 税额 is set only when the rule yields one.
    const LineAmounts a = LineRule::compute(LineValues::of(line, NoteLines::deskFactorColumn()));
    if (!Money::inRange(a.amount)) return Money::outOfRange(QStringLiteral("金额"), a.amount);
    if (a.tax) set("税额", *a.tax);
    set("金额", a.amount);
    return line;
}

Outcome<QuickEntryResult> QuickEntry::enter(const QString& text, const QString& customer,
                                            qint64 customerPsid) {
    // A whitespace-only customer is refused before anything is read.
    if (customer.trimmed().isEmpty()) return Refusal::warning(QStringLiteral("请先选择客户！"));
    WorkingList list(m_db);
    // The transaction covers every lookup and write below. It is committed only at the end, and
    // the picker and refusal returns leave before that point.
    Transaction tx(m_db);

    std::optional<Product> match;
    QuickEntryResult result;
    const QString trimmed = text.trimmed();
    // A blank text skips the exact lookup and goes straight to the contains search.
    if (!trimmed.isEmpty()) {
        QSqlQuery exact = m_db.forwardQuery(
            productSelect() + QStringLiteral("WHERE sp.商品编号 = :code ORDER BY sp.编号 LIMIT 1"),
            {{QStringLiteral("kmc"), customer}, {QStringLiteral("code"), trimmed}});
        if (exact.next()) match = productOf(exact);
    }
    if (!match) {
        const Dialect& d = m_db.dialect();
        const QString pattern = Dialect::containsPattern(text);
        // LIMIT 2 is enough to tell none, one or several matches apart.
        QSqlQuery q = m_db.forwardQuery(
            productSelect() +
                QStringLiteral("WHERE (%1) OR (%2) OR (%3) OR (%4) LIMIT 2")
                    .arg(d.likeParam(QStringLiteral("sp.商品编号"), QStringLiteral("bh")),
                         d.likeParam(QStringLiteral("sp.名称"), QStringLiteral("mc")),
                         d.likeParam(QStringLiteral("sp.拼音码"), QStringLiteral("pym")),
                         d.likeParam(QStringLiteral("sp.五笔码"), QStringLiteral("wbm"))),
            {{QStringLiteral("kmc"), customer},
             {QStringLiteral("bh"), pattern},
             {QStringLiteral("mc"), pattern},
             {QStringLiteral("pym"), pattern},
             {QStringLiteral("wbm"), pattern}});
        if (q.next()) {
            const Product first = productOf(q);
            // A second row means the text is ambiguous. Nothing is written, and the untrimmed text
            // is handed to the picker as its filter.
            if (q.next()) {
                result.kind = QuickEntryResult::Kind::OpenPicker;
                result.filter = text;
                return result;
            }
            match = first;
        }
    }

    const QString code = match ? match->code : trimmed;
    // With a match the customer text is used as given; without one it is trimmed. Either way, this
    // value keys both the lookup and the insert.
    const QString name = match ? customer : customer.trimmed();
    // A text that matches nothing becomes the line's code: it must be one.
    if (!match)
        if (const Result ok = ShortText::check(
                QStringLiteral("商品编号"), code,
                Schema::width(QStringLiteral("cust_sp"), QStringLiteral("商品编号")));
            !ok)
            return ok.refusal();
    result.code = code;
    // Collects every line of this customer carrying the code, lowest id first. All of them are
    // raised below, and the first id is the one reported.
    QSqlQuery existing = m_db.query(
        QStringLiteral(
            "SELECT id FROM cust_sp WHERE 商品编号 = :sbh AND 客户名称 = :kfmc ORDER BY id"),
        {{QStringLiteral("sbh"), code}, {QStringLiteral("kfmc"), name}});
    QList<qint64> ids;
    while (existing.next())
        ids.append(existing.value(0).toLongLong());

    if (ids.isEmpty()) {
        Params p{{QStringLiteral("psid"), customerPsid},
                 {QStringLiteral("code"), code},
                 {QStringLiteral("kh"), name}};
        // A matched product copies its sp values into the new line. The unknown branch stores only
        // psid, code, customer and quantity.
        if (match) {
            QVariant loosePrice;
            const auto count = match->unitCount.isNull() ? 0.0 : match->unitCount.toDouble();
            // A zero unit count has no loose price (it would divide by zero).
            if (!match->unitCount.isNull() && count != 0)
                loosePrice = Money::round2(match->price.toDouble() / count);
            p << std::pair{QStringLiteral("name"), QVariant(match->name)}
              << std::pair{QStringLiteral("model"), QVariant(match->model)}
              << std::pair{QStringLiteral("unit"), QVariant(match->unit)}
              << std::pair{QStringLiteral("price"), match->price}
              << std::pair{QStringLiteral("cat"), QVariant(match->category)}
              << std::pair{QStringLiteral("origin"), QVariant(match->origin)}
              << std::pair{QStringLiteral("lp"), loosePrice}
              << std::pair{QStringLiteral("uc"),
                           match->unitCount.isNull() ? QVariant() : match->unitCount};
            // The quantity of 1 is written in the SQL itself. insert returns the generated id
            // column.
            result.lineId = m_db.insert(
                QStringLiteral(
                    "INSERT INTO cust_sp (psid, 商品编号, 名称, 规格型号, 单位, 售价, "
                    "客户名称, 数量, 类别, 产地, 散数单价, 单位数量) VALUES (:psid, :code, "
                    ":name, :model, :unit, :price, :kh, 1, :cat, :origin, :lp, :uc)"),
                p, QStringLiteral("id"));
            result.kind = QuickEntryResult::Kind::Added;
        } else {
            result.lineId =
                m_db.insert(QStringLiteral("INSERT INTO cust_sp (psid, 商品编号, 客户名称, 数量) "
                                           "VALUES (:psid, :code, :kh, 1)"),
                            p, QStringLiteral("id"));
            result.kind = QuickEntryResult::Kind::AddedUnknown;
        }
        // A new line gets its 税额 and 金额 from the line rule at once, as raised lines do below.
        list.recompute(result.lineId);
    } else {
        // Each line with the code goes up by one. COALESCE treats a null 数量 as 0, so that line
        // becomes 1.
        for (qint64 id : ids) {
            m_db.exec(
                QStringLiteral("UPDATE cust_sp SET 数量 = COALESCE(数量, 0) + 1 WHERE id = :id"),
                {{QStringLiteral("id"), id}});
            list.recompute(id);
        }
        result.lineId = ids.first();
        result.kind =
            match ? QuickEntryResult::Kind::Raised : QuickEntryResult::Kind::RaisedUnknown;
    }
    tx.commit();
    return result;
}

}  // namespace dd
