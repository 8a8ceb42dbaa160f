/*
 * Writes corrections to a stored delivery note and makes copies of it, each operation inside one
 * Transaction on the shared Database. Values are checked before the transaction opens. Inside it,
 * the note's status is read and locked through NoteStore and tested with NoteStatus::isEditable,
 * so a note printed since the screen opened is refused rather than changed. Line edits may
 * recompute the line's 金额 and 税额 through LineRule and, when asked, the note's 总金额. Save rewrites
 * the header with a total summed from the stored lines and moves a changed number to shdsp,
 * shd_audit and shd_tick. Copy takes the number counter's lock before it locks the source note.
 */
#include "NoteEditor.h"

#include <QSqlQuery>

#include "StatusWorkflow.h"
#include "core/LineRule.h"
#include "core/Money.h"
#include "core/NoteLines.h"
#include "core/NoteNumbers.h"
#include "core/NoteStatus.h"
#include "core/NoteStore.h"
#include "core/OrderCredits.h"
#include "data/Database.h"
#include "data/Schema.h"

namespace dd {

namespace {

// The two header columns save() parses as numbers and rounds to two places; every other header
// column except 送货单号, 日期2 and 是否收款 goes through the text width check.
const QStringList kNumericHeaderFields = {QStringLiteral("已收金额"), QStringLiteral("欠款金额")};

// Header columns copy() carries over from the source note. 送货单号 and 状态 are left out, because the
// copy gets its own number and the unprinted status. The list is spliced into both the column list
// and the SELECT of one INSERT, so every name must exist in shd.
const char* const kCopiedHeader =
    "客户名称, 送货地址, 联系电话, 送货车牌, 开单人员, 备注, 业务员, 录入人员, 录入时间, "
    "签回人员, 签回时间, 总金额, 其它1, 其它2, 其它3, 大写金额, 日期, 日期2, 发货方式, 收款方式, "
    "客户编号, 采购单号, 联系人, 订单号码, 预存金额, 手机, 开票方式, 已收金额, 欠款金额";
// A typed value for a numeric column: empty is NULL; text that is no number is refused.
std::optional<QVariant> numericValue(const QVariant& v) {
    const TypedNumber n = Money::parse(v);
    // An unparsable value gives no result; the callers turn that into numberRefusal().
    if (!n.valid) return std::nullopt;
    return n.bindable();
}

// A null becomes a typed null QString, so the bound parameter is a string NULL rather than an
// invalid QVariant; any other value is bound as its text.
QVariant textValue(const QVariant& v) {
    if (v.isNull()) return QVariant(QMetaType(QMetaType::QString));
    return QVariant(v.toString());
}

// Text that Money::tooLarge flags gets Money's own wording with the field name; any other
// unparsable text gets the generic warning quoting the text as typed.
Result numberRefusal(const QString& field, const QVariant& value) {
    const QString text = value.toString();
    if (Money::tooLarge(text)) return Money::notANumber(text, field);
    return Refusal::warning(QStringLiteral("\"%1\"不是有效的数字!").arg(text));
}

QString existsMessage(const QString& n) {
    return QStringLiteral("送货单号\"%1\"已经存在, 请换一个单号!").arg(n);
}

}  // namespace

// save() checks every key against this list before the column name is spliced into SQL; one key
// outside it refuses the whole save.
QStringList NoteEditor::headerFields() {
    return {QStringLiteral("送货单号"), QStringLiteral("日期"),     QStringLiteral("日期2"),
            QStringLiteral("送货地址"), QStringLiteral("联系电话"), QStringLiteral("客户编号"),
            QStringLiteral("订单号码"), QStringLiteral("联系人"),   QStringLiteral("手机"),
            QStringLiteral("备注"),     QStringLiteral("已收金额"), QStringLiteral("欠款金额"),
            QStringLiteral("送货车牌"), QStringLiteral("开票方式"), QStringLiteral("业务员"),
            QStringLiteral("发货方式"), QStringLiteral("收款方式"), QStringLiteral("是否收款")};
}

// setLineValue refuses any field outside this list, which is what allows the field name to be
// spliced into its UPDATE.
QStringList NoteEditor::lineFields() {
    return {QStringLiteral("采购单号"), QStringLiteral("商品编号"), QStringLiteral("名称"),
            QStringLiteral("产地"),     QStringLiteral("类别"),     QStringLiteral("其它1"),
            QStringLiteral("其它2"),    QStringLiteral("其它3"),    QStringLiteral("规格型号"),
            QStringLiteral("单位"),     QStringLiteral("数量"),     QStringLiteral("售价"),
            QStringLiteral("散数"),     QStringLiteral("散数单价"), QStringLiteral("折扣"),
            QStringLiteral("税率"),     QStringLiteral("含税单价"), QStringLiteral("税额"),
            QStringLiteral("金额"),     QStringLiteral("备注")};
}

// There are three outcomes. Text that does not parse gives no value. An empty value (valid, no
// number) gives the rounded lines' sum. Otherwise the result is sum minus paid, e.g. sum 120 and
// "20" give 100.
std::optional<double> NoteEditor::owedFor(double linesSum, const QString& paidText) {
    const TypedNumber paid = Money::parse(paidText);
    if (!paid.valid) return std::nullopt;
    if (!paid.value) return Money::round2(linesSum);
    return Money::round2(linesSum - *paid.value);
}

// The status is read under lock inside the caller's transaction, so the check and the writes that
// follow see the same status. A missing note gets NoteStore's wording instead of the caller's
// refusal.
Result NoteEditor::requireUnprinted(const QString& number, const QString& refusal) const {
    const auto status = NoteStore(m_db).lockStatus(number);
    if (!status) return Refusal::warning(NoteStore::missingText(number));
    if (!NoteStatus::isEditable(*status)) return Refusal::warning(refusal);
    return done();
}

// All value checks come first, before the transaction: the whitelist, then the number parse or the
// width check against the shdsp column. Only then come the lock, the update, the order credit, the
// recompute and the total.
Result NoteEditor::setLineValue(const QString& number, qint64 sid, const QString& field,
                                const QVariant& value, bool updateTotal) {
    if (!lineFields().contains(field))
        return Refusal::warning(QStringLiteral("\"%1\"不能修改!").arg(field));
    // The value starts as text. For number columns it is replaced by the typed number, so the
    // column receives a numeric value or a numeric NULL.
    QVariant stored = textValue(value);
    if (NoteLines::isNumberColumn(field)) {
        const auto v = numericValue(value);
        if (!v) return numberRefusal(field, value);
        stored = *v;
    } else if (const Result ok = ShortText::check(field, stored.toString(),
                                                  Schema::width(QStringLiteral("shdsp"), field));
               !ok) {
        return ok;
    }

    Transaction tx(m_db);
    // The lock and status check run only after validation, so a bad value is refused without
    // locking the note.
    if (Result ok = requireUnprinted(number, lineEditRefusal()); !ok) return ok.refusal();
    // Both sid and the note number key the UPDATE, so a sid from another note, or a deleted line,
    // matches no row and is refused.
    const Params key = {{QStringLiteral("sid"), sid}, {QStringLiteral("dh"), number}};
    // For 数量 the old quantity (NULL read as 0) is read before the update, so only the difference
    // goes to the order line. Changing 5 to 8 adjusts it by +3; clearing it adjusts it by -5.
    const bool quantity = field == QStringLiteral("数量");
    const double before =
        quantity
            ? m_db.scalar(QStringLiteral("SELECT COALESCE(数量, 0) FROM shdsp WHERE sid = :sid"),
                          {key[0]})
                  .toDouble()
            : 0;
    // The field name comes from the fixed list above.
    if (m_db.exec(QStringLiteral("UPDATE shdsp SET %1 = :v WHERE sid = :sid AND 送货单号 = :dh")
                      .arg(field),
                  key + Params{{QStringLiteral("v"), stored}}) == 0)
        return Refusal::warning(QStringLiteral("这一行商品已不在送货单中!"));
    // The order line this line delivers against follows its quantity.
    if (quantity)
        OrderCredits(m_db).adjustLine(sid, Money::parse(stored).value.value_or(0) - before);

    // A 金额 typed by hand also counts as an amount change, so the total still follows it.
    bool amountChanged = field == QStringLiteral("金额");
    // The whole row is read back after the update, so LineRule sees the new value together with
    // the line's other columns. 金额 and 税额 are then overwritten, and a missing tax is stored as a
    // typed double NULL.
    if (NoteLines::noteRecomputeColumns().contains(field)) {
        QSqlQuery q =
            m_db.forwardQuery(QStringLiteral("SELECT * FROM shdsp WHERE sid = :sid"), {key[0]});
        q.next();
        const LineAmounts a =
            LineRule::compute(LineValues::of(q.record(), NoteLines::noteFactorColumn()));
        q.finish();
        // Checked before the write, so an amount out of range is refused and not stored.
        if (!Money::inRange(a.amount)) return Money::outOfRange(QStringLiteral("金额"), a.amount);
        m_db.exec(QStringLiteral("UPDATE shdsp SET 金额 = :je, 税额 = :se WHERE sid = :sid"),
                  {{QStringLiteral("je"), a.amount},
                   {QStringLiteral("se"),
                    a.tax ? QVariant(*a.tax) : QVariant(QMetaType(QMetaType::Double))},
                   key[0]});
        amountChanged = true;
    }
    // The total is summed again over all the note's lines, not shifted by a difference, so it
    // stays right however many lines changed before.
    if (updateTotal && amountChanged) {
        NoteStore notes(m_db);
        const double sum = notes.linesSum(number);
        if (!Money::inRange(sum)) return Money::outOfRange(QStringLiteral("总金额"), sum);
        notes.writeTotal(number, sum);
    }
    tx.commit();
    return done();
}

// The order credit this line gave is reversed before the row is deleted. The delete is keyed by
// both sid and note number, and a refusal goes back with the caller's wording.
Result NoteEditor::deleteLine(const QString& number, qint64 sid, const QString& refusal) {
    Transaction tx(m_db);
    if (Result ok = requireUnprinted(number, refusal); !ok) return ok;
    OrderCredits(m_db).reverseLine(number, sid);
    m_db.exec(QStringLiteral("DELETE FROM shdsp WHERE sid = :sid AND 送货单号 = :dh"),
              {{QStringLiteral("sid"), sid}, {QStringLiteral("dh"), number}});
    tx.commit();
    return done();
}

// The SET list is built from the map first, stopping at the first bad value. Then the note is
// locked and rechecked, a new number is checked to be free, and the header is written together
// with a total summed from the stored lines.
Outcome<QString> NoteEditor::save(const QString& number, const QMap<QString, QVariant>& values) {
    Params params;
    QStringList sets;
    QString newNumber = number;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString& field = it.key();
        if (!headerFields().contains(field))
            return Refusal::warning(QStringLiteral("\"%1\"不能修改!").arg(field));
        QVariant v;
        if (field == QStringLiteral("送货单号")) {
            // The number is trimmed before the empty and length checks, so "  " is refused as
            // empty and " A1 " is stored as "A1".
            newNumber = it.value().toString().trimmed();
            if (newNumber.isEmpty()) return Refusal::warning(QStringLiteral("送货单号不能为空!"));
            if (newNumber.size() > 50)
                return Refusal::warning(QStringLiteral("送货单号不能超过50个字符!"));
            v = newNumber;
        } else if (field == QStringLiteral("日期2")) {
            // A missing or invalid date is written as a typed NULL date, which clears 日期2.
            v = it.value().toDate().isValid() ? QVariant(it.value().toDate())
                                              : QVariant(QMetaType(QMetaType::QDate));
        } else if (field == QStringLiteral("是否收款")) {
            v = it.value().toBool();
        } else if (kNumericHeaderFields.contains(field)) {
            const TypedNumber n = Money::parse(it.value());
            if (!n.valid) return numberRefusal(field, it.value()).refusal();
            // A number is rounded by Money::round2; an empty value binds as the parser's bindable
            // form.
            v = n.value ? QVariant(Money::round2(*n.value)) : n.bindable();
        } else {
            v = textValue(it.value());
            // Columns with a known width get the width check; a width of 0 or less falls back to
            // ShortText::storable.
            const int width = Schema::width(QStringLiteral("shd"), field);
            const Result ok = width > 0 ? ShortText::check(field, v.toString(), width)
                                        : ShortText::storable(field, v.toString(), 0);
            if (!ok) return ok.refusal();
        }
        // Parameters are named by position, :v0, :v1 and so on, so zje, dxje and old, which are
        // added after the loop, never clash with them.
        const QString name = QStringLiteral("v%1").arg(params.size());
        sets << QStringLiteral("%1 = :%2").arg(field, name);
        params.append({name, v});
    }

