/*
 * Keeps customer orders in two tables: headers in ddM keyed by 单据编号, and product lines in ddD
 * keyed by ID. Most changes open a Transaction and call lockOrder first, which reads 状态 under the
 * dialect's row lock, so the status checks and the writes that follow act on one consistent view
 * of the order. Audited orders refuse new lines and line removals, but setLineValue and the tick
 * changes still go through. Values from the screen or a spreadsheet pass through bindable, which
 * turns them into bind values or a Refusal. writeAmount and writeRemaining keep 金额 and 剩余数量
 * derived from each line, and refreshDelivered then moves 状态 between delivered and reopened from
 * those remainders.
 */
#include "Orders.h"

#include <QSqlQuery>

#include "admin/Rights.h"
#include "core/LineRule.h"
#include "core/Money.h"
#include "core/NoteLines.h"
#include "core/NumberGenerator.h"
#include "core/OrderCredits.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SpreadsheetReader.h"
#include "masterdata/BasicLists.h"
#include "masterdata/Products.h"
#include "records/StatusWorkflow.h"

namespace dd {

namespace {

// Column names that trigger recalculation: setLineValue recomputes 金额 when 数量, 售价 or 规格型号 changes,
// and addLine skips the amount when 金额 is given.
const QString kQuantity = QStringLiteral("数量");
const QString kPrice = QStringLiteral("售价");
const QString kModel = QStringLiteral("规格型号");
const QString kAmount = QStringLiteral("金额");

// A null QVariant that still carries the QString type, so the bound parameter writes NULL while
// its type stays string.
QVariant nullText() {
    return QVariant(QMetaType(QMetaType::QString));
}

QVariant nullDate() {
    return QVariant(QMetaType(QMetaType::QDate));
}

// Empty text becomes a typed NULL, so an emptied box clears the column instead of storing an empty
// string.
QVariant textOrNull(const QString& s) {
    return s.isEmpty() ? nullText() : QVariant(s);
}

// Invalid dates become a typed NULL date in the same way, so a cleared date box writes NULL.
QVariant dateOrNull(const QDate& d) {
    return d.isValid() ? QVariant(d) : nullDate();
}

// The line's value `column` of an order header is a day.
QDate dayOf(const QVariant& v) {
    // Null gives an invalid date. A date-time keeps only its day. Anything else is first tried as
    // a date, then as text whose first ten characters are parsed in ISO form, so a day followed by
    // a time still yields the day.
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    const QDate d = v.toDate();
    if (d.isValid()) return d;
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

// Only these two line columns hold days; bindable stores them as the start of that day.
bool isDateColumn(const QString& column) {
    return column == QStringLiteral("订单日期") || column == QStringLiteral("送货日期");
}

// Lines with something left to deliver, as a condition on ddD.
const char* const kRemaining = "COALESCE(ddD.数量, 0) - COALESCE(ddD.送货数量, 0) > 0";

}  // namespace

// Maps a ddM row by column name. The header's city comes from 仓库名称 and its inspector from 工号. An
// absent or NULL column gives an empty string or an invalid date.
OrderHeader OrderHeader::of(const QSqlRecord& row) {
    OrderHeader h;
    h.number = row.value(QStringLiteral("单据编号")).toString();
    h.date = dayOf(row.value(QStringLiteral("日期")));
    h.due = dayOf(row.value(QStringLiteral("计划完成日期")));
    h.finished = dayOf(row.value(QStringLiteral("实际完成时间")));
    h.customer = row.value(QStringLiteral("客户名称")).toString();
    h.city = row.value(QStringLiteral("仓库名称")).toString();
    h.inspector = row.value(QStringLiteral("工号")).toString();
    h.scheduled = row.value(QStringLiteral("排产")).toString();
    h.status = row.value(QStringLiteral("状态")).toString();
    return h;
}

// Shared refusal text for a 单据编号 that has no ddM row. header callers, lockOrder, copy,
// deliveryLines and importLines all use it.
QString Orders::missingText(const QString& number) {
    return QStringLiteral("客户订单 %1 不存在!").arg(number);
}

// The whitelist of ddD columns the screen may write. addLine drops keys not listed here, and
// setLineValue refuses them. That check is what lets setLineValue put the column name straight
// into its UPDATE text. ID, 单据编号, 选择, 送货数量 and 剩余数量 are not listed, so neither path can set them.
const QStringList& Orders::lineColumns() {
    static const QStringList columns = {QStringLiteral("商品编号"),
                                        QStringLiteral("名称"),
                                        QStringLiteral("类别"),
                                        kModel,
                                        QStringLiteral("单位"),
                                        QStringLiteral("纸质"),
                                        QStringLiteral("合同货号"),
                                        QStringLiteral("产地"),
                                        QStringLiteral("工作压力"),
                                        QStringLiteral("发往地址"),
                                        kQuantity,
                                        kPrice,
                                        kAmount,
                                        QStringLiteral("备注"),
                                        QStringLiteral("订单日期"),
                                        QStringLiteral("送货日期"),
                                        QStringLiteral("长"),
                                        QStringLiteral("宽"),
                                        QStringLiteral("高"),
                                        QStringLiteral("平方价"),
                                        QStringLiteral("进价"),
                                        QStringLiteral("折扣")};
    return columns;
}

// Display names for line columns; any column not in the map shows under its own name. For example,
// 数量 shows as 订单数量, 类别 as 规格 and 规格型号 as 型号.
QString Orders::caption(const QString& column) {
    static const QHash<QString, QString> captions = {
        {QStringLiteral("类别"), QStringLiteral("规格")},
        {kModel, QStringLiteral("型号")},
        {QStringLiteral("纸质"), QStringLiteral("口径")},
        {QStringLiteral("合同货号"), QStringLiteral("连接方式")},
        {QStringLiteral("产地"), QStringLiteral("颜色")},
        {kQuantity, QStringLiteral("订单数量")},
        {kPrice, QStringLiteral("单价")}};
    return captions.value(column, column);
}

// Columns that bindable parses with Money::parse. 送货数量 and 剩余数量 are listed here although
// lineColumns does not contain them.
bool Orders::isNumberColumn(const QString& column) {
    static const QStringList numbers = {kQuantity,
                                        kPrice,
                                        kAmount,
                                        QStringLiteral("长"),
                                        QStringLiteral("宽"),
                                        QStringLiteral("高"),
                                        QStringLiteral("平方价"),
                                        QStringLiteral("进价"),
                                        QStringLiteral("折扣"),
                                        QStringLiteral("送货数量"),
                                        QStringLiteral("剩余数量")};
    return numbers.contains(column);
}

// The amount is 规格型号 × 数量 × 售价, with the model text parsed as a number too. For example, model 2,
// quantity 3 and price 1.5 give 9.00 after round2. If any value is not a number, has no value, or
// gives a product outside Money's range, the result is nullopt, and writeAmount then leaves 金额 as
// it was.
std::optional<double> Orders::amountOf(const QVariant& model, const QVariant& quantity,
                                       const QVariant& price) {
    const TypedNumber m = Money::parse(model);
    const TypedNumber q = Money::parse(quantity);
    const TypedNumber p = Money::parse(price);
    if (!m.valid || !q.valid || !p.valid || !m.value || !q.value || !p.value) return std::nullopt;
    const double amount = *m.value * *q.value * *p.value;
    if (!Money::inRange(amount)) return std::nullopt;
    return Money::round2(amount);
}

// City choices come from the 城市 pick list in the basic lists.
QStringList Orders::cities() {
    return BasicLists(m_db).pickList(QStringLiteral("城市"));
}

// Returns the distinct non-NULL customer names from cust, sorted by name, for the customer box.
QStringList Orders::customers() {
    QStringList names;
    QSqlQuery q = m_db.forwardQuery(QStringLiteral(
        "SELECT DISTINCT 客户名称 FROM cust WHERE 客户名称 IS NOT NULL ORDER BY 客户名称"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Returns nullopt when no header row has this number.
std::optional<OrderHeader> Orders::header(const QString& number) {
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT * FROM ddM WHERE 单据编号 = :n"),
                                    {{QStringLiteral("n"), number}});
    if (!q.next()) return std::nullopt;
    return OrderHeader::of(q.record());
}

// Returns every line of the order, ordered by ID.
QList<QSqlRecord> Orders::lines(const QString& number) {
    QList<QSqlRecord> out;
    QSqlQuery q =
        m_db.forwardQuery(QStringLiteral("SELECT * FROM ddD WHERE 单据编号 = :n ORDER BY ID"),
                          {{QStringLiteral("n"), number}});
    while (q.next())
        out << q.record();
    return out;
}

// The text is turned into a contains pattern and matched against six header columns joined with
// OR. Each column gets its own named parameter, all bound to the same pattern. The day is cast to
// text so part of a date can match. remainingOnly adds an EXISTS test on kRemaining, joined to the
// text test with AND. With empty text and remainingOnly false there is no WHERE clause, so every
// order is returned.
QList<QSqlRecord> Orders::search(const QString& text, bool remainingOnly) {
    const Dialect& d = m_db.dialect();
    QStringList conditions;
    Params params;
    if (!text.isEmpty()) {
        const QString pattern = Dialect::containsPattern(text);
        const std::pair<QString, QString> columns[] = {
            {QStringLiteral("CAST(ddM.日期 AS TEXT)"), QStringLiteral("rq")},
            {QStringLiteral("ddM.单据编号"), QStringLiteral("djbh")},
            {QStringLiteral("ddM.客户名称"), QStringLiteral("khmc")},
            {QStringLiteral("ddM.仓库名称"), QStringLiteral("ckmc")},
            {QStringLiteral("ddM.工号"), QStringLiteral("gh")},
            {QStringLiteral("ddM.状态"), QStringLiteral("zt")}};
        QStringList any;
        for (const auto& [column, param] : columns) {
            any << d.likeParam(column, param);
            params.append({param, pattern});
        }
        conditions << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    if (remainingOnly)
        conditions << QStringLiteral(
                          "EXISTS (SELECT 1 FROM ddD WHERE ddD.单据编号 = ddM.单据编号 "
                          "AND %1)")
                          .arg(QString::fromUtf8(kRemaining));
    QList<QSqlRecord> out;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT * FROM ddM %1 ORDER BY ddM.单据编号")
            .arg(conditions.isEmpty()
                     ? QString()
                     : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" AND "))),
        params);
    while (q.next())
        out << q.record();
    return out;
}

// The dialect's forUpdate suffix keeps the header row locked until the caller's Transaction ends,
// so callers open the transaction first. The result is the 状态 text, which is empty when the column
// is NULL, or a warning when the order does not exist.
Outcome<QString> Orders::lockOrder(const QString& number) {
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 状态 FROM ddM WHERE 单据编号 = :n") + m_db.dialect().forUpdate(),
        {{QStringLiteral("n"), number}});
    if (!q.next()) return Refusal::warning(missingText(number));
    return q.value(0).toString();
}

// Text widths are checked before the transaction opens, so an over-long customer or city allocates
// no number. The new header is dated today, has no status, and has 工号 left unset.
Outcome<QString> Orders::create(const QString& customer, const QString& city, const QDate& due) {
    for (const auto& [column, text] :
         {std::pair{QStringLiteral("客户名称"), customer}, {QStringLiteral("仓库名称"), city}})
        if (const Result ok = ShortText::check(column, text, Schema::width("ddM", column)); !ok)
            return ok.refusal();
    // The counter row stays locked until the order holding its number is written.
    Transaction tx(m_db);
    const QString number = NumberGenerator(m_db, m_clock).nextOrder();
    m_db.exec(QStringLiteral("INSERT INTO ddM (单据编号, 日期, 计划完成日期, 客户名称, 仓库名称, "
                             "状态) VALUES (:n, :d, :due, :kh, :ck, :zt)"),
              {{QStringLiteral("n"), number},
               {QStringLiteral("d"), m_clock.today()},
               {QStringLiteral("due"), dateOrNull(due)},
               {QStringLiteral("kh"), textOrNull(customer)},
               {QStringLiteral("ck"), textOrNull(city)},
               {QStringLiteral("zt"), nullText()}});
    tx.commit();
    return number;
}

// Checks the three texts, locks the order, then rewrites the dates and texts. 状态, 审核 and 排产 are
// left alone. Invalid dates and empty texts are stored as NULL.
Result Orders::updateHeader(const OrderHeader& h) {
    for (const auto& [column, text] : {std::pair{QStringLiteral("客户名称"), h.customer},
                                       {QStringLiteral("仓库名称"), h.city},
                                       {QStringLiteral("工号"), h.inspector}})
        if (const Result ok = ShortText::check(column, text, Schema::width("ddM", column)); !ok)
            return ok.refusal();
    Transaction tx(m_db);
    if (const auto st = lockOrder(h.number); !st) return st.refusal();
    m_db.exec(QStringLiteral("UPDATE ddM SET 日期 = :d, 计划完成日期 = :due, 实际完成时间 = :fin, "
                             "客户名称 = :kh, 仓库名称 = :ck, 工号 = :gh WHERE 单据编号 = :n"),
              {{QStringLiteral("d"), dateOrNull(h.date)},
               {QStringLiteral("due"), dateOrNull(h.due)},
               {QStringLiteral("fin"), dateOrNull(h.finished)},
               {QStringLiteral("kh"), textOrNull(h.customer)},
               {QStringLiteral("ck"), textOrNull(h.city)},
               {QStringLiteral("gh"), textOrNull(h.inspector)},
               {QStringLiteral("n"), h.number}});
    // A city not yet among the ZLMC names is added under the 城市 kind. The check compares against
    // every ZLMC name, not only the 城市 entries. If no 城市 kind exists, nothing is added. If the add
    // fails, the method returns before tx.commit(), so the header update is not committed either.
    const QString city = h.city.trimmed();
    if (!city.isEmpty() && !m_db.scalar(QStringLiteral("SELECT 1 FROM ZLMC WHERE 名称 = :mc"),
                                        {{QStringLiteral("mc"), city}})
                                .isValid()) {
        BasicLists lists(m_db);
        if (const auto kind = lists.kindId(QStringLiteral("城市")))
            if (const auto added = lists.addEntry(*kind, city); !added) return added.refusal();
    }
    tx.commit();
    return done();
}

// Number columns must parse. For example, "12abc" in 数量 is refused with the caption 订单数量. Date
// columns map blank input to a typed NULL date-time and anything else to the start of its day,
// refusing text that is not a day. All other columns are checked against their ddD width and
// stored as NULL when empty.
Outcome<QVariant> Orders::bindable(const QString& column, const QVariant& value) const {
    if (isNumberColumn(column)) {
        const TypedNumber t = Money::parse(value);
        if (!t.valid) return Money::notANumber(value.toString(), caption(column));
        return t.bindable();
    }
    if (isDateColumn(column)) {
        if (value.isNull() || value.toString().trimmed().isEmpty())
            return QVariant(QMetaType(QMetaType::QDateTime));
        const QDate d = dayOf(value);
        if (!d.isValid())
            return Refusal::warning(
                QStringLiteral("%1 不是日期: %2").arg(column, value.toString().trimmed()));
        return QVariant(d.startOfDay());
    }
    const QString text = value.toString();
    if (const Result ok = ShortText::check(caption(column), text, Schema::width("ddD", column));
        !ok)
        return ok.refusal();
    return textOrNull(text);
}

// Every value is checked by bindable before the transaction opens, and keys not in lineColumns are
// skipped without error. Placeholders are numbered v0, v1 and so on, in the map's key order.
// Inside the lock, an audited order refuses the line.
Outcome<qint64> Orders::addLine(const QString& number, const QVariantMap& values) {
    Params params{{QStringLiteral("n"), number}};
    QStringList columns{QStringLiteral("单据编号")};
    QStringList placeholders{QStringLiteral(":n")};
    int k = 0;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!lineColumns().contains(it.key())) continue;
        const auto v = bindable(it.key(), it.value());
        if (!v) return v.refusal();
        const QString p = QStringLiteral("v%1").arg(k++);
        columns << it.key();
        placeholders << QLatin1Char(':') + p;
        params.append({p, *v});
    }
    Transaction tx(m_db);
    const auto status = lockOrder(number);
    if (!status) return status.refusal();
    if (*status == audited()) return Refusal::info(QStringLiteral("订单已审核，不能再增加商品!"));
    const qint64 id = m_db.insert(
        QStringLiteral("INSERT INTO ddD (%1) VALUES (%2)")
            .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
        params, QStringLiteral("ID"));
    // A 金额 given by the caller, such as one from an imported sheet, is kept. Otherwise it is
    // computed from model, quantity and price, which leaves it NULL when one of those is missing.
    if (!values.contains(kAmount)) writeAmount(id);
    // 剩余数量 is always set from the stored quantity and delivered amount.
    writeRemaining(id);
    tx.commit();
    return id;
}

