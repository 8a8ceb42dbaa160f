/*
 * Reads and writes purchase documents, with headers in purM and lines in purD, both keyed by the
 * document number. Most changing methods check text widths and numbers first, then open a
 * Transaction and call lockOpen, which locks the header row and refuses missing or closed
 * documents, and only then write and commit. Any write to quantity, price or discount is followed
 * by writeAmount, which rederives the line amount from the stored values. post marks a document
 * booked and sends stock movements for lines whose code is in the product catalogue. remove
 * deletes the lines and then the header, and records the status change.
 */
#include "Purchases.h"

#include <QSqlRecord>

#include "admin/Rights.h"
#include "core/Money.h"
#include "core/NumberGenerator.h"
#include "core/PurchaseStatus.h"
#include "core/StockMovements.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "masterdata/BasicLists.h"
#include "masterdata/Products.h"
#include "masterdata/Suppliers.h"
#include "records/StatusWorkflow.h"

namespace dd {

namespace {

// Numeric purD columns shared by the column list, the edit rules and the amount computation;
// kAmount is derived and never edited directly.
const QString kNumber = QStringLiteral("数量");
const QString kPrice = QStringLiteral("进价");
const QString kDiscount = QStringLiteral("折扣");
const QString kAmount = QStringLiteral("金额");

// A null QVariant that still has string type, so the bound parameter becomes a typed SQL NULL;
// nullNumber does the same for doubles.
QVariant nullText() {
    return QVariant(QMetaType(QMetaType::QString));
}

QVariant nullNumber() {
    return QVariant(QMetaType(QMetaType::Double));
}

// Empty text is stored as NULL rather than as an empty string.
QVariant textOrNull(const QString& s) {
    return s.isEmpty() ? nullText() : QVariant(s);
}

// The product columns a catalogue product hands to a purchase line.
const char* const kProductColumns[] = {"商品编号", "名称", "类别", "规格型号",
                                       "单位",     "进价", "产地"};

}  // namespace

// Fields are read by column name, so a record without one of these columns leaves that field
// empty, or an invalid date.
PurchaseHeader PurchaseHeader::of(const QSqlRecord& row) {
    PurchaseHeader h;
    h.number = row.value(QStringLiteral("单据编号")).toString();
    h.date = row.value(QStringLiteral("日期")).toDate();
    h.supplier = row.value(QStringLiteral("供应商")).toString();
    h.warehouse = row.value(QStringLiteral("仓库名称")).toString();
    h.clerk = row.value(QStringLiteral("工号")).toString();
    h.status = row.value(QStringLiteral("状态")).toString();
    return h;
}

// The confirmation always comes first; unknown codes are joined with 、 and the uncoded count is
// added only when nonzero, so unknownCodes {A1, B2} with uncoded 3 adds two sentences.
QString PostResult::message() const {
    QString text = QStringLiteral("进货产品数量已经更新到库存!");
    if (!unknownCodes.isEmpty())
        text += QStringLiteral("\n以下商品编号不在产品资料中，未更新库存：%1")
                    .arg(unknownCodes.join(QStringLiteral("、")));
    if (uncoded > 0) text += QStringLiteral("\n%1 行没有商品编号，未更新库存。").arg(uncoded);
    return text;
}

QString Purchases::missingText(const QString& number) {
    return QStringLiteral("进货单 %1 不存在!").arg(number);
}

// Built once; this order is also the column order of the SELECT in lines().
const QStringList& Purchases::lineColumns() {
    static const QStringList columns = {QStringLiteral("商品编号"),
                                        QStringLiteral("名称"),
                                        QStringLiteral("规格型号"),
                                        QStringLiteral("单位"),
                                        kNumber,
                                        kPrice,
                                        kDiscount,
                                        kAmount,
                                        QStringLiteral("类别"),
                                        QStringLiteral("产地"),
                                        QStringLiteral("备注")};
    return columns;
}

// ID and 单据编号 are not in the list, so they count as not editable, just like the derived amount.
bool Purchases::isEditable(const QString& column) {
    return column != kAmount && lineColumns().contains(column);
}

// These columns go through Money::parse; every other line column is stored as text.
bool Purchases::isNumberColumn(const QString& column) {
    return column == kNumber || column == kPrice || column == kDiscount || column == kAmount;
}

// Quantity or price that does not parse counts as 0, and the discount is a percentage applied only
// when present. Example: 3 × 12.5 = 37.5; with discount 80 this gives 30.00, and with a blank
// discount 37.50.
double Purchases::amountOf(const QVariant& quantity, const QVariant& price,
                           const QVariant& discount) {
    const TypedNumber q = Money::parse(quantity);
    const TypedNumber p = Money::parse(price);
    const TypedNumber d = Money::parse(discount);
    const double base = q.value.value_or(0) * p.value.value_or(0);
    return Money::round2(d.value ? base * *d.value / 100.0 : base);
}

QStringList Purchases::warehouses() {
    return BasicLists(m_db).pickList(QStringLiteral("仓库"));
}

// Distinct, non-null supplier names in alphabetical order, for the supplier choice box.
QStringList Purchases::suppliers() {
    QStringList names;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT DISTINCT 名称 FROM gys WHERE 名称 IS NOT NULL ORDER BY 名称"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Returns nullopt when no header has this number.
std::optional<PurchaseHeader> Purchases::header(const QString& number) {
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 单据编号, 日期, 供应商, 仓库名称, 工号, 状态 FROM purM "
                       "WHERE 单据编号 = :n"),
        {{QStringLiteral("n"), number}});
    if (!q.next()) return std::nullopt;
    return PurchaseHeader::of(q.record());
}

