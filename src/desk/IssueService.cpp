#include "IssueService.h"

#include <QSqlQuery>

#include "WorkingList.h"
#include "core/Money.h"
#include "core/NoteLines.h"
#include "core/NoteNumbers.h"
#include "core/NoteStatus.h"
#include "core/NumberGenerator.h"
#include "core/OrderCredits.h"
#include "core/StockMovements.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "masterdata/Products.h"
#include "printing/FormatRegistry.h"

namespace dd {

namespace {

// A typed amount as stored: at its two places, or a NULL number.
QVariant money(const TypedNumber& n) {
    return n.value ? QVariant(Money::round2(*n.value)) : QVariant(QMetaType(QMetaType::Double));
}

bool hasQuantity(const QSqlRecord& line) {
    const QVariant q = line.value(QStringLiteral("数量"));
    return !q.isNull() && q.toDouble() != 0;
}

constexpr int kNoteDateWidth = 20;  // shd.日期

// Reads the issued columns out of a note's lines. The columns' places are looked up (by a
// case-insensitive search of every field) for the first line only; a later line handed in is
// checked to be laid out alike field by field, and looked up anew if it is not, while the rows of
// one query are laid out alike by their nature.
class IssuedValues {
public:
    IssuedValues() : m_columns(NoteLines::issuedColumns()) {}

    // The issued columns' values of `line`, in the order of NoteLines::issuedColumns().
    QVariantList of(const QSqlRecord& line) {
        if (!sameLayout(line)) learn(line);
        return known(line);
    }
    // The same for a line read by the query that read the line before it.
    QVariantList ofNextRow(const QSqlRecord& line) {
        if (m_places.isEmpty()) learn(line);
        return known(line);
    }

private:
    QVariantList known(const QSqlRecord& line) const {
        QVariantList values;
        values.reserve(m_places.size());
        for (const int at : m_places)
            values.append(at < 0 ? QVariant() : line.value(at));
        return values;
    }
    bool sameLayout(const QSqlRecord& line) const {
        if (line.count() != m_names.size()) return false;
        for (int i = 0; i < m_names.size(); ++i)
            if (line.fieldName(i) != m_names[i]) return false;
        return true;
    }
    void learn(const QSqlRecord& line) {
        m_names.clear();
        for (int i = 0; i < line.count(); ++i)
            m_names.append(line.fieldName(i));
        m_places.clear();
        for (const QString& c : m_columns)
            m_places.append(line.indexOf(c));
    }

    const QStringList& m_columns;
    QStringList m_names{QStringLiteral("\n")};  // matches no record until learned
    QList<int> m_places;
};

}  // namespace

QStringList IssueService::headerColumns() {
    return {QStringLiteral("客户编号"), QStringLiteral("联系人"),   QStringLiteral("送货地址"),
            QStringLiteral("联系电话"), QStringLiteral("手机"),     QStringLiteral("备注"),
            QStringLiteral("送货车牌"), QStringLiteral("开票方式"), QStringLiteral("发货方式"),
            QStringLiteral("收款方式"), QStringLiteral("业务员"),   QStringLiteral("订单号码")};
}

double IssueService::stockQuantity(IssuePath path, const QSqlRecord& line) {
    if (path == IssuePath::Later) return 0;
    return StockMovements::quantityOf(line, path == IssuePath::Preview);
}

QString IssueService::conflictMessage() {
    return QStringLiteral("另一台电脑正在同时修改相同的资料, 本单没有保存, 请再试一次。");
}

NoteView IssueService::printView(const NoteData& note) {
    NoteView v;
    v.source = NoteSource::Desk;
    v.header = note.customerRow;
    // The note header typed on the desk lives in the customer row; values handed in win.
    for (auto it = note.header.cbegin(); it != note.header.cend(); ++it)
        if (v.header.contains(it.key())) v.header.setValue(it.key(), it.value());
    v.lines = note.lines;
    v.customer = note.customer;
    v.number = note.number;
    v.numberField = note.numberField;
    v.noteDate = note.noteDate;
    v.capitalsText = note.capitalsText;
    v.total = note.total;
    return v;
}

void IssueService::lockList(const QString& customer) {
    // SQLite: the write transaction holds the whole database already.
    if (!m_db.isPostgres()) return;
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT id FROM cust_sp WHERE 客户名称 = :kmc ORDER BY id") +
            m_db.dialect().forUpdate(),
        {{QStringLiteral("kmc"), customer}});
    while (q.next()) {
    }
}

