// The database layer on the engine under test: schema, binding, transactions, dialect.
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "TempDatabase.h"
#include "data/DataFolder.h"
#include "data/Schema.h"
#include "data/Settings.h"

using namespace dd;
using dd::test::TempDatabase;

class TestDatabase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void newDatabaseHoldsEveryTableAndFirstRows() {
        TempDatabase t;
        Database& db = t.db();
        const QStringList tables = db.tables();
        for (const QString& name : Schema::tableNames()) {
            bool found = false;
            for (const QString& have : tables)
                found |= have.compare(name, Qt::CaseInsensitive) == 0;
            QVERIFY2(found, qPrintable(name));
            // Every declared column can be selected by its name.
            db.query(QStringLiteral("SELECT %1 FROM %2 LIMIT 1")
                         .arg(Schema::columnNames(name).join(QLatin1Char(',')), name));
        }
        QCOMPARE(Schema::version(db), Schema::kCurrentVersion);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM 销货单位")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT 月天格式 FROM 销货单位")).toString(),
                 QStringLiteral("每月从1开始"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM djno")).toInt(), 1);
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT 权限 FROM usertable WHERE 用户 = 'Admin'")).toString(),
            QStringLiteral("管理"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT zid FROM zllb WHERE 资料类别 = '城市'")).toInt(),
                 12);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM zllb")).toInt(), 14);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM setlm")).toInt(), 1);
        // Loose pieces are hidden in the working list until a firm turns them on.
        QVERIFY(!db.scalar(QStringLiteral("SELECT 散数 FROM setlm")).toBool());
        QVERIFY(!db.scalar(QStringLiteral("SELECT 散数单价 FROM setlm")).toBool());
        QVERIFY(db.scalar(QStringLiteral("SELECT 数量 FROM setlm")).toBool());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM tjdylm")).toInt(), 1);
        // A kind added later gets a zid after the seeded ones (the sequence was moved past them).
        const qint64 zid =
            db.insert(QStringLiteral("INSERT INTO zllb (资料类别) VALUES ('新类别')"), {},
                      QStringLiteral("zid"));
        QCOMPARE(zid, 15);
    }

    // A database of the first version: the entry limits and the general delivery note arrive, the
    // firm's default format stays.
    void olderDatabaseIsUpgraded() {
        TempDatabase t;
        t->exec(QStringLiteral("ALTER TABLE 销货单位 DROP COLUMN 数量上限"));
        t->exec(QStringLiteral("ALTER TABLE 销货单位 DROP COLUMN 单价上限"));
        t->exec(QStringLiteral("DELETE FROM bbmc WHERE 报表名称 = '通用送货单'"));
        t->exec(QStringLiteral("UPDATE 销货单位 SET 默认格式 = '标准送货单'"));
        t->exec(QStringLiteral("UPDATE dd_schema SET version = 1"));
        t.reopen();
        QCOMPARE(Schema::version(t.db()), Schema::kCurrentVersion);
        QCOMPARE(
            t->scalar(QStringLiteral("SELECT COUNT(*) FROM bbmc WHERE 报表名称 = '通用送货单'"))
                .toInt(),
            1);
        Settings settings(t.db());
        QCOMPARE(settings.text(QStringLiteral("默认格式")), QStringLiteral("标准送货单"));
        QCOMPARE(settings.quantityLimit(), Settings::kDefaultQuantityLimit);
        QCOMPARE(settings.priceLimit(), Settings::kDefaultPriceLimit);
        settings.set(QStringLiteral("数量上限"), 5000);
        settings.set(QStringLiteral("单价上限"), 0);
        QCOMPARE(settings.quantityLimit(), 5000.0);
        QCOMPARE(settings.priceLimit(), Settings::kDefaultPriceLimit);
        // Opening it again changes nothing more.
        t.reopen();
        QCOMPARE(
            t->scalar(QStringLiteral("SELECT COUNT(*) FROM bbmc WHERE 报表名称 = '通用送货单'"))
                .toInt(),
            1);
        QCOMPARE(Settings(t.db()).quantityLimit(), 5000.0);
    }

    void reopeningKeepsTheDatabase() {
        TempDatabase t;
        t->exec(QStringLiteral("INSERT INTO sp (商品编号, 名称) VALUES ('A1', '螺丝')"));
        t.reopen();
        QCOMPARE(t->scalar(QStringLiteral("SELECT 名称 FROM sp WHERE 商品编号 = 'A1'")).toString(),
                 QStringLiteral("螺丝"));
    }

    void valuesAreBoundNeverPasted() {
        TempDatabase t;
        const QString name = QStringLiteral("O'Brien \"五金\"; DROP TABLE cust; --");
        t->exec(QStringLiteral(
                    "INSERT INTO cust (客户名称, 是否打印单价, 已收金额) VALUES (:n, :b, :m)"),
                {{QStringLiteral("n"), name},
                 {QStringLiteral("b"), true},
                 {QStringLiteral("m"), 12.34}});
        // The same placeholder twice in one statement.
        QSqlQuery q = t->query(QStringLiteral("SELECT 客户名称, 是否打印单价, 已收金额 FROM cust "
                                              "WHERE 客户名称 = :n OR 客户简称 = :n"),
                               {{QStringLiteral("n"), name}});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), name);
        QCOMPARE(q.value(1).toBool(), true);
        QCOMPARE(q.value(2).toDouble(), 12.34);
        QVERIFY(t->tableExists(QStringLiteral("cust")));
    }

    void typesRoundTrip() {
        TempDatabase t;
        const QDate day(2026, 12, 12);
        t->exec(QStringLiteral("INSERT INTO purM (单据编号, 日期) VALUES ('JH1', :d)"),
                {{QStringLiteral("d"), day}});
        QCOMPARE(t->scalar(QStringLiteral("SELECT 日期 FROM purM")).toDate(), day);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM purM WHERE 日期 = :d"),
                           {{QStringLiteral("d"), day}})
                     .toInt(),
                 1);
        QCOMPARE(t->scalar(QStringLiteral("SELECT %1 FROM purM")
                               .arg(t->dialect().monthOf(QStringLiteral("日期"))))
                     .toInt(),
                 12);
        QCOMPARE(t->scalar(QStringLiteral("SELECT %1 FROM purM")
                               .arg(t->dialect().yearOf(QStringLiteral("日期"))))
                     .toInt(),
                 2026);
        QCOMPARE(t->scalar(QStringLiteral("SELECT %1 FROM purM")
                               .arg(t->dialect().daysBetween(QStringLiteral("日期"),
                                                             QStringLiteral(":d"))),
                           {{QStringLiteral("d"), QDate(2027, 1, 3)}})
                     .toInt(),
                 22);
        // Money keeps its cents; NULL numerics are guarded by COALESCE.
        t->exec(QStringLiteral("INSERT INTO sp (商品编号, 售价, 库存) VALUES ('X', :p, NULL)"),
                {{QStringLiteral("p"), 1234567.89}});
        QCOMPARE(t->scalar(QStringLiteral("SELECT 售价 FROM sp")).toDouble(), 1234567.89);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COALESCE(库存, 0) + 5 FROM sp")).toDouble(), 5.0);
        // Case-insensitive contains search.
        t->exec(QStringLiteral("UPDATE sp SET 拼音码 = 'BXGLS'"));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM sp WHERE 拼音码 %1 :p")
                               .arg(t->dialect().like()),
                           {{QStringLiteral("p"), QStringLiteral("%xgl%")}})
                     .toInt(),
                 1);
        // Binary values survive unchanged.
        const QByteArray blob("\x00\x01\xff<xml/>", 9);
        t->exec(QStringLiteral("UPDATE sp SET 商品图标 = :b"), {{QStringLiteral("b"), blob}});
        QCOMPARE(t->scalar(QStringLiteral("SELECT 商品图标 FROM sp")).toByteArray(), blob);
    }

    // Rows written together read back exactly as rows written one by one with bound values, in
    // statements of any size.
    void rowsWrittenTogether() {
        TempDatabase t;
        const QString name = QStringLiteral("O'Brien \"五金\"; --");
        const QByteArray blob("\x00\x01\xff<xml/>", 9);
        const QStringList columns = {QStringLiteral("商品编号"), QStringLiteral("名称"),
                                     QStringLiteral("售价"), QStringLiteral("库存"),
                                     QStringLiteral("商品图标")};
        const QList<QVariantList> rows = {
            {QStringLiteral("A"), name, 1234567.89, QVariant(QMetaType(QMetaType::Double)), blob},
            {QStringLiteral("B"), QString(), 7, -2.5, QVariant()},
        };
        t->insertRows(QStringLiteral("sp"), columns, rows);
        for (const QVariantList& row : rows)
            t->exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 售价, 库存, 商品图标) "
                                   "VALUES (:c, :n, :p, :s, :b)"),
                    {{QStringLiteral("c"), row[0].toString() + QStringLiteral("-bound")},
                     {QStringLiteral("n"), row[1]},
                     {QStringLiteral("p"), row[2]},
                     {QStringLiteral("s"), row[3]},
                     {QStringLiteral("b"), row[4]}});
        for (const QString& code : {QStringLiteral("A"), QStringLiteral("B")}) {
            QSqlQuery q = t->query(
                QStringLiteral("SELECT 名称, 售价, 库存, 商品图标 FROM sp WHERE 商品编号 IN (:a, "
                               ":b) ORDER BY 商品编号"),
                {{QStringLiteral("a"), code},
                 {QStringLiteral("b"), code + QStringLiteral("-bound")}});
            QVERIFY(q.next());
            const QSqlRecord together = q.record();
            QVERIFY(q.next());
            const QSqlRecord bound = q.record();
            for (int i = 0; i < together.count(); ++i) {
                QCOMPARE(together.isNull(i), bound.isNull(i));
                QCOMPARE(together.value(i).toString(), bound.value(i).toString());
            }
        }
        QCOMPARE(t->scalar(QStringLiteral("SELECT 名称 FROM sp WHERE 商品编号 = 'A'")).toString(),
                 name);
        QCOMPARE(
            t->scalar(QStringLiteral("SELECT 商品图标 FROM sp WHERE 商品编号 = 'A'")).toByteArray(),
            blob);
        QVERIFY(t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'A'")).isNull());

        // A date is stored as a bound date is: found by a bound date.
        const QDate day(2026, 12, 12);
        t->insertRows(QStringLiteral("purM"), {QStringLiteral("单据编号"), QStringLiteral("日期")},
                      {{QStringLiteral("JH1"), day}});
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM purM WHERE 日期 = :d"),
                           {{QStringLiteral("d"), day}})
                     .toInt(),
                 1);

        // More rows than one statement carries.
        QList<QVariantList> many;
        for (int i = 0; i < 1201; ++i)
            many.append({QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0')), i});
        t->insertRows(QStringLiteral("sp"), {QStringLiteral("商品编号"), QStringLiteral("库存")},
                      many);
        QCOMPARE(
            t->scalar(QStringLiteral("SELECT COUNT(*) FROM sp WHERE 商品编号 LIKE 'M%'")).toInt(),
            1201);
        QCOMPARE(t->scalar(QStringLiteral("SELECT SUM(库存) FROM sp WHERE 商品编号 LIKE 'M%'"))
                     .toDouble(),
                 1200.0 * 1201 / 2);

        // Read back as one column of text the way a query reads it: a null as a null string, a
        // bound date finding what a bound date wrote, a name used twice.
        QSqlQuery read =
            t->query(QStringLiteral("SELECT 名称 FROM sp WHERE 商品编号 IN ('A', "
                                    "'B', 'A-bound') ORDER BY 商品编号"));
        QStringList queried;
        while (read.next())
            queried << read.value(0).toString();
        const QStringList texts =
            t->texts(QStringLiteral("SELECT 名称 FROM sp WHERE 商品编号 IN "
                                    "('A', 'B', 'A-bound') ORDER BY 商品编号"));
        QCOMPARE(texts, queried);
        QCOMPARE(texts, QStringList({name, name, QString()}));
        QVERIFY(texts[2].isNull());
        QCOMPARE(t->texts(QStringLiteral("SELECT 单据编号 FROM purM WHERE 日期 = :d AND 单据编号 "
                                         "<> :x AND 单据编号 <> :x"),
                          {{QStringLiteral("d"), day}, {QStringLiteral("x"), QStringLiteral("Z")}}),
                 QStringList{QStringLiteral("JH1")});
        QVERIFY_THROWS_EXCEPTION(DbError, t->texts(QStringLiteral("SELECT nothing FROM sp")));

        // A row of the wrong width writes nothing.
        const int before = t->scalar(QStringLiteral("SELECT COUNT(*) FROM sp")).toInt();
        QVERIFY_THROWS_EXCEPTION(DbError, t->insertRows(QStringLiteral("sp"), columns,
                                                        {rows[0], {QStringLiteral("C"), name}}));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM sp")).toInt(), before);
    }

    // Statements written straight to the engine are kept prepared between calls: a failed run
    // leaves nothing behind (no values bound, no statement open across a commit), a changed
    // table is picked up, and closing the database really closes the file.
    void keptStatements() {
        TempDatabase t;
        const QStringList columns = {QStringLiteral("送货单号"), QStringLiteral("客户名称")};
        const auto count = [&]() {
            return t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt();
        };
        const int before = count();
        t->insertRows(QStringLiteral("shd"), columns,
                      {{QStringLiteral("K1"), QStringLiteral("甲")}});
        {
            Transaction tx(t.db());
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     t->insertRows(QStringLiteral("shd"), columns,
                                                   {{QStringLiteral("K2"), QStringLiteral("乙")},
                                                    {QStringLiteral("K1"), QStringLiteral("乙")}}));
        }
        QCOMPARE(count(), before + 1);
        {
            Transaction tx(t.db());
            t->insertRows(QStringLiteral("shd"), columns,
                          {{QStringLiteral("K3"), QVariant(QMetaType(QMetaType::QString))}});
            QCOMPARE(t->texts(QStringLiteral("SELECT 送货单号 FROM shd WHERE 客户名称 = :k"),
                              {{QStringLiteral("k"), QStringLiteral("甲")}}),
                     QStringList{QStringLiteral("K1")});
            tx.commit();
        }
        QCOMPARE(count(), before + 2);
        QVERIFY(
            t->scalar(QStringLiteral("SELECT 客户名称 FROM shd WHERE 送货单号 = 'K3'")).isNull());

        t->exec(QStringLiteral("ALTER TABLE shd ADD COLUMN 试验 VARCHAR(10)"));
        t->insertRows(QStringLiteral("shd"), columns,
                      {{QStringLiteral("K4"), QStringLiteral("甲")}});
        t->insertRows(QStringLiteral("shd"), columns + QStringList{QStringLiteral("试验")},
                      {{QStringLiteral("K5"), QStringLiteral("甲"), QStringLiteral("新列")}});
        QCOMPARE(t->texts(QStringLiteral("SELECT 送货单号 FROM shd WHERE 客户名称 = :k ORDER BY "
                                         "送货单号"),
                          {{QStringLiteral("k"), QStringLiteral("甲")}}),
                 QStringList({QStringLiteral("K1"), QStringLiteral("K4"), QStringLiteral("K5")}));

        if (test::usingPostgres()) return;
        const QString file = t->filePath();
        QVERIFY(QFile::exists(file + QStringLiteral("-wal")));
        t.close();  // the last connection: the log is folded into the file and removed
        QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
    }

    void orderView() {
        TempDatabase t;
        t->exec(QStringLiteral("INSERT INTO ddM (单据编号, 客户名称) VALUES ('DD1', '甲')"));
        t->exec(QStringLiteral(
            "INSERT INTO ddD (单据编号, 商品编号, 数量, 送货数量) VALUES ('DD1', 'A', 10, 4)"));
        t->exec(
            QStringLiteral("INSERT INTO ddD (单据编号, 商品编号, 数量) VALUES ('DD1', 'B', 3)"));
        QSqlQuery q =
            t->query(QStringLiteral("SELECT 商品编号, 数量, 客户名称 FROM dd ORDER BY 商品编号"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toDouble(), 6.0);  // what is left to deliver
        QCOMPARE(q.value(2).toString(), QStringLiteral("甲"));
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toDouble(), 3.0);  // nothing delivered yet counts as 0
    }

    void transactions() {
        TempDatabase t;
        Database& db = t.db();
        try {
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('甲')"));
            throw std::runtime_error("fault");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM gys")).toInt(), 0);
        QCOMPARE(db.transactionDepth(), 0);

        {
            Transaction outer(db);
            db.exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('乙')"));
            {
                Transaction inner(db);
                db.exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('丙')"));
            }  // inner rolled back only
            {
                Transaction inner(db);
                db.exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('丁')"));
                inner.commit();
            }
            outer.commit();
        }
        QSqlQuery q = db.query(QStringLiteral("SELECT 名称 FROM gys ORDER BY 名称"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        QCOMPARE(names, (QStringList{QStringLiteral("丁"), QStringLiteral("乙")}));

        // A failing statement inside a transaction reports the engine's message and leaves the
        // connection usable once the transaction is gone.
        try {
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO no_such_table (x) VALUES (1)"));
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY(e.message().contains(QStringLiteral("no_such_table"), Qt::CaseInsensitive));
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM gys")).toInt(), 2);
    }

    // A database written by the first release (version 1) is brought forward when it is opened:
    // working and issued lines get their order-line column, and lines already on a working list
    // with an order number point at that order's line of their product where it is the only one.
    void upgradeFromVersion1() {
        TempDatabase t;
        Database& db = t.db();
        for (const char* table : {"cust_sp", "shdsp"})
            db.exec(
                QStringLiteral("ALTER TABLE %1 DROP COLUMN ddid").arg(QString::fromLatin1(table)));
        // Version 1 had no row keys in the tables edited by row.
        for (const auto& [table, key] : {std::pair{"sp", "spid"}, std::pair{"khdj", "khdjid"},
                                         std::pair{"gysdj", "gysdjid"}}) {
            QStringList kept = Schema::columnNames(QString::fromLatin1(table));
            kept.removeAll(QString::fromLatin1(key));
            db.exec(QStringLiteral("CREATE TABLE v1_%1 AS SELECT %2 FROM %1")
                        .arg(QString::fromLatin1(table), kept.join(QLatin1Char(','))));
            db.exec(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table)));
            db.exec(
                QStringLiteral("ALTER TABLE v1_%1 RENAME TO %1").arg(QString::fromLatin1(table)));
        }
        db.exec(QStringLiteral("UPDATE dd_schema SET version = 1"));
        for (const char* code : {"P1", "P2", "P1"})
            db.exec(QStringLiteral("INSERT INTO sp (商品编号, 名称) VALUES (:c, :c)"),
                    {{QStringLiteral("c"), QString::fromLatin1(code)}});
        db.exec(QStringLiteral("INSERT INTO khdj (商品编号, 客户名称) VALUES ('P1', '甲')"));
        db.exec(QStringLiteral("INSERT INTO gysdj (商品编号, 供应商名称) VALUES ('P1', '乙')"));
        db.exec(
            QStringLiteral("INSERT INTO ddD (单据编号, 商品编号, 数量) VALUES ('DD1', 'A', 5)"));
        db.exec(
            QStringLiteral("INSERT INTO ddD (单据编号, 商品编号, 数量) VALUES ('DD1', 'B', 5)"));
        db.exec(
            QStringLiteral("INSERT INTO ddD (单据编号, 商品编号, 数量) VALUES ('DD1', 'B', 6)"));
        const QVariant onlyA = db.scalar(QStringLiteral("SELECT ID FROM ddD WHERE 商品编号 = 'A'"));
        for (const char* code : {"A", "B", "C"})
            db.exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 单据编号) "
                                   "VALUES ('甲', :c, 'DD1')"),
                    {{QStringLiteral("c"), QString::fromLatin1(code)}});
        db.exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号) VALUES ('甲', 'A')"));
        QVERIFY(!Schema::hasColumn(db, QStringLiteral("cust_sp"), QStringLiteral("ddid")));

        t.reopen();
        Database& upgraded = t.db();
        QCOMPARE(Schema::version(upgraded), Schema::kCurrentVersion);
        for (const char* table : {"cust_sp", "shdsp"})
            QVERIFY(
                Schema::hasColumn(upgraded, QString::fromLatin1(table), QStringLiteral("ddid")));
        QSqlQuery q = upgraded.query(
            QStringLiteral("SELECT 商品编号, 单据编号, ddid FROM cust_sp ORDER BY id"));
        QStringList seen;
        while (q.next())
            seen << q.value(0).toString() + QLatin1Char(':') +
                        (q.value(2).isNull()                         ? QStringLiteral("-")
                         : q.value(2).toString() == onlyA.toString() ? QStringLiteral("A")
                                                                     : QStringLiteral("?"));
        // B has two lines on the order (no way to tell which), C none, the last line no order.
        QCOMPARE(seen, QStringList({"A:A", "B:-", "C:-", "A:-"}));

        // Every product and price row has a key of its own, in the rows' old order; new rows
        // are numbered on.
        QSqlQuery keys =
            upgraded.query(QStringLiteral("SELECT spid, 商品编号 FROM sp ORDER BY spid"));
        QStringList products;
        QSet<qint64> seenKeys;
        while (keys.next()) {
            QVERIFY(!keys.value(0).isNull());
            seenKeys.insert(keys.value(0).toLongLong());
            products << keys.value(1).toString();
        }
        QCOMPARE(products, QStringList({"P1", "P2", "P1"}));
        QCOMPARE(seenKeys.size(), 3);
        upgraded.exec(QStringLiteral("INSERT INTO sp (商品编号) VALUES ('P3')"));
        QVERIFY(!seenKeys.contains(
            upgraded.scalar(QStringLiteral("SELECT spid FROM sp WHERE 商品编号 = 'P3'"))
                .toLongLong()));
        QVERIFY(!upgraded.scalar(QStringLiteral("SELECT khdjid FROM khdj")).isNull());
        QVERIFY(!upgraded.scalar(QStringLiteral("SELECT gysdjid FROM gysdj")).isNull());
        // A table written anew has its indexes again.
        if (upgraded.isSqlite())
            QCOMPARE(upgraded
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE "
                                                "type = 'index' AND name = 'sp_code'"))
                         .toInt(),
                     1);

        // Opening again runs nothing twice.
        t.reopen();
        QCOMPARE(Schema::version(t.db()), Schema::kCurrentVersion);
    }

    // A connection the server dropped fails the statement running then; the next statement
    // opens a new session in the same schema, so the program goes on.
    void droppedConnectionIsOpenedAgain() {
        if (!test::usingPostgres()) QSKIP("only a server drops connections");
        TempDatabase t;
        Database& db = t.db();
        db.exec(QStringLiteral("INSERT INTO shd (送货单号) VALUES ('N1')"));
        const qint64 pid = db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
        auto other = t.openAnother();
        other->scalar(QStringLiteral("SELECT pg_terminate_backend(:p)"),
                      {{QStringLiteral("p"), pid}});
        QVERIFY_THROWS_EXCEPTION(DbError, db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 1);
        QVERIFY(db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong() != pid);
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO shd (送货单号) VALUES ('N2')"));
        tx.commit();
        QCOMPARE(other->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 2);
    }

    void noteNumberIsUnique() {
        TempDatabase t;
        t->exec(QStringLiteral("INSERT INTO shd (送货单号) VALUES ('2026120001')"));
        QVERIFY_THROWS_EXCEPTION(
            DbError, t->exec(QStringLiteral("INSERT INTO shd (送货单号) VALUES ('2026120001')")));
    }

    void refusesWhatIsNotItsDatabase() {
        {
            // Newer than this program.
            TempDatabase t;
            t->exec(QStringLiteral("UPDATE dd_schema SET version = 99"));
            t.close();
            QVERIFY_THROWS_EXCEPTION(DbError, t.reopen());
        }
        {
            // An empty database is not created unless asked to.
            TempDatabase t(false);
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     Database::open(t.url(), Database::OpenMode::MustExist));
            QCOMPARE(t->tables().size(), 0);
        }
        {
            // Someone else's tables.
            TempDatabase t(false);
            t->exec(QStringLiteral("CREATE TABLE other (x INTEGER)"));
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     Database::open(t.url(), Database::OpenMode::CreateIfMissing));
        }
    }

    void sqliteFileErrors() {
        if (dd::test::usingPostgres()) QSKIP("SQLite files only");
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("none/kxdb.db"));
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(QStringLiteral("sqlite:") + missing));
        QVERIFY(!QFile::exists(missing));
        const QString garbage = dir.filePath(QStringLiteral("kxdb.db"));
        QFile f(garbage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(garbage));
        QCOMPARE(QFile(garbage).size(), 4096);
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(QStringLiteral("mysql://x/y")));
    }

    // What the about box shows of the connection: where the data is, never the password.
    void descriptionNamesTheDatabaseWithoutPassword_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sqlite file")
            << "sqlite:/srv/firm/kxdb.db"
            << "SQLite 文件 " + QDir::toNativeSeparators("/srv/firm/kxdb.db");
        QTest::newRow("server with password") << "postgresql://dd:s3cret@db.local:5433/firm"
                                              << "PostgreSQL db.local:5433/firm（用户 dd）";
        QTest::newRow("database named after the user") << "postgres://clerk:pw@10.0.0.2"
                                                       << "PostgreSQL 10.0.0.2/clerk（用户 clerk）";
        QTest::newRow("schema") << "postgresql://dd:pw@h/firm?schema=branch2"
                                << "PostgreSQL h/firm（用户 dd）（模式 branch2）";
        QTest::newRow("unknown scheme") << "mysql://u:pw@x/y"
                                        << "未知数据库";
    }
    void descriptionNamesTheDatabaseWithoutPassword() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const QString text = DataFolder::describe(url);
        QCOMPARE(text, expected);
        QVERIFY(!text.contains(QStringLiteral("s3cret")));
        QVERIFY(!text.contains(QStringLiteral(":pw")));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
