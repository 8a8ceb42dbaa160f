/*
 * Decides the number a delivery note is stored under. confirm() either asks NumberGenerator for a
 * generated number or checks a hand-typed one against width, control characters and existing
 * notes. It keeps the day's numbers it read so that advance(), called after the note is stored,
 * can move the counter on without reading them again. The caller holds the counter lock
 * (lockCounter) across the whole sequence.
 */
#include "NoteNumbers.h"

#include <utility>

#include "Money.h"
#include "NoteStore.h"
#include "data/Database.h"
#include "data/Settings.h"

namespace dd {

namespace {
constexpr int kNumberWidth = 50;  // shd.送货单号
}

bool NoteNumbers::handTyped() const {
    // The flag set means numbers are typed by hand, not generated.
    return Settings(m_db).flag(QStringLiteral("是否生成单号"));
}

void NoteNumbers::lockCounter() {
    // The selected value is discarded; the statement runs only to lock the djno row with the
    // dialect's row-lock clause.
    m_db.scalar(QStringLiteral("SELECT 送货单号 FROM djno") + m_db.dialect().forUpdate());
}

bool NoteNumbers::exists(const QString& number) const {
    return NoteStore(m_db).exists(number);
}

Refusal NoteNumbers::existsRefusal(const QString& number) {
    return Refusal::warning(
        QStringLiteral("送货单号\"%1\"已经存在, 请重新输入送货单号!").arg(number));
}

QString NoteNumbers::renumberedText(const QString& shown, const QString& number) {
    if (shown.trimmed().isEmpty()) return QStringLiteral("送货单号为%1。").arg(number);
    return QStringLiteral("送货单号%1已被使用或已过期, 本单以新单号%2保存。")
        .arg(shown.trimmed(), number);
}

Outcome<ConfirmedNumber> NoteNumbers::confirm(const QString& shown, std::optional<bool> handTyped) {
    // Clears what an earlier confirm() read, so advance() never reuses numbers from another call.
    m_confirmed.reset();
    if (!(handTyped ? *handTyped : this->handTyped())) {
        NumberGenerator::DayNumbers seen;
        const ConfirmedNumber confirmed =
            NumberGenerator(m_db, m_clock).confirmDelivery(shown, &seen);
        // Keeps what the generator read for the advance() that follows.
        m_confirmed = seen;
        return confirmed;
    }
    const QString number = shown.trimmed();
    if (number.isEmpty()) return Refusal::warning(QStringLiteral("请输入送货单号!"));
    // Refuses more than 50 characters, or any control character.
    if (const Result r = ShortText::check(QStringLiteral("送货单号"), number, kNumberWidth); !r)
        return r.refusal();
    if (exists(number)) return existsRefusal(number);
    return ConfirmedNumber{number, false};
}

QString NoteNumbers::advance() {
    // exchange empties m_confirmed, so a second advance() reads the day's numbers afresh.
    const std::optional<NumberGenerator::DayNumbers> seen = std::exchange(m_confirmed, {});
    return NumberGenerator(m_db, m_clock).advanceDelivery(seen ? &*seen : nullptr);
}

}  // namespace dd
