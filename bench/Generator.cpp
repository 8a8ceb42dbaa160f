/*
 * Fills an empty database with a large firm for the benchmarks, using a generator seeded with a
 * fixed value so the random choices repeat from run to run. Products are generated first and kept
 * in memory, so customer prices, working lists, note lines, orders and purchases can copy their
 * codes, names and prices. Every table except cust is written through BatchInsert, which gathers
 * rows into multi-row INSERTs. Each section runs in its own transaction, and the notes commit
 * every 20,000. Writes are made less durable for the load and the search index is dropped, then
 * rebuilt at the end before statistics are gathered.
 */
#include "Generator.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

#include "core/Capitals.h"
#include "core/NumberGenerator.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SearchIndex.h"

namespace dd::bench {

// Multiplies each count by f, rounding to the nearest whole number and keeping at least one;
// linesPerNote and years are not scaled. Example: f = 0.01 gives 20 customers, 200 products, 3,000
// notes, 200 orders and 100 purchases.
GeneratorScale GeneratorScale::scaled(double f) {
    GeneratorScale s;
    // The floor of one means products and customers are never empty when later rows pick from them
    // at random.
    auto sc = [f](int v) { return std::max(1, int(std::lround(v * f))); };
    s.customers = sc(s.customers);
    s.products = sc(s.products);
    s.notes = sc(s.notes);
    s.orders = sc(s.orders);
    s.purchases = sc(s.purchases);
    return s;
}

namespace {

// Rows written many at a time: one multi-row INSERT per batch (PostgreSQL pays a round trip per
// statement, SQLite a statement step), prepared once and reused.
class BatchInsert {
public:
    // The full-size statement is prepared once, and a prepare failure throws DbError carrying the
    // SQL; the pending list is reserved for exactly one batch of values.
    BatchInsert(Database& db, const QString& table, const QStringList& columns, int batch = 500)
        : m_db(db), m_table(table), m_columns(columns), m_batch(batch), m_full(db.handle()) {
        m_full.setForwardOnly(true);
        if (!m_full.prepare(statement(m_batch)))
            throw DbError(m_full.lastError().text(), statement(m_batch));
        m_pending.reserve(m_batch * int(m_columns.size()));
    }
    BatchInsert(const BatchInsert&) = delete;
    BatchInsert& operator=(const BatchInsert&) = delete;

    // Each call adds one row, with values in the order of the column list. A wrong count throws
    // DbError naming the table and both counts. Reaching batch × columns values writes the batch
    // straight away.
    void add(std::initializer_list<QVariant> values) {
        if (int(values.size()) != int(m_columns.size()))
            throw DbError(QStringLiteral("%1: %2 values for %3 columns")
                              .arg(m_table)
                              .arg(values.size())
                              .arg(m_columns.size()));
        for (const QVariant& v : values)
            m_pending.append(v);
        if (m_pending.size() == m_batch * m_columns.size()) flush();
    }

    // Writes the rows still held; call once the last row was added.
    void flush() {
        // Only a last, shorter batch needs its own statement. For example, 1,234 rows in 500-row
        // batches leave 234, so a 234-row INSERT is prepared for them. Values bind by position in
        // row-major order, matching the placeholder order. On failure DbError is thrown and the
        // pending values are kept.
        if (m_pending.isEmpty()) return;
        const int rows = int(m_pending.size() / m_columns.size());
        QSqlQuery partial(m_db.handle());
        QSqlQuery* q = &m_full;
        if (rows != m_batch) {
            if (!partial.prepare(statement(rows)))
                throw DbError(partial.lastError().text(), statement(rows));
            q = &partial;
        }
        for (int i = 0; i < m_pending.size(); ++i)
            q->bindValue(i, m_pending[i]);
        if (!q->exec()) throw DbError(q->lastError().text(), m_table);
        m_pending.clear();
    }

private:
    // With 2 columns and 2 rows this gives "INSERT INTO t (a,b) VALUES (?,?),(?,?)".
    QString statement(int rows) const {
        QStringList marks;
        marks.fill(QStringLiteral("?"), m_columns.size());
        const QString row = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        QStringList all;
        all.fill(row, rows);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(m_table, m_columns.join(QLatin1Char(',')), all.join(QLatin1Char(',')));
    }