// Each record holds ID and 单据编号 followed by lineColumns in list order, sorted by ID.
QList<QSqlRecord> Purchases::lines(const QString& number) {
    QList<QSqlRecord> out;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT ID, 单据编号, %1 FROM purD WHERE 单据编号 = :n ORDER BY ID")
            .arg(lineColumns().join(QStringLiteral(", "))),
        {{QStringLiteral("n"), number}});
    while (q.next())
        out << q.record();
    return out;
}

// Empty text returns every header. Otherwise the same contains-pattern is tried against six
// columns joined with OR, each with its own bound parameter. The date is cast to text so that part
// of a date can match.
QList<QSqlRecord> Purchases::search(const QString& text) {
    const Dialect& d = m_db.dialect();
    QStringList conditions;
    Params params;
    if (!text.isEmpty()) {
        const QString pattern = Dialect::containsPattern(text);
        const std::pair<QString, QString> columns[] = {
            {QStringLiteral("CAST(日期 AS TEXT)"), QStringLiteral("rq")},
            {QStringLiteral("单据编号"), QStringLiteral("djbh")},
            {QStringLiteral("供应商"), QStringLiteral("gys")},
            {QStringLiteral("仓库名称"), QStringLiteral("ckmc")},
            {QStringLiteral("工号"), QStringLiteral("gh")},
            {QStringLiteral("状态"), QStringLiteral("zt")}};
        for (const auto& [column, param] : columns) {
            conditions << d.likeParam(column, param);
            params.append({param, pattern});
        }
    }
    QList<QSqlRecord> out;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 日期, 单据编号, 供应商, 仓库名称, 工号, 状态 FROM purM %1 "
                       "ORDER BY 单据编号")
            .arg(conditions.isEmpty()
                     ? QString()
                     : QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" OR "))),
        params);
    while (q.next())
        out << q.record();
    return out;
}

// Callers open a Transaction first, so the forUpdate lock on the header row lasts until commit or
// rollback. It refuses a missing document. With an empty closedText a closed document still passes
// and its status is returned, which lets save, post and remove decide for themselves.
Outcome<QString> Purchases::lockOpen(const QString& number, const QString& closedText) {
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 状态 FROM purM WHERE 单据编号 = :n") + m_db.dialect().forUpdate(),
        {{QStringLiteral("n"), number}});
    if (!q.next()) return Refusal::warning(missingText(number));
    const QString status = q.value(0).toString();
    if (!closedText.isEmpty() && PurchaseStatus::isClosed(status))
        return Refusal::warning(closedText);
    return status;
}