// Looks only for an exact code match. When codes repeat, the lowest 编号 and then the lowest spid
// wins. An empty code returns an invalid QVariant without querying.
QVariant Orders::productKeyByCode(const QString& code) {
    if (code.isEmpty()) return {};
    return m_db.scalar(QStringLiteral("SELECT spid FROM sp WHERE 商品编号 = :c ORDER BY 编号, spid "
                                      "LIMIT 1"),
                       {{QStringLiteral("c"), code}});
}

// A known product copies nine catalog fields, including 进价, 折扣 and 售价. An unknown code stores only
// the trimmed code. The given quantity is always inserted and checked later by bindable. A
// non-blank price replaces the catalog 售价, and addLine then derives 金额 from them.
Outcome<qint64> Orders::addProductLine(const QString& number, const QString& code,
                                       const QString& quantity, const QString& price) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) return Refusal::warning(QStringLiteral("商品编号不能为空!"));
    QVariantMap values;
    const QVariant key = productKeyByCode(trimmed);
    if (key.isValid()) {
        const QVariantMap p = Products(m_db).product(key.toString());
        for (const char* c :
             {"商品编号", "名称", "单位", "类别", "规格型号", "产地", "进价", "折扣", "售价"}) {
            const QVariant v = p.value(QString::fromUtf8(c));
            if (!v.isNull()) values.insert(QString::fromUtf8(c), v);
        }
    } else {
        values.insert(QStringLiteral("商品编号"), trimmed);
    }
    values.insert(kQuantity, quantity);
    if (!price.trimmed().isEmpty()) values.insert(kPrice, price);
    return addLine(number, values);
}