    Transaction tx(m_db);
    NoteStore notes(m_db);
    const auto locked = notes.lockStatus(number);
    if (!locked) return Refusal::warning(NoteStore::missingText(number));
    const QString status = *locked;
    // Checked again under the lock: the note may have been printed since the screen opened.
    if (!NoteStatus::isEditable(status)) return Refusal::warning(modifyRefusal());

    const Params old = {{QStringLiteral("old"), number}};
    // A number that is already taken is refused before anything is written.
    if (newNumber != number) {
        if (notes.exists(newNumber)) return Refusal::warning(existsMessage(newNumber));
    }
    // The total comes from the lines as stored now, so lines edited or deleted since the last save
    // are reflected here.
    const double total = Money::round2(notes.linesSum(number));
    if (!Money::inRange(total)) return Money::outOfRange(QStringLiteral("总金额"), total);
    sets << QStringLiteral("总金额 = :zje") << QStringLiteral("大写金额 = :dxje");
    params.append({QStringLiteral("zje"), total});
    params.append({QStringLiteral("dxje"), NoteStore::capitalsText(total)});
    // Keyed by the old number, so the rename and all other header values are written in one
    // statement.
    m_db.exec(QStringLiteral("UPDATE shd SET %1 WHERE 送货单号 = :old")
                  .arg(sets.join(QStringLiteral(", "))),
              params + old);
    if (newNumber != number) {
        // The lines, the history and any tick carry the number: they move with the note.
        const Params move = old + Params{{QStringLiteral("new"), newNumber}};
        m_db.exec(QStringLiteral("UPDATE shdsp SET 送货单号 = :new WHERE 送货单号 = :old"), move);
        m_db.exec(QStringLiteral("UPDATE shd_audit SET 送货单号 = :new WHERE 送货单号 = :old"),
                  move);
        m_db.exec(QStringLiteral("UPDATE shd_tick SET 送货单号 = :new WHERE 送货单号 = :old"),
                  move);
        // A rename is logged in the status history, with the same status before and after.
        StatusWorkflow::record(m_db, newNumber, status, status, m_session.user, m_clock.now(),
                               QStringLiteral("单号由 %1 改为 %2").arg(number, newNumber));
    }
    tx.commit();
    return newNumber;
}