// Widths are checked before the transaction. The new header gets today's date, the session user as
// clerk and a NULL status, which makes it open.
Outcome<QString> Purchases::create(const QString& supplier, const QString& warehouse) {
    for (const auto& [column, text] :
         {std::pair{QStringLiteral("供应商"), supplier}, {QStringLiteral("仓库名称"), warehouse}})
        if (const Result ok = ShortText::storable(column, text, Schema::width("purM", column)); !ok)
            return ok.refusal();
    // The counter row stays locked until the document holding its number is written.
    Transaction tx(m_db);
    const QString number = NumberGenerator(m_db, m_clock).nextPurchase();
    m_db.exec(QStringLiteral("INSERT INTO purM (单据编号, 日期, 供应商, 仓库名称, 工号, 状态) "
                             "VALUES (:n, :d, :gys, :ck, :gh, :zt)"),
              {{QStringLiteral("n"), number},
               {QStringLiteral("d"), m_clock.today()},
               {QStringLiteral("gys"), textOrNull(supplier)},
               {QStringLiteral("ck"), textOrNull(warehouse)},
               {QStringLiteral("gh"), m_session.user},
               {QStringLiteral("zt"), nullText()}});
    tx.commit();
    return number;
}

// Only the date, supplier and warehouse are written; the number, clerk and status in h are
// ignored, and an invalid date is stored as NULL.
Result Purchases::updateHeader(const PurchaseHeader& h) {
    for (const auto& [column, text] : {std::pair{QStringLiteral("供应商"), h.supplier},
                                       {QStringLiteral("仓库名称"), h.warehouse}})
        if (const Result ok = ShortText::storable(column, text, Schema::width("purM", column)); !ok)
            return ok.refusal();
    Transaction tx(m_db);
    if (const auto open = lockOpen(h.number, PurchaseStatus::noChanges()); !open)
        return open.refusal();
    m_db.exec(QStringLiteral("UPDATE purM SET 日期 = :d, 供应商 = :gys, 仓库名称 = :ck "
                             "WHERE 单据编号 = :n"),
              {{QStringLiteral("d"),
                h.date.isValid() ? QVariant(h.date) : QVariant(QMetaType(QMetaType::QDate))},
               {QStringLiteral("gys"), textOrNull(h.supplier)},
               {QStringLiteral("ck"), textOrNull(h.warehouse)},
               {QStringLiteral("n"), h.number}});
    tx.commit();
    return done();
}

// Keys that are not editable, such as ID or 金额, are silently dropped. QVariantMap iterates in key
// order, so {数量: 2, 进价: 5} becomes INSERT INTO purD (单据编号, 数量, 进价) VALUES (:n, :v0, :v1) when 数量
// sorts before 进价. Any validation failure returns before the transaction opens.
Outcome<qint64> Purchases::addLine(const QString& number, const QVariantMap& values) {
    // Checked and converted before anything is written.
    Params params{{QStringLiteral("n"), number}};
    QStringList columns{QStringLiteral("单据编号")};
    QStringList placeholders{QStringLiteral(":n")};
    int k = 0;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!isEditable(it.key())) continue;
        QVariant value;
        if (isNumberColumn(it.key())) {
            const TypedNumber t = Money::parse(it.value());
            if (!t.valid) return Money::notANumber(it.value().toString(), it.key());
            value = t.bindable();
        } else {
            const QString text = it.value().toString();
            if (const Result ok =
                    ShortText::storable(it.key(), text, Schema::width("purD", it.key()));
                !ok)
                return ok.refusal();
            value = textOrNull(text);
        }
        // Placeholder names are numbered, and column names come only from keys that passed
        // isEditable.
        const QString p = QStringLiteral("v%1").arg(k++);
        columns << it.key();
        placeholders << QLatin1Char(':') + p;
        params.append({p, value});
    }
    Transaction tx(m_db);
    if (const auto open = lockOpen(number, PurchaseStatus::noMoreProducts()); !open)
        return open.refusal();
    // The amount is never among the inserted columns; writeAmount fills it from the stored
    // quantity, price and discount.
    const qint64 id = m_db.insert(
        QStringLiteral("INSERT INTO purD (%1) VALUES (%2)")
            .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
        params, QStringLiteral("ID"));
    writeAmount(id);
    tx.commit();
    return id;
}

