/*
 * Implements the registry over the bbmc table. Every read starts from one SELECT of 编号, name, 排序
 * and a flag saying whether bc is set; formatOf turns each row into a PrintFormat, and the
 * template bytes are fetched by a second query only when needed. find is the single name lookup
 * that findTemplate, defaultTemplate, remove, importTemplate and exportFile all go through. The
 * default format is kept in the Settings row. Imports are parsed with TemplateXml before anything
 * is written, and exports go through QSaveFile.
 */
#include "FormatRegistry.h"

#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>
#include <algorithm>

#include "data/Database.h"
#include "data/Settings.h"
#include "report/TemplateXml.h"

namespace dd {

namespace {

// Only A–Z are folded (code 65 'A' plus 32 gives 97 'a'); accented, full-width and non-Latin
// letters are left as they are, so they must match exactly.
QChar asciiLower(QChar c) {
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QChar(c.unicode() + 32) : c;
}

// Column indexes follow the order of kSelect: 0 编号, 1 报表名称, 2 排序, 3 the template flag.
PrintFormat formatOf(const QSqlQuery& q) {
    PrintFormat f;
    f.id = q.value(0).toLongLong();
    f.name = q.value(1).toString();
    f.sortKey = q.value(2).toString();
    f.hasTemplate = q.value(3).toBool();
    return f;
}

// The CASE column tells whether a template is stored without transferring its bytes; findTemplate
// reads bc separately by 编号.
const QString kSelect =
    QStringLiteral("SELECT 编号, 报表名称, 排序, CASE WHEN bc IS NULL THEN 0 ELSE 1 END FROM bbmc");

}  // namespace

bool FormatRegistry::sameName(const QString& a, const QString& b) {
    // Folding maps one UTF-16 unit to one unit, so names of different length can never match.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

QList<PrintFormat> FormatRegistry::list() {
    QSqlQuery q = m_db.forwardQuery(kSelect);
    QList<PrintFormat> all;
    while (q.next())
        all.append(formatOf(q));
    // Sorted here rather than by ORDER BY: the server's collation would not compare plain text.
    std::stable_sort(all.begin(), all.end(), [](const PrintFormat& a, const PrintFormat& b) {
        // Compared as text, so keys "1", "10", "2" sort in that order; equal keys fall back to 编号,
        // giving a total order.
        const int c = QString::compare(a.sortKey, b.sortKey, Qt::CaseSensitive);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    return all;
}

std::optional<PrintFormat> FormatRegistry::find(const QString& name) {
    // Ordering by 编号 makes the case-folded fallback pick the lowest 编号: with rows 3 "abc" and 5
    // "ABC", find("ABC") returns 5 through the exact match, while find("Abc") returns 3.
    QSqlQuery q = m_db.forwardQuery(kSelect + QStringLiteral(" ORDER BY 编号"));
    std::optional<PrintFormat> found;
    while (q.next()) {
        const QString n = q.value(1).toString();
        if (n == name) return formatOf(q);
        if (!found && sameName(n, name)) found = formatOf(q);
    }
    return found;
}

std::optional<QByteArray> FormatRegistry::findTemplate(const QString& name) {
    const auto f = find(name);
    // A missing row and a NULL bc both give nothing; otherwise one more query reads the bytes by
    // 编号.
    if (!f || !f->hasTemplate) return std::nullopt;
    return m_db
        .scalar(QStringLiteral("SELECT bc FROM bbmc WHERE 编号 = :id"),
                {{QStringLiteral("id"), f->id}})
        .toByteArray();
}

QString FormatRegistry::defaultFormat() {
    return Settings(m_db).text(QStringLiteral("默认格式"));
}

void FormatRegistry::setDefaultFormat(const QString& name) {
    Settings(m_db).set(QStringLiteral("默认格式"), name);
}

Outcome<QByteArray> FormatRegistry::defaultTemplate() {
    const QString name = defaultFormat();
    // The refusals are checked in order: blank or whitespace-only name, then no such format, then
    // a format without template.
    if (name.trimmed().isEmpty())
        return Refusal::warning(QStringLiteral("没有设置默认送货单格式, 不能直接打印!"));
    const auto f = find(name);
    if (!f)
        return Refusal::warning(
            QStringLiteral("默认送货单格式\"%1\"不存在, 不能直接打印!").arg(name));
    const auto bytes = findTemplate(name);
    if (!bytes)
        return Refusal::warning(
            QStringLiteral("默认送货单格式\"%1\"没有报表模板, 不能直接打印!").arg(name));
    return *bytes;
}

Result FormatRegistry::checkPrintable(const QString& name) {
    // The statement check compares exactly and comes before the empty-name check.
    if (name == statementFormat())
        return Refusal::warning(QStringLiteral("客户对账单在统计报表打印！"));
    if (name.isEmpty()) return Refusal::warning(QStringLiteral("请先选择打印报表格式"));
    return done();
}

Result FormatRegistry::remove(const QString& name) {
    if (name == statementFormat())
        return Refusal::warning(QStringLiteral("请不要删除客户对账单格式！"));
    if (name.trimmed().isEmpty()) return Refusal::warning(QStringLiteral("请先选择报表格式"));
    const auto f = find(name);
    if (!f) return Refusal::warning(QStringLiteral("报表格式\"%1\"不存在!").arg(name));
    // The row is deleted by the 编号 find() matched, so a name differing only in ASCII case removes
    // that row.
    m_db.exec(QStringLiteral("DELETE FROM bbmc WHERE 编号 = :id"), {{QStringLiteral("id"), f->id}});
    return done();
}

Outcome<qint64> FormatRegistry::importTemplate(const QString& name, const QByteArray& bytes) {
    if (name.trimmed().isEmpty()) return Refusal::warning(QStringLiteral("请输入报表格式名称"));
    // size() counts UTF-16 units, so each Chinese character counts as one of the 50.
    if (name.size() > 50) return Refusal::warning(QStringLiteral("报表格式名称不能超过50个字"));
    // Checked now rather than when someone prints with it.
    QString error;
    if (!report::TemplateXml::parse(bytes, &error))
        return Refusal::warning(
            QStringLiteral("这个文件不是报表格式文件, 没有导入: %1").arg(error));
    // The lookup, the sort-key scan and the write all run inside the transaction, which is
    // committed only once the write is done.
    Transaction tx(m_db);
    qint64 id;
    if (const auto f = find(name)) {
        id = f->id;
        m_db.exec(QStringLiteral("UPDATE bbmc SET bc = :bc WHERE 编号 = :id"),
                  {{QStringLiteral("bc"), bytes}, {QStringLiteral("id"), id}});
    } else {
        // After the others: one more than the largest numeric sort key.
        qint64 last = 0;
        QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT 排序 FROM bbmc"));
        while (q.next())
            last = std::max(last, q.value(0).toString().trimmed().toLongLong());
        id = m_db.insert(
            QStringLiteral("INSERT INTO bbmc (报表名称, bc, 排序) VALUES (:n, :bc, :s)"),
            {{QStringLiteral("n"), name},
             {QStringLiteral("bc"), bytes},
             {QStringLiteral("s"), QString::number(last + 1)}},
            QStringLiteral("编号"));
    }
    tx.commit();
    return id;
}

Outcome<qint64> FormatRegistry::importFile(const QString& name, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Refusal::warning(QStringLiteral("无法打开文件 %1: %2").arg(path, f.errorString()));
    return importTemplate(name, f.readAll());
}

Result FormatRegistry::exportFile(const QString& name, const QString& path) {
    const auto bytes = findTemplate(name);
    if (!bytes)
        return Refusal::warning(QStringLiteral("报表格式\"%1\"没有报表模板, 无法导出!").arg(name));
    QSaveFile f(path);
    // An open failure, a short write or a failed commit all refuse; QSaveFile replaces the target
    // file only when commit succeeds.
    if (!f.open(QIODevice::WriteOnly) || f.write(*bytes) != bytes->size() || !f.commit())
        return Refusal::warning(QStringLiteral("无法写入文件 %1: %2").arg(path, f.errorString()));
    return done();
}

}  // namespace dd
