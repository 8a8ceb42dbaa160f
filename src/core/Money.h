#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "data/Refusal.h"

namespace dd {

class ImportRow;

// A number as the user typed it: nothing (an empty field), a finite number, or text that is not
// a number.
struct TypedNumber {
    bool valid = true;            // empty or a finite number
    std::optional<double> value;  // the number; nothing for an empty field or invalid text

    bool isEmpty() const { return valid && !value; }
    // For a statement: the number, or a NULL number for an empty field.
    QVariant bindable() const;
};

// Money and the numbers typed into amount, price and quantity fields: one rounding rule, one
// parser and one short written form, for every subsystem.
class Money {
public:
    // Places money is kept at: amounts (金额, 税额, 总金额, 已收金额 …) and unit prices derived by
    // a rule that says four places.
    static constexpr int kAmountPlaces = 2;
    static constexpr int kPricePlaces = 4;

    // Rounds half to the even neighbour at `places` decimals. The decision is taken on the
    // value's decimal digits (its first 15 significant ones), not on its binary expansion: 1.015
    // is a half and becomes 1.02, 0.545 becomes 0.54, 2.675 becomes 2.68, -1.015 becomes -1.02.
    // The result is the double nearest to the rounded decimal, so it prints and stores without
    // noise ("0.3", never "0.30000000000000004").
    static double round(double value, int places);
    static double round2(double value) { return round(value, kAmountPlaces); }
    static double round4(double value) { return round(value, kPricePlaces); }

    // Every number the program takes in is below 10^15 in size: a stored amount keeps 15 whole
    // digits (NUMERIC(19,4) on PostgreSQL) and a double holds 15 significant digits exactly. The
    // same limit on both engines, checked at input, so nothing fails later on one engine only.
    static constexpr double kLimit = 1e15;
    static bool inRange(double value) { return value > -kLimit && value < kLimit; }
    // A text that reads as a finite number whose size reaches the limit (parse() refuses it).
    static bool tooLarge(const QString& text);
    // The refusal for an amount computed from valid input that reaches the limit.
    static Refusal outOfRange(const QString& field, double value);

    // A typed number: surrounding blanks and thousands separators ("1,234.5") are ignored; an
    // empty text is an empty value; "nan", "inf", a number of 10^15 or more in size and anything
    // else that is not a finite number is not valid. A numeric QVariant is taken as it is (valid
    // when finite and in range); NULL is empty.
    static TypedNumber parse(const QString& text);
    static TypedNumber parse(const QVariant& value);
    // The refusal for text that is not a number (or is one out of range); names the field when
    // one is given.
    static Refusal notANumber(const QString& text, const QString& field = {});

    // A number cell of an imported sheet: as parse(), also "90%" for a percentage column. A cell
    // that is not a finite number refuses the row, naming its row and column. An empty cell is a
    // NULL number.
    static QVariant importCell(const ImportRow& row, const QString& column);

    // The shortest general form of a number, as the program shows computed amounts ("12.5", "3",
    // "-0.2"): 15 significant digits, no trailing zeros, no "-0".
    static QString shortText(double value);
};

// Text typed into a column of limited width (a note number, a product code).
class ShortText {
public:
    // Refused when the text holds more than `width` characters ("送货单号不能超过50个字符!") or a
    // control character (a NUL byte, a line break), which no short column of ours holds.
    static Result check(const QString& column, const QString& text, int width);
    // What a text column holds on both engines: at most `width` characters (0: no limit) and no
    // NUL character (PostgreSQL refuses it, SQLite would store it). Line breaks and tabs pass:
    // for values already stored, which a longer text column (备注) may hold.
    static Result storable(const QString& column, const QString& text, int width);
};

}  // namespace dd