// An empty code returns an invalid QVariant without querying. When several products share a code,
// the lowest 编号 and then the lowest spid wins, and an invalid QVariant means no product.
QVariant Purchases::productKeyByCode(const QString& code) {
    if (code.isEmpty()) return {};
    return m_db.scalar(QStringLiteral("SELECT spid FROM sp WHERE 商品编号 = :c ORDER BY 编号, spid "
                                      "LIMIT 1"),
                       {{QStringLiteral("c"), code}});
}

// A known code copies the catalogue columns; an unknown one stores only the trimmed code. Quantity
// is always set, but a price is set only when it is not blank, so a blank price keeps the
// catalogue price.
Outcome<qint64> Purchases::addProductLine(const QString& number, const QString& code,
                                          const QString& quantity, const QString& price) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) return Refusal::warning(QStringLiteral("商品编号不能为空!"));
    QVariantMap values;
    const QVariant key = productKeyByCode(trimmed);
    if (key.isValid()) {
        const QVariantMap p = Products(m_db).purchaseLine(key.toString());
        for (const char* c : kProductColumns)
            values.insert(QString::fromUtf8(c), p.value(QString::fromUtf8(c)));
    } else {
        values.insert(QStringLiteral("商品编号"), trimmed);
    }
    values.insert(kNumber, quantity);
    if (!price.trimmed().isEmpty()) values.insert(kPrice, price);
    return addLine(number, values);
}

// Returns nullopt when the line no longer exists.
std::optional<QString> Purchases::numberOfLine(qint64 lineId) {
    const QVariant n = m_db.scalar(QStringLiteral("SELECT 单据编号 FROM purD WHERE ID = :id"),
                                   {{QStringLiteral("id"), lineId}});
    if (!n.isValid()) return std::nullopt;
    return n.toString();
}

// Does nothing for a missing line. finish() ends the read query before the UPDATE of the same row.
void Purchases::writeAmount(qint64 lineId) {
    QSqlQuery q =
        m_db.forwardQuery(QStringLiteral("SELECT 数量, 进价, 折扣 FROM purD WHERE ID = :id"),
                          {{QStringLiteral("id"), lineId}});
    if (!q.next()) return;
    const double amount = amountOf(q.value(0), q.value(1), q.value(2));
    q.finish();
    m_db.exec(QStringLiteral("UPDATE purD SET 金额 = :a WHERE ID = :id"),
              {{QStringLiteral("a"), amount}, {QStringLiteral("id"), lineId}});
}

// The column is spliced into the SQL only after isEditable has matched it against lineColumns. The
// line's document is found and locked, so a line of a closed document is refused, and the amount
// is recomputed only after a numeric input changes.
Result Purchases::setLineValue(qint64 lineId, const QString& column, const QVariant& value) {
    if (!isEditable(column)) return Refusal::warning(QStringLiteral("%1 不能修改!").arg(column));
    QVariant bound;
    if (isNumberColumn(column)) {
        const TypedNumber t = Money::parse(value);
        if (!t.valid) return Money::notANumber(value.toString(), column);
        bound = t.bindable();
    } else {
        const QString text = value.toString();
        if (const Result ok = ShortText::storable(column, text, Schema::width("purD", column)); !ok)
            return ok.refusal();
        bound = textOrNull(text);
    }
    Transaction tx(m_db);
    const auto number = numberOfLine(lineId);
    if (!number) return Refusal::warning(QStringLiteral("这行进货记录已不存在!"));
    if (const auto open = lockOpen(*number, PurchaseStatus::noChanges()); !open)
        return open.refusal();
    m_db.exec(QStringLiteral("UPDATE purD SET %1 = :v WHERE ID = :id").arg(column),
              {{QStringLiteral("v"), bound}, {QStringLiteral("id"), lineId}});
    if (column == kNumber || column == kPrice || column == kDiscount) writeAmount(lineId);
    tx.commit();
    return done();
}

