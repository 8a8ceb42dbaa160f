#include "IssueService.h"

#include <QSqlQuery>

#include "WorkingList.h"
#include "data/Database.h"
#include "data/NumberGenerator.h"
#include "data/Settings.h"
#include "printing/FormatRegistry.h"

namespace dd {

namespace {

const QString kLineFilter = QStringLiteral("(数量 > 0 OR 数量 < 0) AND 客户名称 = :kmc");

// The columns a working line hands to its issued line, in one list for both sides of the copy.
const QString kLineColumns = QStringLiteral(
    "id, 商品编号, 名称, 规格型号, 产地, 单位, 数量, 售价, 折扣, 金额, 备注, 散数, 散数单价, "
    "税率, 含税单价, 税额, 单位数量, 散数单位, 采购单号, 客户名称, 类别, 其它1, 其它2, 其它3");

QVariant bindable(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

Refusal notANumber(const QString& field, const QString& text) {
    return Refusal::warning(QStringLiteral("%1\"%2\"不是有效的数值!").arg(field, text));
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
    const double quantity = line.value(QStringLiteral("数量")).toDouble();
    if (path == IssuePath::Direct) return quantity;
    const QVariant loose = line.value(QStringLiteral("散数"));
    const QVariant perUnit = line.value(QStringLiteral("单位数量"));
    // A unit count of 0 has no whole-unit meaning; the loose pieces then take no stock.
    if (loose.isNull() || perUnit.isNull() || perUnit.toDouble() == 0) return quantity;
    return quantity + WorkingList::round2(loose.toDouble() / perUnit.toDouble());
}

Outcome<IssuedNote> IssueService::issue(const IssueRequest& r) {
    // Everything that can be refused is checked before the first write.
    const auto paid = WorkingList::parseNumber(r.paidText);
    if (!paid) return notANumber(QStringLiteral("本单已收款"), r.paidText);
    const auto owed = WorkingList::parseNumber(r.owedText);
    if (!owed) return notANumber(QStringLiteral("未收款"), r.owedText);
    if (r.customer.isEmpty()) return Refusal::warning(QStringLiteral("请先选择客户!"));
    const bool printing = r.path != IssuePath::Later;
    if (printing && !r.print)
        return Refusal::warning(QStringLiteral("没有可用的打印输出, 送货单没有保存!"));

    // The direct print must not start without its template.
    QString formatName;
    QByteArray templateBytes;
    if (r.path == IssuePath::Direct) {
        FormatRegistry formats(m_db);
        auto t = formats.defaultTemplate();
        if (!t) return t.refusal();
        formatName = formats.defaultFormat();
        templateBytes = t.value();
    }

    // One read of the settings row for the switches of this note.
    const QSqlRecord settings = Settings(m_db).row();
    const auto flag = [&](const QString& column) { return settings.value(column).toBool(); };
    const bool handTyped = flag(QStringLiteral("是否生成单号"));
    const Params kmc = {{QStringLiteral("kmc"), r.customer}};

    Transaction tx(m_db);
    // The counter row's lock queues workstations from here to the commit, hand-typed numbers
    // included, so the check for an existing number below cannot race.
    m_db.scalar(QStringLiteral("SELECT 送货单号 FROM djno") + m_db.dialect().forUpdate());

    QList<QSqlRecord> lines;
    {
        QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT * FROM cust_sp WHERE ") +
                                            kLineFilter + QStringLiteral(" ORDER BY id"),
                                        kmc);
        while (q.next())
            lines.append(q.record());
    }
    if (lines.isEmpty()) return Refusal::warning(noQuantityMessage());

    QString number;
    if (handTyped) {
        number = r.shownNumber.trimmed();
        if (number.isEmpty()) return Refusal::warning(QStringLiteral("请输入送货单号!"));
    } else {
        auto confirmed = NumberGenerator(m_db, m_clock).confirmDelivery(r.shownNumber);
        if (!confirmed) return confirmed.refusal();
        number = confirmed.value();
    }
    if (number.size() > 50) return Refusal::warning(QStringLiteral("送货单号不能超过50个字符!"));
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd WHERE 送货单号 = :n"),
                    {{QStringLiteral("n"), number}})
            .toLongLong() > 0)
        return Refusal::warning(
            QStringLiteral("送货单号\"%1\"已经存在, 请重新输入送货单号!").arg(number));

