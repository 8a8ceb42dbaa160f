#include "Pinyin.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <QHash>
#include <QMutex>
#include <memory>

namespace dd {

namespace {

// The transliterator is expensive to make and not safe to share between threads; one instance
// serves the process behind a lock, and each character is read once.
class InitialTable {
public:
    static InitialTable& instance() {
        static InitialTable table;
        return table;
    }

    // The initial of one Chinese character (a capital letter), or nothing when ICU has no reading.
    QChar initialOf(char32_t c) {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_cache.constFind(c);
        if (it != m_cache.cend()) return *it;
        QChar initial;
        if (m_transliterator) {
            icu::UnicodeString s(static_cast<UChar32>(c));
            m_transliterator->transliterate(s);
            for (int i = 0; i < s.length(); ++i) {
                const UChar u = s.charAt(i);
                if (u < 0x80 && QChar(u).isLetter()) {
                    initial = QChar(u).toUpper();
                    break;
                }
            }
        }
        m_cache.insert(c, initial);
        return initial;
    }

private:
    InitialTable() {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(
            icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) m_transliterator.reset();
    }

    QMutex m_mutex;
    std::unique_ptr<icu::Transliterator> m_transliterator;
    QHash<char32_t, QChar> m_cache;
};

bool isHan(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

}  // namespace

QString Pinyin::initials(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80) {
            const QChar ch(static_cast<char16_t>(c));
            if (ch.isLetterOrNumber()) out += ch;
        } else if (isHan(c)) {
            const QChar initial = InitialTable::instance().initialOf(c);
            if (!initial.isNull()) out += initial;
        }
    }
    return out;
}

bool Pinyin::looksLikeInitials(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || !c.isLetterOrNumber()) return false;
    return true;
}

}  // namespace dd
