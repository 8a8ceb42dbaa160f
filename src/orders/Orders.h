#pragma once

#include <QDate>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "data/Clock.h"
#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Database;

// The header of a customer order, a row of ddM.
struct OrderHeader {
    QString number;     // 单据编号 ("DD2026120001")
    QDate date;         // 日期, shown as 订单日期
    QDate due;          // 计划完成日期
    QDate finished;     // 实际完成时间, entered on the records tab
    QString customer;   // 客户名称
    QString city;       // 仓库名称, shown as 城市
    QString inspector;  // 工号, shown as 检验员
    QString scheduled;  // 排产: "已排产" once the production notice was printed
    QString status;     // 状态: empty, "已审核" or "送货完成"

    static OrderHeader of(const QSqlRecord& row);
};

// What one quick entry did to an order.
struct OrderEntry {
    enum class Kind {
        Added,         // a catalogue product became a new line with 数量 1
        Raised,        // the line of that product went up by one
        AddedUnknown,  // no product matched: a line with only the typed code and 数量 1
        OpenPicker     // several products match: the product picker is to open on `filter`
    };
    Kind kind = Kind::Added;
    qint64 lineId = 0;
    QString code;
    QString filter;
};

// Customer orders: a header in ddM, lines in ddD. Each line keeps what was ordered (数量) and what
// the issued notes delivered against it (送货数量, credited by OrderCredits), and 剩余数量 =
// 数量 − 送货数量. An order is "送货完成" once every one of its lines is fully delivered.
//
// An audited order ("已审核") takes no more products and loses no lines; its line values stay
// editable. Only "管理" withdraws an audit or deletes an audited order.
//
// Line amount: when 规格型号, 数量 and 售价 all hold numbers, 金额 = 规格型号 × 数量 × 售价 as
// money (rounded to the cent, half to even); otherwise 金额 stays as it is. The quick entry's
// increment prices the raised line at 进价 × 折扣 / 100 per unit instead (进价 alone without a
// 折扣, 0 without a 进价), the way the order window always did.
class Orders {
public:
    Orders(Database& db, const Session& session, const Clock& clock = Clock::system())
        : m_db(db), m_session(session), m_clock(clock) {}
    // The service keeps a reference to the clock: a temporary one would be gone before use.
    Orders(Database& db, const Session& session, const Clock&& clock) = delete;

    static QString audited() { return QStringLiteral("已审核"); }
    static QString delivered() { return QStringLiteral("送货完成"); }
    static QString scheduledMark() { return QStringLiteral("已排产"); }
    static QString saveConfirmation() { return QStringLiteral("订单已保存！"); }
    static QString copyConfirmation() { return QStringLiteral("订单已复制"); }
    static QString auditConfirmation() { return QStringLiteral("客户订单已审核!"); }
    static QString auditedAgain() { return QStringLiteral("此客户订单已审核,不能再审核!"); }
    static QString deleteQuestion() { return QStringLiteral("您确定要删除这笔订单吗?"); }
    static QString lineDeleteQuestion() {
        return QStringLiteral("您确定要删除这笔客户订单产品吗?");
    }
    static QString importConfirmation() { return QStringLiteral("客户订单产品已导入！"); }
    static QString noCustomer() { return QStringLiteral("客户名称不能为空！"); }
    static QString missingText(const QString& number);

    // The line columns an operator types into, in the grid's order, and their captions.
    static const QStringList& lineColumns();
    static QString caption(const QString& column);
    static bool isNumberColumn(const QString& column);
    // 金额 of a line by the amount rule, or nothing when one of the three is not a number.
    static std::optional<double> amountOf(const QVariant& model, const QVariant& quantity,
                                          const QVariant& price);

    // The choices of the header's city box (basic list "城市") and customer box.
    QStringList cities();
    QStringList customers();

    std::optional<OrderHeader> header(const QString& number);
    // The lines of an order in entry order (ddD.ID), every column.
    QList<QSqlRecord> lines(const QString& number);
    // "智能查询": orders whose date, number, customer, city, inspector or status contains the text
    // (all for an empty text); with `remainingOnly` just those with something left to deliver.
    QList<QSqlRecord> search(const QString& text, bool remainingOnly = false);

