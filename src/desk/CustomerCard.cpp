/*
 * Reads and updates one row of the cust table, chosen by psid, through Database. load returns the
 * whole row. write first checks the column against writableColumns, converts the value according
 * to that column, and then runs a parameterised UPDATE with the column name spliced into the SQL
 * text.
 */
#include "CustomerCard.h"

#include "core/Money.h"
#include "data/Database.h"

namespace dd {

QSqlRecord CustomerCard::load(qint64 psid) {
    QSqlQuery q = m_db.query(QStringLiteral("SELECT * FROM cust WHERE psid = :p"),
                             {{QStringLiteral("p"), psid}});
    // Only the first matching row is used; no match returns an empty QSqlRecord.
    if (q.next()) return q.record();
    return {};
}

// This list also serves as the allow-list in write, which must hold because the column name is
// pasted into the SQL.
QStringList CustomerCard::writableColumns() {
    return {QStringLiteral("客户编号"),     QStringLiteral("联系人"),   QStringLiteral("送货地址"),
            QStringLiteral("联系电话"),     QStringLiteral("手机"),     QStringLiteral("备注"),
            QStringLiteral("是否打印单价"), QStringLiteral("送货车牌"), QStringLiteral("开票方式"),
            QStringLiteral("发货方式"),     QStringLiteral("收款方式"), QStringLiteral("业务员"),
            QStringLiteral("订单号码"),     QStringLiteral("已收金额"), QStringLiteral("欠款金额")};
}

Result CustomerCard::write(qint64 psid, const QString& column, const QVariant& value) {
    if (!writableColumns().contains(column))
        return Refusal::error(QStringLiteral("客户资料没有可修改的栏目“%1”").arg(column));
    QVariant stored = value;
    if (column == QStringLiteral("是否打印单价")) {
        stored = value.toBool();
    } else if (column == QStringLiteral("已收金额") || column == QStringLiteral("欠款金额")) {
        // An unparsable text is refused. A parse with no value, as for empty input, stores SQL
        // NULL. Anything else is stored rounded to two decimals by Money::round2.
        const TypedNumber number = Money::parse(value);
        if (!number.valid) return Money::notANumber(value.toString());
        stored = number.value ? QVariant(Money::round2(*number.value)) : QVariant();
    } else {
        // Every other column is stored as its text, whatever type the caller passed.
        stored = value.toString();
    }
    // The column name comes from the fixed list above, never from the caller's text.
    m_db.exec(QStringLiteral("UPDATE cust SET %1 = :v WHERE psid = :p").arg(column),
              {{QStringLiteral("v"), stored}, {QStringLiteral("p"), psid}});
    return done();
}

}  // namespace dd
