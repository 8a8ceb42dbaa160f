/*
 * Holds the program's single rules for numbers. round() rounds half to even on a value's first 15
 * significant decimal digits. parse() reads typed text or a QVariant into a TypedNumber and
 * refuses anything outside ±10^15. The refusal builders and importCell turn bad input into
 * messages, using tooLarge to tell "out of range" from "not a number". ShortText holds the width
 * and character checks for short text columns.
 */
#include "Money.h"

#include <QByteArray>
#include <QLocale>
#include <cmath>

#include "data/SpreadsheetImport.h"

namespace dd {

namespace {

// Powers 10^0 to 10^15, indexed by the number of digits dropped. The index is at most kDigits, and
// at most 8 when used as places.
constexpr qint64 kPowers[] = {1,
                              10,
                              100,
                              1000,
                              10000,
                              100000,
                              1000000,
                              10000000,
                              100000000,
                              1000000000,
                              10000000000,
                              100000000000,
                              1000000000000,
                              10000000000000,
                              100000000000000,
                              1000000000000000};
constexpr int kDigits = 15;  // significant digits a double always holds exactly

}  // namespace

QVariant TypedNumber::bindable() const {
    // An empty field binds as a NULL typed Double, not as an untyped NULL.
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

double Money::round(double value, int places) {
    // Both zeros return +0.0, so "-0" never comes out. NaN and infinities pass through unchanged.
    if (!std::isfinite(value) || value == 0) return value == 0 ? 0.0 : value;
    if (places < 0 || places > 8) return value;
    // The value as 15 significant decimal digits M and a power of ten: value = ±M × 10^(e-14).
    const QByteArray text = QByteArray::number(std::fabs(value), 'e', kDigits - 1);
    const int ePos = int(text.indexOf('e'));
    QByteArray digits = text.left(ePos);
    digits.remove(1, 1);  // the decimal point after the first digit
    const qint64 m = digits.toLongLong();
    const int exponent = text.mid(ePos + 1).toInt();
    const int shift = exponent - (kDigits - 1) + places;  // value × 10^places = M × 10^shift
    const double sign = value < 0 ? -1.0 : 1.0;
    // The value has no digit beyond `places`, so it is rebuilt from its 15 digits. For example,
    // 1.23 at 2 places has shift 0.
    if (shift >= 0) {
        // No digit beyond the places: the value is already at its scale, less its binary noise.
        return sign *
               QByteArray(digits + 'e' + QByteArray::number(exponent - (kDigits - 1))).toDouble();
    }
    const int s = -shift;
    // More than 15 digits to drop puts the value below one unit of the last place, even after
    // rounding.
    if (s > kDigits) return 0.0;  // below a tenth of the last place
    const qint64 p = kPowers[s];
    qint64 q = m / p;
    const qint64 r = m % p;
    const qint64 half = p / 2;
    // Half to even: r above half rounds up, and exactly half rounds up only when q is odd.
    if (r > half || (r == half && (q % 2) != 0)) ++q;
    if (q == 0) return 0.0;
    // A whole number divided by a power of ten, both exact: the nearest double to the decimal.
    return sign * double(q) / double(kPowers[places]);
}

TypedNumber Money::parse(const QString& text) {
    // Full-width digits and signs, as Chinese input methods type them, read as their ASCII forms.
    QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (t.isEmpty()) return {};
    bool ok = false;
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(d) || !inRange(d)) return {false, std::nullopt};
    // Maps -0 to 0. An empty text returns the default TypedNumber: valid, with no value.
    return {true, d == 0 ? 0.0 : d};
}

TypedNumber Money::parse(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return {};
    // Numeric variants are taken by value without a text round trip. Any other type, a string
    // included, goes through the text parser.
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            const double d = value.toDouble();
            if (!std::isfinite(d) || !inRange(d)) return {false, std::nullopt};
            return {true, d};
        }
        default:
            return parse(value.toString());
    }
}

namespace {

const char* const kRangeText = "绝对值须小于10^15";

}  // namespace

// Uses the same normalization and reader as parse(). It is true only for a finite number outside
// the range, so "abc" and "inf" are not too large.
bool Money::tooLarge(const QString& text) {
    bool ok = false;
    const double d =
        QLocale::c().toDouble(text.normalized(QString::NormalizationForm_KC).trimmed(), &ok);
    return ok && std::isfinite(d) && !inRange(d);
}

Refusal Money::outOfRange(const QString& field, double value) {
    return Refusal::warning(QStringLiteral("%1%2超出范围, %3!")
                                .arg(field, shortText(value), QString::fromUtf8(kRangeText)));
}

// The range check comes first. With no field name the refusal is an error, not a warning.
Refusal Money::notANumber(const QString& text, const QString& field) {
    if (tooLarge(text))
        return Refusal::warning(QStringLiteral("%1\"%2\"超出范围, %3!")
                                    .arg(field, text.trimmed(), QString::fromUtf8(kRangeText)));
    if (field.isEmpty()) return Refusal::error(QStringLiteral("'%1' 不是有效的数值").arg(text));
    return Refusal::warning(QStringLiteral("%1\"%2\"不是有效的数值!").arg(field, text));
}

QVariant Money::importCell(const ImportRow& row, const QString& column) {
    QString t = row.text(column);
    if (t.isEmpty()) return QVariant(QMetaType(QMetaType::Double));
    // Only the trailing '%' is removed; the number is not divided by 100, so "90%" imports as 90.
    if (t.endsWith(u'%')) t.chop(1);
    const TypedNumber n = parse(t);
    if (!n.valid || !n.value)
        row.refuse(column, tooLarge(t) ? QStringLiteral("“%1”超出范围, %2")
                                             .arg(row.text(column), QString::fromUtf8(kRangeText))
                                       : QStringLiteral("“%1”不是数字").arg(row.text(column)));
    return *n.value;
}

QString Money::shortText(double value) {
    // Zero is written as "0", so -0 does not print as "-0". The 'g' format with 15 digits drops
    // trailing zeros.
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'g', kDigits);
}

// Width counts QChars (UTF-16 units). Any Other_Control character is refused here, tabs and line
// breaks included.
Result ShortText::check(const QString& column, const QString& text, int width) {
    if (width > 0 && text.size() > width)
        return Refusal::warning(QStringLiteral("%1不能超过%2个字符!").arg(column).arg(width));
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return Refusal::warning(QStringLiteral("%1不能包含控制字符!").arg(column));
    return done();
}

// Unlike check(), only NUL is refused here.
Result ShortText::storable(const QString& column, const QString& text, int width) {
    if (width > 0 && text.size() > width)
        return Refusal::warning(QStringLiteral("%1不能超过%2个字符!").arg(column).arg(width));
    if (text.contains(QChar(0)))
        return Refusal::warning(QStringLiteral("%1不能包含控制字符!").arg(column));
    return done();
}

}  // namespace dd