// Returns nullopt when the line no longer exists.
std::optional<QString> Orders::numberOfLine(qint64 lineId) {
    const QVariant n = m_db.scalar(QStringLiteral("SELECT 单据编号 FROM ddD WHERE ID = :id"),
                                   {{QStringLiteral("id"), lineId}});
    if (!n.isValid()) return std::nullopt;
    return n.toString();
}

// When amountOf returns nullopt, 金额 keeps its previous value. For example, clearing 规格型号 leaves
// the old amount in place.
void Orders::writeAmount(qint64 lineId) {
    QSqlQuery q =
        m_db.forwardQuery(QStringLiteral("SELECT 规格型号, 数量, 售价 FROM ddD WHERE ID = :id"),
                          {{QStringLiteral("id"), lineId}});
    if (!q.next()) return;
    const auto amount = amountOf(q.value(0), q.value(1), q.value(2));
    // Releases the read before the UPDATE runs on the same connection.
    q.finish();
    if (!amount) return;
    m_db.exec(QStringLiteral("UPDATE ddD SET 金额 = :a WHERE ID = :id"),
              {{QStringLiteral("a"), *amount}, {QStringLiteral("id"), lineId}});
}

// NULLs count as zero: quantity 10 with 4 delivered gives 6, and a line with no quantity and
// nothing delivered gives 0.
void Orders::writeRemaining(qint64 lineId) {
    m_db.exec(QStringLiteral("UPDATE ddD SET 剩余数量 = COALESCE(数量, 0) - COALESCE(送货数量, 0) "
                             "WHERE ID = :id"),
              {{QStringLiteral("id"), lineId}});
}

