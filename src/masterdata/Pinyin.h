#pragma once

#include <QString>

namespace dd {

// Pinyin initials of a name, as Chinese users type them to search (不锈钢螺丝 → BXGLS). Chinese
// characters are read by ICU's Han-Latin transliteration and give the first letter of their
// syllable in capitals; Latin letters and digits are kept as they are; everything else (blanks,
// punctuation, other scripts) is left out.
class Pinyin {
public:
    static QString initials(const QString& text);
    // Whether `text` could be typed initials: letters and digits only (never a blank).
    static bool looksLikeInitials(const QString& text);
};

}  // namespace dd