IssueService::Lines IssueService::lockLines(const IssueRequest& r) {
    Lines lines;
    double sum = 0;
    if (r.lines) {
        for (const QSqlRecord& line : *r.lines) {
            if (!hasQuantity(line)) continue;
            lines.issued.append(line);
            sum += line.value(QStringLiteral("金额")).toDouble();
        }
    } else {
        // The customer's whole list is locked, row by row in id order, before any stock row: a
        // second workstation issuing for the same customer waits here, and the clearing after the
        // note touches only these rows (a line another desk adds meanwhile keeps its quantity).
        // The total is the sum over the whole list, as the desk shows it.
        QSqlQuery q = m_db.forwardQuery(
            QStringLiteral("SELECT id, 数量, 金额 FROM cust_sp WHERE 客户名称 = :kmc ORDER BY id") +
                m_db.dialect().forUpdate(),
            {{QStringLiteral("kmc"), r.customer}});
        bool any = false;
        int row = 0;
        while (q.next()) {
            ++row;
            lines.lastId = q.value(0).toLongLong();
            sum += q.value(2).toDouble();
            const bool quantity = !q.value(1).isNull() && q.value(1).toDouble() != 0;
            if (quantity) any = true;
            if (!quantity && Money::round2(q.value(2).toDouble()) != 0)
                lines.amountWithoutQuantity << row;
        }
        q.finish();
        if (any) {
            QSqlQuery l = m_db.forwardQuery(
                QStringLiteral("SELECT * FROM cust_sp WHERE (数量 > 0 OR 数量 < 0) AND 客户名称 = "
                               ":kmc AND id <= :last ORDER BY id"),
                {{QStringLiteral("kmc"), r.customer}, {QStringLiteral("last"), lines.lastId}});
            while (l.next())
                lines.issued.append(l.record());
        }
    }
    lines.total = Money::round2(sum);
    IssuedValues values;
    lines.values.reserve(lines.issued.size());
    for (const QSqlRecord& line : lines.issued)
        lines.values.append(r.lines ? values.of(line) : values.ofNextRow(line));
    return lines;
}

Result IssueService::checkLines(const Lines& lines) {
    if (lines.issued.isEmpty()) return Refusal::warning(noQuantityMessage());
    // The note's total is what its lines add up to: a row whose amount counts in the list's total
    // but which has no quantity to deliver would leave the stored note's 总金额 different from
    // its lines (and from what the note screens compute from them).
    if (!lines.amountWithoutQuantity.isEmpty())
        return Refusal::warning(
            QStringLiteral("第%1行有金额但没有送货数量，请填写送货数量或清除金额!")
                .arg(lines.amountWithoutQuantity.first()));
    if (!Money::inRange(lines.total))
        return Money::outOfRange(QStringLiteral("送货单金额"), lines.total);
    // What a line carries must fit the note's columns on either engine (a value stored before
    // the input checks, or typed into a longer column elsewhere).
    const QStringList& columns = NoteLines::issuedColumns();
    QList<int> widths;
    for (const QString& column : columns)
        widths.append(Schema::width(QStringLiteral("shdsp"), column));
    for (qsizetype i = 0; i < lines.issued.size(); ++i) {
        const QSqlRecord& line = lines.issued[i];
        const QVariantList& lineValues = lines.values[i];
        for (int c = 0; c < columns.size(); ++c) {
            const QString& column = columns[c];
            if (widths[c] == 0 && NoteLines::isNumberColumn(column)) continue;
            const QVariant& v = lineValues[c];
            if (v.isNull() || v.typeId() != QMetaType::QString) continue;
            if (const Result ok = ShortText::storable(column, v.toString(), widths[c]); !ok)
                return Refusal::warning(QStringLiteral("商品\"%1\"的%2")
                                            .arg(line.value(QStringLiteral("商品编号")).toString(),
                                                 ok.refusal().message));
        }
    }
    return done();
}

