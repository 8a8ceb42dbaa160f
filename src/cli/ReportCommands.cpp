// template: rendering report templates without the program, for support and tests.
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "CliContext.h"
#include "data/BuiltinTemplates.h"
#include "report/Report.h"
#include "report/TemplateLimits.h"

namespace dd::cli {

namespace {

QByteArray readTemplate(const QString& source) {
    if (QFileInfo::exists(source)) {
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly))
            throw CliError(QStringLiteral("无法读取模板 %1: %2").arg(source, f.errorString()));
        return f.readAll();
    }
    // Not a file: a built-in template by its format name or file name.
    QByteArray xml = BuiltinTemplates::xmlOfFormat(source);
    if (xml.isEmpty()) xml = BuiltinTemplates::xml(source);
    if (xml.isEmpty()) throw CliError(QStringLiteral("找不到模板: %1").arg(source));
    return xml;
}

QJsonObject readData(const QString& data) {
    if (data.isEmpty()) return {};
    QByteArray bytes;
    if (data.trimmed().startsWith(QLatin1Char('{'))) {
        bytes = data.toUtf8();
    } else {
        QFile f(data);
        if (!f.open(QIODevice::ReadOnly))
            throw CliError(QStringLiteral("无法读取数据文件 %1: %2").arg(data, f.errorString()));
        bytes = f.readAll();
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (doc.isNull() || !doc.isObject())
        throw CliError(QStringLiteral("数据不是 JSON 对象: %1 (位置 %2)")
                           .arg(err.errorString())
                           .arg(err.offset));
    return doc.object();
}

// {"datasets": {"sdbst": [{...}, ...]}, "objects": {"Memo22": {"text": "…", "visible": false,
//  "printable": false, "format": "%2.3n", "barcode": "…"}}, "copies": 2}
void bind(report::Report& r, const QJsonObject& data) {
    const QJsonObject datasets = data.value(QStringLiteral("datasets")).toObject();
    for (auto it = datasets.begin(); it != datasets.end(); ++it) {
        QList<QVariantMap> rows;
        const QJsonValue v = it.value();
        if (v.isObject()) {
            rows << v.toObject().toVariantMap();
        } else {
            for (const QJsonValue& row : v.toArray())
                rows << row.toObject().toVariantMap();
        }
        r.setDataset(it.key(), rows);
    }
    const QJsonObject objects = data.value(QStringLiteral("objects")).toObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        const QString name = it.key();
        if (!r.object(name)) continue;  // what the template lacks is skipped
        if (o.contains(QStringLiteral("text")))
            r.setText(name, o.value(QStringLiteral("text")).toString());
        if (o.contains(QStringLiteral("barcode")))
            r.setBarcodeText(name, o.value(QStringLiteral("barcode")).toString());
        if (o.contains(QStringLiteral("visible")))
            r.setVisible(name, o.value(QStringLiteral("visible")).toBool());
        if (o.contains(QStringLiteral("printable")))
            r.setPrintable(name, o.value(QStringLiteral("printable")).toBool());
        if (o.contains(QStringLiteral("format")))
            r.setDisplayFormat(name, o.value(QStringLiteral("format")).toString());
        if (o.contains(QStringLiteral("picture"))) {
            const QString path = o.value(QStringLiteral("picture")).toString();
            QImage image;
            if (!image.load(path)) throw CliError(QStringLiteral("无法读取图片 %1").arg(path));
            r.setPicture(name, image);
        }
    }
    if (data.contains(QStringLiteral("copies"))) {
        const double copies = data.value(QStringLiteral("copies")).toDouble(-1);
        if (!(copies >= 1 && copies <= report::TemplateLimits::kMaxCopies) ||
            copies != std::floor(copies))
            throw CliError(QStringLiteral("份数须为 1 到 %1 的整数: %2")
                               .arg(report::TemplateLimits::kMaxCopies)
                               .arg(data.value(QStringLiteral("copies")).toVariant().toString()));
        r.setCopies(int(copies));
    }
}

int runTemplate(CliContext& ctx, QStringList& args) {
    if (args.isEmpty())
        throw CliError(QStringLiteral("用法: template render FILE [--data JSON] --pdf OUT"));
    const QString verb = args.takeFirst();
    if (verb != QLatin1String("render"))
        throw CliError(QStringLiteral("未知的 template 子命令: %1").arg(verb));
    // The global option of the same name is read first by main(); for this command it is the data.
    QString data = takeOption(args, QStringLiteral("--data"));
    if (data.isEmpty()) data = ctx.dataFolderOption;
    const QString pdf = takeOption(args, QStringLiteral("--pdf"));
    if (args.size() != 1 || pdf.isEmpty())
        throw CliError(QStringLiteral("用法: template render FILE [--data JSON] --pdf OUT"));
    const QString source = args.takeFirst();

    report::Report r;
    if (!r.load(readTemplate(source))) throw CliError(r.errorString());
    bind(r, readData(data));
    QString error;
    if (!r.validate(&error)) throw CliError(error);
    const report::PreparedDocument doc = r.prepare();
    if (!r.renderToPdf(pdf, &error)) throw CliError(error);
    ctx.print(QStringLiteral("已生成 %1 (%2 页)").arg(pdf).arg(doc.pages.size()),
              QJsonObject{{"pdf", pdf}, {"pages", int(doc.pages.size())}, {"copies", r.copies()}});
    return 0;
}

}  // namespace

void addReportCommands(CommandTable& table) {
    table[QStringLiteral("template")] =
        Command{QStringLiteral("template render FILE --data JSON --pdf OUT"),
                QStringLiteral("用 JSON 数据 (文件或文本) 把报表模板生成 PDF"), runTemplate};
}

}  // namespace dd::cli
