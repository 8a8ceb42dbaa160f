/*
 * Keeps the product catalogue in `sp` and its customer and supplier price lists in `khdj` and
 * `gysdj`, and copies products onto delivery lines (`cust_sp`) and purchase lines. Every row is
 * read with its key cast to text as `rk` and is written back through keyWhere and keyValue, so
 * lists, single reads, updates and deletes all address rows the same way. save runs each edited
 * value through convert and writes all changes inside one Transaction. It checks code uniqueness
 * after each write and fills missing pinyin codes before committing; appendMissing and the
 * spreadsheet import use fillPinyin the same way. An update that touches no row returns the
 * changed-elsewhere refusal.
 */
#include "Products.h"

#include <QFile>
#include <QImage>
#include <QSqlRecord>

#include "admin/Rights.h"
#include "core/Money.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "masterdata/Pinyin.h"

namespace dd {

namespace {

// Columns that convert parses as numbers through Money::parse; every other list column is treated
// as text and length-checked by checkText. 编号 is among them, so a typed 编号 must be numeric.
const QStringList& numberColumns() {
    static const QStringList c = {"编号",     "单位数量", "进价",     "售价",    "折扣",
                                  "含税单价", "库存",     "库存下限", "库存上限"};
    return c;
}

// Copies the current row into a map keyed by field name, so callers read values by column name,
// `rk` included; call only after q.next() returned true.
QVariantMap recordMap(const QSqlQuery& q) {
    QVariantMap m;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), q.value(i));
    return m;
}

// A null that still carries the Double type, so a missing price binds as a typed null rather than
// an untyped one.
QVariant nullNumber() {
    return QVariant(QMetaType(QMetaType::Double));
}

}  // namespace

// save skips any value whose column is not in this list, except the picture.
const QStringList& Products::listColumns() {
    static const QStringList c = {"编号",     "商品编号", "名称",     "类别",     "规格型号",
                                  "单位",     "单位数量", "进价",     "售价",     "折扣",
                                  "含税单价", "库存",     "库存下限", "库存上限", "产地",
                                  "拼音码",   "五笔码",   "备注",     "颜色",     "客户名称"};
    return c;
}

bool Products::isNumberColumn(const QString& column) {
    return numberColumns().contains(column);
}

// True when the session's rights allow seeing cost prices, or when the setting is off; the setting
// is read again on each call.
bool Products::showsCostPrice(const Session& session) const {
    return Rights::allows(session, Action::SeeCostPrices) ||
           !Settings(m_db).flag(QStringLiteral("不显示单价"));
}

// Maps a table to its key column; any table other than the two price tables falls back to spid.
QString Products::keyOf(const QString& table) {
    if (table == QStringLiteral("khdj")) return QStringLiteral("khdjid");
    if (table == QStringLiteral("gysdj")) return QStringLiteral("gysdjid");
    return QStringLiteral("spid");
}

// The key is cast to text so lists carry it as a string in `rk`; keyValue turns it back into a
// number for binding.
QString Products::keySelect(const QString& table) {
    return QStringLiteral("CAST(%1 AS TEXT) AS rk").arg(keyOf(table));
}

QString Products::keyWhere(const QString& table) {
    return QStringLiteral("%1 = :rk").arg(keyOf(table));
}

// Text that is not a number becomes 0.
QVariant Products::keyValue(const QString& key) {
    return key.toLongLong();
}

Refusal Products::changedElsewhere() {
    return Refusal::warning(QStringLiteral("资料已被其他用户修改，请重新读取"));
}

