/*
 * Reads and writes the zp cheque register and turns a cheque's date and amount into the texts a
 * cheque form prints. Rows travel as QVariantMaps keyed by column name. rowOf builds them from
 * query records, and saveAll writes them back in one transaction: it updates the numbered rows,
 * inserts the rest under fresh 编号 values, and copies those numbers into the rows only after the
 * commit. The date and amount helpers are static and touch only the map they are given. Every
 * amount text is built from the whole cents of cents(), so the capitals, digit cells, stub and
 * amount box agree on rounding.
 */
#include "cheques/Cheques.h"

#include <QSqlRecord>
#include <cmath>

#include "core/Capitals.h"
#include "core/Money.h"
#include "data/Database.h"

namespace dd {

namespace {

// Column names the code below treats specially; 编号 is not among columns() and is handled apart
// from them.
const QString kNumber = QStringLiteral("编号");
const QString kAmount = QStringLiteral("金额小写");
const QString kCapitals = QStringLiteral("金额大写");
const QString kCurrency = QStringLiteral("币别");

// d must be 0–9, since it indexes the ten capitals of the literal by position; yearCapitals maps
// each figure of the year through it.
QString digit(int d) {
    return QString(QStringLiteral("零壹贰叁肆伍陆柒捌玖").at(d));
}

// 1..31 in capitals with 拾 for the tens: 11 "壹拾壹", 20 "贰拾".
QString smallNumber(int n) {
    // Only tens and units are built, so n is taken as below 100; below 10 it is a single capital
    // without 拾, e.g. 5 gives 伍.
    if (n < 10) return digit(n);
    QString s = digit(n / 10) + QStringLiteral("拾");
    if (n % 10) s += digit(n % 10);
    return s;
}

// Whole cents, rounded as money is everywhere in the program.
qint64 cents(double amount) {
    // Rounded with round2 first and llround after multiplying by 100, so 1234.5 becomes 123450
    // cents and a binary value just under a whole cent is rounded, not truncated.
    return std::llround(Money::round2(amount) * 100.0);
}

// An empty text becomes a typed NULL string, so empty boxes are stored as NULL rather than as ''.
QVariant textOrNull(const QVariant& v) {
    const QString s = v.toString();
    return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s);
}

}  // namespace

Cheques::Cheques(Database& db) : m_db(db) {}

const QStringList& Cheques::columns() {
    // This order fixes the :cN parameter numbers in saveAll; 编号 is left out because saveAll
    // assigns it.
    static const QStringList c = {"银行名称",   "日期年大",  "日期月大", "日期日大", "付款行名称",
                                  "出票人帐号", "金额大写",  "金额小写", "存根银行", "附加信息1",
                                  "附加信息2",  "附加信息3", "日期年小", "日期月小", "日期日小",
                                  "收款人",     "用途",      "单位主管", "会计",     "币别"};
    return c;
}

const QStringList& Cheques::currencies() {
    static const QStringList c = {"人民币", "美元", "港币", "欧元"};
    return c;
}

// 金额小写 starts as an invalid QVariant (no amount) and every other column as an empty string; the
// currency is then overwritten.
QVariantMap Cheques::blank() {
    QVariantMap row;
    for (const QString& c : columns())
        row.insert(c, c == kAmount ? QVariant() : QVariant(QString()));
    row.insert(kCurrency, QStringLiteral("人民币"));
    return row;
}

namespace {
QVariantMap rowOf(const QSqlRecord& r) {
    QVariantMap row;
    for (const QString& c : Cheques::columns()) {
        const QVariant v = r.value(c);
        // The amount stays numeric or null so amountOf can tell no amount from zero; any other
        // NULL column becomes an empty string, as in blank().
        if (c == kAmount)
            row.insert(c, v.isNull() ? QVariant() : QVariant(v.toDouble()));
        else
            row.insert(c, v.isNull() ? QString() : v.toString());
    }
    const QVariant n = r.value(kNumber);
    // A NULL 编号 gives an invalid QVariant, which saveAll treats the same as a row not stored yet.
    row.insert(kNumber, n.isNull() ? QVariant() : QVariant(n.toLongLong()));
    return row;
}
}  // namespace

QList<QVariantMap> Cheques::list() {
    QList<QVariantMap> rows;
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT * FROM zp ORDER BY 编号"));
    while (q.next())
        rows << rowOf(q.record());
    return rows;
}

std::optional<QVariantMap> Cheques::find(qint64 number) {
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT * FROM zp WHERE 编号 = :n"),
                                    {{QStringLiteral("n"), number}});
    if (!q.next()) return std::nullopt;
    return rowOf(q.record());
}