// A line that is already gone counts as success, so deleting it twice is not an error.
Result Purchases::removeLine(qint64 lineId) {
    Transaction tx(m_db);
    const auto number = numberOfLine(lineId);
    if (!number) return done();  // already gone
    if (const auto open = lockOpen(*number, PurchaseStatus::noLineDeletion()); !open)
        return open.refusal();
    m_db.exec(QStringLiteral("DELETE FROM purD WHERE ID = :id"), {{QStringLiteral("id"), lineId}});
    tx.commit();
    return done();
}

// An empty map from purchaseLine means the product has been removed from the catalogue.
Outcome<qint64> Purchases::pickProduct(const QString& number, qint64 lineId,
                                       const QString& productKey) {
    const QVariantMap p = Products(m_db).purchaseLine(productKey);
    if (p.isEmpty()) return Refusal::warning(QStringLiteral("这个产品已不存在!"));
    return pickValues(number, lineId, p);
}

// Only the catalogue columns and the discount are taken from picked. If lineId does not name a
// line of this document, the product becomes a new line with quantity 1. Otherwise those columns
// overwrite the current line and its quantity is kept.
Outcome<qint64> Purchases::pickValues(const QString& number, qint64 lineId,
                                      const QVariantMap& picked) {
    QVariantMap p;
    for (const char* c : kProductColumns)
        p.insert(QString::fromUtf8(c), picked.value(QString::fromUtf8(c)));
    p.insert(kDiscount, picked.value(kDiscount));
    for (auto it = p.begin(); it != p.end(); ++it)
        if (!isNumberColumn(it.key()))
            if (const Result ok = ShortText::storable(it.key(), it.value().toString(),
                                                      Schema::width("purD", it.key()));
                !ok)
                return ok.refusal();
    Transaction tx(m_db);
    if (const auto open = lockOpen(number, PurchaseStatus::noMoreProducts()); !open)
        return open.refusal();
    // A lineId of 0 or below means no line is selected, so numberOfLine is not asked.
    const auto lineNumber = lineId > 0 ? numberOfLine(lineId) : std::nullopt;
    if (!lineNumber || *lineNumber != number) {
        // No current line of this document: the product becomes a new line.
        QVariantMap values;
        for (const char* c : kProductColumns)
            values.insert(QString::fromUtf8(c), p.value(QString::fromUtf8(c)));
        values.insert(kDiscount, p.value(kDiscount));
        values.insert(kNumber, 1);
        const auto added = addLine(number, values);
        if (!added) return added.refusal();
        tx.commit();
        return *added;
    }
    Params params{{QStringLiteral("id"), lineId}};
    QStringList sets;
    int k = 0;
    for (const QString& column : p.keys()) {
        const QString param = QStringLiteral("v%1").arg(k++);
        sets << QStringLiteral("%1 = :%2").arg(column, param);
        const QVariant v = p.value(column);
        params.append({param, v.isNull() ? (isNumberColumn(column) ? nullNumber() : nullText())
                                         : (isNumberColumn(column) ? QVariant(v.toDouble())
                                                                   : QVariant(v.toString()))});
    }
    m_db.exec(
        QStringLiteral("UPDATE purD SET %1 WHERE ID = :id").arg(sets.join(QStringLiteral(", "))),
        params);
    writeAmount(lineId);
    tx.commit();
    return lineId;
}

// A NULL quantity counts as 0 and becomes 1. This method takes no lock itself; quickEntry calls it
// while holding the header lock.
void Purchases::raiseLine(qint64 lineId) {
    m_db.exec(QStringLiteral("UPDATE purD SET 数量 = COALESCE(数量, 0) + 1 WHERE ID = :id"),
              {{QStringLiteral("id"), lineId}});
    writeAmount(lineId);
}