// With no search text, all products are returned ordered by 商品编号. Otherwise the dialect's
// likeParam builds one condition per column, each under its own parameter name. All of them are
// bound to the same contains pattern and joined with OR, so a product matches when any one of the
// seven columns contains the text.
QSqlQuery Products::list(const QString& searchText) {
    const QString cols = keySelect(QStringLiteral("sp")) + QStringLiteral(", ") +
                         listColumns().join(QStringLiteral(", "));
    if (searchText.isEmpty())
        return m_db.query(QStringLiteral("SELECT %1 FROM sp ORDER BY 商品编号").arg(cols));
    const Dialect& d = m_db.dialect();
    const QString pattern = Dialect::containsPattern(searchText);
    QStringList any;
    for (const auto& [column, param] : {std::pair{"商品编号", "bm"},
                                        {"名称", "mc"},
                                        {"类别", "lb"},
                                        {"规格型号", "xh"},
                                        {"单位", "dw"},
                                        {"拼音码", "pym"},
                                        {"五笔码", "wbm"}})
        any << d.likeParam(QString::fromUtf8(column), QString::fromUtf8(param));
    return m_db.query(QStringLiteral("SELECT %1 FROM sp WHERE %2 ORDER BY 编号, 商品编号")
                          .arg(cols, any.join(QStringLiteral(" OR "))),
                      {{"bm", pattern},
                       {"mc", pattern},
                       {"lb", pattern},
                       {"xh", pattern},
                       {"dw", pattern},
                       {"pym", pattern},
                       {"wbm", pattern}});
}

// An empty key returns an empty map without querying; a key that matches no row does the same, so
// callers test isEmpty() for "not found".
QVariantMap Products::product(const QString& key) {
    if (key.isEmpty()) return {};
    QSqlQuery q = m_db.query(
        QStringLiteral("SELECT %1, %2 FROM sp WHERE %3")
            .arg(keySelect(QStringLiteral("sp")), listColumns().join(QStringLiteral(", ")),
                 keyWhere(QStringLiteral("sp"))),
        {{"rk", keyValue(key)}});
    return q.next() ? recordMap(q) : QVariantMap{};
}

// Codes are not unique in `sp`, so several rows may match; ORDER BY 編号 is not used here, ORDER BY
// 编号 makes the row with the first 编号 the one returned.
QVariantMap Products::productByCode(const QString& code) {
    QSqlQuery q = m_db.query(
        QStringLiteral("SELECT %1, %2 FROM sp WHERE 商品编号 = :bh ORDER BY 编号")
            .arg(keySelect(QStringLiteral("sp")), listColumns().join(QStringLiteral(", "))),
        {{"bh", code}});
    return q.next() ? recordMap(q) : QVariantMap{};
}

Result Products::checkText(const QString& column, const QString& text) {
    // A product's code, name, model … go onto delivery lines, whose columns are narrower than
    // the catalogue's; the catalogue takes nothing a line could not hold.
    return ShortText::check(column, text, Schema::width(QStringLiteral("cust_sp"), column));
}

// Text columns: a null becomes a null typed as string, and anything else is length-checked and
// stored as its string form. Number columns: the value goes through Money::parse, and a value it
// cannot parse is refused with a warning naming the column and the value.
Outcome<QVariant> Products::convert(const QString& column, const QVariant& value) const {
    if (!isNumberColumn(column)) {
        if (value.isNull()) return QVariant(QMetaType(QMetaType::QString));
        if (const Result ok = checkText(column, value.toString()); !ok) return ok.refusal();
        return QVariant(value.toString());
    }
    const TypedNumber n = Money::parse(value);
    if (!n.valid)
        return Refusal::warning(
            QStringLiteral("“%1”必须是数字，“%2”不是数字!").arg(column, value.toString()));
    return n.bindable();
}

