// The cheque register and the texts a cheque is printed with, on the engine under test.
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"
#include "cheques/ChequePrint.h"
#include "cheques/Cheques.h"
#include "cheques/TemplateFiles.h"
#include "core/Capitals.h"
#include "data/BuiltinTemplates.h"
#include "data/Database.h"
#include "report/TemplateXml.h"

using namespace dd;

namespace {

// Builds a cheque map on top of Cheques::blank(): payee and currency go in as plain fields, then
// the amount goes through Cheques::setAmount, and std::nullopt stands for a cheque with no amount.
// The currency defaults to 人民币.
QVariantMap cheque(const QString& payee, std::optional<double> amount,
                   const QString& currency = QStringLiteral("人民币")) {
    QVariantMap c = Cheques::blank();
    c.insert(QStringLiteral("收款人"), payee);
    c.insert(QStringLiteral("币别"), currency);
    // The tests read 金额大写 from maps built here, so the capital text is expected to exist once this
    // call returns. With std::nullopt they expect that text to be empty.
    Cheques::setAmount(c, amount);
    return c;
}

}  // namespace

// Each private slot is one test case, and a slot ending in _data feeds rows to the slot of the
// same name without the suffix.
class TestCheques : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        // Points the runtime directory at the temp folder before any test runs, so Qt has a
        // directory to use when the environment gives none.
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
    }

    void datesInChequeCapitals_data() {
        QTest::addColumn<QDate>("day");
        // The six texts follow the same order as the six columns read in datesInChequeCapitals.
        QTest::addColumn<QStringList>("texts");  // 年大 月大 日大 年小 月小 日小
        auto row = [](const char* name, QDate d, const char* texts) {
            QTest::newRow(name) << d << QString::fromUtf8(texts).split(QLatin1Char(' '));
        };
        // The rows cover one-digit, teen and round months and days. The rows themselves show the
        // zero rule: months 1, 2 and 10 get a leading 零, and so do day 5 and days 10, 20 and 30.
        // Month 3 and day 13, for example, have none.
        row("2009-03-13", QDate(2009, 3, 13), "贰零零玖 叁 壹拾叁 2009 03 13");
        row("2010-10-20", QDate(2010, 10, 20), "贰零壹零 零壹拾 零贰拾 2010 10 20");
        row("2011-02-05", QDate(2011, 2, 5), "贰零壹壹 零贰 零伍 2011 02 05");
        row("2011-11-11", QDate(2011, 11, 11), "贰零壹壹 壹拾壹 壹拾壹 2011 11 11");
        row("2012-01-31", QDate(2012, 1, 31), "贰零壹贰 零壹 叁拾壹 2012 01 31");
        row("2020-12-30", QDate(2020, 12, 30), "贰零贰零 壹拾贰 零叁拾 2020 12 30");
        row("2026-09-10", QDate(2026, 9, 10), "贰零贰陆 玖 零壹拾 2026 09 10");
        row("2026-08-19", QDate(2026, 8, 19), "贰零贰陆 捌 壹拾玖 2026 08 19");
    }
    void datesInChequeCapitals() {
        QFETCH(QDate, day);
        QFETCH(QStringList, texts);
        QVariantMap c = Cheques::blank();
        // setDate writes all six date fields at once. dateOf must then read the same day back from
        // them.
        Cheques::setDate(c, day);
        const QStringList columns = {"日期年大", "日期月大", "日期日大",
                                     "日期年小", "日期月小", "日期日小"};
        QStringList got;
        for (const QString& col : columns)
            got << c.value(col).toString();
        QCOMPARE(got, texts);
        QCOMPARE(Cheques::dateOf(c), day);
    }

    // The amount box, the digit cells and the stub in each currency.
    void amountsInTheFourCurrencies_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QString>("mark");
        // Among the expected digit texts, "USD123450" for 1234.5 shows the digit cells carry the
        // amount in cents with the mark in front. For 0.05 the cells hold just "HKD5", with no
        // leading zeros.
        QTest::addColumn<QVariant>("jexx");  // invalid: not written
        QTest::addColumn<QString>("cje");
        QTest::addColumn<QString>("capitals");
        const QString c1234 = QStringLiteral("壹仟贰佰叁拾肆圆伍角整");
        QTest::newRow("美元") << "美元" << QVariant(1234.5) << "USD" << QVariant("USD123450")
                              << "USD1234.50" << c1234;
        QTest::newRow("人民币") << "人民币" << QVariant(1234.5) << "￥" << QVariant("￥123450")
                                << "￥1234.50" << c1234;
        QTest::newRow("港币") << "港币" << QVariant(0.05) << "HKD" << QVariant("HKD5") << "HKD0.05"
                              << "伍分";
        // The largest accepted amount fills fifteen digit cells. Its capitals are compared with
        // Capitals::text itself rather than a typed string.
        QTest::newRow("欧元, large")
            << "欧元" << QVariant(9999999999999.99) << "EUR" << QVariant("EUR999999999999999")
            << "EUR9999999999999.99" << Capitals::text(9999999999999.99);
        // For a currency with no mark, the mark is empty and jexx is not written at all. cje is
        // then the bare amount.
        QTest::newRow("unknown currency")
            << "日元" << QVariant(1234.5) << "" << QVariant() << "1234.50" << c1234;
        // Without an amount, jexx is still written, but as an empty string. cje and the capitals
        // are empty too.
        QTest::newRow("no amount") << "人民币" << QVariant() << "￥" << QVariant("") << ""
                                   << "";
        QTest::newRow("zero") << "人民币" << QVariant(0.0) << "￥" << QVariant("￥0") << "￥0.00"
                              << "零圆整";
    }
    void amountsInTheFourCurrencies() {
        QFETCH(QString, currency);
        QFETCH(QVariant, amount);
        QFETCH(QString, mark);
        QFETCH(QVariant, jexx);
        QFETCH(QString, cje);
        QFETCH(QString, capitals);
        // An invalid QVariant in the row means no amount, so it maps to std::nullopt.
        const std::optional<double> a =
            amount.isValid() ? std::optional<double>(amount.toDouble()) : std::nullopt;
        const QVariantMap c = cheque(QStringLiteral("甲"), a, currency);
        QCOMPARE(Cheques::currencyMark(currency), mark);
        QCOMPARE(c.value(QStringLiteral("金额大写")).toString(), capitals);
        const auto texts = ChequePrint::texts(c, ChequeVariant::Landscape, QString());
        // Checking presence separately tells "not written" apart from "written empty", which the
        // no-amount row relies on.
        QCOMPARE(texts.contains(QStringLiteral("jexx")), jexx.isValid());
        if (jexx.isValid()) QCOMPARE(texts.value(QStringLiteral("jexx")), jexx.toString());
        QCOMPARE(texts.value(QStringLiteral("cje")), cje);
        QCOMPARE(texts.value(QStringLiteral("jedx")), capitals);
    }

    // Printing: every object gets its column; an unknown currency keeps the template's digit
    // text; the variants without a stub leave the stub's objects alone.
    void fillingTheTemplate() {
        // The currency 日元 has no mark, so the template's own jexx text must survive the fill. The
        // apostrophe in the payee checks that quoting does not alter the text.
        QVariantMap c = cheque(QStringLiteral("杭州恒通's"), 1234.5, QStringLiteral("日元"));
        Cheques::setDate(c, QDate(2009, 3, 13));
        c.insert(QStringLiteral("银行名称"), QStringLiteral("中国工商银行"));
        c.insert(QStringLiteral("存根银行"), QStringLiteral("工行杭州分行"));
        c.insert(QStringLiteral("用途"), QStringLiteral("货款"));
        c.insert(QStringLiteral("单位主管"), QStringLiteral("王"));
        for (ChequeVariant v : ChequePrint::variants()) {
            // A fresh Report for each variant keeps one variant's fill from showing up in the next
            // one's checks.
            report::Report r;
            QVERIFY(r.load(BuiltinTemplates::xml(QStringLiteral("gsxjhd.xml"))));
            // Presetting jexx and cgyx makes it visible when fill leaves an object untouched.
            r.setText(QStringLiteral("jexx"), QStringLiteral("模板"));
            r.setText(QStringLiteral("cgyx"), QStringLiteral("存根模板"));
            ChequePrint::fill(r, c, v, QStringLiteral("8899"));
            const QString marker = ChequePrint::marker(v);
            QCOMPARE(r.object(QStringLiteral("skr"))->text, QStringLiteral("杭州恒通's"));
            QCOMPARE(r.object(QStringLiteral("yyd"))->text, QStringLiteral("贰零零玖"));
            QCOMPARE(r.object(QStringLiteral("mm"))->text, QStringLiteral("8899"));
            QCOMPARE(r.object(QStringLiteral("jexx"))->text, QStringLiteral("模板"));
            // Only variants with a stub put the stub bank into cgyx. Without a stub, the preset
            // text must remain.
            QCOMPARE(r.object(QStringLiteral("cgyx"))->text, ChequePrint::hasStub(v)
                                                                 ? QStringLiteral("工行杭州分行")
                                                                 : QStringLiteral("存根模板"));
            QCOMPARE(r.object(QStringLiteral("zg"))->text,
                     ChequePrint::hasStub(v) ? QStringLiteral("王") : QString());
            // The picture of the cheque shows in the preview.
            QVERIFY(!r.object(QStringLiteral("zpbj"))->picture.isNull());
            // The cheque picture is loaded for the preview but flagged as not printable.
            QVERIFY(!r.object(QStringLiteral("zpbj"))->printable);
            // A variant must be found again from its marker, from its menu text, and from its file
            // name minus the last four characters.
            QVERIFY2(ChequePrint::variantNamed(marker) == v, qPrintable(marker));
            QVERIFY(ChequePrint::variantNamed(ChequePrint::menuText(v)) == v);
            QVERIFY(ChequePrint::variantNamed(ChequePrint::fileName(v).chopped(4)) == v);
        }
        // An unknown name yields no variant.
        QVERIFY(!ChequePrint::variantNamed(QStringLiteral("斜打")));
    }

    void typedAmounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("amount");  // invalid: refused; null: no amount
        QTest::addColumn<QString>("refusal");
        // A valid but null double means parsing succeeds with no amount. Blank input is accepted
        // as "no amount", not refused.
        QTest::newRow("empty") << "  " << QVariant(QMetaType(QMetaType::Double)) << "";
        QTest::newRow("plain") << "1234.5" << QVariant(1234.5) << "";
        QTest::newRow("separators") << "1,234.50" << QVariant(1234.5) << "";
        QTest::newRow("cents only") << ".05" << QVariant(0.05) << "";
        QTest::newRow("largest") << "9999999999999.99" << QVariant(9999999999999.99) << "";
        QTest::newRow("letters") << "12a" << QVariant() << "金额\"12a\"不是有效的数值!";
        // Full-width digits are accepted as ordinary digits.
        QTest::newRow("full-width") << "１２３.５" << QVariant(123.5) << "";
        QTest::newRow("not finite") << "inf" << QVariant() << "不是有效的数值";
        QTest::newRow("negative") << "-5" << QVariant() << "不能为负数";
        // Three decimal places are refused rather than rounded.
        QTest::newRow("mills") << "1.005" << QVariant() << "最多两位小数";
        // 10000000000000 is refused while 9999999999999.99 passes, so the ceiling lies between
        // them.
        QTest::newRow("too large") << "10000000000000" << QVariant() << "太大";
    }
    void typedAmounts() {
        QFETCH(QString, text);
        QFETCH(QVariant, amount);
        QFETCH(QString, refusal);
        const auto parsed = Cheques::parseAmount(text);
        // parsed.ok() must match whether the row expects a value at all. For refusals, only a
        // fragment of the message is checked.
        QCOMPARE(parsed.ok(), amount.isValid());
        if (!parsed.ok()) {
            QVERIFY2(parsed.refusal().message.contains(refusal),
                     qPrintable(parsed.refusal().message));
            return;
        }
        // A null expected value means success with an empty optional.
        QCOMPARE(parsed.value().has_value(), !amount.isNull());
        if (!amount.isNull()) QCOMPARE(*parsed.value(), amount.toDouble());
    }

    // Stored and read back in number order; a batch of new and changed rows is written as one.
    void registerKeepsItsRows() {
        // Each database test gets its own temporary database, so row counts and numbers start
        // fresh.
        test::TempDatabase t;
        Cheques reg(t.db());
        QVariantMap first = cheque(QStringLiteral("甲's"), 100);
        Cheques::setDate(first, QDate(2011, 2, 5));
        const qint64 n1 = reg.insert(first);
        const qint64 n2 = reg.insert(cheque(QStringLiteral("乙"), std::nullopt));
        // Numbers are handed out consecutively.
        QCOMPARE(n2, n1 + 1);
        QList<QVariantMap> rows = reg.list();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(QStringLiteral("收款人")).toString(), QStringLiteral("甲's"));
        QCOMPARE(rows[0].value(QStringLiteral("日期月大")).toString(), QStringLiteral("零贰"));
        QCOMPARE(rows[0].value(QStringLiteral("金额小写")).toDouble(), 100.0);
        // A cheque without an amount is stored with a null amount and empty capitals.
        QVERIFY(rows[1].value(QStringLiteral("金额小写")).isNull());
        QCOMPARE(rows[1].value(QStringLiteral("金额大写")).toString(), QString());

        // Change one, add one: both land.
        Cheques::setAmount(rows[1], 88.8);
        QList<QVariantMap> batch = {rows[1], cheque(QStringLiteral("丙"), 5)};
        QVERIFY(reg.saveAll(batch).ok());
        // saveAll writes the newly assigned number back into the caller's list. Here that is n2 +
        // 1, the next number in sequence.
        QCOMPARE(batch[1].value(QStringLiteral("编号")).toLongLong(), n2 + 1);
        QCOMPARE(reg.find(n2)->value(QStringLiteral("金额大写")).toString(),
                 QStringLiteral("捌拾捌圆捌角整"));

        // A row deleted meanwhile (another workstation) refuses the whole batch.
        QVERIFY(reg.remove(n1));
        // Removing a number that is already gone returns false.
        QVERIFY(!reg.remove(n1));
        // The new row comes first and the deleted row second. The checks below show that neither
        // lands: the count stays at 2 and the new row gets no number, so the batch is all or
        // nothing.
        QList<QVariantMap> stale = {cheque(QStringLiteral("丁"), 1), rows[0]};
        const Result r = reg.saveAll(stale);
        QVERIFY(!r.ok());
        // The refusal names the missing cheque number.
        QVERIFY(r.refusal().message.contains(QString::number(n1)));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM zp")).toInt(), 2);
        QVERIFY(!stale[0].contains(QStringLiteral("编号")) ||
                stale[0].value(QStringLiteral("编号")).isNull());
    }

    // Two workstations adding cheques at the same time never share a number.
    void concurrentAddsTakeDistinctNumbers() {
        test::TempDatabase t;
        // Each thread opens its own connection from the URL instead of sharing t's connection.
        const QString url = t.url();
        constexpr int kEach = 15;
        std::vector<QList<qint64>> taken(2);
        std::vector<QString> errors(2);
        // Each worker writes only its own slot in taken and errors, so the two threads never touch
        // the same entry.
        auto work = [&](int w) {
            try {
                auto db = Database::open(url);
                Cheques reg(*db);
                for (int i = 0; i < kEach; ++i)
                    taken[size_t(w)] << reg.insert(cheque(QStringLiteral("w%1").arg(w), i));
            } catch (const DbError& e) {
                errors[size_t(w)] = e.message();
            }
        };
        std::thread a(work, 0), b(work, 1);
        a.join();
        b.join();
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());
        QSet<qint64> all;
        for (const auto& list : taken)
            for (qint64 n : list)
                all.insert(n);
        // Thirty distinct numbers in the set means no insert was handed a number already taken.
        // The COUNT(DISTINCT) query checks the same thing in the table.
        QCOMPARE(all.size(), 2 * kEach);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(DISTINCT 编号) FROM zp")).toInt(),
                 2 * kEach);
    }

    // The payment password is printed on the cheque and stored nowhere.
    void passwordIsPrintedNotStored() {
        test::TempDatabase t;
        QTemporaryDir dir;
        Cheques reg(t.db());
        QVariantMap c = cheque(QStringLiteral("杭州恒通管业"), 1234.5, QStringLiteral("美元"));
        Cheques::setDate(c, QDate(2010, 10, 20));
        const qint64 n = reg.insert(c);
        const QString password = QStringLiteral("735916");
        const auto stored = reg.find(n);
        QVERIFY(stored);
        // The password goes only to prepare and never into the stored row. The empty temporary
        // folder means the built-in layout is used.
        const auto filled =
            ChequePrint::prepare(dir.path(), ChequeVariant::Landscape, *stored, password);
        QVERIFY(filled.ok());
        const QString pdf = dir.filePath(QStringLiteral("cheque.pdf"));
        QVERIFY(filled.value().renderToPdf(pdf));
        const QString text = dd::test::squeeze(dd::test::pdfText(pdf));
        for (const QString& must :
             {password, QStringLiteral("USD1234.50"), QStringLiteral("壹仟贰佰叁拾肆圆伍角整"),
              QStringLiteral("零壹拾"), QStringLiteral("零贰拾"), QStringLiteral("杭州恒通管业")})
            QVERIFY2(text.contains(must), qPrintable(must + QStringLiteral(" not in ") + text));
        // Digit cells: one character per cell.
        QVERIFY2(text.contains(QStringLiteral("USD 1 2 3 4 5 0")), qPrintable(text));
        // The cheque picture is shown, never printed.
        QCOMPARE(dd::test::pdfImageCount(pdf), 0);
        // Every column of every stored row is scanned for the password text.
        QSqlQuery q = t->query(QStringLiteral("SELECT * FROM zp"));
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                QVERIFY(!q.value(i).toString().contains(password));
    }

    // The data folder's file wins over the built-in layout; a damaged file is refused, never
    // replaced by the built-in one, and kept beside when a new layout is saved over it.
    void userTemplateFilesAreKept() {
        QTemporaryDir dir;
        const TemplateFiles files(dir.path());
        const QString file = QStringLiteral("gsxjhd.xml");
        // With no file in the data folder, load falls back to the built-in XML and marks the
        // result as built-in.
        auto loaded = files.load(file);
        QVERIFY(loaded.ok());
        QVERIFY(loaded->builtIn);
        QCOMPARE(loaded->xml, BuiltinTemplates::xml(file));

        report::Report r;
        QVERIFY(r.load(loaded->xml));
        // The payee box is moved 1.5 to the right so the saved layout differs from the built-in
        // one.
        r.object(QStringLiteral("skr"))->rect.translate(1.5, 0);
        QVERIFY(files.save(file, r.toXml()).ok());
        // Installing the missing files at start leaves the user's layout alone.
        QCOMPARE(
            BuiltinTemplates::installFiles(dir.path()),
            QStringList({"jhdzd.xml", "gsxjzd.xml", "wcgzphd.xml", "wcgzpzd.xml", "sptm.xml"}));
        loaded = files.load(file);
        QVERIFY(!loaded->builtIn);
        QVERIFY(r.load(loaded->xml));
        // The built-in layout is parsed separately to show that the loaded rectangle is exactly
        // the moved one.
        const auto builtin = report::TemplateXml::parse(BuiltinTemplates::xml(file), nullptr);
        QCOMPARE(r.object(QStringLiteral("skr"))->rect,
                 builtin->object(QStringLiteral("skr"))->rect.translated(1.5, 0));

        // Overwriting the file with an unusable band kind makes it a damaged template.
        QFile damaged(files.path(file));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("<report><band kind=\"nonsense\"/></report>");
        damaged.close();
        loaded = files.load(file);
        QVERIFY(!loaded.ok());
        // The refusal message includes the file's path.
        QVERIFY2(loaded.refusal().message.contains(files.path(file)),
                 qPrintable(loaded.refusal().message));
        // Printing is refused as well, rather than quietly using the built-in layout.
        const auto printed = ChequePrint::prepare(dir.path(), ChequeVariant::Landscape,
                                                  cheque(QStringLiteral("甲"), 1), QString());
        QVERIFY(!printed.ok());
        // Text that is not a template is not saved.
        QVERIFY(!files.save(file, "not a template").ok());
        // A valid save over the damaged file succeeds and keeps the damaged bytes in a .bak file
        // beside it.
        QVERIFY(files.save(file, BuiltinTemplates::xml(file)).ok());
        QFile backup(files.path(file) + QStringLiteral(".bak"));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), QByteArray("<report><band kind=\"nonsense\"/></report>"));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestCheques)
#include "tst_cheques.moc"
