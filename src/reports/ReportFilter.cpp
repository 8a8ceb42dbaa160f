/*
 * Turns the report screens' typed date boxes into a period, supplies the values their drop-downs
 * offer, and adds the condition that keeps voided notes out of a report. Date parsing and the
 * drop-downs for note columns go through RecordSearch; only product names are read here, from the
 * lines table.
 */
#include "ReportFilter.h"

#include <QSqlQuery>

#include "core/NoteStatus.h"
#include "records/RecordSearch.h"

namespace dd {

QString ReportPeriod::text() const {
    // Both ends must be set, so a period holding only a "到" day still reads as all dates.
    if (!bounded()) return QStringLiteral("全部日期");
    return QStringLiteral("%1 至 %2")
        .arg(RecordSearch::dateBoxText(*from), RecordSearch::dateBoxText(*to));
}

Outcome<ReportPeriod> ReportPeriod::read(const QString& fromText, const QString& toText,
                                         const QString& fromLabel, const QString& toLabel) {
    ReportPeriod p;
    const std::pair<QString, QString> boxes[] = {{fromText.trimmed(), fromLabel},
                                                 {toText.trimmed(), toLabel}};
    std::optional<QDate> days[2];
    for (int i = 0; i < 2; ++i) {
        const auto& [text, label] = boxes[i];
        // An empty box is no error: that end stays unset and the period is unbounded.
        if (text.isEmpty()) continue;
        days[i] = RecordSearch::parseDate(text);
        // Boxes are checked from "从" to "到", so only the first bad one is named.
        if (!days[i])
            return Refusal::warning(
                QStringLiteral("“%1”中的\"%2\"不是日期, 请输入如 2026-12-12 的日期")
                    .arg(label, text));
    }
    p.from = days[0];
    p.to = days[1];
    return p;
}

QStringList filterValues(Database& db, const QString& field) {
    // Product names are the one field read from the lines table shdsp; empty names are left out.
    if (field != QStringLiteral("名称")) return RecordSearch(db).dropDown(field);
    QSqlQuery q = db.forwardQuery(QStringLiteral(
        "SELECT DISTINCT 名称 FROM shdsp WHERE 名称 IS NOT NULL AND 名称 <> '' ORDER BY 名称"));
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    return values;
}

void excludeVoided(QStringList& conditions, Params& params) {
    conditions << QStringLiteral("(shd.状态 IS NULL OR shd.状态 <> :zf)");
    params.append({QStringLiteral("zf"), NoteStatus::voided()});
}

}  // namespace dd
