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
#include "data/Settings.h"
#include "masterdata/Products.h"
#include "printing/FormatRegistry.h"

namespace dd {

namespace {

const QString kLineFilter = QStringLiteral("(数量 > 0 OR 数量 < 0) AND 客户名称 = :kmc");

// A typed amount as stored: at its two places, or a NULL number.
QVariant money(const TypedNumber& n) {
    return n.value ? QVariant(Money::round2(*n.value)) : QVariant(QMetaType(QMetaType::Double));
}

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

namespace {

QList<QSqlRecord> collectLines(Database& db, const Params& kmc) {
    QList<QSqlRecord> lines;
    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT * FROM cust_sp WHERE ") + kLineFilter +
                                      QStringLiteral(" ORDER BY id"),
                                  kmc);
    while (q.next())
        lines.append(q.record());
    return lines;
}

}  // namespace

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

Outcome<IssuedNote> IssueService::issue(const IssueRequest& r) {
    // Everything that can be refused is checked before the first write.
    const TypedNumber paid = Money::parse(r.paidText);
    if (!paid.valid) return Money::notANumber(r.paidText, QStringLiteral("本单已收款"));
    const TypedNumber owed = Money::parse(r.owedText);
    if (!owed.valid) return Money::notANumber(r.owedText, QStringLiteral("未收款"));
    if (r.customer.isEmpty()) return Refusal::warning(QStringLiteral("请先选择客户!"));
    const bool printing = r.path != IssuePath::Later;
    if (printing && !r.print)
        return Refusal::warning(QStringLiteral("没有可用的打印输出, 送货单没有保存!"));

    // The direct print must not start without its template.
    QString formatName;
    QByteArray templateBytes;
    if (r.path == IssuePath::Direct) {
        FormatRegistry formats(m_db);
        if (r.formatName.isEmpty()) {
            auto t = formats.defaultTemplate();
            if (!t) return t.refusal();
            formatName = formats.defaultFormat();
            templateBytes = t.value();
        } else {
            const auto t = formats.findTemplate(r.formatName);
            if (!t)
                return Refusal::warning(
                    QStringLiteral("报表格式\"%1\"没有报表模板, 不能打印!").arg(r.formatName));
            formatName = formats.find(r.formatName)->name;
            templateBytes = *t;
        }
    }

    // One read of the settings row for the switches of this note.
    const QSqlRecord settings = Settings(m_db).row();
    const auto flag = [&](const QString& column) { return settings.value(column).toBool(); };
    const bool handTyped = flag(QStringLiteral("是否生成单号"));
    NoteNumbers numbers(m_db, m_clock);
    const Params kmc = {{QStringLiteral("kmc"), r.customer}};

    IssuedNote result;
    result.status = printing ? NoteStatus::printed() : NoteStatus::unprinted();

    // The note as the print step sees it; built from the database as it stands.
    const auto noteData = [&](const QString& number, const QList<QSqlRecord>& lines) {
        QSqlRecord card;
        QSqlQuery q = m_db.forwardQuery(
            QStringLiteral("SELECT * FROM cust WHERE 客户名称 = :kmc ORDER BY psid"), kmc);
        if (q.next()) card = q.record();
        NoteData note;
        note.path = r.path;
        note.number = number;
        note.numberField = r.shownNumber;
        note.customer = r.customer;
        note.customerRow = card;
        note.lines = lines;
        for (const QString& c : headerColumns())
            note.header.insert(c, r.header.contains(c) ? r.header.value(c) : card.value(c));
        note.noteDate =
            r.noteDate.isEmpty() ? NumberGenerator::dateText(m_clock.today()) : r.noteDate;
        note.total = WorkingList(m_db).total(r.customer);
        note.capitalsText = WorkingList::capitalsText(note.total);
        note.formatName = formatName;
        note.templateBytes = templateBytes;
        return note;
    };

    // Stock, orders, header, lines and the clearing of the list: the part of issuing that is
    // the same on every path. Runs inside the caller's transaction.
    const auto store = [&](const NoteData& note) {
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

        Params values;
        QStringList columns;
        const auto add = [&](const QString& column, const QVariant& v) {
            columns.append(column);
            values.append({QStringLiteral("v%1").arg(values.size()), v});
        };
        add(QStringLiteral("送货单号"), note.number);
        add(QStringLiteral("客户名称"), r.customer);
        for (auto it = note.header.cbegin(); it != note.header.cend(); ++it)
            add(it.key(), it.value().isNull() ? QVariant(QMetaType(QMetaType::QString))
                                              : QVariant(it.value().toString()));
        add(QStringLiteral("日期"), note.noteDate);
        add(QStringLiteral("日期2"), m_clock.today());
        add(QStringLiteral("录入人员"), r.operatorName);
        add(QStringLiteral("录入时间"),
            m_clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        add(QStringLiteral("总金额"), note.total);
        add(QStringLiteral("大写金额"), note.capitalsText);
        add(QStringLiteral("已收金额"), money(paid));
        add(QStringLiteral("欠款金额"), money(owed));
        add(QStringLiteral("状态"), result.status);
        QStringList placeholders;
        for (const auto& v : values)
            placeholders.append(QLatin1Char(':') + v.first);
        m_db.exec(
            QStringLiteral("INSERT INTO shd (%1) VALUES (%2)")
                .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
            values);
        m_db.faultPoint(QStringLiteral("issue:after-header"));

        m_db.exec(
            QStringLiteral("INSERT INTO shdsp (%1, 送货单号) SELECT %1, :dh FROM cust_sp WHERE ")
                    .arg(NoteLines::issuedColumns().join(QStringLiteral(", "))) +
                kLineFilter + QStringLiteral(" ORDER BY id"),
            {{QStringLiteral("dh"), note.number}, {QStringLiteral("kmc"), r.customer}});
        m_db.faultPoint(QStringLiteral("issue:after-lines"));

        // Lines taken from an order deliver against exactly the order line they came from.
        OrderCredits(m_db).creditNote(note.number);
        m_db.faultPoint(QStringLiteral("issue:after-orders"));
    };

    const auto clearList = [&] {
        const Params kfmc = {{QStringLiteral("kfmc"), r.customer}};
        m_db.exec(QStringLiteral(
                      "UPDATE cust SET 已收金额 = NULL, 欠款金额 = NULL WHERE 客户名称 = :kfmc"),
                  kfmc);
        m_db.exec(
            QStringLiteral("UPDATE cust_sp SET 数量 = NULL, 散数 = NULL, 税额 = NULL, 金额 = NULL "
                           "WHERE 客户名称 = :kfmc"),
            kfmc);
        if (flag(QStringLiteral("是否删除")))
            m_db.exec(QStringLiteral("DELETE FROM cust_sp WHERE 客户名称 = :kfmc"), kfmc);
        m_db.faultPoint(QStringLiteral("issue:after-clear"));
    };

    if (r.path == IssuePath::Preview) {
        // The chooser stays open as long as the operator likes, so no lock may be held while it
        // is on screen. First the number is reserved: confirmed under the counter row's lock and
        // the counter advanced, in a short transaction of its own. The counter never moves back,
        // so a reserved number is never handed out again; a note that then fails to store
        // leaves a gap in the numbers and nothing else.
        ConfirmedNumber confirmed;
        QList<QSqlRecord> lines;
        {
            Transaction tx(m_db);
            numbers.lockCounter();
            lines = collectLines(m_db, kmc);
            if (lines.isEmpty()) return Refusal::warning(noQuantityMessage());
            auto resolved = numbers.confirm(r.shownNumber);
            if (!resolved) return resolved.refusal();
            confirmed = resolved.value();
            if (!handTyped) result.nextNumberField = numbers.advance();
            m_db.faultPoint(QStringLiteral("issue:after-counter"));
            tx.commit();
        }
        const QString number = confirmed.number;

        result.printed = r.print(noteData(number, lines));

        Transaction tx(m_db);
        numbers.lockCounter();
        // A hand-typed number is not reserved: another workstation may have stored it meanwhile.
        if (handTyped && numbers.exists(number)) return NoteNumbers::existsRefusal(number);
        const NoteData note = noteData(number, collectLines(m_db, kmc));
        if (note.lines.isEmpty()) return Refusal::warning(noQuantityMessage());
        store(note);
        if (result.printed && flag(QStringLiteral("是否追加")))
            Products(m_db).appendUnknown(r.customer);
        clearList();
        tx.commit();
        result.number = number;
        result.lineCount = int(note.lines.size());
        result.total = note.total;
        if (confirmed.renumbered)
            result.message = NoteNumbers::renumberedText(r.shownNumber, number);
        return result;
    }

    // Direct print and print later: one transaction. The direct print sends the note to the
    // printer without any dialog, so holding the counter's lock through it is brief, and a
    // failed print leaves nothing written.
    Transaction tx(m_db);
    // The counter row's lock queues workstations from here to the commit, hand-typed numbers
    // included, so the check for an existing number cannot race.
    numbers.lockCounter();
    const QList<QSqlRecord> lines = collectLines(m_db, kmc);
    if (lines.isEmpty()) return Refusal::warning(noQuantityMessage());
    auto resolved = numbers.confirm(r.shownNumber);
    if (!resolved) return resolved.refusal();
    const NoteData note = noteData(resolved->number, lines);
    result.number = note.number;
    result.lineCount = int(lines.size());
    result.total = note.total;

    if (printing) {
        result.printed = r.print(note);
        if (!result.printed)
            return Refusal::warning(QStringLiteral("送货单没有打印出来, 送货单没有保存!"));
    }
    store(note);
    if (printing && flag(QStringLiteral("是否追加"))) Products(m_db).appendUnknown(r.customer);

    // The number field for the next note.
    if (!handTyped)
        result.nextNumberField = numbers.advance();
    else
        result.nextNumberField = printing ? QString() : note.number;
    m_db.faultPoint(QStringLiteral("issue:after-counter"));

    clearList();
    tx.commit();
    QStringList message;
    if (resolved->renumbered) message << NoteNumbers::renumberedText(r.shownNumber, note.number);
    if (r.path == IssuePath::Later) message << savedMessage();
    result.message = message.join(QLatin1Char('\n'));
    return result;
}

}  // namespace dd