// Whether numbers are typed by hand is read before the transaction. Inside it the counter lock
// comes first, then the source lock, and only then is the number confirmed, while the counter is
// held.
Outcome<NoteEditor::Copy> NoteEditor::copy(const QString& source, const QString& typedNumber) {
    NoteNumbers numbers(m_db, m_clock);
    const bool handTyped = numbers.handTyped();

    Transaction tx(m_db);
    // The counter row's lock queues this copy with notes being issued elsewhere. The source
    // note's row is locked as deleting it locks it: a deletion waits for the copy, or the copy for
    // the deletion and then finds no note, so a copy never takes a header without its lines.
    numbers.lockCounter();
    if (!NoteStore(m_db).lockStatus(source))
        return Refusal::warning(NoteStore::missingText(source));

    // The number the next issued note would get, or the number typed on the desk.
    const auto confirmed = numbers.confirm(handTyped ? typedNumber : QString());
    if (!confirmed) return confirmed.refusal();
    const QString number = confirmed->number;

    const Params p = {{QStringLiteral("new"), number},
                      {QStringLiteral("sno"), source},
                      {QStringLiteral("wdy"), NoteStatus::unprinted()}};
    const QString headerColumns = QString::fromUtf8(kCopiedHeader);
    m_db.exec(QStringLiteral("INSERT INTO shd (送货单号, 状态, %1) SELECT :new, :wdy, %1 FROM shd "
                             "WHERE 送货单号 = :sno")
                  .arg(headerColumns),
              p);
    m_db.faultPoint(QStringLiteral("copy:after-header"));
    const QString lineColumns = NoteLines::copiedColumns().join(QStringLiteral(", "));
    // ORDER BY id, sid inserts the new rows in the source's line order.
    m_db.exec(QStringLiteral("INSERT INTO shdsp (送货单号, %1) SELECT :new, %1 FROM shdsp "
                             "WHERE 送货单号 = :sno ORDER BY id, sid")
                  .arg(lineColumns),
              {p[0], p[1]});
    // The history entry has an empty earlier status, because the note is new.
    StatusWorkflow::record(m_db, number, QVariant(), NoteStatus::unprinted(), m_session.user,
                           m_clock.now(), QStringLiteral("复制自 %1").arg(source));

    Copy result;
    result.number = number;
    // advance() runs before commit, so the counter moves only together with the copied note.
    if (!handTyped) result.nextNumber = numbers.advance();
    tx.commit();
    return result;
}

}  // namespace dd
