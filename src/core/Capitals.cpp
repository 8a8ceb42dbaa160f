/*
 * Writes a money amount in Chinese financial capitals. of() turns away NaN and any size of kLimit
 * or more, and writes a negative amount as "负" plus its absolute value. writeNonNegative rounds to
 * whole fen, splits the integer part into four groups of four digits and writes each group through
 * writeGroup followed by its unit. It then adds 角 and 分, or 整 when there is no fraction. text()
 * gives empty text wherever of() gives nothing.
 */
#include "Capitals.h"

#include <cmath>

namespace dd {

namespace {

// Indexed by digit value, so kDigits[5] is the capital for 5.
const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// Indexed by place within a group (0 = ones, 3 = thousands); the ones place has no unit.
const QString kPlaceUnits[4] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"),
                                QStringLiteral("仟")};

// One group of four digits, thousands to ones. `thousandsZero` tells whether its first digit is 0.
QString writeGroup(int value, bool& thousandsZero) {
    QString text;
    // Zeros before the first non-zero digit are dropped. Inner zeros collapse into one 零, written
    // only when a later non-zero digit follows. For 1005: 壹仟, then two zeros leave one pending 零,
    // then 伍 gives "壹仟零伍". Trailing zeros (1000) write nothing.
    bool seenNonZero = false;
    bool pendingZero = false;
    int divisor = 1000;
    for (int place = 3; place >= 0; --place, divisor /= 10) {
        const int d = (value / divisor) % 10;
        if (place == 3) thousandsZero = d == 0;
        if (d != 0) {
            if (pendingZero) text += QStringLiteral("零");
            text += kDigits[d] + kPlaceUnits[place];
            seenNonZero = true;
            pendingZero = false;
        } else if (seenNonZero) {
            pendingZero = true;
        }
    }
    return text;
}

QString writeNonNegative(double amount) {
    double whole = std::trunc(amount);
    // Fen are rounded half up on the binary fraction. The carry below handles 0.999: 99.9 + 0.5
    // truncates to 100, so the amount becomes 1 with 0 cents.
    auto cents = static_cast<long long>((amount - whole) * 100.0 + 0.5);
    if (cents >= 100) {
        whole += 1;
        cents = 0;
    }
    auto integer = static_cast<long long>(whole);
    if (integer == 0 && cents == 0) return QStringLiteral("零圆整");

    // Groups from the top: 万亿, 亿, 万, then 圆; kLimit keeps the first group below 10000.
    const int groups[4] = {static_cast<int>(integer / 1000000000000LL),
                           static_cast<int>((integer / 100000000LL) % 10000),
                           static_cast<int>((integer / 10000LL) % 10000),
                           static_cast<int>(integer % 10000)};
    const QString groupUnits[4] = {QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万"),
                                   QStringLiteral("圆")};
    QString result;
    bool written = false;
    for (int g = 0; g < 4; ++g) {
        if (groups[g] != 0) {
            bool thousandsZero = false;
            const QString text = writeGroup(groups[g], thousandsZero);
            // A group whose thousands digit is 0, after a written group, needs a leading 零: 10005
            // gives 壹万 and then 零伍圆, so 壹万零伍圆整.
            if (written && thousandsZero) result += QStringLiteral("零");
            result += text + groupUnits[g];
            written = true;
        } else if (written) {
            // A zero group still needs 亿 and 圆 once something is written: 10^12 gives 壹万 亿 圆 整. An
            // empty 万 group writes nothing.
            if (g == 1) result += QStringLiteral("亿");
            if (g == 3) result += QStringLiteral("圆");
        }
    }

    const int jiao = static_cast<int>(cents / 10);
    const int fen = static_cast<int>(cents % 10);
    QString fenText;
    if (fen != 0) fenText = kDigits[fen] + QStringLiteral("分");
    QString fraction;
    if (jiao != 0) {
        // 1.5 gives 壹圆伍角整; 1.55 gives 壹圆伍角伍分, with no 整 after 分.
        fraction = kDigits[jiao] + QStringLiteral("角") +
                   (fenText.isEmpty() ? QStringLiteral("整") : fenText);
    } else if (fen != 0) {
        // Fen without jiao takes a 零 only after a written integer part: 1.05 gives 壹圆零伍分, while
        // 0.05 gives 伍分.
        fraction = (written ? QStringLiteral("零") : QString()) + fenText;
    }
    return result + (fraction.isEmpty() ? QStringLiteral("整") : fraction);
}

}  // namespace

std::optional<QString> Capitals::of(double amount) {
    if (std::isnan(amount) || std::fabs(amount) >= kLimit) return std::nullopt;
    if (amount < 0) {
        // Rounding may carry a tiny negative amount to zero: "-0.001" is simply "零圆整".
        const QString abs = writeNonNegative(-amount);
        if (abs == QStringLiteral("零圆整")) return abs;
        return QStringLiteral("负") + abs;
    }
    return writeNonNegative(amount);
}

QString Capitals::text(double amount) {
    return of(amount).value_or(QString());
}

}  // namespace dd