qint64 Cheques::insert(const QVariantMap& cheque) {
    QList<QVariantMap> rows{cheque};
    // The number is removed so saveAll takes the insert path and assigns a new one, even when the
    // caller's map held a number.
    rows.first().remove(kNumber);
    // A new row alone is never refused: only updates of deleted rows are.
    (void)saveAll(rows);
    // saveAll writes the new number into this copy after its commit; the caller's cheque is left
    // without it.
    return rows.first().value(kNumber).toLongLong();
}

Result Cheques::saveAll(QList<QVariantMap>& rows) {
    QStringList names = columns();
    QStringList params;
    QStringList sets;
    // Parameter i binds names[i] in both the INSERT list and the UPDATE SET list; e.g. :c7 is 金额小写
    // in both.
    for (int i = 0; i < names.size(); ++i) {
        params << QStringLiteral(":c%1").arg(i);
        sets << QStringLiteral("%1 = :c%2").arg(names[i]).arg(i);
    }
    auto values = [&](const QVariantMap& row) {
        Params p;
        for (int i = 0; i < names.size(); ++i) {
            const QVariant v = row.value(names[i]);
            // A missing amount or one held as empty text goes in as a typed NULL double, otherwise
            // as a number; text columns go through textOrNull.
            if (names[i] == kAmount)
                p.append({QStringLiteral("c%1").arg(i), v.isNull() || v.toString().isEmpty()
                                                            ? QVariant(QMetaType(QMetaType::Double))
                                                            : QVariant(v.toDouble())});
            else
                p.append({QStringLiteral("c%1").arg(i), textOrNull(v)});
        }
        return p;
    };

    QList<std::pair<int, qint64>> assigned;
    Transaction tx(m_db);
    bool locked = false;
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap& row = rows[i];
        const QVariant number = row.value(kNumber);
        Params p = values(row);
        // A number means the row is stored already, so it is updated in place.
        if (!number.isNull() && number.isValid()) {
            p.append({QStringLiteral("n"), number.toLongLong()});
            const int n = m_db.exec(QStringLiteral("UPDATE zp SET %1 WHERE 编号 = :n")
                                        .arg(sets.join(QStringLiteral(", "))),
                                    p);
            // Zero rows touched means the cheque was deleted meanwhile. Returning here skips
            // tx.commit(), and numbers are copied back only after it, so no row of rows changes.
            if (n == 0)
                return Refusal::warning(
                    QStringLiteral("支票记录 %1 已被删除, 没有保存任何修改, 请重新打开支票打印。")
                        .arg(number.toLongLong()));
            continue;
        }
        // Two workstations adding cheques at once must not take the same number.
        if (!locked) {
            // The lock is taken once, before the first insert, and only when the dialect gives a
            // statement for it; an empty text means none is run.
            const QString lock = m_db.dialect().lockTable(QStringLiteral("zp"));
            if (!lock.isEmpty()) m_db.exec(lock);
            locked = true;
        }
        // Read inside the same transaction after the earlier inserts, so several new rows get
        // consecutive numbers: with 12 as the maximum, two new rows get 13 and 14.
        const qint64 next =
            m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(编号), 0) + 1 FROM zp")).toLongLong();
        p.append({QStringLiteral("n"), next});
        m_db.exec(QStringLiteral("INSERT INTO zp (%1, 编号) VALUES (%2, :n)")
                      .arg(names.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))),
                  p);
        // Kept by index and applied after the loop, so a refusal on a later row leaves the earlier
        // new rows without numbers.
        assigned.append({i, next});
    }
    tx.commit();
    for (const auto& [i, number] : assigned)
        rows[i].insert(kNumber, number);
    return done();
}

bool Cheques::remove(qint64 number) {
    // Only an affected row count above zero gives true; a cheque already gone gives false.
    return m_db.exec(QStringLiteral("DELETE FROM zp WHERE 编号 = :n"),
                     {{QStringLiteral("n"), number}}) > 0;
}

