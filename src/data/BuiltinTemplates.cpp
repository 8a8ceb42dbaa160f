/*
 * Keeps the built-in report templates as Qt resources under :/templates/. formats() pairs each
 * report name with a two-digit order and a file. seed() inserts every format missing from bbmc and
 * gives a default format to 销货单位 rows that have none, all in one transaction. fileTemplates()
 * lists files that never enter bbmc; installFiles() only copies them into a folder.
 */
#include "data/BuiltinTemplates.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "data/Database.h"

// The resource lives in a static library: make sure its registration is linked in.
static void initTemplateResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this global
    // function.
    Q_INIT_RESOURCE(builtin_templates);
}

namespace dd {

QList<BuiltinTemplates::Format> BuiltinTemplates::formats() {
    return {
        {QStringLiteral("通用送货单"), QStringLiteral("00"),
         QStringLiteral("general-delivery-note.xml")},
        {QStringLiteral("标准送货单"), QStringLiteral("01"), QStringLiteral("delivery-note.xml")},
        {QStringLiteral("Keldor送货格式"), QStringLiteral("02"),
         QStringLiteral("keldor-delivery.xml")},
        {QStringLiteral("Keldor收据格式"), QStringLiteral("03"),
         QStringLiteral("keldor-receipt.xml")},
        {QStringLiteral("Ostrin格式(套打)"), QStringLiteral("04"), QStringLiteral("ostrin.xml")},
        {QStringLiteral("Varnel格式(套打)"), QStringLiteral("05"), QStringLiteral("varnel.xml")},
        {QStringLiteral("客户对账单"), QStringLiteral("06"), QStringLiteral("statement.xml")},
        {QStringLiteral("入库单"), QStringLiteral("07"), QStringLiteral("stock-in.xml")},
        {QStringLiteral("客户订单"), QStringLiteral("08"), QStringLiteral("order.xml")},
        {QStringLiteral("生产通知单"), QStringLiteral("09"),
         QStringLiteral("production-notice.xml")},
        {QStringLiteral("箱单"), QStringLiteral("10"), QStringLiteral("packing-list.xml")},
    };
}

QString BuiltinTemplates::defaultFormatName() {
    // Columns any trade fills from its catalogue: a product typed by its code alone prints whole,
    // which the reference layout's trade columns (高度, 柱数, 接口方式, 颜色) do not.
    return QStringLiteral("通用送货单");
}

QStringList BuiltinTemplates::fileTemplates() {
    return {QStringLiteral("jhdzd.xml"),   QStringLiteral("gsxjhd.xml"),
            QStringLiteral("gsxjzd.xml"),  QStringLiteral("wcgzphd.xml"),
            QStringLiteral("wcgzpzd.xml"), QStringLiteral("sptm.xml")};
}

QByteArray BuiltinTemplates::xml(const QString& file) {
    // The resource is registered before each read, so lookups work even when nothing else has
    // touched it.
    initTemplateResources();
    // Names that are empty or contain '/' are refused, so reads stay inside :/templates/. A
    // missing resource gives an empty array.
    if (file.isEmpty() || file.contains(QLatin1Char('/'))) return {};
    QFile f(QStringLiteral(":/templates/") + file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray BuiltinTemplates::xmlOfFormat(const QString& name) {
    // This matches names without regard to case, while addFormat() needs an exact match.
    for (const Format& f : formats())
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) return xml(f.file);
    return {};
}

bool BuiltinTemplates::addFormat(Database& db, const QString& name) {
    for (const Format& f : formats()) {
        if (f.name != name) continue;
        const QVariant present =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM bbmc WHERE 报表名称 = :n"),
                      {{QStringLiteral("n"), f.name}});
        // A row already present under the name is left as it is.
        if (present.toInt() > 0) return false;
        db.exec(QStringLiteral("INSERT INTO bbmc (报表名称, bc, 排序) VALUES (:n, :bc, :o)"),
                {{QStringLiteral("n"), f.name},
                 {QStringLiteral("bc"), xml(f.file)},
                 {QStringLiteral("o"), f.order}});
        return true;
    }
    return false;
}

void BuiltinTemplates::seed(Database& db) {
    Transaction tx(db);
    for (const Format& f : formats())
        addFormat(db, f.name);
    // A default format already chosen is kept; only null or empty ones are filled.
    db.exec(
        QStringLiteral("UPDATE 销货单位 SET 默认格式 = :n WHERE 默认格式 IS NULL OR 默认格式 = ''"),
        {{QStringLiteral("n"), defaultFormatName()}});
    tx.commit();
}

QStringList BuiltinTemplates::installFiles(const QString& folder, QString* error) {
    QStringList written;
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("无法创建文件夹 %1").arg(folder);
        return written;
    }
    for (const QString& file : fileTemplates()) {
        const QString path = dir.filePath(file);
        // Existing files are never overwritten, and the returned list holds only the files written
        // now.
        if (QFile::exists(path)) continue;
        const QByteArray data = xml(file);
        QSaveFile out(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so a
        // failed write leaves no partial file.
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
            // A failing file does not stop the rest, and `error` keeps only the last failure.
            if (error) *error = QStringLiteral("无法写入 %1: %2").arg(path, out.errorString());
            continue;
        }
        written << file;
    }
    return written;
}

}  // namespace dd