Result Products::save(const QList<Change>& changes) {
    const QString picture = QStringLiteral("商品图标");
    Transaction tx(m_db);
    // Keys of every row written, new or updated, collected for fillPinyin after the loop.
    QList<qint64> saved;
    for (const Change& change : changes) {
        QStringList columns;
        Params params;
        // Set when at least one value is neither null nor empty text; a new row with none is
        // skipped rather than inserted. A number 0 counts as a value because its text is "0".
        bool anyValue = false;
        for (auto it = change.values.cbegin(); it != change.values.cend(); ++it) {
            const QString& column = it.key();
            QVariant value;
            // The picture bypasses convert: a null removes it as a typed null byte array, and
            // anything else is stored as bytes.
            if (column == picture) {
                value = it.value().isNull() ? QVariant(QMetaType(QMetaType::QByteArray))
                                            : QVariant(it.value().toByteArray());
            } else if (listColumns().contains(column)) {
                const Outcome<QVariant> v = convert(column, it.value());
                if (!v) return v.refusal();
                value = v.value();
            } else {
                continue;  // the key and anything else the grid holds
            }
            if (!value.isNull() && !value.toString().isEmpty()) anyValue = true;
            // Parameter names v0, v1 … follow the position in `columns`, so params.at(i) belongs
            // to columns.at(i); the code lookup below relies on that.
            params.push_back({QStringLiteral("v%1").arg(columns.size()), value});
            columns.push_back(column);
        }
        // A change that held only skipped columns writes nothing.
        if (columns.isEmpty()) continue;
        if (change.key.isEmpty()) {
            if (!anyValue) continue;  // a row appended and left empty
            QStringList names;
            for (int i = 0; i < columns.size(); ++i)
                names << QStringLiteral(":v%1").arg(i);
            // insert returns the new spid, which is kept for fillPinyin.
            saved << m_db.insert(QStringLiteral("INSERT INTO sp (%1) VALUES (%2)")
                                     .arg(columns.join(u','), names.join(u',')),
                                 params, QStringLiteral("spid"));
        } else {
            saved << keyValue(change.key).toLongLong();
            QStringList sets;
            for (int i = 0; i < columns.size(); ++i)
                sets << QStringLiteral("%1 = :v%2").arg(columns.at(i)).arg(i);
            // rk is appended after the v parameters, so the index used below for 商品编号 still points
            // into the v range.
            params.push_back({QStringLiteral("rk"), keyValue(change.key)});
            // Another workstation deleted the row since this list was read: nothing to save into.
            if (m_db.exec(QStringLiteral("UPDATE sp SET %1 WHERE %2")
                              .arg(sets.join(u','), keyWhere(QStringLiteral("sp"))),
                          params) == 0)
                return changedElsewhere();
        }
        // Checked only when the change wrote 商品编号. The count runs after the write, inside the same
        // transaction, so the row itself is counted: 1 means unique, and 2 or more means another
        // product has that code. Saving A01 while one other row holds A01 counts 2 and is refused.
        const int c = static_cast<int>(columns.indexOf(QStringLiteral("商品编号")));
        if (c >= 0) {
            const QString code = params.at(c).second.toString();
            if (code.trimmed().isEmpty())
                return Refusal::warning(QStringLiteral("商品编号不能为空!"));
            // Codes identify products for scanning and importing; a second product with the same
            // code would make every scan of it ambiguous.
            const int same =
                m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM sp WHERE 商品编号 = :bh"),
                            {{"bh", code}})
                    .toInt();
            if (same > 1) return Refusal::warning(QStringLiteral("商品编号“%1”已存在!").arg(code));
        }
    }
    // Pinyin is filled inside the transaction, before commit. Every refusal above returns before
    // tx.commit(), which is how a refused batch leaves nothing written.
    fillPinyin(saved);
    tx.commit();
    return done();
}

// Only rows whose 拼音码 is null or empty are selected, so a code the user typed is never replaced; a
// name for which Pinyin::initials gives empty text leaves the row unchanged.
void Products::fillPinyin(const QList<qint64>& keys) {
    for (const qint64 key : keys) {
        QSqlQuery q = m_db.forwardQuery(
            QStringLiteral("SELECT 名称 FROM sp WHERE spid = :rk AND (拼音码 IS NULL OR "
                           "拼音码 = '')"),
            {{QStringLiteral("rk"), key}});
        if (!q.next()) continue;
        const QString initials = Pinyin::initials(q.value(0).toString());
        // The read is finished before the UPDATE, so the forward query's result is released before
        // the same table is written.
        q.finish();
        if (initials.isEmpty()) continue;
        m_db.exec(QStringLiteral("UPDATE sp SET 拼音码 = :py WHERE spid = :rk"),
                  {{QStringLiteral("py"), initials}, {QStringLiteral("rk"), key}});
    }
}

// An empty key deletes nothing; the number of deleted rows is not checked, so removing a row that
// is already gone reports nothing.
void Products::remove(const QString& key) {
    if (key.isEmpty()) return;
    m_db.exec(QStringLiteral("DELETE FROM sp WHERE %1").arg(keyWhere(QStringLiteral("sp"))),
              {{"rk", keyValue(key)}});
}

