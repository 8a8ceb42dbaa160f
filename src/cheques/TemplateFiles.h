#pragma once

#include <QByteArray>
#include <QString>

#include "data/Refusal.h"

namespace dd {

// The template files of the data folder (cheques, barcode labels): the user's own layout when the
// folder holds one, else the layout built into the program. A user's file is never replaced by a
// built-in one: a file that is there but cannot be read is refused with the reason, and saving
// over such a file keeps it beside as "NAME.bak".
class TemplateFiles {
public:
    explicit TemplateFiles(QString folder);

    struct Loaded {
        QByteArray xml;
        QString path;          // where the user's file is (or will be saved)
        bool builtIn = false;  // the folder has no such file: the built-in layout
    };

    QString path(const QString& file) const;
    Outcome<Loaded> load(const QString& file) const;
    // Writes a layout from the designer. Refused (nothing written) when `xml` is not a template or
    // the file cannot be written.
    Result save(const QString& file, const QByteArray& xml) const;

private:
    QString m_folder;
};

}  // namespace dd