    Database& m_db;
    QString m_table;
    QStringList m_columns;
    int m_batch;
    QSqlQuery m_full;
    QVariantList m_pending;
};

// Items are not trimmed, so column lists are written without spaces.
QStringList names(const char* list) {
    return QString::fromUtf8(list).split(QLatin1Char(','));
}

// Index m picks both a material and its letters in kMaterialPy, and index it does the same for
// kItems and kItemPy. Each pair must keep the same length and order, because the letters form the
// product's 拼音码.
const char* const kMaterials[] = {"不锈钢", "镀锌", "黄铜", "铝合金", "尼龙",
                                  "碳钢",   "PVC",  "铸铁", "紫铜",   "塑钢"};
const char* const kMaterialPy[] = {"BXG", "DX", "HT", "LHJ", "NL", "TG", "PVC", "ZT", "ZT", "SG"};
const char* const kItems[] = {"螺丝", "螺母", "垫片", "轴承", "钢管", "阀门", "弯头",
                              "三通", "法兰", "合页", "拉手", "铆钉", "卡箍", "球阀",
                              "软管", "角码", "滑轮", "链条", "挂钩", "扎带"};
const char* const kItemPy[] = {"LS", "LM", "DP", "ZC", "GG", "FM", "WT", "ST", "FL", "HY",
                               "LS", "MD", "KG", "QF", "RG", "JM", "HL", "LT", "GG", "ZD"};
// Picked with rng.bounded(20); repeated entries make those statuses more frequent.
const char* const kStatuses[] = {"已打印", "已打印", "已打印", "已打印", "已打印",
                                 "已打印", "已签回", "已签回", "已收款", "已收款",
                                 "已收款", "未打印", "已过账", "已作废", "已打印",
                                 "已签回", "已收款", "已打印", "已打印", "外发单"};

}  // namespace

void generateLargeFirm(Database& db, const GeneratorScale& s,
                       const std::function<void(const QString&)>& progress) {
    // The fixed seed makes every run with the same scale draw the same sequence.
    QRandomGenerator rng(42);
    // SQLite is set back to synchronous=NORMAL at the end.
    if (db.isSqlite())
        db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    else
        db.exec(QStringLiteral("SET synchronous_commit TO off"));
    // Rows are loaded first and the search index is built over them afterwards, as the upgrade of
    // an existing database builds it.
    SearchIndex::drop(db);
    // days counts the span, so rng.bounded(days + 1) can also land on today.
    const QDate today = QDate::currentDate();
    const QDate first = today.addYears(-s.years);
    const int days = int(first.daysTo(today));

    // Products.
    progress(QStringLiteral("products"));
    db.begin();
    struct Product {
        QString code, name, model, unit;
        double price;
    };
    std::vector<Product> products;
    products.reserve(s.products);
    {
        BatchInsert ins(db, QStringLiteral("sp"),
                        names("编号,商品编号,名称,规格型号,类别,产地,单位,单位数量,进价,售价,折扣,"
                              "库存,库存下限,库存上限,拼音码,五笔码,备注"));
        // Odd i gives "P" plus six digits (i = 1 → P000001). Even i gives "69" plus an 11-digit
        // number, 10000000000 + i × 7919, so i = 2 → 6910000015838.
        for (int i = 1; i <= s.products; ++i) {
            const int m = int(rng.bounded(10)), it = int(rng.bounded(20));
            Product p;
            p.code = i % 2 ? QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0'))
                           : QStringLiteral("69%1").arg(qint64(10000000000LL) + i * 7919LL, 11, 10,
                                                        QLatin1Char('0'));
            p.name = QString::fromUtf8(kMaterials[m]) + QString::fromUtf8(kItems[it]) +
                     QString::number(i % 97);
            // For example, i = 1 gives M5×15.
            p.model = QStringLiteral("M%1×%2").arg(4 + i % 12).arg(10 + (i % 9) * 5);
            p.unit = i % 3 ? QStringLiteral("个") : QStringLiteral("箱");
            // Cost runs from 0.20 to 100.19, in cents. The price is cost × 1.3 rounded to cents,
            // so a cost of 10.00 gives 13.00.
            const double cost = 0.2 + rng.bounded(10000) / 100.0;
            p.price = std::round(cost * 1.3 * 100) / 100;
            // Values follow the column list: unit count 12 for 箱 and 1 otherwise, discount 100,
            // stock from 100 to 5099, limits 10 and 5000, and 拼音码 made from the material and item
            // letters.
            ins.add({i, p.code, p.name, p.model, QString(),
                     i % 2 ? QStringLiteral("浙江") : QStringLiteral("广东"), p.unit,
                     p.unit == QStringLiteral("箱") ? 12 : 1, cost, p.price, 100,
                     100 + rng.bounded(5000), 10, 5000,
                     QString::fromUtf8(kMaterialPy[m]) + QString::fromUtf8(kItemPy[it]),
                     QStringLiteral(""), QStringLiteral("")});
            products.push_back(std::move(p));
        }
        // Rows still pending must be written before the commit.
        ins.flush();
    }
    db.commit();

    // Customers: groups of 100 under regional nodes, each with a few customer prices and a
    // working list.
    progress(QStringLiteral("customers"));
    db.begin();
    QStringList customers;
    {
        BatchInsert khdj(db, QStringLiteral("khdj"),
                         names("商品编号,客户编号,客户名称,客户价格,备注"));
        BatchInsert work(db, QStringLiteral("cust_sp"),
                         names("psid,客户名称,商品编号,名称,规格型号,单位,数量,售价,金额"));
        qint64 group = 0;
        // Every hundredth customer first creates a root region node (FatherId 0), and the
        // customers after it hang under its returned psid. So c = 0 to 99 fall under 区域1, and c =
        // 100 opens 区域2.
        for (int c = 0; c < s.customers; ++c) {
            if (c % 100 == 0)
                group = db.insert(
                    QStringLiteral("INSERT INTO cust (FatherId, 客户名称) VALUES (0, :n)"),
                    {{QStringLiteral("n"), QStringLiteral("区域%1").arg(c / 100 + 1)}},
                    QStringLiteral("psid"));
            // Zero-padded to five digits: c = 0 gives 客户00001贸易有限公司 and code K00001.
            const QString name =
                QStringLiteral("客户%1贸易有限公司").arg(c + 1, 5, 10, QLatin1Char('0'));
            const QString code = QStringLiteral("K%1").arg(c + 1, 5, 10, QLatin1Char('0'));
            customers << name;
            const qint64 psid = db.insert(
                QStringLiteral("INSERT INTO cust (FatherId, 客户名称, 客户编号, 客户简称, "
                               "送货地址, 联系电话, 联系人, "
                               "业务员, 收款方式) VALUES (:f, :n, :k, :s, :a, :t, :p, :y, :m)"),
                {{QStringLiteral("f"), group},
                 {QStringLiteral("n"), name},
                 {QStringLiteral("k"), code},
                 {QStringLiteral("s"), QStringLiteral("客户%1").arg(c + 1)},
                 {QStringLiteral("a"), QStringLiteral("工业路%1号").arg(c + 1)},
                 {QStringLiteral("t"), QStringLiteral("0571-%1").arg(80000000 + c)},
                 {QStringLiteral("p"), QStringLiteral("联系人%1").arg(c % 50)},
                 {QStringLiteral("y"), QStringLiteral("业务员%1").arg(c % 8)},
                 {QStringLiteral("m"), c % 2 ? QStringLiteral("月结") : QStringLiteral("现金")}},
                QStringLiteral("psid"));
            // Each customer gets ten working-list rows of random products, with quantity and
            // amount 0; a product may repeat. Every third customer (c % 3 == 0) also gets a
            // customer price for each drawn product at 90% of list, in cents, so 13.00 becomes
            // 11.70.
            for (int k = 0; k < 10; ++k) {
                const Product& p = products[rng.bounded(int(products.size()))];
                if (c % 3 == 0)
                    khdj.add(
                        {p.code, code, name, std::round(p.price * 90) / 100, QStringLiteral("")});
                work.add({psid, name, p.code, p.name, p.model, p.unit, 0, p.price, 0});
            }
        }
        khdj.flush();
        work.flush();
    }
    db.commit();

    // Delivery notes and their lines, spread over the years, numbered per month.
    BatchInsert note(db, QStringLiteral("shd"),
                     names("送货单号,日期,日期2,录入人员,录入时间,开单人员,客户名称,客户编号,"
                           "送货地址,送货车牌,收款方式,业务员,总金额,大写金额,已收金额,欠款金额,"
                           "状态"),
                     250);
    BatchInsert line(db, QStringLiteral("shdsp"),
                     names("id,送货单号,客户名称,商品编号,名称,规格型号,单位,数量,售价,折扣,金额"),
                     1000);
    QMap<QString, int> perMonth;
    // The days are sorted so the notes come in date order, and each month's counter then numbers
    // them in that order.
    std::vector<int> dayOfNote(s.notes);
    for (int& d : dayOfNote)
        d = int(rng.bounded(days + 1));
    std::sort(dayOfNote.begin(), dayOfNote.end());
    db.begin();
    for (int n = 0; n < s.notes; ++n) {
        // Both buffers are flushed before each commit so every transaction holds whole notes. At n
        // = 0 this commits the empty transaction begun just above.
        if (n % 20000 == 0) {
            note.flush();
            line.flush();
            db.commit();
            progress(QStringLiteral("notes %1/%2").arg(n).arg(s.notes));
            db.begin();
        }
        const QDate day = first.addDays(dayOfNote[n]);
        const QString month = day.toString(QStringLiteral("yyyyMM"));
        // The number is yyyyMM followed by NumberGenerator's suffix for the month's running count.
        const int seq = ++perMonth[month];
        const QString number = month + NumberGenerator::suffix(seq);
        const int c = int(rng.bounded(int(customers.size())));
        // A note has 1 to 2 × linesPerNote − 1 lines, which averages linesPerNote; with 10 that is
        // 1 to 19.
        const int lines = 1 + int(rng.bounded(2 * s.linesPerNote - 1));
        double total = 0;
        for (int l = 0; l < lines; ++l) {
            const Product& p = products[rng.bounded(int(products.size()))];
            const double qty = 1 + rng.bounded(100);
            // Each line is rounded to cents. The summed total is rounded again so float drift does
            // not reach the header.
            const double amount = std::round(qty * p.price * 100) / 100;
            total += amount;
            line.add({l + 1, number, customers[c], p.code, p.name, p.model, p.unit, qty, p.price,
                      100, amount});
        }
        total = std::round(total * 100) / 100;
        // The customer code, address and payment fields are rebuilt from the index c with the same
        // patterns the customer section used, so they agree with cust.
        note.add({number, NumberGenerator::dateText(day), day, QStringLiteral("Admin"),
                  day.toString(Qt::ISODate) + QStringLiteral(" 10:00:00"), QStringLiteral("小李"),
                  customers[c], QStringLiteral("K%1").arg(c + 1, 5, 10, QLatin1Char('0')),
                  QStringLiteral("工业路%1号").arg(c + 1),
                  QStringLiteral("浙A%1").arg(10000 + c % 30),
                  c % 2 ? QStringLiteral("月结") : QStringLiteral("现金"),
                  QStringLiteral("业务员%1").arg(c % 8), total, Capitals::text(total), 0, 0,
                  QString::fromUtf8(kStatuses[rng.bounded(20)])});
    }
    note.flush();
    line.flush();
    db.commit();

    // Orders and purchases.
    progress(QStringLiteral("orders and purchases"));
    db.begin();
    {
        BatchInsert om(db, QStringLiteral("ddM"),
                       names("单据编号,日期,计划完成日期,客户名称,仓库名称,工号,状态"));
        BatchInsert od(db, QStringLiteral("ddD"),
                       names("单据编号,订单日期,商品编号,名称,规格型号,单位,数量,售价,金额,"
                             "送货数量,剩余数量"));
        for (int o = 0; o < s.orders; ++o) {
            const QDate day = first.addDays(rng.bounded(days + 1));
            const QString no = QStringLiteral("DD") + day.toString(QStringLiteral("yyyyMM")) +
                               NumberGenerator::suffix(o + 1);
            // Orders dated more than two months back are fully delivered. Newer ones have half
            // delivered, rounded down, and the rest outstanding: qty 25 gives 12 delivered and 13
            // remaining.
            const bool done = day < today.addMonths(-2);
            om.add({no, day, day.addDays(30), customers[rng.bounded(int(customers.size()))],
                    QStringLiteral("上海"), QStringLiteral("Admin"),
                    done ? QStringLiteral("送货完成") : QString()});
            for (int l = 0; l < 3; ++l) {
                const Product& p = products[rng.bounded(int(products.size()))];
                const double qty = 10 + rng.bounded(200);
                const double delivered = done ? qty : std::floor(qty / 2);
                od.add({no, QDateTime(day, QTime(9, 0)), p.code, p.name, p.model, p.unit, qty,
                        p.price, qty * p.price, delivered, qty - delivered});
            }
        }
        om.flush();
        od.flush();
        BatchInsert pm(db, QStringLiteral("purM"),
                       names("单据编号,日期,供应商,仓库名称,工号,状态"));
        BatchInsert pd(db, QStringLiteral("purD"),
                       names("单据编号,商品编号,名称,规格型号,单位,数量,进价,折扣,金额"));
        // Purchase numbers use the running index across all purchases, not a per-month count. The
        // cost is derived back from the price as price ÷ 1.3.
        for (int o = 0; o < s.purchases; ++o) {
            const QDate day = first.addDays(rng.bounded(days + 1));
            const QString no = QStringLiteral("JH") + day.toString(QStringLiteral("yyyyMM")) +
                               NumberGenerator::suffix(o + 1);
            pm.add({no, day, QStringLiteral("供应商%1").arg(o % 40), QStringLiteral("总仓"),
                    QStringLiteral("Admin"), QStringLiteral("已更新")});
            for (int l = 0; l < 5; ++l) {
                const Product& p = products[rng.bounded(int(products.size()))];
                const double qty = 50 + rng.bounded(500);
                pd.add({no, p.code, p.name, p.model, p.unit, qty, p.price / 1.3, 100,
                        qty * p.price / 1.3});
            }
        }
        pm.flush();
        pd.flush();
    }
    db.commit();

    progress(QStringLiteral("search index"));
    // Progress is reported only when done crosses a twentieth of total, or finishes. With total
    // 1,000 that means 50, 100, … 1,000. Using max(total, 1) avoids dividing by zero.
    db.setFeedback({[&](const QString& step, qint64 done, qint64 total) {
                        if (done == total || done * 20 / std::max<qint64>(total, 1) !=
                                                 (done - 1) * 20 / std::max<qint64>(total, 1))
                            progress(QStringLiteral("%1 %2/%3").arg(step).arg(done).arg(total));
                    },
                    {}});
    SearchIndex::build(db);
    // The callback refers to progress, which lives only for this call, so it is removed once the
    // build ends.
    db.setFeedback({});
    // Without the trigram index, searches fall back to scanning, and the progress line says so.
    if (!SearchIndex::trigramsPresent(db))
        progress(QStringLiteral("trigram index refused: the searches scan"));
    // ANALYZE refreshes planner statistics over the freshly loaded rows.
    if (db.isSqlite()) {
        db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        db.exec(QStringLiteral("ANALYZE"));
    } else {
        // Only the firm's own tables: the server's catalogue is not ours to analyse.
        for (const QString& table : Schema::tableNames())
            db.exec(QStringLiteral("ANALYZE ") + table);
    }
    progress(QStringLiteral("done"));
}

}  // namespace dd::bench