// The input is matched first as an exact code, then as a contains-match on code, name, 拼音码 or 五笔码.
// When the document is closed, the refusal is shown as information rather than as a warning.
Outcome<PurchaseEntry> Purchases::quickEntry(const QString& number, const QString& text) {
    Transaction tx(m_db);
    if (const auto open = lockOpen(number, PurchaseStatus::noMoreProducts()); !open) {
        Refusal r = open.refusal();
        r.icon = Refusal::Icon::Information;
        return r;
    }
    const QString trimmed = text.trimmed();
    PurchaseEntry result;
    if (trimmed.isEmpty()) return Refusal::warning(QStringLiteral("请输入产品编号或名称!"));

    QVariant key = productKeyByCode(trimmed);
    if (!key.isValid()) {
        const Dialect& d = m_db.dialect();
        const QString pattern = Dialect::containsPattern(text);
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
        // LIMIT 2 is enough to tell a single hit from an ambiguous one; an ambiguous match returns
        // OpenPicker with the text as its filter and writes nothing.
        if (q.next()) {
            key = q.value(0);
            if (q.next()) {
                result.kind = PurchaseEntry::Kind::OpenPicker;
                result.filter = text;
                return result;
            }
        }
    }

    // A key whose product has since vanished falls through to the unknown path, which keeps the
    // typed code.
    QVariantMap product;
    if (key.isValid()) product = Products(m_db).purchaseLine(key.toString());
    const bool known = !product.isEmpty();
    const QString code = known ? product.value(QStringLiteral("商品编号")).toString() : trimmed;
    // An unknown code is stored as typed, so its width is checked against the purD column first.
    if (!known)
        if (const Result ok = ShortText::check(QStringLiteral("商品编号"), code,
                                               Schema::width("purD", QStringLiteral("商品编号")));
            !ok)
            return ok.refusal();
    result.code = code;

    // Every line of this document that already has the code is raised by one, and the first ID is
    // reported; for example, two lines of code X with quantities 2 and NULL become 3 and 1.
    QSqlQuery existing = m_db.query(
        QStringLiteral(
            "SELECT ID FROM purD WHERE 商品编号 = :sbh AND 单据编号 = :djbh ORDER BY ID"),
        {{QStringLiteral("sbh"), code}, {QStringLiteral("djbh"), number}});
    QList<qint64> ids;
    while (existing.next())
        ids << existing.value(0).toLongLong();
    // Ends the read before raiseLine or addLine writes to purD.
    existing.finish();

    if (ids.isEmpty()) {
        QVariantMap values;
        if (known) {
            for (const char* c : kProductColumns)
                values.insert(QString::fromUtf8(c), product.value(QString::fromUtf8(c)));
        } else {
            values.insert(QStringLiteral("商品编号"), code);
        }
        values.insert(kNumber, 1);
        const auto added = addLine(number, values);
        if (!added) return added.refusal();
        result.lineId = *added;
        result.kind = known ? PurchaseEntry::Kind::Added : PurchaseEntry::Kind::AddedUnknown;
    } else {
        for (qint64 id : ids)
            raiseLine(id);
        result.lineId = ids.first();
        result.kind = known ? PurchaseEntry::Kind::Raised : PurchaseEntry::Kind::RaisedUnknown;
    }
    tx.commit();
    return result;
}

// Any existing document passes, even a closed one. When the setting 是否追加进货商品 is on, unknown
// purchased codes are appended to the product catalogue, and the count added is returned (0
// otherwise).
Outcome<int> Purchases::save(const QString& number) {
    Transaction tx(m_db);
    if (const auto open = lockOpen(number, {}); !open) return open.refusal();
    int added = 0;
    if (Settings(m_db).flag(QStringLiteral("是否追加进货商品")))
        added = Products(m_db).appendUnknownPurchased(number);
    tx.commit();
    return added;
}

