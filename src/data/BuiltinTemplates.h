#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace dd {

class Database;

// The report templates shipped with the program (resources/templates, compiled in): the print
// formats a new database's registry (bbmc) starts with, and the template files a data folder
// holds (reconciliation, cheques, barcode labels).
class BuiltinTemplates {
public:
    struct Format {
        QString name;   // 报表名称
        QString order;  // 排序
        QString file;   // resource file name
    };

    // The print formats seeded into bbmc, in their order.
    static QList<Format> formats();
    // The name of the format set as the default delivery-note format.
    static QString defaultFormatName();
    // Template files of the data folder, by file name ("jhdzd.xml", "sptm.xml", the cheques).
    static QStringList fileTemplates();
    // The XML of a built-in template by resource file name; empty when there is none.
    static QByteArray xml(const QString& file);
    // The XML of a registry format by its name (ASCII case ignored); empty when not built in.
    static QByteArray xmlOfFormat(const QString& name);

    // Inserts one built-in format into bbmc unless a format of that name is there; true when it
    // was added.
    static bool addFormat(Database& db, const QString& name);
    // Inserts the formats into bbmc (those whose name is not there yet) and, when the settings
    // row has no default format, sets it to the general delivery note. Runs inside the caller's
    // transaction when there is one.
    static void seed(Database& db);
    // Writes the template files into `folder` where they are missing; returns the files written.
    // Existing files (a user's adjusted cheque or label layout) are never overwritten.
    static QStringList installFiles(const QString& folder, QString* error = nullptr);
};

}  // namespace dd