// The column whitelist and bindable run before the transaction opens. There is no audited check
// here, so line values stay editable on audited orders. Changing 数量, 售价 or 规格型号 recomputes 金额, and
// only 数量 recomputes 剩余数量. Writing 金额 directly stores it as given, until a later change to
// quantity, price or model recomputes it.
Result Orders::setLineValue(qint64 lineId, const QString& column, const QVariant& value) {
    if (!lineColumns().contains(column))
        return Refusal::warning(QStringLiteral("%1 不能修改!").arg(caption(column)));
    const auto bound = bindable(column, value);
    if (!bound) return bound.refusal();
    Transaction tx(m_db);
    const auto number = numberOfLine(lineId);
    if (!number) return Refusal::warning(QStringLiteral("这行订单产品已不存在!"));
    if (const auto st = lockOrder(*number); !st) return st.refusal();
    m_db.exec(QStringLiteral("UPDATE ddD SET %1 = :v WHERE ID = :id").arg(column),
              {{QStringLiteral("v"), *bound}, {QStringLiteral("id"), lineId}});
    if (column == kQuantity || column == kPrice || column == kModel) writeAmount(lineId);
    if (column == kQuantity) writeRemaining(lineId);
    tx.commit();
    return done();
}

// A line that is already gone counts as success. On an audited order the refusal is an info
// message, whereas removeLines uses a warning.
Result Orders::removeLine(qint64 lineId) {
    Transaction tx(m_db);
    const auto number = numberOfLine(lineId);
    if (!number) return done();  // already gone
    const auto status = lockOrder(*number);
    if (!status) return status.refusal();
    if (*status == audited())
        return Refusal::info(QStringLiteral("客户订单已审核,不能删除订单产品!"));
    m_db.exec(QStringLiteral("DELETE FROM ddD WHERE ID = :id"), {{QStringLiteral("id"), lineId}});
    tx.commit();
    return done();
}

