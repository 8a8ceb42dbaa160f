/*
 * Locates, reads and writes template XML in one data folder, falling back to BuiltinTemplates when
 * the folder lacks a file. load and save both check the XML with TemplateXml::parse, so a damaged
 * file is refused rather than used. Before overwriting an existing file that cannot be read, save
 * keeps it as .bak.
 */
#include "cheques/TemplateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "data/BuiltinTemplates.h"
#include "report/TemplateXml.h"

namespace dd {

TemplateFiles::TemplateFiles(QString folder) : m_folder(std::move(folder)) {}

QString TemplateFiles::path(const QString& file) const {
    return QDir(m_folder).filePath(file);
}

Outcome<TemplateFiles::Loaded> TemplateFiles::load(const QString& file) const {
    Loaded loaded;
    loaded.path = path(file);
    // For a missing file, the built-in layout of that name is used and marked builtIn; an empty
    // built-in layout means the program has none.
    if (!QFileInfo::exists(loaded.path)) {
        loaded.xml = BuiltinTemplates::xml(file);
        if (loaded.xml.isEmpty())
            return Refusal::warning(QStringLiteral("找不到报表格式文件 %1").arg(loaded.path));
        loaded.builtIn = true;
        return loaded;
    }
    QFile f(loaded.path);
    if (!f.open(QIODevice::ReadOnly))
        return Refusal::warning(
            QStringLiteral("无法读取报表格式文件 %1: %2").arg(loaded.path, f.errorString()));
    loaded.xml = f.readAll();
    QString error;
    // The parsed result is dropped; only whether the XML parses matters here.
    if (!report::TemplateXml::parse(loaded.xml, &error))
        return Refusal::warning(
            QStringLiteral("报表格式文件 %1 已损坏:\n%2").arg(loaded.path, error));
    return loaded;
}

Result TemplateFiles::save(const QString& file, const QByteArray& xml) const {
    QString error;
    // The new XML is checked before anything on disk is touched.
    if (!report::TemplateXml::parse(xml, &error)) return Refusal::warning(error);
    const QString target = path(file);
    if (!QDir().mkpath(m_folder))
        return Refusal::warning(QStringLiteral("无法创建文件夹 %1").arg(m_folder));
    // A file the program cannot read may still be someone's work: keep it.
    QFile existing(target);
    if (existing.exists()) {
        bool readable = false;
        if (existing.open(QIODevice::ReadOnly)) {
            readable = report::TemplateXml::parse(existing.readAll(), nullptr).has_value();
            existing.close();
        }
        if (!readable) {
            const QString backup = target + QStringLiteral(".bak");
            // QFile::copy does not overwrite, so an older .bak is removed first; an existing file
            // that reads and parses gets no backup.
            QFile::remove(backup);
            if (!QFile::copy(target, backup))
                return Refusal::warning(
                    QStringLiteral("无法把原来的文件另存为 %1, 没有保存").arg(backup));
        }
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short or
    // failed write leaves the old file in place.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size() || !out.commit())
        return Refusal::warning(
            QStringLiteral("无法保存报表格式 %1: %2").arg(target, out.errorString()));
    return done();
}

}  // namespace dd
