#pragma once

#include <QString>
#include <QVariant>

namespace dd::report {

// Display formats of report values:
//   "%2.Nn"  number with thousands separators and N decimals  (1234.5 -> "1,234.50")
//   "%2.Nm"  currency: the same with "￥" in front               (1234.5 -> "￥1,234.50")
//   "%2.Nf"  fixed N decimals without separators               (1234.5 -> "1234.50")
//   anything else is a date/time pattern in Qt's syntax ("yyyy-MM-dd", "yyyy年MM月dd日"),
//   applied to dates, date-times and ISO date text.
// Without a format numbers print in general form ("12", "2.5") and NULL prints empty.
class ValueFormat {
public:
    static QString apply(const QVariant& value, const QString& format);
    // Text of a value without a format.
    static QString plain(const QVariant& value);
    // A value as a number; `ok` false when it is neither a number nor numeric text.
    static double toNumber(const QVariant& value, bool* ok);
};

}  // namespace dd::report