// Each DELETE also requires the order number, so an ID from another order removes nothing. The
// count therefore includes only rows actually deleted; for example, three IDs with one missing
// return 2.
Outcome<int> Orders::removeLines(const QString& number, const QList<qint64>& lineIds) {
    Transaction tx(m_db);
    const auto status = lockOrder(number);
    if (!status) return status.refusal();
    if (*status == audited())
        return Refusal::warning(QStringLiteral("订单已审核，要管理员才可以删除！"));
    int removed = 0;
    for (qint64 id : lineIds)
        removed += m_db.exec(QStringLiteral("DELETE FROM ddD WHERE ID = :id AND 单据编号 = :n"),
                             {{QStringLiteral("id"), id}, {QStringLiteral("n"), number}});
    tx.commit();
    return removed;
}

// Ticks or unticks every line of the order under the order lock, whether the order is audited or
// not.
Result Orders::tickAll(const QString& number, bool ticked) {
    Transaction tx(m_db);
    if (const auto st = lockOrder(number); !st) return st.refusal();
    m_db.exec(QStringLiteral("UPDATE ddD SET 选择 = :t WHERE 单据编号 = :n"),
              {{QStringLiteral("t"), ticked}, {QStringLiteral("n"), number}});
    tx.commit();
    return done();
}

// Runs without a transaction or order lock. Zero affected rows means the line has been deleted.
Result Orders::tickLine(qint64 lineId, bool ticked) {
    if (m_db.exec(QStringLiteral("UPDATE ddD SET 选择 = :t WHERE ID = :id"),
                  {{QStringLiteral("t"), ticked}, {QStringLiteral("id"), lineId}}) == 0)
        return Refusal::warning(QStringLiteral("这行订单产品已不存在!"));
    return done();
}

// Returns the IDs of ticked lines in ID order, for deleteTicked and similar callers.
QList<qint64> Orders::tickedLines(const QString& number) {
    QList<qint64> ids;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT ID FROM ddD WHERE 单据编号 = :n AND 选择 = :t ORDER BY ID"),
        {{QStringLiteral("n"), number}, {QStringLiteral("t"), true}});
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