Outcome<IssuedNote> IssueService::issue(const IssueRequest& r) {
    // Everything that can be refused is checked before the first write.
    const TypedNumber paid = Money::parse(r.paidText);
    if (!paid.valid) return Money::notANumber(r.paidText, QStringLiteral("本单已收款"));
    const TypedNumber owed = Money::parse(r.owedText);
    if (!owed.valid) return Money::notANumber(r.owedText, QStringLiteral("未收款"));
    if (r.customer.isEmpty()) return Refusal::warning(QStringLiteral("请先选择客户!"));
    if (const Result ok =
            ShortText::storable(QStringLiteral("客户名称"), r.customer,
                                Schema::width(QStringLiteral("shd"), QStringLiteral("客户名称")));
        !ok)
        return ok.refusal();
    if (const Result ok = ShortText::check(QStringLiteral("日期"), r.noteDate, kNoteDateWidth); !ok)
        return ok.refusal();
    for (auto it = r.header.cbegin(); it != r.header.cend(); ++it)
        if (const Result ok = ShortText::storable(it.key(), it.value().toString(), 0); !ok)
            return ok.refusal();
    const bool printing = r.path != IssuePath::Later;
    if (printing && !r.print)
        return Refusal::warning(QStringLiteral("没有可用的打印输出, 送货单没有保存!"));

    // The direct print must not start without its template.
    Issue is;
    is.request = &r;
    if (r.path == IssuePath::Direct) {
        FormatRegistry formats(m_db);
        if (r.formatName.isEmpty()) {
            auto t = formats.defaultTemplate();
            if (!t) return t.refusal();
            is.formatName = formats.defaultFormat();
            is.templateBytes = t.value();
        } else {
            const auto t = formats.findTemplate(r.formatName);
            if (!t)
                return Refusal::warning(
                    QStringLiteral("报表格式\"%1\"没有报表模板, 不能打印!").arg(r.formatName));
            is.formatName = formats.find(r.formatName)->name;
            is.templateBytes = *t;
        }
    }
    is.paid = money(paid);
    is.owed = money(owed);

    // One read of the settings row for the switches of this note.
    is.settings = Settings(m_db).columns(
        {QStringLiteral("是否生成单号"), QStringLiteral("是否删除"), QStringLiteral("是否追加")});
    return r.path == IssuePath::Preview ? issuePreview(is) : issueAtOnce(is);
}

template <typename Step>
auto IssueService::retried(const Step& step, const bool* repeatable) -> decltype(step()) {
    // Inside a caller's transaction a conflict is the caller's to handle.
    const bool outermost = m_db.transactionDepth() == 0;
    try {
        return step();
    } catch (const DbError& e) {
        if (!outermost || !e.isConflict() || (repeatable && !*repeatable)) {
            if (outermost && e.isConflict()) return Refusal::warning(conflictMessage());
            throw;
        }
    }
    // The locks are taken in one order (the counter, the customer's list, stock in code order,
    // order lines), so two issues never wait on each other in a circle; what remains is another
    // kind of work holding a row, and it has ended by now.
    try {
        return step();
    } catch (const DbError& e) {
        if (e.isConflict()) return Refusal::warning(conflictMessage());
        throw;
    }
}

NoteData IssueService::noteData(const Issue& is, const QString& number, const Lines& lines) {
    const IssueRequest& r = *is.request;
    QSqlRecord card;
    QSqlQuery q =
        m_db.forwardQuery(QStringLiteral("SELECT * FROM cust WHERE 客户名称 = :kmc ORDER BY psid"),
                          {{QStringLiteral("kmc"), r.customer}});
    if (q.next()) card = q.record();
    q.finish();
    NoteData note;
    note.path = r.path;
    note.number = number;
    note.numberField = r.shownNumber;
    note.customer = r.customer;
    note.customerRow = card;
    note.lines = lines.issued;
    for (const QString& c : headerColumns())
        note.header.insert(c, r.header.contains(c) ? r.header.value(c) : card.value(c));
    note.noteDate = r.noteDate.isEmpty() ? NumberGenerator::dateText(m_clock.today()) : r.noteDate;
    note.total = lines.total;
    note.capitalsText = WorkingList::capitalsText(note.total);
    note.formatName = is.formatName;
    note.templateBytes = is.templateBytes;
    return note;
}

