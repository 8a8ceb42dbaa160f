/*
 * Prepares a barcode label sheet for one product: parseCount checks the typed count, product reads
 * the product's row from table sp, and prepare loads the sptm.xml template and has bind point the
 * tmbdst dataset at that row and hide every position past the count. Each step returns a Refusal,
 * and prepare passes it on unchanged, so the caller shows a single message.
 */
#include "cheques/BarcodeLabels.h"

#include <QRegularExpression>
#include <QSqlRecord>

#include "cheques/TemplateFiles.h"
#include "data/Database.h"

namespace dd {

QStringList BarcodeLabels::positionObjects(int k) {
    QStringList names;
    // Position 7 gives barcode7, sj7, je7, y7, mc7, the object names the template uses for that
    // position.
    for (const char* stem : {"barcode", "sj", "je", "y", "mc"})
        names << QString::fromLatin1(stem) + QString::number(k);
    return names;
}

Outcome<int> BarcodeLabels::parseCount(const QString& text) {
    // Digits typed with a Chinese input method come full-width.
    const QString s = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (s.isEmpty()) return Refusal::info(QStringLiteral("请先输入打印条码数量!"));
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok) {
        // A whole number too long for an int is still a count far above 60.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        // For example, "99999999999" fails toInt but matches the pattern, so it gets the range
        // message. "-99999999999" gets the negative message.
        if (digits.match(s).hasMatch())
            return Refusal::warning(
                s.startsWith(QLatin1Char('-'))
                    ? QStringLiteral("打印条码数量不能为负数!")
                    : QStringLiteral("每页最多打印 60 个条码, 请输入 0~60 的数字!"));
        return Refusal::warning(
            QStringLiteral("打印条码数量“%1”不是整数, 请输入 0~60 的数字!").arg(text.trimmed()));
    }
    if (n < 0) return Refusal::warning(QStringLiteral("打印条码数量不能为负数!"));
    if (n > kPositions)
        return Refusal::warning(QStringLiteral("每页最多打印 60 个条码, 请输入 0~60 的数字!"));
    return n;
}

BarcodeLabels::BarcodeLabels(Database& db) : m_db(db) {}

Outcome<QVariantMap> BarcodeLabels::product(const QString& code) {
    if (code.trimmed().isEmpty()) return Refusal::info(QStringLiteral("请先选择要打印的商品!"));
    // ORDER BY 编号 makes the lowest-numbered row win when several rows share the same 商品编号.
    QSqlQuery q =
        m_db.forwardQuery(QStringLiteral("SELECT * FROM sp WHERE 商品编号 = :bh ORDER BY 编号"),
                          {{QStringLiteral("bh"), code}});
    if (!q.next()) return Refusal::warning(QStringLiteral("找不到商品“%1”!").arg(code));
    QVariantMap row;
    const QSqlRecord r = q.record();
    // Every column of the row is copied under its field name, so the template can read any product
    // field.
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}

void BarcodeLabels::bind(report::Report& report, const QVariantMap& product, int count) {
    report.setDataset(QStringLiteral("tmbdst"), QList<QVariantMap>{product});
    report.setCurrentRow(QStringLiteral("tmbdst"), 0);
    // Count 0 hides positions 1 through 60, count 60 hides none, and a negative count is treated
    // as 0.
    for (int k = std::max(0, count) + 1; k <= kPositions; ++k)
        for (const QString& name : positionObjects(k))
            report.setVisible(name, false);
}

Outcome<report::Report> BarcodeLabels::prepare(const QString& folder, const QString& code,
                                               int count) {
    const auto p = product(code);
    if (!p) return p.refusal();
    const auto loaded = TemplateFiles(folder).load(templateFile());
    if (!loaded) return loaded.refusal();
    report::Report r;
    if (!r.load(loaded->xml))
        return Refusal::warning(
            QStringLiteral("报表格式 %1 无法载入:\n%2").arg(loaded->path, r.errorString()));
    bind(r, *p, count);
    return r;
}

}  // namespace dd
