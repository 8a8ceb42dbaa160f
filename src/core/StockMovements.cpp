#include "StockMovements.h"

#include <QSqlQuery>
#include <algorithm>

#include "Money.h"
#include "NoteStatus.h"
#include "NoteStore.h"
#include "data/Database.h"

namespace dd {

double StockMovements::quantityOf(const QSqlRecord& line, bool loosePieces) {
    const double quantity = line.value(QStringLiteral("数量")).toDouble();
    if (!loosePieces) return quantity;
    const QVariant loose = line.value(QStringLiteral("散数"));
    const QVariant perUnit = line.value(QStringLiteral("单位数量"));
    // A unit count of 0 has no whole-unit meaning; the loose pieces then take no stock.
    if (loose.isNull() || perUnit.isNull() || perUnit.toDouble() == 0) return quantity;
    return quantity + Money::round2(loose.toDouble() / perUnit.toDouble());
}

void StockMovements::take(const QList<StockLine>& lines) {
    move(lines, -1);
}

void StockMovements::put(const QList<StockLine>& lines) {
    move(lines, 1);
}

void StockMovements::move(const QList<StockLine>& lines, double sign) {
    QList<StockLine> ordered;
    for (const StockLine& l : lines)
        if (!l.code.isNull()) ordered.append(l);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const StockLine& a, const StockLine& b) { return a.code < b.code; });
    if (ordered.isEmpty()) return;
    if (m_db.isPostgres() && ordered.size() > 1) {
        moveOnServer(ordered, sign);
        return;
    }
    Statement update(
        m_db, QStringLiteral("UPDATE sp SET 库存 = COALESCE(库存, 0) + :q WHERE 商品编号 = :spbh"));
    for (const StockLine& l : ordered)
        update.exec({{QStringLiteral("q"), sign * l.quantity}, {QStringLiteral("spbh"), l.code}});
}

void StockMovements::moveOnServer(const QList<StockLine>& ordered, double sign) {
    // Two round trips for any number of lines instead of one per line. The rows are locked in
    // the server's order of the codes, as every change of stock on the server locks them, so two
    // workstations changing the same products wait for each other instead of deadlocking. A
    // product on several lines is changed once by their sum (an UPDATE changes a row once).
    QStringList codes;
    QList<double> quantities;
    for (const StockLine& l : ordered) {
        if (!codes.isEmpty() && codes.back() == l.code) {
            quantities.back() += sign * l.quantity;
            continue;
        }
        codes.append(l.code);
        quantities.append(sign * l.quantity);
    }
    QStringList marks;
    QStringList pairs;
    QVariantList lockValues;
    QVariantList updateValues;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        marks.append(QStringLiteral("?"));
        pairs.append(QStringLiteral("(CAST(? AS text), CAST(? AS numeric))"));
        lockValues.append(codes[i]);
        updateValues.append(codes[i]);
        updateValues.append(quantities[i]);
    }
    const auto run = [&](const QString& sql, const QVariantList& values) {
        QSqlQuery q = m_db.positionalQuery(sql, values);
        while (q.next()) {
        }
    };
    run(QStringLiteral(
            "SELECT 商品编号 FROM sp WHERE 商品编号 IN (%1) ORDER BY 商品编号 FOR UPDATE")
            .arg(marks.join(QStringLiteral(", "))),
        lockValues);
    run(QStringLiteral(
            "UPDATE sp SET 库存 = COALESCE(sp.库存, 0) + v.q FROM (VALUES %1) AS v(c, q) "
            "WHERE sp.商品编号 = v.c")
            .arg(pairs.join(QStringLiteral(", "))),
        updateValues);
}

bool StockMovements::takeForFirstPrint(const QString& number) {
    Transaction tx(m_db);
    NoteStore notes(m_db);
    // Locking the note row makes a second workstation wait and then see "已打印".
    const auto status = notes.lockStatus(number);
    if (!status || *status != NoteStatus::unprinted()) return false;
    QList<StockLine> lines;
    for (const QSqlRecord& line : notes.lines(number)) {
        const QVariant code = line.value(QStringLiteral("商品编号"));
        if (code.isNull()) continue;
        lines.append({code.toString(), quantityOf(line, false)});
    }
    take(lines);
    m_db.faultPoint(QStringLiteral("first-print:after-stock"));
    m_db.exec(QStringLiteral("UPDATE shd SET 状态 = :s WHERE 送货单号 = :n"),
              {{QStringLiteral("s"), NoteStatus::printed()}, {QStringLiteral("n"), number}});
    tx.commit();
    return true;
}

}  // namespace dd