// Deletes every product and returns the count the database reports; the price tables are not
// touched here.
int Products::removeAll() {
    return m_db.exec(QStringLiteral("DELETE FROM sp"));
}

// Reads the whole file and accepts it only when QImage can decode the bytes; the bytes are
// returned unchanged, not re-encoded.
Outcome<QByteArray> Products::loadPicture(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Refusal::warning(QStringLiteral("无法打开图片文件“%1”!").arg(path));
    QByteArray data = f.readAll();
    if (QImage::fromData(data).isNull())
        return Refusal::warning(QStringLiteral("“%1”不是 JPG 或 BMP 图片!").arg(path));
    return data;
}

QByteArray Products::picture(const QString& key) {
    // An empty key returns empty bytes without a query.
    if (key.isEmpty()) return {};
    return m_db
        .scalar(
            QStringLiteral("SELECT 商品图标 FROM sp WHERE %1").arg(keyWhere(QStringLiteral("sp"))),
            {{"rk", keyValue(key)}})
        .toByteArray();
}

// Any value other than Customer maps to the supplier table.
QString Products::tableOf(PriceList list) {
    return list == PriceList::Customer ? QStringLiteral("khdj") : QStringLiteral("gysdj");
}

// The third entry of each list is its price column, which updatePrice recognises by the 价格 ending.
const QStringList& Products::priceColumns(PriceList list) {
    static const QStringList customer = {"客户编号", "客户名称", "客户价格", "备注"};
    static const QStringList supplier = {"供应商编号", "供应商名称", "供应商价格", "备注"};
    return list == PriceList::Customer ? customer : supplier;
}

// Returns one product's rows in the chosen list, each with its key as rk, ordered by customer code
// or supplier code.
QSqlQuery Products::prices(PriceList list, const QString& productCode) {
    const QString order =
        list == PriceList::Customer ? QStringLiteral("客户编号") : QStringLiteral("供应商编号");
    return m_db.query(
        QStringLiteral("SELECT %1, 商品编号, %2 FROM %3 WHERE 商品编号 = :bh ORDER BY %4")
            .arg(keySelect(tableOf(list)), priceColumns(list).join(QStringLiteral(", ")),
                 tableOf(list), order),
        {{"bh", productCode}});
}

// 商品编号 is always v0. Each price column present in `values` follows in priceColumns order, and keys
// of `values` outside that list are ignored. With empty values the row holds only the product
// code.
void Products::addPrice(PriceList list, const QString& productCode, const QVariantMap& values) {
    QStringList columns{QStringLiteral("商品编号")};
    Params params{{QStringLiteral("v0"), productCode}};
    for (const QString& c : priceColumns(list)) {
        if (!values.contains(c)) continue;
        params.push_back({QStringLiteral("v%1").arg(columns.size()), values.value(c)});
        columns.push_back(c);
    }
    QStringList names;
    for (int i = 0; i < columns.size(); ++i)
        names << QStringLiteral(":v%1").arg(i);
    m_db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(tableOf(list), columns.join(u','), names.join(u',')),
              params);
}

Result Products::updatePrice(PriceList list, const QString& key, const QString& column,
                             const QVariant& value) {
    // Only columns of this price list can be changed, and only with a non-empty key.
    if (!priceColumns(list).contains(column) || key.isEmpty())
        return Refusal::warning(QStringLiteral("不能修改这一列!"));
    QVariant v = value;
    // Only the price column is parsed as a number; the other columns are stored as given.
    if (column.endsWith(QStringLiteral("价格"))) {
        const TypedNumber n = Money::parse(value);
        if (!n.valid)
            return Refusal::warning(QStringLiteral("“%1”必须是数字，“%2”不是数字!")
                                        .arg(column, value.toString().trimmed()));
        v = n.bindable();
    }
    // Zero rows updated means another workstation deleted the price row.
    if (m_db.exec(QStringLiteral("UPDATE %1 SET %2 = :v WHERE %3")
                      .arg(tableOf(list), column, keyWhere(tableOf(list))),
                  {{"v", v}, {"rk", keyValue(key)}}) == 0)
        return changedElsewhere();
    return done();
}