    // Stock.
    if (printing) {
        for (const QSqlRecord& line : lines) {
            const QVariant code = line.value(QStringLiteral("商品编号"));
            if (code.isNull()) continue;
            m_db.exec(QStringLiteral("UPDATE sp SET 库存 = COALESCE(库存, 0) - :sl "
                                     "WHERE 商品编号 = :spbh"),
                      {{QStringLiteral("sl"), stockQuantity(r.path, line)},
                       {QStringLiteral("spbh"), code}});
        }
    }
    m_db.faultPoint(QStringLiteral("issue:after-stock"));

    // Order progress: lines taken from an order deliver against it.
    for (const QSqlRecord& line : lines) {
        const QVariant order = line.value(QStringLiteral("单据编号"));
        const QVariant code = line.value(QStringLiteral("商品编号"));
        if (order.isNull() || order.toString().isEmpty() || code.isNull()) continue;
        const Params p = {{QStringLiteral("sl"), line.value(QStringLiteral("数量")).toDouble()},
                          {QStringLiteral("spbh"), code},
                          {QStringLiteral("djno"), order}};
        m_db.exec(QStringLiteral("UPDATE ddD SET 送货数量 = COALESCE(送货数量, 0) + :sl "
                                 "WHERE 商品编号 = :spbh AND 单据编号 = :djno"),
                  p);
        m_db.exec(
            QStringLiteral("UPDATE ddD SET 剩余数量 = COALESCE(数量, 0) - COALESCE(送货数量, 0) "
                           "WHERE 商品编号 = :spbh AND 单据编号 = :djno"),
            {p[1], p[2]});
    }
    m_db.faultPoint(QStringLiteral("issue:after-orders"));

    // The header as it will be stored.
    QSqlRecord card;
    {
        QSqlQuery q = m_db.forwardQuery(
            QStringLiteral("SELECT * FROM cust WHERE 客户名称 = :kmc ORDER BY psid"), kmc);
        if (q.next()) card = q.record();
    }
    const double total = WorkingList(m_db).total(r.customer);
    const QString noteDate =
        r.noteDate.isEmpty() ? NumberGenerator::dateText(m_clock.today()) : r.noteDate;
    QMap<QString, QVariant> header;
    for (const QString& c : headerColumns())
        header.insert(c, r.header.contains(c) ? r.header.value(c) : card.value(c));

    IssuedNote result;
    result.number = number;
    result.status = printing ? printedStatus() : unprintedStatus();
    result.lineCount = int(lines.size());
    result.total = total;

    if (printing) {
        NoteData note;
        note.path = r.path;
        note.number = number;
        note.customer = r.customer;
        note.customerRow = card;
        note.lines = lines;
        note.header = header;
        note.noteDate = noteDate;
        note.total = total;
        note.capitalsText = WorkingList::capitalsText(total);
        note.formatName = formatName;
        note.templateBytes = templateBytes;
        result.printed = r.print(note);
        if (r.path == IssuePath::Direct && !result.printed)
            return Refusal::warning(QStringLiteral("送货单没有打印出来, 送货单没有保存!"));
        if (result.printed && flag(QStringLiteral("是否追加"))) appendUnknownProducts(r.customer);
    }