QString Cheques::yearCapitals(int year) {
    QString s;
    // The year is zero-padded to four figures first, so 987 is written as the four capitals of
    // 0987.
    for (const QChar c : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')))
        s += digit(c.digitValue());
    return s;
}

QString Cheques::monthCapitals(int month) {
    // 零 keeps anything from being written before a month that could be made larger.
    const QString s = smallNumber(month);
    return month <= 2 || month == 10 ? QStringLiteral("零") + s : s;
}

QString Cheques::dayCapitals(int day) {
    const QString s = smallNumber(day);
    // day % 10 == 0 catches 10, 20 and 30, where smallNumber ends in 拾.
    return day < 10 || day % 10 == 0 ? QStringLiteral("零") + s : s;
}

void Cheques::setDate(QVariantMap& cheque, const QDate& day) {
    // An invalid day leaves all six columns as they were.
    if (!day.isValid()) return;
    cheque.insert(QStringLiteral("日期年大"), yearCapitals(day.year()));
    cheque.insert(QStringLiteral("日期月大"), monthCapitals(day.month()));
    cheque.insert(QStringLiteral("日期日大"), dayCapitals(day.day()));
    cheque.insert(QStringLiteral("日期年小"), QString::number(day.year()));
    // Month and day figures are zero-padded to two digits, e.g. month 3 and day 7 give "03" and
    // "07".
    cheque.insert(QStringLiteral("日期月小"),
                  QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0')));
    cheque.insert(QStringLiteral("日期日小"),
                  QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0')));
}

QDate Cheques::dateOf(const QVariantMap& cheque) {
    bool y = false, m = false, d = false;
    // Each figure must parse as an integer, and QDate itself turns an impossible combination such
    // as month 2, day 30 into an invalid date.
    const QDate day(cheque.value(QStringLiteral("日期年小")).toString().toInt(&y),
                    cheque.value(QStringLiteral("日期月小")).toString().toInt(&m),
                    cheque.value(QStringLiteral("日期日小")).toString().toInt(&d));
    return y && m && d ? day : QDate();
}

Outcome<std::optional<double>> Cheques::parseAmount(const QString& text) {
    // Money::parse tells text that is not a number (valid false) apart from empty text (valid with
    // no value).
    const TypedNumber typed = Money::parse(text);
    if (!typed.valid) return Money::notANumber(text.trimmed(), QStringLiteral("金额"));
    // An empty box is accepted as no amount, not as zero.
    if (!typed.value) return std::optional<double>();
    const double v = *typed.value;
    if (v < 0) return Refusal::warning(QStringLiteral("支票金额不能为负数!"));
    // A value that rounding to cents changes has more than two decimals, e.g. 12.345, and is
    // refused.
    if (Money::round2(v) != v)
        return Refusal::warning(QStringLiteral("支票金额最多两位小数 (到分)!"));
    // Thirteen figures before the point fill every digit cell a cheque has and more.
    if (v >= 1e13) return Refusal::warning(QStringLiteral("支票金额太大!"));
    return std::optional<double>(v);
}

void Cheques::setAmount(QVariantMap& cheque, std::optional<double> amount) {
    // The capitals come from the amount rounded to whole cents, so they match the digit and stub
    // texts; a missing amount clears both columns.
    cheque.insert(kAmount, amount ? QVariant(*amount) : QVariant());
    cheque.insert(kCapitals, amount ? Capitals::text(double(cents(*amount)) / 100.0) : QString());
}

std::optional<double> Cheques::amountOf(const QVariantMap& cheque) {
    const QVariant v = cheque.value(kAmount);
    // An empty string counts as no amount, so '' in 金额小写 reads the same as NULL.
    if (v.isNull() || !v.isValid() || v.toString().isEmpty()) return std::nullopt;
    return v.toDouble();
}

QString Cheques::currencyMark(const QString& currency) {
    if (currency == QStringLiteral("人民币")) return QStringLiteral("￥");
    if (currency == QStringLiteral("美元")) return QStringLiteral("USD");
    if (currency == QStringLiteral("港币")) return QStringLiteral("HKD");
    if (currency == QStringLiteral("欧元")) return QStringLiteral("EUR");
    return {};
}

std::optional<QString> Cheques::digitAmount(const QString& currency, std::optional<double> amount) {
    const QString mark = currencyMark(currency);
    // An unknown currency gives nothing, while a known one with no amount gives an empty text, so
    // callers can tell the two apart.
    if (mark.isEmpty()) return std::nullopt;
    if (!amount) return QString();
    // Amounts are refused from thirteen figures on, so the cents never pass fifteen digits.
    return mark + QString::number(cents(*amount)).right(15);
}

QString Cheques::stubAmount(const QString& currency, std::optional<double> amount) {
    if (!amount) return {};
    // An unknown currency adds no mark here, which leaves just the figures.
    return currencyMark(currency) + amountText(amount);
}

QString Cheques::amountText(std::optional<double> amount) {
    if (!amount) return {};
    const qint64 c = cents(*amount);
    // Cents are split into whole units and a two-digit remainder: 123450 gives 1234.50, and 5
    // gives 0.05.
    return QStringLiteral("%1.%2").arg(c / 100).arg(c % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace dd