void Products::removePrice(PriceList list, const QString& key) {
    // An empty key deletes nothing, and a missing row goes unreported.
    if (key.isEmpty()) return;
    m_db.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(tableOf(list), keyWhere(tableOf(list))),
              {{"rk", keyValue(key)}});
}

// Deletes the product's rows in one price list by code and returns the count; the other list's
// rows stay.
int Products::removeAllPrices(PriceList list, const QString& productCode) {
    return m_db.exec(QStringLiteral("DELETE FROM %1 WHERE 商品编号 = :spno").arg(tableOf(list)),
                     {{"spno", productCode}});
}

// True when at least one cust_sp row has this customer and code; LIMIT 1 stops at the first.
bool Products::isOnDeliveryList(const QString& customer, const QString& productCode) {
    return m_db
        .scalar(
            QStringLiteral(
                "SELECT 商品编号 FROM cust_sp WHERE 商品编号 = :spno AND 客户名称 = :kf LIMIT 1"),
            {{"spno", productCode}, {"kf", customer}})
        .isValid();
}

// A price of 12 with a unit quantity of 5 gives 2.4. A quantity that is empty, unparseable or 0
// gives nothing, which also avoids dividing by zero; a price that cannot be parsed counts as 0.
std::optional<double> Products::looseUnitPrice(const QVariant& price,
                                               const QVariant& unitQuantity) {
    const TypedNumber q = Money::parse(unitQuantity);
    if (!q.value || *q.value == 0.0) return std::nullopt;
    return Money::round2(Money::parse(price).value.value_or(0) / *q.value);
}

// Refuses when there is no customer or when the product key no longer finds a row. The cust_sp
// line copies the product's columns under short parameter names, with 售价 and 含税单价 bound as doubles
// or typed nulls.
Outcome<qint64> Products::pickForDelivery(const QString& customer, qint64 psid,
                                          const QString& productKey) {
    if (customer.isEmpty()) return Refusal::warning(QStringLiteral("请先选择客户!"));
    const QVariantMap p = product(productKey);
    if (p.isEmpty()) return Refusal::warning(QStringLiteral("该商品已不存在!"));
    const QString code = p.value(QStringLiteral("商品编号")).toString();

    // A price agreed with this customer (the last one typed in) replaces the catalogue price;
    // a price row still waiting for its price does not.
    QVariant price = p.value(QStringLiteral("售价"));
    QSqlQuery cp = m_db.query(
        QStringLiteral("SELECT 客户价格 FROM khdj WHERE 客户名称 = :kh AND 商品编号 = :bh "
                       "AND 客户价格 IS NOT NULL"),
        {{"kh", customer}, {"bh", code}});
    // Each khdj row with a price overwrites `price`, so the row the query returns last wins; with
    // none, the catalogue 售价 stays.
    while (cp.next())
        price = cp.value(0);

    Params params{{"psid", psid},
                  {"kh", customer},
                  {"bh", code},
                  {"mc", p.value(QStringLiteral("名称"))},
                  {"lb", p.value(QStringLiteral("类别"))},
                  {"xh", p.value(QStringLiteral("规格型号"))},
                  {"dw", p.value(QStringLiteral("单位"))},
                  {"sj", price.isNull() ? nullNumber() : QVariant(price.toDouble())},
                  {"cd", p.value(QStringLiteral("产地"))},
                  {"hs", p.value(QStringLiteral("含税单价")).isNull()
                             ? nullNumber()
                             : QVariant(p.value(QStringLiteral("含税单价")).toDouble())}};
    QString columns = QStringLiteral(
        "psid, 客户名称, 商品编号, 名称, 类别, 规格型号, 单位, 售价, 产地, 含税单价");
    QString values = QStringLiteral(":psid, :kh, :bh, :mc, :lb, :xh, :dw, :sj, :cd, :hs");
    // 单位数量 and 散数单价 are written only when looseUnitPrice gives a value, so a product without a
    // usable unit quantity leaves both columns unset.
    if (const auto loose = looseUnitPrice(price, p.value(QStringLiteral("单位数量")))) {
        columns += QStringLiteral(", 单位数量, 散数单价");
        values += QStringLiteral(", :dwsl, :sddj");
        params.push_back({"dwsl", p.value(QStringLiteral("单位数量")).toDouble()});
        params.push_back({"sddj", *loose});
    }
    return m_db.insert(QStringLiteral("INSERT INTO cust_sp (%1) VALUES (%2)").arg(columns, values),
                       params, QStringLiteral("id"));
}