// Empty input is refused before any lock. Inside the lock, an audited order refuses the entry. The
// text is first tried as an exact product code.
Outcome<OrderEntry> Orders::quickEntry(const QString& number, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return Refusal::warning(QStringLiteral("请输入产品编号或名称!"));
    Transaction tx(m_db);
    const auto status = lockOrder(number);
    if (!status) return status.refusal();
    if (*status == audited()) return Refusal::info(QStringLiteral("订单已审核，不能再增加商品!"));

    OrderEntry result;
    QVariant key = productKeyByCode(trimmed);
    if (!key.isValid()) {
        const Dialect& d = m_db.dialect();
        const QString pattern = Dialect::containsPattern(trimmed);
        // LIMIT 2 is enough to tell one hit from several. With two or more, the result asks for
        // the picker with the typed filter, and the transaction is not committed, so nothing
        // changes.
        QSqlQuery q = m_db.forwardQuery(
            QStringLiteral("SELECT spid FROM sp WHERE (%1) OR (%2) OR (%3) OR (%4) "
                           "ORDER BY 编号, spid LIMIT 2")
                .arg(d.likeParam(QStringLiteral("商品编号"), QStringLiteral("bh")),
                     d.likeParam(QStringLiteral("名称"), QStringLiteral("mc")),
                     d.likeParam(QStringLiteral("拼音码"), QStringLiteral("pym")),
                     d.likeParam(QStringLiteral("五笔码"), QStringLiteral("wbm"))),
            {{QStringLiteral("bh"), pattern},
             {QStringLiteral("mc"), pattern},
             {QStringLiteral("pym"), pattern},
             {QStringLiteral("wbm"), pattern}});
        if (q.next()) {
            key = q.value(0);
            if (q.next()) {
                result.kind = OrderEntry::Kind::OpenPicker;
                result.filter = trimmed;
                return result;
            }
        }
    }
    // With no matching product, the typed text becomes the line's code, and the result is reported
    // as AddedUnknown.
    const QVariantMap product =
        key.isValid() ? Products(m_db).product(key.toString()) : QVariantMap();
    const bool known = !product.isEmpty();
    const QString code = known ? product.value(QStringLiteral("商品编号")).toString() : trimmed;
    result.code = code;

    // Matches existing lines by trimmed code within this order only. The result set is read fully
    // and finished before the updates below.
    QSqlQuery existing = m_db.query(
        QStringLiteral(
            "SELECT ID FROM ddD WHERE TRIM(商品编号) = :c AND 单据编号 = :n ORDER BY ID"),
        {{QStringLiteral("c"), code.trimmed()}, {QStringLiteral("n"), number}});
    QList<qint64> ids;
    while (existing.next())
        ids << existing.value(0).toLongLong();
    existing.finish();

    // A new line gets quantity 1 and only 名称, 单位, 类别 and 产地 from the catalog. With no 售价, addLine
    // leaves 金额 NULL.
    if (ids.isEmpty()) {
        QVariantMap values{{QStringLiteral("商品编号"), code}, {kQuantity, 1}};
        if (known)
            for (const char* c : {"名称", "单位", "类别", "产地"}) {
                const QVariant v = product.value(QString::fromUtf8(c));
                if (!v.isNull()) values.insert(QString::fromUtf8(c), v);
            }
        const auto added = addLine(number, values);
        if (!added) return added.refusal();
        result.lineId = *added;
        result.kind = known ? OrderEntry::Kind::Added : OrderEntry::Kind::AddedUnknown;
    } else {
        // Every matching line, not only the first, is raised by one. Its 金额 becomes the new
        // quantity × 进价 × 折扣/100, with a NULL discount counting as 1. For example, quantity 2, 进价
        // 5 and 折扣 80 become quantity 3 and 金额 12.
        for (qint64 id : ids) {
            m_db.exec(QStringLiteral("UPDATE ddD SET 数量 = COALESCE(数量, 0) + 1, 金额 = "
                                     "(COALESCE(数量, 0) + 1) * COALESCE(进价, 0) * "
                                     "COALESCE(折扣 / 100.0, 1) WHERE ID = :id"),
                      {{QStringLiteral("id"), id}});
            writeRemaining(id);
        }
        result.lineId = ids.first();
        result.kind = OrderEntry::Kind::Raised;
    }
    tx.commit();
    return result;
}

// The new order takes the source's customer and city, is dated today, and gets the session user as
// 工号. Its lines copy the listed columns in ID order with 送货数量 0 and 剩余数量 equal to 数量. 选择 and the
// source's 状态 are not copied.
Outcome<QString> Orders::copy(const QString& number) {
    Transaction tx(m_db);
    const auto from = header(number);
    if (!from) return Refusal::warning(missingText(number));
    const auto made = create(from->customer, from->city);
    if (!made) return made.refusal();
    m_db.exec(QStringLiteral("UPDATE ddM SET 工号 = :gh WHERE 单据编号 = :n"),
              {{QStringLiteral("gh"), textOrNull(m_session.user)}, {QStringLiteral("n"), *made}});
    const QString columns = QStringLiteral(
        "订单日期, 送货日期, 合同货号, 商品编号, 名称, 纸质, 规格型号, 类别, 产地, 单位, 数量, "
        "长, 宽, 高, 平方价, 进价, 售价, 折扣, 金额, 备注, 工作压力, 发往地址");
    m_db.exec(QStringLiteral("INSERT INTO ddD (单据编号, %1, 送货数量, 剩余数量) SELECT :new, %1, "
                             "0, 数量 FROM ddD WHERE 单据编号 = :old ORDER BY ID")
                  .arg(columns),
              {{QStringLiteral("new"), *made}, {QStringLiteral("old"), number}});
    tx.commit();
    return *made;
}

// An order that is already audited is refused. The transition is recorded from the previous
// status, using NULL when that status was empty.
Result Orders::audit(const QString& number) {
    Transaction tx(m_db);
    const auto status = lockOrder(number);
    if (!status) return status.refusal();
    if (*status == audited()) return Refusal::warning(auditedAgain());
    // 审核 keeps the audit while 状态 follows the deliveries: an order delivered and then
    // reopened (a note deleted) is audited again only if it was audited before.
    m_db.exec(QStringLiteral("UPDATE ddM SET 状态 = :s, 审核 = :s WHERE 单据编号 = :n"),
              {{QStringLiteral("s"), audited()}, {QStringLiteral("n"), number}});
    StatusWorkflow::record(m_db, number, status->isEmpty() ? QVariant() : QVariant(*status),
                           audited(), m_session.user, m_clock.now(), QStringLiteral("审核订单"));
    tx.commit();
    return done();
}