    // "增加": a new order under a new "DD" number, dated today.
    Outcome<QString> create(const QString& customer, const QString& city = {},
                            const QDate& due = {});
    // "保存": the header's date, due date, finishing date, customer, city and inspector. A city
    // that is no entry of any basic list yet joins the list "城市".
    Result updateHeader(const OrderHeader& header);

    // Appends a line with these values (line columns; numbers may come as text). Refused for an
    // audited order.
    Outcome<qint64> addLine(const QString& number, const QVariantMap& values = {});
    // A line of the product with exactly this code: its 名称, 单位, 类别, 规格型号, 产地, 进价 and
    // 折扣 from the catalogue, `quantity`, and `price` or else the catalogue's 售价. A code the
    // catalogue lacks gives a line with only that code.
    Outcome<qint64> addProductLine(const QString& number, const QString& code,
                                   const QString& quantity, const QString& price = {});
    // One typed cell; 数量, 售价 and 规格型号 recompute 金额, 数量 also 剩余数量.
    Result setLineValue(qint64 lineId, const QString& column, const QVariant& value);
    // Refused for an audited order.
    Result removeLine(qint64 lineId);
    // "删除所选产品": the given lines of the order; refused for an audited order.
    Outcome<int> removeLines(const QString& number, const QList<qint64>& lineIds);
    // The tick (选择) of every line of the order ("全选" / "反选"), or of one line.
    Result tickAll(const QString& number, bool ticked);
    Result tickLine(qint64 lineId, bool ticked);
    // The ticked lines of the order, in entry order.
    QList<qint64> tickedLines(const QString& number);

    // The quick-entry box (see OrderEntry). Refused for an audited order.
    Outcome<OrderEntry> quickEntry(const QString& number, const QString& text);

    // "复制": a new order under a new number, dated today, by the logged-in user as inspector,
    // with the city, customer and lines of `number`; the copy's lines start undelivered.
    Outcome<QString> copy(const QString& number);

    // "审核": refused with auditedAgain() when already audited. A delivered order becomes audited.
    Result audit(const QString& number);
    // "反审核": "管理" only.
    Result withdrawAudit(const QString& number);
    // "删除订单": the order and its lines; an audited one only by "管理". Written to the status
    // log with user and time.
    Result remove(const QString& number);

    // The production notice was printed: 排产 becomes "已排产".
    Result markScheduled(const QString& number);

    // Orders whose lines are all fully delivered become "送货完成"; an order so marked that has
    // something left to deliver again (a note taken back) returns to "已审核". Returns the number
    // of orders changed. `number` limits the check to one order.
    int refreshDelivered(const QString& number = {});

    // The order's lines with something left to deliver, as the desk's order picker puts them on
    // the customer's working list (cust_sp columns: the quantity left, the order's 售价, the
    // order line in `ddid` so that issuing credits exactly that line, 金额 by the line rule), for a
    // note issued from lines handed in. Refused for an order of another customer and for an order
    // with nothing left.
    Outcome<QList<QSqlRecord>> deliveryLines(const QString& number, const QString& customer);

    // "导入客户订单产品": every row of the sheet with a 商品编号 becomes a line of the order, in
    // one transaction (the same sheet twice adds its lines twice). Columns by name: 订单日期,
    // 送货日期, 合同货号, 商品编号, 规格型号, 名称, 单位, 备注, 金额, 订单数量 (数量), 单价
    // (售价). A value that does not fit refuses the whole import, naming the row. Returns the
    // number of lines added. `progress` hears (rows done, rows in the sheet) as it goes.
    Outcome<int> importLines(const QString& number, const QString& path,
                             const std::function<void(int, int)>& progress = {});

private:
    Outcome<QString> lockOrder(const QString& number);
    std::optional<QString> numberOfLine(qint64 lineId);
    Outcome<QVariant> bindable(const QString& column, const QVariant& value) const;
    void writeAmount(qint64 lineId);
    void writeRemaining(qint64 lineId);
    QVariant productKeyByCode(const QString& code);

    Database& m_db;
    const Session& m_session;
    const Clock& m_clock;
};

}  // namespace dd
