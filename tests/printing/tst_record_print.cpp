// Printing a stored note from the records: read whole under the note's lock, and a PDF whose
// writing or storing fails leaves the note, its stock and the folder as they were.
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "TempDatabase.h"
#include "core/NumberGenerator.h"
#include "data/Session.h"
#include "printing/RecordPrint.h"
#include "records/StatusWorkflow.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

void addUnprintedNote(Database& db, const QString& number) {
    db.exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 库存) VALUES ('A', '螺丝', 50)"));
    db.exec(QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 状态, 日期, 总金额) VALUES (:n, "
                           "'甲', '未打印', '2026年12月12日', 6)"),
            {{QStringLiteral("n"), number}});
    for (int i = 0; i < 2; ++i)
        db.exec(QStringLiteral("INSERT INTO shdsp (id, 送货单号, 商品编号, 名称, 数量, 售价, 金额) "
                               "VALUES (:i, :n, 'A', '螺丝', 1.5, 2, 3)"),
                {{QStringLiteral("i"), i + 1}, {QStringLiteral("n"), number}});
}

QString state(Database& db) {
    return db.scalar(QStringLiteral("SELECT 状态 FROM shd")).toString() + QLatin1Char('|') +
           db.scalar(QStringLiteral("SELECT 库存 FROM sp")).toString();
}

QStringList files(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

class TestRecordPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void firstPrintTakesStockOnceTheFileIsWritten() {
        TempDatabase t;
        addUnprintedNote(t.db(), QStringLiteral("N1"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("n1.pdf"));
        const auto printed = RecordPrint(t.db()).toPdf(QStringLiteral("N1"), {}, pdf);
        QVERIFY2(printed.ok(), printed.ok() ? "" : qPrintable(printed.refusal().message));
        QVERIFY(QFileInfo(pdf).size() > 0);
        QCOMPARE(state(t.db()), QStringLiteral("已打印|47"));
        QVERIFY(RecordPrint(t.db()).toPdf(QStringLiteral("N1"), {}, pdf).ok());
        QCOMPARE(state(t.db()), QStringLiteral("已打印|47"));
    }

    // What fails after the file is written (storing the first print) takes the file back; what
    // fails before (a template that cannot be read, a format without one) writes nothing.
    void failuresLeaveEverythingAsItWas_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("storing fails") << "store";
        QTest::newRow("unreadable template") << "template";
        QTest::newRow("format without template") << "format";
    }
    void failuresLeaveEverythingAsItWas() {
        QFETCH(QString, failure);
        TempDatabase t;
        addUnprintedNote(t.db(), QStringLiteral("N1"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("n1.pdf"));
        QString format;
        if (failure == QLatin1String("store")) {
            t->setFaultHook([](const QString& p) {
                if (p == QLatin1String("record-pdf:before-commit"))
                    throw DbError(QStringLiteral("断电"));
            });
        } else {
            format = QStringLiteral("坏格式");
            t->exec(QStringLiteral("INSERT INTO bbmc (报表名称, bc, 排序) VALUES (:f, :b, '9')"),
                    {{QStringLiteral("f"), format},
                     {QStringLiteral("b"), failure == QLatin1String("template")
                                               ? QVariant(QByteArray("<report version=\"1\"><band"))
                                               : QVariant(QMetaType(QMetaType::QByteArray))}});
        }
        const QString before = state(t.db());
        if (failure == QLatin1String("store")) {
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     RecordPrint(t.db()).toPdf(QStringLiteral("N1"), format, pdf));
        } else {
            QVERIFY(!RecordPrint(t.db()).toPdf(QStringLiteral("N1"), format, pdf).ok());
        }
        t->setFaultHook({});
        QCOMPARE(state(t.db()), before);
        QCOMPARE(files(dir), QStringList());
        QCOMPARE(t->transactionDepth(), 0);
    }

    // The note is deleted on another workstation while this one opens it for printing: the print
    // waits for the deletion and reports the note missing; it never prints a header without its
    // lines, and takes no stock.
    void noteDeletedWhileOpeningIsMissing() {
        TempDatabase t;
        addUnprintedNote(t.db(), QStringLiteral("N1"));
        auto other = t.openAnother();
        Transaction deleting(*other);
        QVERIFY(StatusWorkflow(*other, Session{QStringLiteral("Admin"), QStringLiteral("管理")})
                    .deleteNote(QStringLiteral("N1"))
                    .ok());
        const QString url = t.url();
        QString refusal;
        int lines = -1;
        std::unique_ptr<QThread> printing(QThread::create([&] {
            try {
                auto db = Database::open(url);
                const auto view = RecordPrint(*db).open(QStringLiteral("N1"));
                if (view.ok())
                    lines = int(view->lines.size());
                else
                    refusal = view.refusal().message;
            } catch (const DbError& e) {
                refusal = e.message();
            }
        }));
        printing->start();
        QVERIFY(!printing->wait(1000));  // waits for the deletion
        deleting.commit();
        QVERIFY(printing->wait(60000));
        QCOMPARE(lines, -1);
        QCOMPARE(refusal, QStringLiteral("送货单\"N1\"不存在!"));
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp")).toDouble(), 50.0);
    }
};

QTEST_MAIN(TestRecordPrint)
#include "tst_record_print.moc"