void IssueService::store(const Issue& is, const NoteData& note, const Lines& lines) {
    const IssueRequest& r = *is.request;
    const bool printing = r.path != IssuePath::Later;
    if (printing) {
        QList<StockLine> taken;
        for (const QSqlRecord& line : note.lines) {
            const QVariant code = line.value(QStringLiteral("商品编号"));
            if (code.isNull()) continue;
            taken.append({code.toString(), stockQuantity(r.path, line)});
        }
        StockMovements(m_db).take(taken);
    }
    m_db.faultPoint(QStringLiteral("issue:after-stock"));

    QStringList columns;
    QVariantList values;
    const auto add = [&](const QString& column, const QVariant& v) {
        columns.append(column);
        values.append(v);
    };
    add(QStringLiteral("送货单号"), note.number);
    add(QStringLiteral("客户名称"), r.customer);
    for (auto it = note.header.cbegin(); it != note.header.cend(); ++it)
        add(it.key(), it.value().isNull() ? QVariant(QMetaType(QMetaType::QString))
                                          : QVariant(it.value().toString()));
    add(QStringLiteral("日期"), note.noteDate);
    add(QStringLiteral("日期2"), m_clock.today());
    add(QStringLiteral("录入人员"), r.operatorName);
    add(QStringLiteral("录入时间"), m_clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    add(QStringLiteral("总金额"), note.total);
    add(QStringLiteral("大写金额"), note.capitalsText);
    add(QStringLiteral("已收金额"), is.paid);
    add(QStringLiteral("欠款金额"), is.owed);
    add(QStringLiteral("状态"), printing ? NoteStatus::printed() : NoteStatus::unprinted());
    // Written the way the lines are: the statement stays prepared from one note to the next.
    m_db.insertRows(QStringLiteral("shd"), columns, {values});
    m_db.faultPoint(QStringLiteral("issue:after-header"));

    // The lines stored are the lines printed, value for value, in list order.
    bool fromOrders = false;
    QList<QVariantList> rows;
    rows.reserve(lines.values.size());
    for (const QVariantList& lineValues : lines.values)
        rows.append(QVariantList{note.number} + lineValues);
    for (const QSqlRecord& line : note.lines)
        if (!line.value(QStringLiteral("ddid")).isNull()) fromOrders = true;
    m_db.insertRows(QStringLiteral("shdsp"),
                    QStringList{QStringLiteral("送货单号")} + NoteLines::issuedColumns(), rows);
    m_db.faultPoint(QStringLiteral("issue:after-lines"));

    // Lines taken from an order deliver against exactly the order line they came from.
    if (fromOrders) OrderCredits(m_db).creditNote(note.number);
    m_db.faultPoint(QStringLiteral("issue:after-orders"));
}

void IssueService::clearList(const Issue& is, const Lines& lines) {
    const IssueRequest& r = *is.request;
    if (r.lines) return;  // lines handed in: the working list was never used
    const Params kfmc = {{QStringLiteral("kfmc"), r.customer}};
    m_db.exec(
        QStringLiteral("UPDATE cust SET 已收金额 = NULL, 欠款金额 = NULL WHERE 客户名称 = :kfmc"),
        kfmc);
    const Params locked = kfmc + Params{{QStringLiteral("last"), lines.lastId}};
    m_db.exec(
        QStringLiteral("UPDATE cust_sp SET 数量 = NULL, 散数 = NULL, 税额 = NULL, 金额 = NULL "
                       "WHERE 客户名称 = :kfmc AND id <= :last"),
        locked);
    if (is.settings.value(QStringLiteral("是否删除")).toBool())
        m_db.exec(QStringLiteral("DELETE FROM cust_sp WHERE 客户名称 = :kfmc AND id <= :last"),
                  locked);
    m_db.faultPoint(QStringLiteral("issue:after-clear"));
}

void IssueService::appendUnknownProducts(const Issue& is, bool printed) {
    const IssueRequest& r = *is.request;
    // Lines handed in are catalogue products already (QuickEntry::line).
    if (!printed || r.lines || !is.settings.value(QStringLiteral("是否追加")).toBool()) return;
    Products(m_db).appendUnknown(r.customer);
}

Outcome<IssuedNote> IssueService::issuePreview(Issue& is) {
    const IssueRequest& r = *is.request;
    const bool handTyped = is.settings.value(QStringLiteral("是否生成单号")).toBool();
    NoteNumbers numbers(m_db, m_clock);

    // The chooser stays open as long as the operator likes, so no lock may be held while it is
    // on screen. First the number is reserved: confirmed under the counter row's lock and the
    // counter advanced, in a short transaction of its own. The counter never moves back, so a
    // reserved number is never handed out again; a note that then fails to store leaves a gap in
    // the numbers and nothing else.
    struct Reserved {
        ConfirmedNumber confirmed;
        Lines lines;
        QString next;
    };
    const auto reserved = retried([&]() -> Outcome<Reserved> {
        Transaction tx(m_db);
        numbers.lockCounter();
        Reserved res;
        res.lines = lockLines(r);
        m_db.faultPoint(QStringLiteral("issue:after-lock"));
        if (const Result ok = checkLines(res.lines); !ok) return ok.refusal();
        auto resolved = numbers.confirm(r.shownNumber, handTyped);
        if (!resolved) return resolved.refusal();
        res.confirmed = resolved.value();
        if (!handTyped) res.next = numbers.advance();
        m_db.faultPoint(QStringLiteral("issue:after-counter"));
        tx.commit();
        return res;
    });
    if (!reserved) return reserved.refusal();
    const QString number = reserved->confirmed.number;
    const NoteData note = noteData(is, number, reserved->lines);

    IssuedNote result;
    result.status = NoteStatus::printed();
    result.nextNumberField = reserved->next;
    result.printed = r.print(note);

    const auto stored = retried([&]() -> Result {
        Transaction tx(m_db);
        numbers.lockCounter();
        // A hand-typed number is not reserved: another workstation may have stored it meanwhile.
        if (handTyped && numbers.exists(number)) return NoteNumbers::existsRefusal(number);
        // The list again, in the same order of locks as every issue. The note holds what was
        // printed, and the clearing touches the lines that were there when it was collected.
        if (!r.lines) lockList(r.customer);
        store(is, note, reserved->lines);
        appendUnknownProducts(is, result.printed);
        clearList(is, reserved->lines);
        tx.commit();
        return done();
    });
    if (!stored) return stored.refusal();
    result.number = number;
    result.lineCount = int(note.lines.size());
    result.total = note.total;
    if (reserved->confirmed.renumbered)
        result.message = NoteNumbers::renumberedText(r.shownNumber, number);
    return result;
}

Outcome<IssuedNote> IssueService::issueAtOnce(Issue& is) {
    const IssueRequest& r = *is.request;
    const bool printing = r.path != IssuePath::Later;
    const bool handTyped = is.settings.value(QStringLiteral("是否生成单号")).toBool();
    NoteNumbers numbers(m_db, m_clock);

    // Direct print and print later: one transaction. The direct print sends the note to the
    // printer without any dialog, so holding the counter's lock through it is brief; it prints
    // before anything is written, so a failed print leaves nothing written and takes no stock.
    // Once it has printed, a conflict is reported rather than the note printed a second time.
    bool repeatable = true;
    return retried(
        [&]() -> Outcome<IssuedNote> {
            Transaction tx(m_db);
            // The counter row's lock queues workstations from here to the commit, hand-typed
            // numbers included, so the check for an existing number cannot race.
            numbers.lockCounter();
            const Lines lines = lockLines(r);
            m_db.faultPoint(QStringLiteral("issue:after-lock"));
            if (const Result ok = checkLines(lines); !ok) return ok.refusal();
            auto resolved = numbers.confirm(r.shownNumber, handTyped);
            if (!resolved) return resolved.refusal();
            const NoteData note = noteData(is, resolved->number, lines);
            IssuedNote result;
            result.status = printing ? NoteStatus::printed() : NoteStatus::unprinted();
            result.number = note.number;
            result.lineCount = int(lines.issued.size());
            result.total = note.total;

            if (printing) {
                repeatable = false;
                result.printed = r.print(note);
                if (!result.printed)
                    return Refusal::warning(QStringLiteral("送货单没有打印出来, 送货单没有保存!"));
            }
            store(is, note, lines);
            appendUnknownProducts(is, printing);

            // The number field for the next note.
            if (!handTyped)
                result.nextNumberField = numbers.advance();
            else
                result.nextNumberField = printing ? QString() : note.number;
            m_db.faultPoint(QStringLiteral("issue:after-counter"));

            clearList(is, lines);
            tx.commit();
            QStringList message;
            if (resolved->renumbered)
                message << NoteNumbers::renumberedText(r.shownNumber, note.number);
            if (r.path == IssuePath::Later) message << savedMessage();
            result.message = message.join(QLatin1Char('\n'));
            return result;
        },
        &repeatable);
}

}  // namespace dd