// Copies eight product columns; an unknown key gives an empty map.
QVariantMap Products::purchaseLine(const QString& productKey) {
    const QVariantMap p = product(productKey);
    QVariantMap line;
    if (p.isEmpty()) return line;
    for (const char* c : {"商品编号", "名称", "类别", "规格型号", "单位", "进价", "折扣", "产地"})
        line.insert(QString::fromUtf8(c), p.value(QString::fromUtf8(c)));
    return line;
}

int Products::appendUnknown(const QString& customer) {
    Transaction tx(m_db);
    // The SELECT's column order is the one appendMissing reads by position, with 售价 in the price
    // slot. The whole append runs in one transaction, and the customer's name is stored on each
    // new product.
    QSqlQuery q = m_db.query(
        QStringLiteral("SELECT 商品编号, 名称, 规格型号, 单位, 售价, 类别, 产地, 备注 FROM cust_sp "
                       "WHERE 客户名称 = :kmc ORDER BY id"),
        {{QStringLiteral("kmc"), customer}});
    const int added = appendMissing(q, QStringLiteral("售价"), customer);
    tx.commit();
    return added;
}

int Products::appendUnknownPurchased(const QString& documentNumber) {
    Transaction tx(m_db);
    // The purchase document's lines are priced by 进价, and 客户名称 on the new products is a null
    // string.
    QSqlQuery q = m_db.query(
        QStringLiteral("SELECT 商品编号, 名称, 规格型号, 单位, 进价, 类别, 产地, 备注 FROM purD "
                       "WHERE 单据编号 = :djbh ORDER BY ID"),
        {{QStringLiteral("djbh"), documentNumber}});
    const int added =
        appendMissing(q, QStringLiteral("进价"), QVariant(QMetaType(QMetaType::QString)));
    tx.commit();
    return added;
}

int Products::appendMissing(QSqlQuery& q, const QString& priceColumn, const QVariant& customer) {
    int added = 0;
    // Rows are read by position: 0 商品编号, 1 名称, 2 规格型号, 3 单位, 4 the price, 5 类别, 6 产地, 7 备注.
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        // A line without a code cannot be told apart from any product; it adds nothing.
        if (code.isEmpty()) continue;
        // The existence check sees products added earlier in this loop, so a code that appears on
        // several lines is added once: three lines with code B7 add one product and count 1.
        if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM sp WHERE 商品编号 = :bh"),
                        {{QStringLiteral("bh"), code}})
                .toLongLong() > 0)
            continue;
        const qint64 key = m_db.insert(
            QStringLiteral("INSERT INTO sp (商品编号, 名称, 规格型号, 单位, %1, 类别, 产地, "
                           "备注, 客户名称) VALUES (:bh, :mc, :gg, :dw, :jg, :lb, :cd, :bz, :kh)")
                .arg(priceColumn),
            {{QStringLiteral("bh"), code},
             {QStringLiteral("mc"), q.value(1)},
             {QStringLiteral("gg"), q.value(2)},
             {QStringLiteral("dw"), q.value(3)},
             {QStringLiteral("jg"), q.value(4)},
             {QStringLiteral("lb"), q.value(5)},
             {QStringLiteral("cd"), q.value(6)},
             {QStringLiteral("bz"), q.value(7)},
             {QStringLiteral("kh"), customer}},
            QStringLiteral("spid"));
        // Each new product gets its 拼音码 straight away, inside the caller's transaction.
        fillPinyin({key});
        ++added;
    }
    return added;
}

}  // namespace dd