    // The note.
    Params values;
    QStringList columns;
    const auto add = [&](const QString& column, const QVariant& v) {
        columns.append(column);
        values.append({QStringLiteral("v%1").arg(values.size()), v});
    };
    add(QStringLiteral("送货单号"), number);
    add(QStringLiteral("客户名称"), r.customer);
    for (auto it = header.cbegin(); it != header.cend(); ++it)
        add(it.key(), it.value().isNull() ? QVariant(QMetaType(QMetaType::QString))
                                          : QVariant(it.value().toString()));
    add(QStringLiteral("日期"), noteDate);
    add(QStringLiteral("日期2"), m_clock.today());
    add(QStringLiteral("录入人员"), r.operatorName);
    add(QStringLiteral("录入时间"), m_clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    add(QStringLiteral("总金额"), total);
    add(QStringLiteral("大写金额"), WorkingList::capitalsText(total));
    add(QStringLiteral("已收金额"), bindable(*paid));
    add(QStringLiteral("欠款金额"), bindable(*owed));
    add(QStringLiteral("状态"), result.status);
    QStringList placeholders;
    for (const auto& v : values)
        placeholders.append(QLatin1Char(':') + v.first);
    m_db.exec(QStringLiteral("INSERT INTO shd (%1) VALUES (%2)")
                  .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
              values);
    m_db.faultPoint(QStringLiteral("issue:after-header"));

    m_db.exec(QStringLiteral("INSERT INTO shdsp (%1, 送货单号) SELECT %1, :dh FROM cust_sp WHERE ")
                      .arg(kLineColumns) +
                  kLineFilter + QStringLiteral(" ORDER BY id"),
              {{QStringLiteral("dh"), number}, {QStringLiteral("kmc"), r.customer}});
    m_db.faultPoint(QStringLiteral("issue:after-lines"));

    // The number field for the next note.
    if (!handTyped)
        result.nextNumberField = NumberGenerator(m_db, m_clock).advanceDelivery();
    else
        result.nextNumberField = printing ? QString() : number;
    m_db.faultPoint(QStringLiteral("issue:after-counter"));

    // The working list, ready for the next note.
    const Params kfmc = {{QStringLiteral("kfmc"), r.customer}};
    m_db.exec(
        QStringLiteral("UPDATE cust SET 已收金额 = NULL, 欠款金额 = NULL WHERE 客户名称 = :kfmc"),
        kfmc);
    m_db.exec(
        QStringLiteral("UPDATE cust_sp SET 数量 = NULL, 散数 = NULL, 税额 = NULL, 金额 = NULL "
                       "WHERE 客户名称 = :kfmc"),
        kfmc);
    if (flag(QStringLiteral("是否删除")))
        m_db.exec(QStringLiteral("DELETE FROM cust_sp WHERE 客户名称 = :kfmc"), kfmc);
    m_db.faultPoint(QStringLiteral("issue:after-clear"));

    tx.commit();
    if (r.path == IssuePath::Later) result.message = savedMessage();
    return result;
}

bool IssueService::reduceStockForFirstPrint(const QString& number) {
    Transaction tx(m_db);
    const Params n = {{QStringLiteral("n"), number}};
    // Locking the note row makes a second workstation wait and then see "已打印".
    const QVariant status = m_db.scalar(
        QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = :n") + m_db.dialect().forUpdate(), n);
    if (!status.isValid() || status.toString() != unprintedStatus()) return false;
    QSqlQuery q = m_db.query(
        QStringLiteral("SELECT 商品编号, 数量 FROM shdsp WHERE 送货单号 = :n ORDER BY id, sid"), n);
    while (q.next()) {
        if (q.value(0).isNull()) continue;
        m_db.exec(
            QStringLiteral("UPDATE sp SET 库存 = COALESCE(库存, 0) - :sl WHERE 商品编号 = :spbh"),
            {{QStringLiteral("sl"), q.value(1).toDouble()}, {QStringLiteral("spbh"), q.value(0)}});
    }
    m_db.faultPoint(QStringLiteral("first-print:after-stock"));
    m_db.exec(QStringLiteral("UPDATE shd SET 状态 = :s WHERE 送货单号 = :n"),
              {{QStringLiteral("s"), printedStatus()}, {QStringLiteral("n"), number}});
    tx.commit();
    return true;
}

int IssueService::appendUnknownProducts(const QString& customer) {
    Transaction tx(m_db);
    QSqlQuery q = m_db.query(
        QStringLiteral("SELECT 商品编号, 名称, 规格型号, 单位, 售价, 类别, 产地, 备注 FROM cust_sp "
                       "WHERE 客户名称 = :kmc ORDER BY id"),
        {{QStringLiteral("kmc"), customer}});
    int added = 0;
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        // A line without a code cannot be told apart from any product; it adds nothing.
        if (code.isEmpty()) continue;
        if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM sp WHERE 商品编号 = :bh"),
                        {{QStringLiteral("bh"), code}})
                .toLongLong() > 0)
            continue;
        m_db.exec(
            QStringLiteral("INSERT INTO sp (商品编号, 名称, 规格型号, 单位, 售价, 类别, 产地, "
                           "备注, 客户名称) VALUES (:bh, :mc, :gg, :dw, :sj, :lb, :cd, :bz, :kh)"),
            {{QStringLiteral("bh"), code},
             {QStringLiteral("mc"), q.value(1)},
             {QStringLiteral("gg"), q.value(2)},
             {QStringLiteral("dw"), q.value(3)},
             {QStringLiteral("sj"), q.value(4)},
             {QStringLiteral("lb"), q.value(5)},
             {QStringLiteral("cd"), q.value(6)},
             {QStringLiteral("bz"), q.value(7)},
             {QStringLiteral("kh"), customer}});
        ++added;
    }
    tx.commit();
    return added;
}

}  // namespace dd
