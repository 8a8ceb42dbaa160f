#pragma once

#include <QString>
#include <optional>

namespace dd {

// An amount of money written in Chinese financial capitals ("壹仟零伍圆整"), as printed on delivery
// notes and cheques.
class Capitals {
public:
    // Largest amount (exclusive) that can be written: four groups of four digits.
    static constexpr double kLimit = 1e16;

    // The capitals of `amount`. A negative amount is written "负" followed by the capitals of its
    // absolute value. Returns nothing for amounts of 10^16 or more (or not a number).
    static std::optional<QString> of(double amount);

    // Like of(), but returns an empty text where of() returns nothing (for display).
    static QString text(double amount);
};

}  // namespace dd
