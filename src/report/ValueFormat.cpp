/*
 * Turns report values into display text. apply() tells a number pattern from a date pattern from
 * no format at all. Number patterns read the value through toNumber() and fall back to plain()
 * when it is not numeric. Date patterns accept dates, date-times and ISO date text, again falling
 * back to plain(). grouped() builds the thousands-separated digits used by the n and m kinds.
 */
#include "report/ValueFormat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace dd::report {

namespace {

QString grouped(double v, int decimals) {
    // The minus sign is kept only while the value is still non-zero at the shown decimals, so
    // -0.004 with 2 decimals gives "0.00", not "-0.00".
    const bool negative = v < 0 && std::round(std::fabs(v) * std::pow(10, decimals)) != 0;
    QString digits = QString::number(std::fabs(v), 'f', decimals);
    const int dot = digits.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? digits : digits.left(dot);
    const QString fraction = dot < 0 ? QString() : digits.mid(dot);
    // Commas go in from the right every three digits: for "1234567" the loop inserts at index 4,
    // then at 1, giving "1,234,567". It stops before index 0, so a three-digit number gets no
    // leading comma.
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + fraction;
}

bool isNumeric(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

}  // namespace

double ValueFormat::toNumber(const QVariant& value, bool* ok) {
    if (value.isNull() || !value.isValid()) {
        *ok = false;
        return 0;
    }
    if (isNumeric(value)) {
        *ok = true;
        return value.toDouble();
    }
    if (value.typeId() == QMetaType::QString) {
        QString t = value.toString().trimmed();
        // Commas are dropped so that grouped text such as "1,234.50" reads back as 1234.5. Text
        // that still does not parse leaves ok false.
        t.remove(QLatin1Char(','));
        return t.toDouble(ok);
    }
    *ok = false;
    return 0;
}

QString ValueFormat::plain(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    if (isNumeric(value) &&
        (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float))
        return QString::number(value.toDouble(), 'g', 15);
    if (value.typeId() == QMetaType::QDate) return value.toDate().toString(Qt::ISODate);
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly midnight prints as the date alone.
        return dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate)
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return value.toString();
}

QString ValueFormat::apply(const QVariant& value, const QString& format) {
    if (value.isNull() || !value.isValid()) return {};
    if (format.isEmpty()) return plain(value);
    // Matches "%<digits>.<digits><kind>". The digits before the dot are accepted but never used,
    // and the kind letter may be upper or lower case.
    static const QRegularExpression numberFormat(QStringLiteral("^%(\\d*)\\.(\\d+)([nmfNMF])$"));
    const auto m = numberFormat.match(format);
    if (m.hasMatch()) {
        bool ok = false;
        const double v = toNumber(value, &ok);
        if (!ok) return plain(value);
        // Decimals are capped at 15. For example, "%2.2n" on 1234.5 gives 2 decimals and the
        // grouped text "1,234.50".
        const int decimals = std::min(m.captured(2).toInt(), 15);
        const QChar kind = m.captured(3).at(0).toLower();
        if (kind == QLatin1Char('f')) return QString::number(v, 'f', decimals);
        const QString text = grouped(v, decimals);
        if (kind == QLatin1Char('m')) {
            // The currency sign goes after the minus, so -5 with "%2.2m" gives "-￥5.00".
            return text.startsWith(QLatin1Char('-')) ? QStringLiteral("-￥") + text.mid(1)
                                                     : QStringLiteral("￥") + text;
        }
        return text;
    }
    // Other text starting with % is never used as a date pattern and gives plain text.
    if (format.startsWith(QLatin1Char('%'))) return plain(value);
    // A date pattern.
    QDateTime dt;
    if (value.typeId() == QMetaType::QDate) {
        dt = QDateTime(value.toDate(), QTime(0, 0));
    } else if (value.typeId() == QMetaType::QDateTime) {
        dt = value.toDateTime();
    } else if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        // String values are tried first as an ISO date-time, then as an ISO date taken at
        // midnight. Other types, or text that is neither, fall back to plain().
        dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t, Qt::ISODate);
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
    }
    if (!dt.isValid()) return plain(value);
    return dt.toString(format);
}

}  // namespace dd::report
