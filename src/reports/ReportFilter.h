#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/Database.h"
#include "data/Refusal.h"

namespace dd {

// The filter boxes of the report screens, as typed. An empty box adds no condition.
struct ReportFilter {
    QString dateFrom;  // 日期 从 (inclusive)
    QString dateTo;    // 到 (inclusive)
    QString customer;  // 客户名称
    QString plate;     // 车牌 (送货车牌)
    QString salesman;  // 业务员
    QString product;   // 产品名称 (the line's 名称)
    QString status;    // 状态
};

// The days a report covers: both ends when both date boxes hold a day, else every note.
struct ReportPeriod {
    std::optional<QDate> from;
    std::optional<QDate> to;  // the "到" box's day, also when "从" is empty

    bool bounded() const { return from && to; }
    // "2026-01-01 至 2026-01-31", or "全部日期" when the report is not limited by date.
    QString text() const;

    // Reads the two date boxes. A filled box that does not hold a day is refused with a message
    // naming the box, before any statement runs.
    static Outcome<ReportPeriod> read(const QString& fromText, const QString& toText,
                                      const QString& fromLabel = QStringLiteral("日期 从"),
                                      const QString& toLabel = QStringLiteral("到"));
    static Outcome<ReportPeriod> read(const ReportFilter& f) { return read(f.dateFrom, f.dateTo); }
};

// The values a filter box's drop-down offers: the distinct values of the notes (客户名称, 送货车牌,
// 业务员, 状态) or of their lines (名称).
QStringList filterValues(Database& db, const QString& field);

// Voided notes delivered nothing: every report leaves them out. Appends that condition (null-safe:
// a note without a status is not voided) and its bound value.
void excludeVoided(QStringList& conditions, Params& params);

}  // namespace dd
