// Customer orders on the engine under test: numbers, the line amount, the quick entry, audit and
// its rights, copies, deletion, spreadsheet import, delivery progress from the desk's order
// picker through issuing and back, and the overdue report.
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "Seed.h"
#include "TempDatabase.h"
#include "core/NumberGenerator.h"
#include "data/Clock.h"
#include "data/Schema.h"
#include "desk/DeliveryPickers.h"
#include "desk/IssueService.h"
#include "masterdata/BasicLists.h"
#include "orders/Orders.h"
#include "orders/OverdueOrders.h"
#include "records/StatusWorkflow.h"
#include "reports/ReportTable.h"

using namespace dd;
using dd::test::SeedProduct;
using dd::test::TempDatabase;

namespace {

const Session kAdmin{QStringLiteral("Admin"), QStringLiteral("管理")};
const Session kClerk{QStringLiteral("小王"), QStringLiteral("操作")};

}  // namespace

class TestOrders : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempDatabase> m_t;
    FixedClock m_clock{QDateTime(QDate(2026, 12, 12), QTime(10, 30))};
    qint64 m_psid = 0;
    Database& db() { return m_t->db(); }
    Orders orders(const Session& s = kAdmin) { return Orders(db(), s, m_clock); }
    QSqlRecord line(qint64 id) {
        QSqlQuery q = db().query("SELECT * FROM ddD WHERE ID = :id", {{"id", id}});
        return q.next() ? q.record() : QSqlRecord();
    }
    QString status(const QString& number) {
        return db().scalar("SELECT 状态 FROM ddM WHERE 单据编号 = :n", {{"n", number}}).toString();
    }
    int lineCount(const QString& number) {
        return db().scalar("SELECT COUNT(*) FROM ddD WHERE 单据编号 = :n", {{"n", number}}).toInt();
    }
    // An order of 甲 with lines (code, quantity).
    QString order(const QList<std::pair<QString, QString>>& lines) {
        Orders o = orders();
        const auto n = o.create(QStringLiteral("甲"), QStringLiteral("上海"));
        for (const auto& [code, q] : lines)
            if (!o.addProductLine(*n, code, q).ok()) qFatal("line not added");
        return *n;
    }
    // 送货数量 and 剩余数量 of an order line.
    std::pair<double, double> delivered(qint64 id) {
        const QSqlRecord r = line(id);
        return {r.value("送货数量").toDouble(), r.value("剩余数量").toDouble()};
    }
    // The desk's order picker puts these order lines on 甲's working list; the note is issued.
    QString deliver(const QString& number, const QList<qint64>& lineIds) {
        OrderLinePicker picker(db(), QStringLiteral("甲"), m_psid);
        picker.setOrder(number);
        for (qint64 id : lineIds)
            picker.lines().setTicked(QString::number(id), true);
        const auto added = picker.confirm();
        if (!added) qWarning() << added.refusal().message;
        IssueRequest r;
        r.customer = QStringLiteral("甲");
        r.shownNumber = NumberGenerator(db(), m_clock).generateDelivery();
        const auto o = IssueService(db(), m_clock).issue(r);
        if (!o) qWarning() << o.refusal().message;
        return o ? o->number : QString();
    }
    QStringList pickerOrders() {
        QStringList out;
        QSqlQuery q = OrderLinePicker(db(), QStringLiteral("甲"), m_psid).orders();
        while (q.next())
            out << q.value(1).toString();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        m_t = std::make_unique<TempDatabase>();
        test::addProducts(db(), {SeedProduct("A", "阀门", 12.5, 100, "fm"),
                                 SeedProduct("B", "法兰", 3, 100, "fl"),
                                 SeedProduct("B2", "法兰盖", 4, 100, "flg")});
        m_psid = test::addCustomer(db(), QStringLiteral("甲"));
    }
    void cleanup() { m_t.reset(); }

    void newOrdersTakeDdNumbers() {
        Orders o = orders(kClerk);
        const auto first =
            o.create(QStringLiteral("甲"), QStringLiteral("上海"), QDate(2026, 12, 20));
        const auto second = o.create(QStringLiteral("甲"));
        QVERIFY(first.ok() && second.ok());
        QCOMPARE(*first, QStringLiteral("DD2026120001"));
        QCOMPARE(*second, QStringLiteral("DD2026120002"));
        const auto h = o.header(*first);
        QVERIFY(h);
        QCOMPARE(h->date, QDate(2026, 12, 12));
        QCOMPARE(h->due, QDate(2026, 12, 20));
        QCOMPARE(h->customer, QStringLiteral("甲"));
        QCOMPARE(h->city, QStringLiteral("上海"));
        QVERIFY(h->status.isEmpty());
        QVERIFY(!o.header(QStringLiteral("DD404")));
    }

    // 金额 = 规格型号 × 数量 × 售价 once all three are numbers, as money; otherwise it stays.
    void amountRule_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QVariant>("amount");
        const QVariant none;
        QTest::newRow("7 x 10 x 12.5") << "7"
                                       << "10"
                                       << "12.5" << QVariant(875.0);
        QTest::newRow("half to even down") << "1"
                                           << "1"
                                           << "0.125" << QVariant(0.12);
        QTest::newRow("half to even up") << "1"
                                         << "1"
                                         << "0.375" << QVariant(0.38);
        QTest::newRow("model not a number") << "DN50"
                                            << "10"
                                            << "12.5" << none;
        QTest::newRow("no model") << ""
                                  << "10"
                                  << "12.5" << none;
        QTest::newRow("no price") << "7"
                                  << "10"
                                  << "" << none;
    }
    void amountRule() {
        QFETCH(QString, model);
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QVariant, amount);
        Orders o = orders();
        const auto n = o.create(QStringLiteral("甲"));
        // Typed one cell after another, the way the grid writes them.
        const auto id = o.addLine(*n, {{"商品编号", "X"}});
        QVERIFY(id.ok());
        QVERIFY(o.setLineValue(*id, "数量", quantity).ok());
        QVERIFY(o.setLineValue(*id, "售价", price).ok());
        QVERIFY(o.setLineValue(*id, "规格型号", model).ok());
        const QVariant stored = line(*id).value("金额");
        if (amount.isValid())
            QCOMPARE(stored.toDouble(), amount.toDouble());
        else
            QVERIFY(stored.isNull());
        QCOMPARE(line(*id).value("剩余数量").toDouble(), quantity.toDouble());
        // A change of 平方价 recomputes nothing; text in a number column is refused.
        QVERIFY(o.setLineValue(*id, "平方价", "3").ok());
        QCOMPARE(line(*id).value("金额"), stored);
        QVERIFY(!o.setLineValue(*id, "数量", "很多").ok());
        QVERIFY(!o.setLineValue(*id, "送货数量", "1").ok());
    }

    void quickEntry() {
        Orders o = orders();
        const QString n = *o.create(QStringLiteral("甲"));
        // A code of the catalogue: a line of the product with 数量 1.
        auto e = o.quickEntry(n, "A");
        QVERIFY(e.ok());
        QCOMPARE(e->kind, OrderEntry::Kind::Added);
        QCOMPARE(line(e->lineId).value("名称").toString(), QStringLiteral("阀门"));
        QCOMPARE(line(e->lineId).value("数量").toDouble(), 1.0);
        // The increment prices the line at 进价 × 折扣 / 100: without a 进价 that is 0.
        QVERIFY(o.setLineValue(e->lineId, "售价", "99").ok());
        e = o.quickEntry(n, "A");
        QCOMPARE(e->kind, OrderEntry::Kind::Raised);
        QCOMPARE(line(e->lineId).value("数量").toDouble(), 2.0);
        QCOMPARE(line(e->lineId).value("金额").toDouble(), 0.0);
        QVERIFY(o.setLineValue(e->lineId, "进价", "8").ok());
        QVERIFY(o.setLineValue(e->lineId, "折扣", "50").ok());
        e = o.quickEntry(n, " fm ");  // by pinyin, one product
        QCOMPARE(e->kind, OrderEntry::Kind::Raised);
        QCOMPARE(line(e->lineId).value("数量").toDouble(), 3.0);
        QCOMPARE(line(e->lineId).value("金额").toDouble(), 12.0);
        QCOMPARE(line(e->lineId).value("剩余数量").toDouble(), 3.0);
        // Several products match: the picker is to open; nothing is added.
        e = o.quickEntry(n, "法兰");
        QCOMPARE(e->kind, OrderEntry::Kind::OpenPicker);
        QCOMPARE(lineCount(n), 1);
        // Unknown text: a line with that code, then raised by the same text.
        e = o.quickEntry(n, "ZZ-9");
        QCOMPARE(e->kind, OrderEntry::Kind::AddedUnknown);
        e = o.quickEntry(n, "ZZ-9");
        QCOMPARE(e->kind, OrderEntry::Kind::Raised);
        QCOMPARE(line(e->lineId).value("数量").toDouble(), 2.0);
        // An audited order takes no more products.
        QVERIFY(o.audit(n).ok());
        e = o.quickEntry(n, "A");
        QVERIFY(!e.ok());
        QCOMPARE(e.refusal().message, QStringLiteral("订单已审核，不能再增加商品!"));
        QVERIFY(!o.addProductLine(n, "B", "1").ok());
        QCOMPARE(lineCount(n), 2);
    }

    void auditRightsAndDeletion() {
        const QString n = order({{"A", "2"}, {"B", "3"}});
        const qint64 first = orders().lines(n).first().value("ID").toLongLong();
        Orders clerk = orders(kClerk);
        QVERIFY(clerk.audit(n).ok());
        QCOMPARE(status(n), Orders::audited());
        const Result again = clerk.audit(n);
        QVERIFY(!again.ok());
        QCOMPARE(again.refusal().message, Orders::auditedAgain());
        // Lines of an audited order stay, but their values remain editable.
        QVERIFY(!clerk.removeLine(first).ok());
        QVERIFY(!clerk.removeLines(n, {first}).ok());
        QVERIFY(clerk.setLineValue(first, "备注", "加急").ok());
        QCOMPARE(lineCount(n), 2);
        // Withdrawing the audit and deleting an audited order are for 管理.
        QCOMPARE(clerk.withdrawAudit(n).refusal().message,
                 QStringLiteral("要管理员才可以反审核！"));
        QVERIFY(!clerk.remove(n).ok());
        QVERIFY(orders().header(n));
        QVERIFY(orders().withdrawAudit(n).ok());
        QVERIFY(status(n).isEmpty());
        QVERIFY(clerk.removeLine(first).ok());
        QCOMPARE(lineCount(n), 1);
        QVERIFY(clerk.remove(n).ok());
        QVERIFY(!orders().header(n));
        QCOMPARE(lineCount(n), 0);
        // Audited and deleted by 管理, with the deletion in the status log.
        const QString m = order({{"A", "1"}});
        QVERIFY(orders().audit(m).ok());
        QVERIFY(orders().remove(m).ok());
        QCOMPARE(lineCount(m), 0);
        QCOMPARE(
            db().scalar("SELECT COUNT(*) FROM shd_audit WHERE 送货单号 = :n", {{"n", m}}).toInt(),
            2);
    }

    // "全选" / "反选" and single ticks choose the lines "删除所选产品" removes; another order's
    // ticks are not touched.
    void ticksChooseLines() {
        const QString n = order({{"A", "1"}, {"B", "2"}, {"B2", "3"}});
        const QString other = order({{"A", "1"}});
        QList<qint64> ids;
        for (const QSqlRecord& r : orders().lines(n))
            ids << r.value("ID").toLongLong();
        QVERIFY(orders().tickedLines(n).isEmpty());
        QVERIFY(orders().tickAll(n, true).ok());
        QCOMPARE(orders().tickedLines(n), ids);
        QVERIFY(orders().tickedLines(other).isEmpty());
        QVERIFY(orders().tickLine(ids.at(1), false).ok());
        QCOMPARE(orders().tickedLines(n), (QList<qint64>{ids.at(0), ids.at(2)}));
        QVERIFY(orders().tickAll(n, false).ok());
        QVERIFY(orders().tickedLines(n).isEmpty());
        QVERIFY(orders().tickLine(ids.at(2), true).ok());
        QCOMPARE(*orders().removeLines(n, orders().tickedLines(n)), 1);
        QCOMPARE(lineCount(n), 2);
        QVERIFY(!orders().tickLine(ids.at(2), true).ok());  // gone
        QVERIFY(!orders().tickAll(QStringLiteral("DD-none"), true).ok());
    }

    void copyStartsUndelivered() {
        const QString n = order({{"A", "4"}, {"B", "2"}});
        QVERIFY(
            orders()
                .setLineValue(orders().lines(n).first().value("ID").toLongLong(), "规格型号", "7")
                .ok());
        const QString note = deliver(n, {orders().lines(n).first().value("ID").toLongLong()});
        QVERIFY(!note.isEmpty());
        QVERIFY(orders().audit(n).ok());
        m_clock.set(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        const auto copy = orders(kClerk).copy(n);
        QVERIFY(copy.ok());
        QVERIFY(*copy != n);
        const auto h = orders().header(*copy);
        QCOMPARE(h->date, QDate(2026, 12, 14));
        QCOMPARE(h->inspector, QStringLiteral("小王"));
        QCOMPARE(h->customer, QStringLiteral("甲"));
        QCOMPARE(h->city, QStringLiteral("上海"));
        QVERIFY(h->status.isEmpty());
        const auto from = orders().lines(n);
        const auto to = orders().lines(*copy);
        QCOMPARE(to.size(), 2);
        for (int i = 0; i < 2; ++i) {
            for (const char* c : {"商品编号", "名称", "规格型号", "数量", "售价", "金额"})
                QCOMPARE(to[i].value(c), from[i].value(c));
            QCOMPARE(to[i].value("送货数量").toDouble(), 0.0);
            QCOMPARE(to[i].value("剩余数量"), to[i].value("数量"));
        }
        QCOMPARE(from[0].value("送货数量").toDouble(), 4.0);
    }

    // The whole road: order lines through the desk's picker onto the note, credited to exactly
    // the line they came from; complete only once every line is; a deleted note gives back.
    void deliveryProgress() {
        const QString n = order({{"A", "10"}, {"A", "10"}, {"B", "5"}});
        QVERIFY(orders().audit(n).ok());
        const auto ls = orders().lines(n);
        const qint64 a1 = ls[0].value("ID").toLongLong();
        const qint64 a2 = ls[1].value("ID").toLongLong();
        const qint64 b = ls[2].value("ID").toLongLong();
        QCOMPARE(pickerOrders(), QStringList{n});

        const QString first = deliver(n, {a1});
        QVERIFY(!first.isEmpty());
        QCOMPARE(delivered(a1), std::make_pair(10.0, 0.0));
        QCOMPARE(delivered(a2), std::make_pair(0.0, 10.0));
        // One line delivered, the others untouched: not complete.
        QCOMPARE(status(n), Orders::audited());
        QCOMPARE(orders().search({}, true).size(), 1);

        const QString second = deliver(n, {a2, b});
        QVERIFY(!second.isEmpty());
        // Complete as the note that delivers the rest is stored (nothing left to refresh).
        QCOMPARE(status(n), Orders::delivered());
        QCOMPARE(orders().refreshDelivered(), 0);
        QVERIFY(pickerOrders().isEmpty());
        QVERIFY(orders().search({}, true).isEmpty());

        // The unprinted note is deleted: its credits go back and the order is open again.
        QVERIFY(StatusWorkflow(db(), kAdmin, m_clock).deleteNote(second).ok());
        QCOMPARE(delivered(a2), std::make_pair(0.0, 10.0));
        QCOMPARE(delivered(b), std::make_pair(0.0, 5.0));
        QCOMPARE(status(n), Orders::audited());
        QCOMPARE(orders().refreshDelivered(n), 0);
        QCOMPARE(pickerOrders(), QStringList{n});
        // An order without lines is never complete.
        const QString empty = *orders().create(QStringLiteral("甲"));
        orders().refreshDelivered();
        QVERIFY(status(empty).isEmpty());
    }

    // An order that was never audited is not audited by being delivered and reopened; an
    // audited one is audited again, also after its audit was withdrawn and given anew.
    void reopenedOrdersKeepTheirAudit() {
        const QString plain = order({{"A", "2"}});
        const QString audited = order({{"B", "3"}});
        QVERIFY(orders().audit(audited).ok());
        QVERIFY(orders().withdrawAudit(audited).ok());
        QVERIFY(orders().audit(audited).ok());
        QStringList notes;
        for (const QString& n : {plain, audited}) {
            notes << deliver(n, {orders().lines(n).first().value("ID").toLongLong()});
            QCOMPARE(status(n), Orders::delivered());
        }
        for (const QString& note : notes)
            QVERIFY(StatusWorkflow(db(), kAdmin, m_clock).deleteNote(note).ok());
        QVERIFY(status(plain).isEmpty());
        QCOMPARE(status(audited), Orders::audited());
        // The quick entry of the order that was never audited still works.
        QVERIFY(orders().addProductLine(plain, "A", "1").ok());
        // The picker's 审核 column shows the audit.
        QSqlQuery q = OrderLinePicker(db(), QStringLiteral("甲"), m_psid).orders();
        QStringList shown;
        while (q.next())
            shown << q.value("单据编号").toString() + ':' + q.value("审核").toString();
        QCOMPARE(shown, QStringList({plain + ':', audited + ":已审核"}));

        // The same when the status is recomputed by the window's refresh.
        db().exec("UPDATE ddM SET 状态 = '送货完成'");
        QCOMPARE(orders().refreshDelivered(), 2);
        QVERIFY(status(plain).isEmpty());
        QCOMPARE(status(audited), Orders::audited());

        // A database of the version before: orders audited or delivered keep their audit.
        db().exec("UPDATE ddM SET 审核 = NULL");
        db().exec("UPDATE ddM SET 状态 = '送货完成' WHERE 单据编号 = :n", {{"n", plain}});
        const QString open = order({{"A", "1"}});
        db().exec("UPDATE dd_schema SET version = 9");
        m_t->close();
        m_t->reopen();
        QCOMPARE(Schema::version(db()), Schema::kCurrentVersion);
        const auto audit = [&](const QString& n) {
            return db().scalar("SELECT 审核 FROM ddM WHERE 单据编号 = :n", {{"n", n}}).toString();
        };
        QCOMPARE(audit(plain), Orders::audited());
        QCOMPARE(audit(audited), Orders::audited());
        QVERIFY(audit(open).isEmpty());
    }

    // Lines handed to the issue as the order picker would put them on the list: the quantity
    // left, the order's price and 型号 as the line's factor, credited to exactly their line.
    void issuedFromOrderLines() {
        const QString n = order({{"A", "10"}, {"A", "4"}, {"B", "5"}});
        const auto ls = orders().lines(n);
        QVERIFY(orders().setLineValue(ls[0].value("ID").toLongLong(), "规格型号", "7").ok());
        QVERIFY(orders().setLineValue(ls[0].value("ID").toLongLong(), "售价", "2").ok());
        QVERIFY(!deliver(n, {ls[2].value("ID").toLongLong()}).isEmpty());

        QVERIFY(!orders().deliveryLines(n, QStringLiteral("乙")).ok());
        QVERIFY(!orders().deliveryLines(QStringLiteral("DD404"), QStringLiteral("甲")).ok());
        const auto lines = orders().deliveryLines(n, QStringLiteral("甲"));
        QVERIFY(lines.ok());
        QCOMPARE(lines->size(), 2);  // B is delivered
        QCOMPARE(lines->at(0).value("数量").toDouble(), 10.0);
        QCOMPARE(lines->at(0).value("金额").toDouble(), 140.0);
        QCOMPARE(lines->at(1).value("ddid"), ls[1].value("ID"));
        IssueRequest r;
        r.customer = QStringLiteral("甲");
        r.shownNumber = NumberGenerator(db(), m_clock).generateDelivery();
        r.lines = *lines;
        QVERIFY(IssueService(db(), m_clock).issue(r).ok());
        for (const QSqlRecord& l : orders().lines(n))
            QCOMPARE(l.value("剩余数量").toDouble(), 0.0);
        QCOMPARE(status(n), Orders::delivered());
        QCOMPARE(orders().deliveryLines(n, QStringLiteral("甲")).refusal().message,
                 QStringLiteral("请先选择还有剩余数量的订单产品!"));
    }

    void importLines() {
        QTemporaryDir dir;
        const QString path = dir.filePath("lines.csv");
        auto write = [&](const QByteArray& text) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        };
        write(
            "商品编号,名称,规格型号,订单数量,单价,订单日期,备注\n"
            "A,阀门,7,10,12.5,2026-12-01,加急\n"
            ",空行,1,1,1,,\n"
            "Q9,,,3,,,\n");
        Orders o = orders();
        const QString n = *o.create(QStringLiteral("甲"));
        auto added = o.importLines(n, path);
        QVERIFY(added.ok());
        QCOMPARE(*added, 2);
        auto ls = o.lines(n);
        QCOMPARE(ls[0].value("金额").toDouble(), 875.0);
        QCOMPARE(ls[0].value("订单日期").toDate(), QDate(2026, 12, 1));
        QCOMPARE(ls[0].value("备注").toString(), QStringLiteral("加急"));
        QCOMPARE(ls[1].value("商品编号").toString(), QStringLiteral("Q9"));
        QCOMPARE(ls[1].value("数量").toDouble(), 3.0);
        QVERIFY(ls[1].value("名称").isNull());
        // The same sheet again adds its lines again.
        QCOMPARE(*o.importLines(n, path), 2);
        QCOMPARE(lineCount(n), 4);
        // A row that does not fit refuses the whole sheet, naming its row.
        write("商品编号,订单数量\nA,1\nB,很多\n");
        added = o.importLines(n, path);
        QVERIFY(!added.ok());
        QVERIFY(added.refusal().message.contains(QStringLiteral("第 3 行")));
        QCOMPARE(lineCount(n), 4);
        // No customer, no order, no code column, no file.
        const QString bare = *o.create({});
        QCOMPARE(o.importLines(bare, path).refusal().message, Orders::noCustomer());
        QVERIFY(!o.importLines({}, path).ok());
        write("名称\n阀门\n");
        QVERIFY(!o.importLines(n, path).ok());
        QVERIFY(!o.importLines(n, dir.filePath("missing.xlsx")).ok());
        QCOMPARE(lineCount(n), 4);
        // An audited order takes no more products, whatever the sheet holds.
        write("商品编号,订单数量\nA,1\n");
        QVERIFY(o.audit(n).ok());
        QCOMPARE(o.importLines(n, path).refusal().message,
                 QStringLiteral("订单已审核，不能再增加商品!"));
        QCOMPARE(lineCount(n), 4);
    }

    // A city no basic list knows joins "城市" once.
    void newCityJoinsTheList() {
        Orders o = orders();
        const QString n = *o.create(QStringLiteral("甲"));
        OrderHeader h = *o.header(n);
        h.city = QStringLiteral("宁波");
        h.inspector = QStringLiteral("老李");
        h.finished = QDate(2026, 12, 30);
        QVERIFY(o.updateHeader(h).ok());
        QVERIFY(o.updateHeader(h).ok());
        QCOMPARE(o.cities(), QStringList{QStringLiteral("宁波")});
        const auto stored = o.header(n);
        QCOMPARE(stored->inspector, QStringLiteral("老李"));
        QCOMPARE(stored->finished, QDate(2026, 12, 30));
        QVERIFY(o.markScheduled(n).ok());
        QCOMPARE(o.header(n)->scheduled, Orders::scheduledMark());
    }

    void overdueReport() {
        const auto add = [&](const QString& number, const QString& customer, QDate day, QDate due,
                             QDate finished) {
            db().exec(
                "INSERT INTO ddM (单据编号, 日期, 客户名称, 计划完成日期, 实际完成时间) "
                "VALUES (:n, :d, :k, :due, :fin)",
                {{"n", number},
                 {"d", day},
                 {"k", customer},
                 {"due", due.isValid() ? QVariant(due) : QVariant(QMetaType(QMetaType::QDate))},
                 {"fin", finished.isValid() ? QVariant(finished)
                                            : QVariant(QMetaType(QMetaType::QDate))}});
        };
        add("DD1", "甲", QDate(2026, 11, 1), QDate(2026, 11, 20), QDate(2026, 11, 18));
        add("DD2", "乙", QDate(2026, 11, 5), QDate(2026, 11, 20), QDate(2026, 11, 23));
        add("DD3", "甲", QDate(2026, 11, 9), QDate(2026, 11, 20), QDate());
        add("DD4", "甲乙", QDate(2026, 12, 1), QDate(), QDate(2026, 12, 3));
        OverdueOrders report(db());
        const auto rows = [&](const OverdueFilter& f) {
            QStringList out;
            const ReportTable t = ReportTable::read(db(), *report.statement(f));
            for (int r = 0; r < t.rows.size(); ++r) {
                const QVariant late = t.value(r, QStringLiteral("误期天数"));
                out << t.value(r, QStringLiteral("单据编号")).toString() + QLatin1Char(':') +
                           (late.isNull() ? QString() : QString::number(late.toDouble()));
            }
            return out;
        };
        QCOMPARE(rows({}), (QStringList{"DD4:", "DD3:", "DD2:3", "DD1:-2"}));
        QCOMPARE(rows({"2026-11-02", "2026-11-30", {}}), (QStringList{"DD3:", "DD2:3"}));
        // Only one date box filled: no date condition.
        QCOMPARE(rows({"2026-11-02", {}, "甲"}), (QStringList{"DD3:", "DD1:-2"}));
        QCOMPARE(rows({{}, {}, "甲%"}), (QStringList{"DD4:", "DD3:", "DD1:-2"}));
        QVERIFY(!report.statement({"11月", "2026-11-30", {}}).ok());
    }
};

QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
