// Issuing delivery notes from a customer's working list: the three paths, their refusals and
// faults, on the engine under test.
#include <QTest>
#include <stdexcept>

#include "TempDatabase.h"
#include "core/NumberGenerator.h"
#include "core/StockMovements.h"
#include "data/Settings.h"
#include "desk/IssueService.h"
#include "desk/QuickEntry.h"
#include "printing/FormatRegistry.h"

using namespace dd;
using dd::test::TempDatabase;

Q_DECLARE_METATYPE(dd::IssuePath)

namespace {

const QString kCustomer = QStringLiteral("O'Brien \"甲\"公司");

QVariant none() {
    return QVariant(QMetaType(QMetaType::Double));
}

struct Fixture {
    TempDatabase t;
    FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 30))};
    QString shown;

    Fixture() {
        Database& db = t.db();
        db.exec(
            QStringLiteral("INSERT INTO cust (客户名称, 客户编号, 送货地址, 联系人, 订单号码, "
                           "已收金额, 欠款金额) VALUES (:n, 'K1', '北路1号', '王', 'DD9', 5, 6)"),
            {{QStringLiteral("n"), kCustomer}});
        addProduct(QStringLiteral("A"), 100);
        addProduct(QStringLiteral("B"), 100);
        addProduct(QStringLiteral("C"), 100);
        db.exec(
            QStringLiteral("INSERT INTO bbmc (报表名称, bc, 排序) VALUES ('测试格式', :b, '0')"),
            {{QStringLiteral("b"), QByteArray("<report version=\"1\"/>")}});
        FormatRegistry(db).setDefaultFormat(QStringLiteral("测试格式"));
        shown = NumberGenerator(db, clock).generateDelivery();
    }
    Database& db() { return t.db(); }

    void addProduct(const QString& code, double stock) {
        db().exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 库存) VALUES (:c, :c, :s)"),
                  {{QStringLiteral("c"), code}, {QStringLiteral("s"), stock}});
    }
    qint64 addLine(const QVariant& code, const QVariant& qty, double price = 10,
                   const QVariant& loose = none(), const QVariant& perUnit = none(),
                   const QVariant& order = QVariant(QMetaType(QMetaType::QString))) {
        const QVariant amount = qty.isNull() ? none() : QVariant(qty.toDouble() * price);
        // A line taken from an order carries the order line of its product (as the order picker
        // puts it there); add the order lines first.
        return db().insert(
            QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 名称, 数量, 售价, 金额, 散数, "
                           "单位数量, 单据编号, ddid) VALUES (:k, :c, :c, :q, :p, :a, :l, :u, :o, "
                           "(SELECT MIN(ID) FROM ddD WHERE 单据编号 = :o AND 商品编号 = :c))"),
            {{QStringLiteral("k"), kCustomer},
             {QStringLiteral("c"), code},
             {QStringLiteral("q"), qty},
             {QStringLiteral("p"), price},
             {QStringLiteral("a"), amount},
             {QStringLiteral("l"), loose},
             {QStringLiteral("u"), perUnit},
             {QStringLiteral("o"), order}},
            QStringLiteral("id"));
    }
    void addOrderLine(const QString& order, const QString& code, double qty, double delivered) {
        db().exec(
            QStringLiteral(
                "INSERT INTO ddD (单据编号, 商品编号, 数量, 送货数量) VALUES (:o, :c, :q, :d)"),
            {{QStringLiteral("o"), order},
             {QStringLiteral("c"), code},
             {QStringLiteral("q"), qty},
             {QStringLiteral("d"), delivered}});
    }
    double stock(const QString& code) {
        return db()
            .scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = :c"),
                    {{QStringLiteral("c"), code}})
            .toDouble();
    }
    int count(const QString& sql) { return db().scalar(sql).toInt(); }
    qint64 counter() { return NumberGenerator(db(), clock).deliveryCounter(); }

    IssueRequest request(IssuePath path, bool* printed = nullptr) {
        IssueRequest r;
        r.path = path;
        r.customer = kCustomer;
        r.shownNumber = shown;
        r.operatorName = QStringLiteral("Admin");
        r.header.insert(QStringLiteral("送货车牌"), QStringLiteral("粤A12345"));
        if (path != IssuePath::Later)
            r.print = [printed](const NoteData&) {
                if (printed) *printed = true;
                return true;
            };
        return r;
    }
    Outcome<IssuedNote> issue(const IssueRequest& r) { return IssueService(db(), clock).issue(r); }

    // Everything an issue may write, to compare before and after a refused or failed issue.
    QString snapshot() {
        QStringList parts;
        for (const char* sql :
             {"SELECT COUNT(*) FROM shd", "SELECT COUNT(*) FROM shdsp", "SELECT COUNT(*) FROM sp",
              "SELECT SUM(库存) FROM sp", "SELECT 送货单号 FROM djno",
              "SELECT COALESCE(SUM(数量), 0) FROM cust_sp", "SELECT COUNT(*) FROM cust_sp",
              "SELECT COALESCE(SUM(送货数量), 0) FROM ddD", "SELECT 已收金额 FROM cust"})
            parts.append(db().scalar(QString::fromUtf8(sql)).toString());
        return parts.join(QLatin1Char('|'));
    }
};

}  // namespace