// The copy gets the source's supplier and warehouse, but today's date, the current user and an
// open status. Every line is copied with its stored values, including the amount, in ID order.
Outcome<QString> Purchases::copy(const QString& number) {
    Transaction tx(m_db);
    const auto from = header(number);
    if (!from) return Refusal::warning(missingText(number));
    const auto made = create(from->supplier, from->warehouse);
    if (!made) return made.refusal();
    m_db.exec(QStringLiteral("INSERT INTO purD (单据编号, 商品编号, 名称, 单位, 数量, 进价, 折扣, "
                             "金额, 规格型号, 类别, 产地, 备注) SELECT :new, 商品编号, 名称, 单位, "
                             "数量, 进价, 折扣, 金额, 规格型号, 类别, 产地, 备注 FROM purD "
                             "WHERE 单据编号 = :old ORDER BY ID"),
              {{QStringLiteral("new"), *made}, {QStringLiteral("old"), number}});
    tx.commit();
    return *made;
}

// The status is set to posted before the lines are read, all within one transaction, so stock and
// status are committed together.
Outcome<PostResult> Purchases::post(const QString& number) {
    Transaction tx(m_db);
    // A second workstation booking the same document waits here and then sees it booked.
    const auto status = lockOpen(number, {});
    if (!status) return status.refusal();
    if (PurchaseStatus::isClosed(*status)) return Refusal::warning(postedAgain());
    m_db.exec(QStringLiteral("UPDATE purM SET 状态 = :s WHERE 单据编号 = :n"),
              {{QStringLiteral("s"), PurchaseStatus::posted()}, {QStringLiteral("n"), number}});

    PostResult result;
    QList<StockLine> moves;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT purD.商品编号, purD.数量, EXISTS (SELECT 1 FROM sp "
                       "WHERE sp.商品编号 = purD.商品编号) FROM purD WHERE purD.单据编号 = :n "
                       "ORDER BY purD.ID"),
        {{QStringLiteral("n"), number}});
    while (q.next()) {
        const QVariant code = q.value(0);
        if (code.isNull() || code.toString().isEmpty()) {
            ++result.uncoded;
            continue;
        }
        if (!q.value(2).toBool()) {
            if (!result.unknownCodes.contains(code.toString()))
                result.unknownCodes << code.toString();
            continue;
        }
        moves.append({code.toString(), q.value(1).toDouble()});
        ++result.booked;
    }
    q.finish();
    // All stock movements are sent in one call, after the read query is finished.
    StockMovements(m_db).put(moves);
    m_db.faultPoint(QStringLiteral("purchase-post:after-stock"));
    tx.commit();
    return result;
}

// Deleting a posted document needs the DeletePostedPurchase right. The history note says stock is
// left unchanged. Lines are deleted before the header, and the old status is recorded as NULL when
// the document was open.
Result Purchases::remove(const QString& number) {
    Transaction tx(m_db);
    const auto status = lockOpen(number, {});
    if (!status) return status.refusal();
    const bool closed = PurchaseStatus::isClosed(*status);
    if (closed)
        if (const Result allowed = Rights::check(m_session, Action::DeletePostedPurchase); !allowed)
            return allowed.refusal();
    m_db.exec(QStringLiteral("DELETE FROM purD WHERE 单据编号 = :n"),
              {{QStringLiteral("n"), number}});
    m_db.exec(QStringLiteral("DELETE FROM purM WHERE 单据编号 = :n"),
              {{QStringLiteral("n"), number}});
    StatusWorkflow::record(
        m_db, number, status->isEmpty() ? QVariant() : QVariant(*status), QStringLiteral("已删除"),
        m_session.user, m_clock.now(),
        closed ? QStringLiteral("删除已过账的进货单，库存不变") : QStringLiteral("删除进货单"));
    tx.commit();
    return done();
}

// True when the session may not see cost prices, according to Products::showsCostPrice.
bool Purchases::hidesPrices() const {
    return !Products(m_db).showsCostPrice(m_session);
}

}  // namespace dd
