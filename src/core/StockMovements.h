#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace dd {

class Database;

// A quantity of one product leaving or entering stock.
struct StockLine {
    QString code;  // 商品编号
    double quantity = 0;
};

// Stock (sp.库存) moved by documents: issued delivery notes take, purchases put. Products are
// updated in code order, so workstations moving stock at once lock them in one order.
class StockMovements {
public:
    explicit StockMovements(Database& db) : m_db(db) {}

    // What a line takes from stock: its 数量; with `loosePieces`, plus the loose pieces in whole
    // units, round2(散数 / 单位数量), when both have values and the unit count is not 0.
    static double quantityOf(const QSqlRecord& line, bool loosePieces);

    // Lines without a code move nothing.
    void take(const QList<StockLine>& lines);
    void put(const QList<StockLine>& lines);

    // The first print of a stored note: a note still "未打印" takes its lines' 数量 from stock and
    // becomes "已打印"; any other note is left alone. Returns whether stock was taken. Safe
    // against two workstations printing the same note at once (the note row is locked).
    bool takeForFirstPrint(const QString& number);

private:
    void move(const QList<StockLine>& lines, double sign);
    void moveOnServer(const QList<StockLine>& ordered, double sign);
    Database& m_db;
};

}  // namespace dd
