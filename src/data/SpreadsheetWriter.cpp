/*
 * Writes a list of variant rows into a new single-sheet .xlsx workbook through libxlsxwriter.
 * write() first deletes any existing file at the path, then creates the workbook and names its
 * sheet from the file name with sheetNameFor. It then writes the optional title, the column titles
 * and the data rows. isNumber decides which cells are written as numbers, and cellText turns every
 * other value into text. A failure to create or close the workbook is thrown as SpreadsheetError
 * carrying the absolute path.
 */
#include "SpreadsheetWriter.h"

#include <xlsxwriter.h>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "SpreadsheetReader.h"

namespace dd {

namespace {

// The sheet name is the file name without its last suffix, minus the characters a sheet name may
// not contain, cut to 31 characters and trimmed; "Sheet1" when nothing is left. Example:
// "Q1:list.xlsx" gives "Q1list".
QString sheetNameFor(const QString& path) {
    QString name = QFileInfo(path).completeBaseName();
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    for (QChar c : forbidden)
        name.remove(c);
    name = name.left(31).trimmed();
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

// Only these six type ids count as numbers, so a numeric string or a bool is still written as
// text.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// Dates use the same "yyyy-MM-dd" form the reader produces, and a bool becomes one of two fixed
// texts.
QString cellText(const QVariant& v) {
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    return v.toString();
}

}  // namespace

void SpreadsheetWriter::write(const QString& path, const QString& title,
                              const QStringList& columnTitles, const QList<QVariantList>& rows) {
    // This native absolute path is used only in error messages.
    const QString target = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // libxlsxwriter replaces the file only on close; remove a stale one so a failure is visible.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw SpreadsheetError(
            QStringLiteral("无法覆盖文件“%1”，它可能正被其他程序打开").arg(target));

    // The C API takes the file name as local 8-bit bytes.
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb) throw SpreadsheetError(QStringLiteral("无法创建文件“%1”").arg(target));
    const QByteArray sheetName = sheetNameFor(path).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.constData());

    lxw_row_t row = 0;
    if (!title.isEmpty()) {
        // The title goes in the first row, third column (index 2).
        worksheet_write_string(ws, 0, 2, title.toUtf8().constData(), nullptr);
        row = 1;
    }
    // With no data rows the column titles are skipped too, leaving only the title or an empty
    // sheet.
    if (!rows.isEmpty()) {
        for (int c = 0; c < columnTitles.size(); ++c) {
            QString t = columnTitles.at(c);
            t.remove(u' ');
            // U+3000 is the full-width space, removed along with the ASCII space.
            t.remove(QChar(0x3000));
            worksheet_write_string(ws, row, static_cast<lxw_col_t>(c), t.toUtf8().constData(),
                                   nullptr);
        }
        ++row;
        for (const QVariantList& r : rows) {
            // Only as many cells as the row holds are written, so a short row leaves its trailing
            // columns empty, and a null value leaves its cell empty.
            for (int c = 0; c < r.size(); ++c) {
                const QVariant& v = r.at(c);
                if (v.isNull()) continue;
                if (isNumber(v))
                    worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), v.toDouble(),
                                           nullptr);
                else
                    worksheet_write_string(ws, row, static_cast<lxw_col_t>(c),
                                           cellText(v).toUtf8().constData(), nullptr);
            }
            ++row;
        }
    }
    // Closing is what writes the file; its error code is turned into text by lxw_strerror for the
    // message.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw SpreadsheetError(QStringLiteral("无法保存文件“%1”：%2")
                                   .arg(target, QString::fromUtf8(lxw_strerror(err))));
}

}  // namespace dd