// Needs the WithdrawOrderAudit right, checked before any lock. The order's current status is not
// checked: both 状态 and 审核 are cleared whatever they held, and the change is recorded.
Result Orders::withdrawAudit(const QString& number) {
    if (const Result allowed = Rights::check(m_session, Action::WithdrawOrderAudit); !allowed)
        return allowed;
    Transaction tx(m_db);
    const auto status = lockOrder(number);
    if (!status) return status.refusal();
    m_db.exec(QStringLiteral("UPDATE ddM SET 状态 = :s, 审核 = :s WHERE 单据编号 = :n"),
              {{QStringLiteral("s"), QString()}, {QStringLiteral("n"), number}});
    StatusWorkflow::record(m_db, number, status->isEmpty() ? QVariant() : QVariant(*status),
                           QString(), m_session.user, m_clock.now(), QStringLiteral("反审核订单"));
    tx.commit();
    return done();
}

// Deleting an audited order needs the DeleteAuditedOrder right. Lines are deleted before the
// header, and the transition to 已删除 is recorded with the previous status.
Result Orders::remove(const QString& number) {
    Transaction tx(m_db);
    const auto status = lockOrder(number);
    if (!status) return status.refusal();
    if (*status == audited())
        if (const Result allowed = Rights::check(m_session, Action::DeleteAuditedOrder); !allowed)
            return allowed;
    m_db.exec(QStringLiteral("DELETE FROM ddD WHERE 单据编号 = :n"),
              {{QStringLiteral("n"), number}});
    m_db.exec(QStringLiteral("DELETE FROM ddM WHERE 单据编号 = :n"),
              {{QStringLiteral("n"), number}});
    StatusWorkflow::record(m_db, number, status->isEmpty() ? QVariant() : QVariant(*status),
                           QStringLiteral("已删除"), m_session.user, m_clock.now(),
                           QStringLiteral("删除客户订单"));
    tx.commit();
    return done();
}

// Sets 排产 to the scheduled mark under the order lock.
Result Orders::markScheduled(const QString& number) {
    Transaction tx(m_db);
    if (const auto st = lockOrder(number); !st) return st.refusal();
    m_db.exec(QStringLiteral("UPDATE ddM SET 排产 = :p WHERE 单据编号 = :n"),
              {{QStringLiteral("p"), scheduledMark()}, {QStringLiteral("n"), number}});
    tx.commit();
    return done();
}

// An empty number runs both passes over every order. Otherwise the extra condition limits them to
// that order.
int Orders::refreshDelivered(const QString& number) {
    Params params{{QStringLiteral("done"), delivered()}};
    QString only;
    if (!number.isEmpty()) {
        only = QStringLiteral(" AND ddM.单据编号 = :n");
        params.append({QStringLiteral("n"), number});
    }
    Transaction tx(m_db);
    // The first pass marks an order delivered when it has at least one line with positive quantity
    // and no line left to deliver. An order whose lines all have zero or no quantity stays as it
    // is.
    int changed = m_db.exec(
        QStringLiteral("UPDATE ddM SET 状态 = :done WHERE COALESCE(状态, '') <> :done%1 AND "
                       "EXISTS (SELECT 1 FROM ddD WHERE ddD.单据编号 = ddM.单据编号 AND "
                       "COALESCE(ddD.数量, 0) > 0) AND NOT EXISTS (SELECT 1 FROM ddD WHERE "
                       "ddD.单据编号 = ddM.单据编号 AND %2)")
            .arg(only, QString::fromUtf8(kRemaining)),
        params);
    // The second pass takes orders marked delivered that again have something left, for example
    // after a delivery note was removed. It sets their 状态 from OrderCredits::reopenedStatus(),
    // with :back bound to the audited status. Orders the first pass just marked have nothing left,
    // so this pass skips them. The return value is the sum of rows changed by both passes.
    params.append({QStringLiteral("back"), audited()});
    changed += m_db.exec(
        QStringLiteral("UPDATE ddM SET 状态 = %3 WHERE 状态 = :done%1 AND EXISTS (SELECT 1 "
                       "FROM ddD WHERE ddD.单据编号 = ddM.单据编号 AND %2)")
            .arg(only, QString::fromUtf8(kRemaining), OrderCredits::reopenedStatus()),
        params);
    tx.commit();
    return changed;
}

