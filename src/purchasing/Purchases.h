#pragma once

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "data/Clock.h"
#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Database;

// The header of a purchase (stock-in) document, a row of purM.
struct PurchaseHeader {
    QString number;     // 单据编号 ("JH2026120001")
    QDate date;         // 日期
    QString supplier;   // 供应商
    QString warehouse;  // 仓库名称
    QString clerk;      // 工号: the operator who made the document
    QString status;     // 状态: empty while open, "已更新" once booked into stock

    static PurchaseHeader of(const QSqlRecord& row);
};

// What one quick entry (a typed or scanned text) did to a purchase document.
struct PurchaseEntry {
    enum class Kind {
        Added,          // a catalogue product became a new line with quantity 1
        Raised,         // the product's line went up by one
        AddedUnknown,   // no product matched: a line with only the code and quantity 1
        RaisedUnknown,  // no product matched, the code's line went up by one
        OpenPicker      // several products match: the catalogue's purchase pick opens on `filter`
    };
    Kind kind = Kind::Added;
    qint64 lineId = 0;  // the line added or raised (the first, when several carry the code)
    QString code;
    QString filter;
};

// What booking a document into stock did.
struct PostResult {
    int booked = 0;  // lines whose product's stock moved
    QStringList
        unknownCodes;  // codes of lines not in the catalogue: their quantities moved nothing
    int uncoded = 0;   // lines without a product code, which move nothing either
    // "进货产品数量已经更新到库存!", followed by the lines that were not booked, by code.
    QString message() const;
};

// Purchase (stock-in) documents: a header in purM, lines in purD. Booking a document ("更新库存")
// adds its quantities to the catalogue stock, once; negative quantities take stock away. A booked
// document is closed: header and lines can no longer change and corrections are made with a new
// document. Every change reads the document's status under its row's lock, so a workstation
// editing a document and another booking it never interleave.
//
// Line amounts: 金额 = 进价 × 数量 × 折扣 / 100, or 进价 × 数量 without a 折扣, kept as money
// (rounded to the cent, half to even); an empty quantity or price counts as 0.
class Purchases {
public:
    Purchases(Database& db, const Session& session, const Clock& clock = Clock::system())
        : m_db(db), m_session(session), m_clock(clock) {}
    // The service keeps a reference to the clock: a temporary one would be gone before use.
    Purchases(Database& db, const Session& session, const Clock&& clock) = delete;

    static QString windowCaption() {
        return QStringLiteral(
            "进货入库--过账后不能再修改，自动更新库存，有错误请开新单进行冲帐调整库存，"
            "数量可以为负数。");
    }
    static QString saveConfirmation() { return QStringLiteral("进货资料已经保存！"); }
    static QString copyConfirmation() { return QStringLiteral("进货单资料已复制"); }
    static QString deleteQuestion() { return QStringLiteral("您确定要删除这笔订单吗?"); }
    static QString lineDeleteQuestion() { return QStringLiteral("您确定要删除这笔进货记录吗?"); }
    static QString postedAgain() {
        return QStringLiteral("此进货单已经更新,如数量有修改请直接修改商品库存数量!");
    }
    static QString missingText(const QString& number);

    // The line columns in the order the grid shows them.
    static const QStringList& lineColumns();
    // The columns an operator types into (金额 is computed, ID and 单据编号 are the key).
    static bool isEditable(const QString& column);
    static bool isNumberColumn(const QString& column);
    // 金额 of a line from its 数量, 进价 and 折扣 (NULL or invalid values: see the class comment).
    static double amountOf(const QVariant& quantity, const QVariant& price,
                           const QVariant& discount);

    // The choices of the header's drop-downs: the entries of the basic list "仓库" and the
    // supplier names.
    QStringList warehouses();
    QStringList suppliers();

    std::optional<PurchaseHeader> header(const QString& number);
    // The lines of a document in entry order (purD.ID).
    QList<QSqlRecord> lines(const QString& number);
    // "智能查询": the documents whose date, number, supplier, warehouse, clerk or status contains
    // the text (every document for an empty text), by number.
    QList<QSqlRecord> search(const QString& text);

    // A new open document under a new "JH" number, dated today, made by the logged-in user.
    Outcome<QString> create(const QString& supplier = {}, const QString& warehouse = {});
    // Writes the header's date, supplier and warehouse. Refused for a closed document.
    Result updateHeader(const PurchaseHeader& header);

    // Appends a line with these values (line columns; numbers may come as text); an empty map
    // appends an empty line. 金额 is computed. Refused for a closed document.
    Outcome<qint64> addLine(const QString& number, const QVariantMap& values = {});
    // A line of the product with exactly this code as the quick entry adds it, with `quantity`
    // and, when given, `price` instead of the catalogue's cost price; a code the catalogue lacks
    // gives a line with only that code (the command line).
    Outcome<qint64> addProductLine(const QString& number, const QString& code,
                                   const QString& quantity, const QString& price = {});
    // One typed cell of a line; 数量, 进价 and 折扣 recompute 金额. Refused for a closed document,
    // a number that is not one and text too long for its column.
    Result setLineValue(qint64 lineId, const QString& column, const QVariant& value);
    Result removeLine(qint64 lineId);
    // The purchase pick of the catalogue: the product's values (商品编号, 名称, 类别, 规格型号,
    // 单位, 进价, 折扣, 产地) go into the line, which keeps its quantity; without a line
    // (lineId 0) a new line with quantity 1 is appended. Returns the line.
    Outcome<qint64> pickProduct(const QString& number, qint64 lineId, const QString& productKey);
    // The same with the values the catalogue's purchase pick hands over.
    Outcome<qint64> pickValues(const QString& number, qint64 lineId, const QVariantMap& values);

    // The quick-entry box: a text equal to a product code takes that product; otherwise the
    // products whose code, name, pinyin or wubi code contain the text. One product: its line goes
    // up by one, or a line is added. None: the same with the trimmed text as the code. Several:
    // the picker is to open. Refused for a closed document.
    Outcome<PurchaseEntry> quickEntry(const QString& number, const QString& text);

    // "保存": with the setting 是否追加进货商品, the products of the lines that the catalogue
    // lacks are added to it (by trimmed code, at the line's cost price). Returns the number added.
    Outcome<int> save(const QString& number);

    // "复制": a new open document with a new number, today's date, the logged-in user, the
    // warehouse, supplier and lines of `number`. Returns the new number.
    Outcome<QString> copy(const QString& number);

    // "更新库存": one transaction that sets the status and moves the stock of every line. A
    // document already booked is refused with postedAgain() and moves nothing, also when two
    // workstations book it at the same moment.
    Outcome<PostResult> post(const QString& number);

    // "删除": the document and its lines. A closed document is deleted by "管理" only; stock stays
    // as it is either way. Every deletion is written to the status log with user and time.
    Result remove(const QString& number);

    // The cost-price and amount columns are hidden from this user (不显示单价, not "管理").
    bool hidesPrices() const;

private:
    // Locks the header row and returns its status; a refusal for a missing document or, with
    // `closedText`, for a closed one.
    Outcome<QString> lockOpen(const QString& number, const QString& closedText);
    std::optional<QString> numberOfLine(qint64 lineId);
    void raiseLine(qint64 lineId);
    void writeAmount(qint64 lineId);
    QVariant productKeyByCode(const QString& code);

    Database& m_db;
    const Session& m_session;
    const Clock& m_clock;
};

}  // namespace dd
