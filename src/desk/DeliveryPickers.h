#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "data/Refusal.h"
#include "masterdata/PickList.h"

namespace dd {

class Database;

// "选择送货产品": the catalogue at the current customer's prices (CustomerPrices); the ticked
// products become lines of the customer's working list. A product already on the list is added
// again: the list may hold a product twice.
class DeliveryProductPicker {
public:
    DeliveryProductPicker(Database& db, const QString& customer, qint64 psid);

    PickList& list() { return *m_list; }
    QString customer() const { return m_customer; }

    // One working line per ticked product, in code order, at the customer's price; the product's
    // 类别 goes to the line's 产地 and its 规格型号 to the line's 类别 (the factor the line rule
    // multiplies by). Ticks are cleared. Returns the number of lines; refused without a customer
    // or with nothing ticked.
    Outcome<int> confirm();
    static QString confirmation() { return QStringLiteral("产品已加入!"); }

private:
    Database& m_db;
    QString m_customer;
    qint64 m_psid;
    std::unique_ptr<PickList> m_list;
};

// "选择客户订单产品": the customer's orders that still have something to deliver, and the lines of
// the current order. Ticked lines become working lines that carry their order's number and the
// order line itself (`ddid`), so that issuing the note credits exactly that line.
class OrderLinePicker {
public:
    OrderLinePicker(Database& db, const QString& customer, qint64 psid);

    QString customer() const { return m_customer; }

    // The orders of the customer with at least one line left to deliver, whose number contains
    // the search text, by number: 日期, 单据编号, 客户名称, 仓库名称, 工号, 审核, 状态.
    QSqlQuery orders(const QString& search = {});

    // The order whose lines are listed and confirmed.
    void setOrder(const QString& number);
    QString order() const { return m_order; }
    // The current order's lines: the source columns with 送货数量 and 剩余数量; ticks of this
    // picker.
    PickList& lines() { return *m_lines; }

    // Columns the picker writes back to the order line.
    static const QStringList& editableColumns();
    // Writes one of them (a number for 售价); refused for other columns and for text in 售价.
    Result setValue(qint64 lineId, const QString& column, const QVariant& value);

    // "&T确定": the ticked lines of the current order that still have something to deliver become
    // working lines with the quantity left; the amounts follow the line rule. Every tick of the
    // picker is cleared (also those on other orders, which are not added). Returns the number of
    // lines; refused without a customer, an order or a ticked line.
    Outcome<int> confirm();
    static QString confirmation() { return QStringLiteral("商品已加入"); }

    // "&D删除所选产品": refused for an audited order; otherwise deletes the ticked lines of the
    // current order (after the question the screen asks). Returns the number deleted.
    Result canDeleteTicked();
    Outcome<int> deleteTicked();
    static QString deleteQuestion() { return QStringLiteral("您确定要删除所选订单产品吗?"); }

private:
    Database& m_db;
    QString m_customer;
    qint64 m_psid;
    QString m_order;
    std::unique_ptr<PickList> m_lines;
};

}  // namespace dd