// The order must exist and its customer must equal the given name exactly.
Outcome<QList<QSqlRecord>> Orders::deliveryLines(const QString& number, const QString& customer) {
    const auto h = header(number);
    if (!h) return Refusal::warning(missingText(number));
    if (h->customer != customer)
        return Refusal::warning(
            QStringLiteral("订单 %1 不是客户\"%2\"的订单!").arg(number, customer));
    // WHERE 1 = 0 returns no rows but gives cust_sp's column layout, so each line starts as a
    // blank cust_sp record.
    QSqlQuery shape = m_db.forwardQuery(QStringLiteral("SELECT * FROM cust_sp WHERE 1 = 0"));
    const QSqlRecord empty = shape.record();
    shape.finish();
    QList<QSqlRecord> out;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral(
            "SELECT ID, 商品编号, 名称, 单位, 类别, 规格型号, 合同货号, 产地, 售价, 数量, "
            "备注, 单据编号 FROM dd WHERE 单据编号 = :n AND 数量 > 0 ORDER BY ID"),
        {{QStringLiteral("n"), number}});
    // Only lines of dd with positive 数量 are used. The record's 产地 takes the source's 类别 and 类别
    // takes 规格型号. 其它1 takes 合同货号, 其它2 takes 产地, and ddid keeps the source line's ID.
    while (q.next()) {
        QSqlRecord line = empty;
        const auto set = [&](const char* column, const QVariant& v) {
            line.setValue(QString::fromUtf8(column), v);
        };
        set("商品编号", q.value(1));
        set("名称", q.value(2));
        set("单位", q.value(3));
        set("产地", q.value(4));
        set("类别", q.value(5));
        set("其它1", q.value(6));
        set("其它2", q.value(7));
        set("售价", q.value(8));
        set("数量", q.value(9));
        set("客户名称", customer);
        set("备注", q.value(10));
        set("单据编号", q.value(11));
        set("ddid", q.value(0));
        // The amount and tax come from LineRule. One amount out of range refuses the whole list,
        // and tax is set only when LineRule yields one.
        const LineAmounts a =
            LineRule::compute(LineValues::of(line, NoteLines::deskFactorColumn()));
        if (!Money::inRange(a.amount)) return Money::outOfRange(QStringLiteral("金额"), a.amount);
        if (a.tax) set("税额", *a.tax);
        set("金额", a.amount);
        out << line;
    }
    if (out.isEmpty()) return Refusal::warning(QStringLiteral("请先选择还有剩余数量的订单产品!"));
    return out;
}

// The order must be named, exist, have a customer and not be audited. This audited check reads the
// header without a lock, and addLine repeats it under the lock for each row.
Outcome<int> Orders::importLines(const QString& number, const QString& path,
                                 const std::function<void(int, int)>& progress) {
    if (number.trimmed().isEmpty())
        return Refusal::error(QStringLiteral("订单号不能为空，请先按增加按钮！"));
    const auto h = header(number);
    if (!h) return Refusal::warning(missingText(number));
    if (h->customer.trimmed().isEmpty()) return Refusal::error(noCustomer());
    if (h->status == audited()) return Refusal::info(QStringLiteral("订单已审核，不能再增加商品!"));
    SpreadsheetTable table;
    try {
        table = SpreadsheetReader::read(path);
    } catch (const SpreadsheetError& e) {
        return Refusal::warning(e.message());
    }
    // The sheet must have a 商品编号 column. Rows whose code is blank are skipped without calling
    // progress.
    const int codeColumn = table.columnIndex(QStringLiteral("商品编号"));
    if (codeColumn < 0)
        return Refusal::warning(QStringLiteral("表格中没有“商品编号”列，没有导入任何产品。"));
    // Sheet column → line column; empty cells leave the line's column empty.
    const std::pair<QString, QString> mapping[] = {
        {QStringLiteral("订单日期"), QStringLiteral("订单日期")},
        {QStringLiteral("送货日期"), QStringLiteral("送货日期")},
        {QStringLiteral("合同货号"), QStringLiteral("合同货号")},
        {QStringLiteral("商品编号"), QStringLiteral("商品编号")},
        {QStringLiteral("规格型号"), kModel},
        {QStringLiteral("名称"), QStringLiteral("名称")},
        {QStringLiteral("单位"), QStringLiteral("单位")},
        {QStringLiteral("备注"), QStringLiteral("备注")},
        {QStringLiteral("金额"), kAmount},
        {QStringLiteral("订单数量"), kQuantity},
        {QStringLiteral("单价"), kPrice}};
    // All rows go into one transaction. The first row that addLine refuses returns with its sheet
    // row number before tx.commit(), so no row is committed. For example, 订单数量 "abc" on sheet row
    // 5 reports 第 5 行 with the number refusal.
    Transaction tx(m_db);
    int added = 0;
    for (int r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows.at(r);
        if (row.value(codeColumn).trimmed().isEmpty()) continue;
        QVariantMap values;
        for (const auto& [sheetColumn, column] : mapping) {
            const int c = table.columnIndex(sheetColumn);
            if (c < 0 || row.value(c).trimmed().isEmpty()) continue;
            values.insert(column, row.value(c).trimmed());
        }
        const auto line = addLine(number, values);
        if (!line) {
            Refusal refusal = line.refusal();
            refusal.message = QStringLiteral("第 %1 行: %2\n没有导入任何产品。")
                                  .arg(table.rowNumbers.value(r))
                                  .arg(refusal.message);
            return refusal;
        }
        ++added;
        // Progress counts sheet rows passed, including earlier skipped ones, out of all rows read.
        if (progress) progress(r + 1, int(table.rows.size()));
    }
    tx.commit();
    return added;
}

}  // namespace dd