class TestIssue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // Stock, order progress, status and header per path; the loose line takes 2 on the direct
    // path and 2 + 6/12 on the preview path.
    void paths_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::addColumn<double>("stockA");
        QTest::addColumn<double>("stockB");
        QTest::addColumn<QString>("status");
        QTest::newRow("direct") << IssuePath::Direct << 98.0 << 97.0 << "已打印";
        QTest::newRow("preview") << IssuePath::Preview << 97.5 << 97.0 << "已打印";
        QTest::newRow("later") << IssuePath::Later << 100.0 << 100.0 << "未打印";
    }
    void paths() {
        QFETCH(IssuePath, path);
        QFETCH(double, stockA);
        QFETCH(double, stockB);
        QFETCH(QString, status);
        Fixture f;
        f.addOrderLine(QStringLiteral("DD-1"), QStringLiteral("B"), 10, 4);
        f.addOrderLine(QStringLiteral("DD-2"), QStringLiteral("B"), 10, 0);  // another order
        f.addLine(QStringLiteral("A"), 2.0, 10, 6.0, 12.0);
        f.addLine(QStringLiteral("B"), 3.0, 1.5, none(), none(), QStringLiteral("DD-1"));
        f.addLine(QStringLiteral("C"), none());
        f.addLine(QStringLiteral("C"), 0.0);
        const QString shown = f.shown;
        const qint64 counter = f.counter();

        QString printedNumber;
        IssueRequest r = f.request(path);
        if (path != IssuePath::Later)
            r.print = [&](const NoteData& note) {
                printedNumber = note.number;
                // The print step sees the stock already taken and the lines being issued.
                [&] { QCOMPARE(note.lines.size(), 2); }();
                return true;
            };
        r.paidText = QStringLiteral("20");
        r.owedText = QStringLiteral(" 3.5 ");
        const auto o = f.issue(r);
        QVERIFY2(o.ok(), o.ok() ? "" : qPrintable(o.refusal().message));
        QCOMPARE(o->number, shown);
        QCOMPARE(o->status, status);
        QCOMPARE(o->lineCount, 2);
        QCOMPARE(o->total, 24.5);
        if (path != IssuePath::Later) QCOMPARE(printedNumber, shown);
        QCOMPARE(o->message,
                 path == IssuePath::Later ? QStringLiteral("送货单已经保存!") : QString());

        QCOMPARE(f.stock(QStringLiteral("A")), stockA);
        QCOMPARE(f.stock(QStringLiteral("B")), stockB);
        QCOMPARE(f.stock(QStringLiteral("C")), 100.0);
        // Orders advance on every path, only the order the line came from.
        QSqlQuery q =
            f.db().query(QStringLiteral("SELECT 送货数量, 剩余数量 FROM ddD ORDER BY 单据编号"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 7.0);
        QCOMPARE(q.value(1).toDouble(), 3.0);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 0.0);

        QSqlQuery h = f.db().query(QStringLiteral("SELECT * FROM shd"));
        QVERIFY(h.next());
        QCOMPARE(h.value(QStringLiteral("送货单号")).toString(), shown);
        QCOMPARE(h.value(QStringLiteral("客户名称")).toString(), kCustomer);
        QCOMPARE(h.value(QStringLiteral("客户编号")).toString(), QStringLiteral("K1"));
        QCOMPARE(h.value(QStringLiteral("送货车牌")).toString(), QStringLiteral("粤A12345"));
        QCOMPARE(h.value(QStringLiteral("日期")).toString(), QStringLiteral("2026年12月12日"));
        QCOMPARE(h.value(QStringLiteral("日期2")).toDate(), QDate(2026, 12, 12));
        QCOMPARE(h.value(QStringLiteral("录入人员")).toString(), QStringLiteral("Admin"));
        QVERIFY(h.value(QStringLiteral("录入时间"))
                    .toString()
                    .startsWith(QStringLiteral("2026-12-12 10:30")));
        QCOMPARE(h.value(QStringLiteral("总金额")).toDouble(), 24.5);
        QCOMPARE(h.value(QStringLiteral("大写金额")).toString(),
                 QStringLiteral("人民币贰拾肆圆伍角整"));
        QCOMPARE(h.value(QStringLiteral("已收金额")).toDouble(), 20.0);
        QCOMPARE(h.value(QStringLiteral("欠款金额")).toDouble(), 3.5);
        QCOMPARE(h.value(QStringLiteral("状态")).toString(), status);
        QVERIFY(h.value(QStringLiteral("开单人员")).isNull());

        QSqlQuery l = f.db().query(
            QStringLiteral("SELECT 商品编号, 数量, 散数, 送货单号 FROM shdsp ORDER BY sid"));
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toString(), QStringLiteral("A"));
        QCOMPARE(l.value(2).toDouble(), 6.0);
        QCOMPARE(l.value(3).toString(), shown);
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toString(), QStringLiteral("B"));
        QVERIFY(!l.next());

        // The list keeps its products with empty quantities; the card's payments are cleared.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM cust_sp")), 4);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM cust_sp WHERE 数量 IS NOT NULL OR "
                                        "金额 IS NOT NULL OR 散数 IS NOT NULL")),
                 0);
        QVERIFY(f.db().scalar(QStringLiteral("SELECT 已收金额 FROM cust")).isNull());
        QCOMPARE(f.counter(), counter + 1);
        QCOMPARE(o->nextNumberField, shown.left(6) + NumberGenerator::suffix(counter + 1));
    }

    void returnNoteRaisesStock() {
        Fixture f;
        f.addLine(QStringLiteral("A"), -4.0, 2.5);
        const auto o = f.issue(f.request(IssuePath::Direct));
        QVERIFY(o.ok());
        QCOMPARE(f.stock(QStringLiteral("A")), 104.0);
        QCOMPARE(o->total, -10.0);
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT 总金额 FROM shd")).toDouble(), -10.0);
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT 数量 FROM shdsp")).toDouble(), -4.0);
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT 大写金额 FROM shd")).toString(),
                 QStringLiteral("人民币负壹拾圆整"));
    }

    // Money is stored at its two places: the engine's sum of 0.1 and 0.2 is 0.30000000000000004,
    // the note's total is 0.3 (in the result the command line prints, too).
    void amountsAreStoredAtTheirScale() {
        Fixture f;
        f.addLine(QStringLiteral("A"), 1.0, 0.1);
        f.addLine(QStringLiteral("B"), 1.0, 0.2);
        IssueRequest r = f.request(IssuePath::Later);
        r.paidText = QStringLiteral("0.1");
        r.owedText = QStringLiteral("0.2");
        const auto o = f.issue(r);
        QVERIFY(o.ok());
        QVERIFY2(o->total == 0.3, qPrintable(QString::number(o->total, 'g', 17)));
        const QList<std::pair<const char*, double>> stored = {
            {"总金额", 0.3}, {"已收金额", 0.1}, {"欠款金额", 0.2}};
        for (const auto& [column, expected] : stored) {
            const double v =
                f.db()
                    .scalar(QStringLiteral("SELECT %1 FROM shd").arg(QString::fromUtf8(column)))
                    .toDouble();
            QVERIFY2(v == expected, qPrintable(QString::fromUtf8(column) + QLatin1Char(' ') +
                                               QString::number(v, 'g', 17)));
        }
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT 大写金额 FROM shd")).toString(),
                 QStringLiteral("人民币叁角整"));
    }

    // Every refusal comes before the first write: the database is exactly as before.
    void refusals_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("no quantity") << IssuePath::Preview << "no-lines"
                                     << "送货数量不能为零!";
        QTest::newRow("paid not a number") << IssuePath::Preview << "paid"
                                           << "本单已收款\"12元\"不是有效的数值!";
        QTest::newRow("owed not a number") << IssuePath::Later << "owed"
                                           << "未收款\"abc\"不是有效的数值!";
        QTest::newRow("no default format") << IssuePath::Direct << "no-default"
                                           << "没有设置默认送货单格式, 不能直接打印!";
        QTest::newRow("default without template")
            << IssuePath::Direct << "empty-template"
            << "默认送货单格式\"测试格式\"没有报表模板, 不能直接打印!";
        QTest::newRow("print failed") << IssuePath::Direct << "print-fails"
                                      << "送货单没有打印出来, 送货单没有保存!";
        QTest::newRow("typed number exists") << IssuePath::Later << "typed-exists"
                                             << "送货单号\"X'1\"已经存在, 请重新输入送货单号!";
        QTest::newRow("typed number empty") << IssuePath::Later << "typed-empty"
                                            << "请输入送货单号!";
        // A row with an amount but nothing to deliver would make the note's total differ from
        // its lines.
        QTest::newRow("amount without quantity")
            << IssuePath::Later << "amount-no-quantity"
            << "第2行有金额但没有送货数量，请填写送货数量或清除金额!";
    }
    void refusals() {
        QFETCH(IssuePath, path);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        Fixture f;
        f.addOrderLine(QStringLiteral("DD-1"), QStringLiteral("A"), 10, 0);
        if (setup != QLatin1String("no-lines"))
            f.addLine(QStringLiteral("A"), 2.0, 10, none(), none(), QStringLiteral("DD-1"));
        f.addLine(QStringLiteral("B"), 0.0);
        IssueRequest r = f.request(path);
        if (setup == QLatin1String("paid")) r.paidText = QStringLiteral("12元");
        if (setup == QLatin1String("owed")) r.owedText = QStringLiteral("abc");
        if (setup == QLatin1String("no-default"))
            FormatRegistry(f.db()).setDefaultFormat(QString());
        if (setup == QLatin1String("empty-template"))
            f.db().exec(QStringLiteral("UPDATE bbmc SET bc = NULL WHERE 报表名称 = '测试格式'"));
        if (setup == QLatin1String("print-fails")) r.print = [](const NoteData&) { return false; };
        if (setup == QLatin1String("amount-no-quantity"))
            f.db().exec(QStringLiteral("UPDATE cust_sp SET 金额 = 14 WHERE 商品编号 = 'B'"));
        if (setup.startsWith(QLatin1String("typed"))) {
            Settings(f.db()).set(QStringLiteral("是否生成单号"), true);
            r.shownNumber = setup == QLatin1String("typed-empty") ? QStringLiteral("  ")
                                                                  : QStringLiteral("X'1");
            f.db().exec(QStringLiteral("INSERT INTO shd (送货单号) VALUES ('X''1')"));
        }
        const QString before = f.snapshot();
        const auto o = f.issue(r);
        QVERIFY(!o.ok());
        QVERIFY2(o.refusal().message.contains(message), qPrintable(o.refusal().message));
        QCOMPARE(f.snapshot(), before);
    }

    // A fault at any point of the write leaves no note, no stock change, no order progress and
    // the working list as it was. The direct print and print later keep the counter too; the
    // preview print reserved its number before the chooser opened, so a fault after that
    // reservation leaves a gap of one number (a fault inside the reservation leaves none).
    void faults_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("counterStep");
        for (const char* p : {"issue:after-stock", "issue:after-orders", "issue:after-header",
                              "issue:after-lines", "issue:after-counter", "issue:after-clear"}) {
            const QString point = QString::fromLatin1(p);
            QTest::addRow("direct %s", p) << IssuePath::Direct << point << 0;
            QTest::addRow("later %s", p) << IssuePath::Later << point << 0;
            QTest::addRow("preview %s", p)
                << IssuePath::Preview << point
                << (point == QLatin1String("issue:after-counter") ? 0 : 1);
        }
    }
    void faults() {
        QFETCH(IssuePath, path);
        QFETCH(QString, point);
        QFETCH(int, counterStep);
        Fixture f;
        f.addOrderLine(QStringLiteral("DD-1"), QStringLiteral("A"), 10, 0);
        f.addLine(QStringLiteral("A"), 2.0, 10, 6.0, 12.0, QStringLiteral("DD-1"));
        f.addLine(QStringLiteral("B"), 1.0);
        const QString before = f.snapshot();
        const qint64 counter = f.counter();
        f.db().setFaultHook([&](const QString& p) {
            if (p == point) throw DbError(QStringLiteral("injected fault"));
        });
        QVERIFY_THROWS_EXCEPTION(DbError, f.issue(f.request(path)));
        f.db().setFaultHook({});
        QCOMPARE(f.counter(), counter + counterStep);
        f.db().exec(QStringLiteral("UPDATE djno SET 送货单号 = :c"),
                    {{QStringLiteral("c"), counter}});
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.db().transactionDepth(), 0);
        // The same list issues fine afterwards.
        QVERIFY(f.issue(f.request(IssuePath::Preview)).ok());
        QCOMPARE(f.stock(QStringLiteral("A")), 97.5);
    }

    // The preview print holds no lock while the chooser is open: another workstation issues a
    // note meanwhile and gets the next number; the first note keeps the number it reserved.
    void otherWorkstationIssuesWhileChooserIsOpen() {
        Fixture f;
        f.addLine(QStringLiteral("A"), 2.0);
        auto other = f.t.openAnother();
        other->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('乙')"));
        other->exec(QStringLiteral(
            "INSERT INTO cust_sp (客户名称, 商品编号, 数量, 金额) VALUES ('乙', 'A', 5, 50)"));
        IssueRequest r = f.request(IssuePath::Preview);
        QString otherNumber;
        r.print = [&](const NoteData& note) {
            IssueRequest o;
            o.path = IssuePath::Direct;
            o.customer = QStringLiteral("乙");
            o.shownNumber = note.number;  // the other desk still shows the same number
            o.operatorName = QStringLiteral("B");
            o.print = [](const NoteData&) { return true; };
            const auto issued = IssueService(*other, f.clock).issue(o);
            [&] {
                QVERIFY2(issued.ok(), issued.ok() ? "" : qPrintable(issued.refusal().message));
            }();
            if (issued.ok()) otherNumber = issued->number;
            return true;
        };
        const QString shown = f.shown;
        const qint64 counter = f.counter();
        const auto o = f.issue(r);
        QVERIFY(o.ok());
        QCOMPARE(o->number, shown);
        QCOMPARE(otherNumber, shown.left(6) + NumberGenerator::suffix(counter + 1));
        QCOMPARE(f.counter(), counter + 2);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM shd")), 2);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(DISTINCT 送货单号) FROM shdsp")), 2);
        QCOMPARE(f.stock(QStringLiteral("A")), 93.0);
    }

    void handTypedNumbers_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::addColumn<QString>("next");
        QTest::newRow("direct") << IssuePath::Direct << "";
        QTest::newRow("preview") << IssuePath::Preview << "";
        QTest::newRow("later keeps the number") << IssuePath::Later << "A'1 \"x\"";
    }
    void handTypedNumbers() {
        QFETCH(IssuePath, path);
        QFETCH(QString, next);
        Fixture f;
        Settings(f.db()).set(QStringLiteral("是否生成单号"), true);
        f.addLine(QStringLiteral("A"), 1.0);
        const qint64 counter = f.counter();
        IssueRequest r = f.request(path);
        r.shownNumber = QStringLiteral("A'1 \"x\"");
        const auto o = f.issue(r);
        QVERIFY(o.ok());
        QCOMPARE(o->number, QStringLiteral("A'1 \"x\""));
        QCOMPARE(o->nextNumberField, next);
        QCOMPARE(f.counter(), counter);
        QCOMPARE(
            f.count(QStringLiteral("SELECT COUNT(*) FROM shdsp WHERE 送货单号 = 'A''1 \"x\"'")), 1);
    }

    // Another workstation took this number since it was shown: the note takes the next free
    // number, and the operator is told which.
    void shownNumberOvertaken() {
        Fixture f;
        f.addLine(QStringLiteral("A"), 1.0);
        const QString shown = f.shown;
        auto other = f.t.openAnother();
        NumberGenerator(*other, f.clock).advanceDelivery();
        const auto o = f.issue(f.request(IssuePath::Later));
        QVERIFY(o.ok());
        QVERIFY(o->number != shown);
        QCOMPARE(o->number, shown.left(6) + NumberGenerator::suffix(f.counter() - 1));
        QVERIFY2(o->message.contains(o->number), qPrintable(o->message));
    }

    // A note was stored under the shown number behind the counter's back (another program):
    // the preview path prints and stores under the next free number instead of refusing.
    void shownNumberStoredMeanwhile() {
        Fixture f;
        f.addLine(QStringLiteral("A"), 1.0);
        f.db().exec(QStringLiteral("INSERT INTO shd (送货单号) VALUES (:n)"),
                    {{QStringLiteral("n"), f.shown}});
        QString printedNumber;
        IssueRequest r = f.request(IssuePath::Preview);
        r.print = [&](const NoteData& note) {
            printedNumber = note.number;
            return true;
        };
        const auto o = f.issue(r);
        QVERIFY(o.ok());
        QCOMPARE(o->number, f.shown.left(6) + NumberGenerator::suffix(2));
        QCOMPARE(printedNumber, o->number);
        QVERIFY2(o->message.contains(o->number), qPrintable(o->message));
    }

    // The desk still shows a number of an earlier period after another workstation moved the
    // period on: every path stores the note under a free number of the new period and says so;
    // nothing is refused.
    void shownNumberOfAnEarlierPeriod_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::newRow("direct") << IssuePath::Direct;
        QTest::newRow("preview") << IssuePath::Preview;
        QTest::newRow("later") << IssuePath::Later;
    }
    void shownNumberOfAnEarlierPeriod() {
        QFETCH(IssuePath, path);
        Fixture f;
        f.db().exec(QStringLiteral("UPDATE djno SET 送货单号 = 1, 送货单日期 = ''"));
        f.clock.setDay(QDate(2026, 11, 30));
        QString shown = NumberGenerator(f.db(), f.clock).generateDelivery();
        for (int i = 0; i < 3; ++i) {  // November: 0001 … 0003; the desk shows 0004
            f.addLine(QStringLiteral("A"), 1.0);
            IssueRequest r = f.request(IssuePath::Later);
            r.shownNumber = shown;
            shown = f.issue(r)->nextNumberField;
        }
        QCOMPARE(shown, QStringLiteral("2026110004"));
        f.clock.setDay(QDate(2026, 12, 1));
        auto other = f.t.openAnother();
        NumberGenerator elsewhere(*other, f.clock);
        elsewhere.generateDelivery();  // December: another workstation stores 0001 and 0002
        for (const char* n : {"2026120001", "2026120002"}) {
            other->exec(QStringLiteral("INSERT INTO shd (送货单号, 日期) VALUES (:n, :d)"),
                        {{QStringLiteral("n"), QString::fromLatin1(n)},
                         {QStringLiteral("d"), NumberGenerator::dateText(f.clock.today())}});
            elsewhere.advanceDelivery();
        }
        f.addLine(QStringLiteral("A"), 1.0);
        IssueRequest r = f.request(path);
        r.shownNumber = shown;
        const auto o = f.issue(r);
        QVERIFY2(o.ok(), qPrintable(o.ok() ? QString() : o.refusal().message));
        QCOMPARE(o->number, QStringLiteral("2026120003"));
        QVERIFY2(o->message.contains(QStringLiteral("2026120003")), qPrintable(o->message));
        QCOMPARE(o->nextNumberField, QStringLiteral("2026120004"));
    }

    // A database filled by another program: this month's notes are stored while the counter
    // still stands at 1. The first issue takes the next free number instead of failing, and the
    // number shown next is past it, whether those notes are of an earlier day or of today.
    void storedNumbersAheadOfTheCounter_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::addColumn<bool>("today");
        QTest::newRow("direct, earlier day") << IssuePath::Direct << false;
        QTest::newRow("direct, today") << IssuePath::Direct << true;
        QTest::newRow("preview, earlier day") << IssuePath::Preview << false;
        QTest::newRow("preview, today") << IssuePath::Preview << true;
    }
    void storedNumbersAheadOfTheCounter() {
        QFETCH(IssuePath, path);
        QFETCH(bool, today);
        Fixture f;
        f.db().exec(QStringLiteral("DELETE FROM shd"));
        const QString day =
            today ? NumberGenerator::dateText(f.clock.today()) : QStringLiteral("2026年12月01日");
        for (int i = 1; i <= 3; ++i)
            f.db().exec(
                QStringLiteral("INSERT INTO shd (送货单号, 日期) VALUES (:n, :d)"),
                {{QStringLiteral("n"), QStringLiteral("202612") + NumberGenerator::suffix(i)},
                 {QStringLiteral("d"), day}});
        f.db().exec(QStringLiteral("UPDATE djno SET 送货单号 = 1, 送货单日期 = ''"));
        f.shown = NumberGenerator(f.db(), f.clock).generateDelivery();
        QCOMPARE(f.shown, QStringLiteral("2026120004"));
        f.addLine(QStringLiteral("A"), 1.0);
        const auto o = f.issue(f.request(path));
        QVERIFY2(o.ok(), qPrintable(o.ok() ? QString() : o.refusal().message));
        QCOMPARE(o->number, QStringLiteral("2026120004"));
        QVERIFY(o->message.isEmpty());
        QCOMPARE(o->nextNumberField, QStringLiteral("2026120005"));
        QCOMPARE(NumberGenerator(f.db(), f.clock).previewDelivery(), o->nextNumberField);
    }

    void deleteSwitchEmptiesTheList() {
        Fixture f;
        Settings(f.db()).set(QStringLiteral("是否删除"), true);
        f.addLine(QStringLiteral("A"), 1.0);
        f.addLine(QStringLiteral("B"), none());
        f.db().exec(
            QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 数量) VALUES ('乙', 'A', 5)"));
        QVERIFY(f.issue(f.request(IssuePath::Later)).ok());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM cust_sp")),
                 1);  // other customers keep theirs
    }

    // Products the catalogue lacks are added when a printing path printed and the switch is on.
    void catalogueAppend_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::addColumn<bool>("switchOn");
        QTest::addColumn<bool>("printed");
        QTest::addColumn<int>("added");
        QTest::newRow("preview printed") << IssuePath::Preview << true << true << 2;
        QTest::newRow("preview closed at once") << IssuePath::Preview << true << false << 0;
        QTest::newRow("direct") << IssuePath::Direct << true << true << 2;
        QTest::newRow("switch off") << IssuePath::Direct << false << true << 0;
        QTest::newRow("later") << IssuePath::Later << true << false << 0;
    }
    void catalogueAppend() {
        QFETCH(IssuePath, path);
        QFETCH(bool, switchOn);
        QFETCH(bool, printed);
        QFETCH(int, added);
        Fixture f;
        Settings(f.db()).set(QStringLiteral("是否追加"), switchOn);
        f.addLine(QStringLiteral(" NEW1 "), 1.0);
        f.addLine(QStringLiteral("NEW1"), none());
        f.addLine(QStringLiteral("NEW2"), none());
        f.addLine(QVariant(QMetaType(QMetaType::QString)), 1.0);
        f.addLine(QStringLiteral("A"), 1.0);
        IssueRequest r = f.request(path);
        if (path != IssuePath::Later) r.print = [printed](const NoteData&) { return printed; };
        const int before = f.count(QStringLiteral("SELECT COUNT(*) FROM sp"));
        QVERIFY(f.issue(r).ok());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM sp")), before + added);
        if (added) {
            QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM sp WHERE 商品编号 = 'NEW1'")), 1);
            QCOMPARE(f.db()
                         .scalar(QStringLiteral("SELECT 客户名称 FROM sp WHERE 商品编号 = 'NEW2'"))
                         .toString(),
                     kCustomer);
        }
    }

    // Lines handed in (the command line) are the note, exactly: the customer's working list —
    // here with a product twice and a quantity the desk is in the middle of — and the card's
    // payments are neither read nor changed.
    void givenLinesLeaveTheWorkingListAlone_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::addColumn<double>("stockA");
        QTest::newRow("direct") << IssuePath::Direct << 95.0;
        QTest::newRow("preview") << IssuePath::Preview << 95.0;
        QTest::newRow("later") << IssuePath::Later << 100.0;
    }
    void givenLinesLeaveTheWorkingListAlone() {
        QFETCH(IssuePath, path);
        QFETCH(double, stockA);
        Fixture f;
        f.db().exec(QStringLiteral("UPDATE sp SET 售价 = 4 WHERE 商品编号 = 'A'"));
        f.addLine(QStringLiteral("A"), 3.0, 9);
        f.addLine(QStringLiteral("A"), none(), 9);
        f.addLine(QStringLiteral("B"), 1.0);
        const auto list = [&] {
            QStringList rows;
            QSqlQuery q = f.db().query(
                QStringLiteral("SELECT id, 商品编号, 数量, 售价, 金额 FROM cust_sp ORDER BY id"));
            while (q.next())
                rows << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(q.value(0).toString(), q.value(1).toString(),
                                 q.value(2).toString(), q.value(3).toString(),
                                 q.value(4).toString());
            return rows;
        };
        const QStringList before = list();

        QuickEntry entry(f.db());
        IssueRequest r = f.request(path);
        r.lines = QList<QSqlRecord>{
            entry.line(QStringLiteral("A"), kCustomer, QStringLiteral("5")).value(),
            entry.line(QStringLiteral("C"), kCustomer, QStringLiteral("2"), QStringLiteral("7.5"))
                .value()};
        int printedLines = 0;
        if (path != IssuePath::Later)
            r.print = [&](const NoteData& note) {
                printedLines = int(note.lines.size());
                return true;
            };
        const auto o = f.issue(r);
        QVERIFY2(o.ok(), o.ok() ? "" : qPrintable(o.refusal().message));
        QCOMPARE(o->lineCount, 2);
        QCOMPARE(o->total, 35.0);  // 5 × 4 at the catalogue's price, 2 × 7.5
        if (path != IssuePath::Later) QCOMPARE(printedLines, 2);

        QSqlQuery l = f.db().query(
            QStringLiteral("SELECT 商品编号, 数量, 售价, 金额 FROM shdsp ORDER BY id, sid"));
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toString(), QStringLiteral("A"));
        QCOMPARE(l.value(1).toDouble(), 5.0);
        QCOMPARE(l.value(2).toDouble(), 4.0);
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toString(), QStringLiteral("C"));
        QCOMPARE(l.value(3).toDouble(), 15.0);
        QVERIFY(!l.next());
        QCOMPARE(f.stock(QStringLiteral("A")), stockA);
        QCOMPARE(f.stock(QStringLiteral("B")), 100.0);
        QCOMPARE(list(), before);
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT 已收金额 FROM cust")).toDouble(), 5.0);
    }

    // The note stores what the chooser printed, even when the list changes while it is open;
    // the clearing spares a line added meanwhile.
    void previewStoresWhatItPrinted() {
        Fixture f;
        const qint64 a = f.addLine(QStringLiteral("A"), 2.0);
        IssueRequest r = f.request(IssuePath::Preview);
        r.print = [&](const NoteData&) {
            f.db().exec(QStringLiteral("UPDATE cust_sp SET 数量 = 7, 金额 = 70 WHERE id = :id"),
                        {{QStringLiteral("id"), a}});
            f.addLine(QStringLiteral("B"), 4.0);
            return true;
        };
        const auto o = f.issue(r);
        QVERIFY(o.ok());
        QCOMPARE(o->total, 20.0);
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT SUM(数量) FROM shdsp")).toDouble(), 2.0);
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT 总金额 FROM shd")).toDouble(), 20.0);
        QCOMPARE(f.stock(QStringLiteral("A")), 98.0);
        QCOMPARE(f.db()
                     .scalar(QStringLiteral("SELECT 数量 FROM cust_sp WHERE 商品编号 = 'B'"))
                     .toDouble(),
                 4.0);
        QVERIFY(f.db()
                    .scalar(QStringLiteral("SELECT 数量 FROM cust_sp WHERE 商品编号 = 'A'"))
                    .isNull());
    }

    // A transaction another workstation's work stood in the way of is run once more; a second
    // conflict is refused in plain words with nothing stored. A direct print that has printed is
    // never printed again.
    void conflictsAreRetriedOnce_data() {
        QTest::addColumn<IssuePath>("path");
        QTest::addColumn<QString>("point");
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("prints");
        QTest::newRow("later once") << IssuePath::Later << "issue:after-lines" << 1 << true << 0;
        QTest::newRow("later twice") << IssuePath::Later << "issue:after-lines" << 2 << false << 0;
        QTest::newRow("preview reserving")
            << IssuePath::Preview << "issue:after-lock" << 1 << true << 1;
        QTest::newRow("preview storing")
            << IssuePath::Preview << "issue:after-lines" << 1 << true << 1;
        QTest::newRow("preview twice")
            << IssuePath::Preview << "issue:after-lines" << 2 << false << 1;
        QTest::newRow("direct before printing")
            << IssuePath::Direct << "issue:after-lock" << 1 << true << 1;
        QTest::newRow("direct after printing")
            << IssuePath::Direct << "issue:after-lines" << 1 << false << 1;
    }
    void conflictsAreRetriedOnce() {
        QFETCH(IssuePath, path);
        QFETCH(QString, point);
        QFETCH(int, conflicts);
        QFETCH(bool, stored);
        QFETCH(int, prints);
        Fixture f;
        f.addLine(QStringLiteral("A"), 2.0);
        int left = conflicts;
        f.db().setFaultHook([&](const QString& p) {
            if (p == point && left > 0) {
                --left;
                throw DbError(QStringLiteral("deadlock detected"), {}, QStringLiteral("40P01"));
            }
        });
        int printed = 0;
        IssueRequest r = f.request(path);
        if (path != IssuePath::Later)
            r.print = [&](const NoteData&) {
                ++printed;
                return true;
            };
        const auto o = f.issue(r);
        f.db().setFaultHook({});
        QCOMPARE(printed, prints);
        QCOMPARE(o.ok(), stored);
        if (!stored) QCOMPARE(o.refusal().message, IssueService::conflictMessage());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM shd")), stored ? 1 : 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM shdsp")), stored ? 1 : 0);
        const bool takesStock = stored && path != IssuePath::Later;
        QCOMPARE(f.stock(QStringLiteral("A")), takesStock ? 98.0 : 100.0);
        QCOMPARE(f.db().transactionDepth(), 0);
    }

    // A list whose amounts reach what a note's total may be, or whose line holds text longer
    // than the note's column (stored before input was checked), is refused with nothing written.
    void linesTheNoteCannotHold_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("total out of range") << "total"
                                            << "送货单金额";
        QTest::newRow("code longer than its column") << "long-code"
                                                     << "商品编号不能超过50个字符";
    }
    void linesTheNoteCannotHold() {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        if (setup == QLatin1String("long-code") && dd::test::usingPostgres())
            QSKIP("PostgreSQL never stored such a line");
        Fixture f;
        if (setup == QLatin1String("total")) {
            f.addLine(QStringLiteral("A"), 1.0, 6e14);
            f.addLine(QStringLiteral("B"), 1.0, 6e14);
        } else {
            f.addLine(QString(60, u'A'), 1.0);
        }
        const QString before = f.snapshot();
        for (IssuePath path : {IssuePath::Direct, IssuePath::Preview, IssuePath::Later}) {
            const auto o = f.issue(f.request(path));
            QVERIFY(!o.ok());
            QVERIFY2(o.refusal().message.contains(message), qPrintable(o.refusal().message));
            QCOMPARE(f.snapshot(), before);
        }
    }

    void firstPrintFromRecordsReducesStockOnce() {
        Fixture f;
        f.addLine(QStringLiteral("A"), 2.0, 10, 6.0, 12.0);
        f.addLine(QStringLiteral("B"), -1.0);
        const auto o = f.issue(f.request(IssuePath::Later));
        QVERIFY(o.ok());
        StockMovements s(f.db());
        // A fault half-way leaves the note unprinted with its stock untouched.
        f.db().setFaultHook([](const QString& p) {
            if (p == QLatin1String("first-print:after-stock"))
                throw DbError(QStringLiteral("fault"));
        });
        QVERIFY_THROWS_EXCEPTION(DbError, s.takeForFirstPrint(o->number));
        f.db().setFaultHook({});
        QCOMPARE(f.stock(QStringLiteral("A")), 100.0);
        QVERIFY(s.takeForFirstPrint(o->number));
        QVERIFY(!s.takeForFirstPrint(o->number));
        QCOMPARE(f.stock(QStringLiteral("A")), 98.0);
        QCOMPARE(f.stock(QStringLiteral("B")), 101.0);
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT 状态 FROM shd")).toString(),
                 QStringLiteral("已打印"));
        f.db().exec(QStringLiteral("UPDATE shd SET 状态 = '已签回'"));
        QVERIFY(!s.takeForFirstPrint(o->number));
        QVERIFY(!s.takeForFirstPrint(QStringLiteral("没有的单号")));
        QCOMPARE(f.stock(QStringLiteral("A")), 98.0);
    }
};

QTEST_GUILESS_MAIN(TestIssue)
#include "tst_issue.moc"
