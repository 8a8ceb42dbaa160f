#include "SpreadsheetReader.h"

#include <freexl.h>
#include <zlib.h>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>

namespace dd {

int SpreadsheetTable::columnIndex(const QString& name) const {
    const QString wanted = name.trimmed();
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

namespace {

QString notReadable(const QString& path, const QString& why) {
    return QStringLiteral("无法读取文件“%1”：%2").arg(QFileInfo(path).fileName(), why);
}

// Shortest text of a number as a person would type it ("12", "3.5", not "12.000000").
QString numberText(double v) {
    if (std::isnan(v) || std::isinf(v)) return QString();
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

// First row holds the names; rows with only empty cells are dropped.
SpreadsheetTable makeTable(const QString& sheet, QList<QStringList> grid) {
    SpreadsheetTable t;
    t.sheet = sheet;
    auto blank = [](const QStringList& r) {
        for (const QString& c : r)
            if (!c.trimmed().isEmpty()) return false;
        return true;
    };
    qsizetype first = 0;
    while (first < grid.size() && blank(grid.at(first)))
        ++first;
    if (first == grid.size()) return t;
    t.columns = grid.at(first);
    for (QString& c : t.columns)
        c = c.trimmed();
    while (!t.columns.isEmpty() && t.columns.constLast().isEmpty())
        t.columns.removeLast();
    for (qsizetype i = first + 1; i < grid.size(); ++i) {
        QStringList r = grid.at(i);
        if (blank(r)) continue;
        r.resize(t.columns.size());
        t.rows.push_back(r);
        t.rowNumbers.push_back(static_cast<int>(i + 1));
    }
    return t;
}

// ---- .xlsx ------------------------------------------------------------------------------------

// The parts of an .xlsx package. Read with zlib directly: the zip libraries packaged with
// QuaZip and with libxlsxwriter export the same symbol names with different signatures, so a
// program linking both crashes on export.
class ZipArchive {
public:
    ZipArchive(const QString& path) : m_path(path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw SpreadsheetError(notReadable(path, f.errorString()));
        m_data = f.readAll();
        const qsizetype n = m_data.size();
        qsizetype eocd = -1;
        for (qsizetype i = n - 22; i >= 0 && i >= n - 22 - 65535; --i)
            if (u32(i) == 0x06054b50) {
                eocd = i;
                break;
            }
        if (eocd < 0)
            throw SpreadsheetError(notReadable(path, QStringLiteral("不是有效的 xlsx 工作簿")));
        const int count = u16(eocd + 10);
        qsizetype p = u32(eocd + 16);
        for (int e = 0; e < count; ++e) {
            if (p + 46 > n || u32(p) != 0x02014b50)
                throw SpreadsheetError(notReadable(path, QStringLiteral("压缩目录已损坏")));
            Entry entry;
            entry.method = u16(p + 10);
            entry.compressed = u32(p + 20);
            entry.size = u32(p + 24);
            const int nameLen = u16(p + 28);
            entry.local = u32(p + 42);
            const QString name = QString::fromUtf8(m_data.mid(p + 46, nameLen));
            m_entries.insert(name.toLower(), entry);
            p += 46 + nameLen + u16(p + 30) + u16(p + 32);
        }
    }

    // The entry's bytes; empty when absent and not required.
    QByteArray entry(const QString& name, bool required) const {
        const auto it = m_entries.constFind(name.toLower());
        if (it == m_entries.cend()) {
            if (required)
                throw SpreadsheetError(notReadable(m_path, QStringLiteral("缺少 %1").arg(name)));
            return {};
        }
        const Entry& e = *it;
        const qsizetype h = e.local;
        if (h + 30 > m_data.size() || u32(h) != 0x04034b50) throw broken(name);
        const qsizetype start = h + 30 + u16(h + 26) + u16(h + 28);
        if (start + qsizetype(e.compressed) > m_data.size()) throw broken(name);
        if (e.method == 0) return m_data.mid(start, e.compressed);
        if (e.method != 8) throw broken(name);
        QByteArray out(qsizetype(e.size), Qt::Uninitialized);
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw broken(name);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_data.constData() + start));
        zs.avail_in = e.compressed;
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = e.size;
        const int rc = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
        if (rc != Z_STREAM_END || zs.total_out != e.size) throw broken(name);
        return out;
    }

private:
    struct Entry {
        int method = 0;
        quint32 compressed = 0, size = 0, local = 0;
    };
    quint32 u16(qsizetype i) const {
        if (i < 0 || i + 2 > m_data.size()) return 0;
        const auto* d = reinterpret_cast<const uchar*>(m_data.constData() + i);
        return d[0] | (d[1] << 8);
    }
    quint32 u32(qsizetype i) const {
        if (i < 0 || i + 4 > m_data.size()) return 0;
        const auto* d = reinterpret_cast<const uchar*>(m_data.constData() + i);
        return d[0] | (d[1] << 8) | (d[2] << 16) | (quint32(d[3]) << 24);
    }
    SpreadsheetError broken(const QString& name) const {
        return SpreadsheetError(notReadable(m_path, QStringLiteral("无法解压 %1").arg(name)));
    }

    QString m_path;
    QByteArray m_data;
    QHash<QString, Entry> m_entries;
};

// Column number (0-based) of a cell reference such as "AB12".
int columnOfRef(QStringView ref) {
    int col = 0;
    bool any = false;
    for (QChar ch : ref) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z') break;
        col = col * 26 + (c - u'A' + 1);
        any = true;
    }
    return any ? col - 1 : -1;
}

// Cell text escapes characters XML cannot carry as "_xHHHH_" (a carriage return is "_x000D_").
QString unescapeXstring(const QString& s) {
    if (!s.contains(QLatin1String("_x"))) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'_' && i + 6 < s.size() && s.at(i + 1) == u'x' && s.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// Text of an <si> or <is> element: plain <t> or the runs of rich text; phonetic hints skipped.
QString readRichText(QXmlStreamReader& x) {
    const QString end = x.name().toString();
    QString text;
    int skipDepth = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++skipDepth;
            else if (x.name() == QLatin1String("t") && skipDepth == 0)
                text += unescapeXstring(x.readElementText());
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --skipDepth;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

bool isDateFormatCode(const QString& code) {
    QString s;
    bool quoted = false;
    int bracket = 0;
    for (QChar c : code) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'[')
            ++bracket;
        else if (c == u']')
            --bracket;
        else if (bracket == 0)
            s += c.toLower();
    }
    return s.contains(u'y') || s.contains(u'd') || s.contains(u'h') || s.contains(u's');
}

enum class Kind { Number, Date };

QString serialDateText(double serial, bool epoch1904) {
    const QDate base = epoch1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const qint64 days = static_cast<qint64>(std::floor(serial));
    const double frac = serial - static_cast<double>(days);
    const int secs = static_cast<int>(std::llround(frac * 86400.0));
    if (serial < 1.0 && frac > 0)
        return QTime(0, 0).addSecs(secs).toString(QStringLiteral("HH:mm:ss"));
    const QDate d = base.addDays(days);
    if (secs == 0) return d.toString(QStringLiteral("yyyy-MM-dd"));
    return QDateTime(d, QTime(0, 0)).addSecs(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QList<Kind> readStyles(const QByteArray& xml) {
    QList<Kind> kinds;
    if (xml.isEmpty()) return kinds;
    QHash<int, bool> customIsDate;
    QXmlStreamReader x(xml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt")) {
                customIsDate.insert(
                    x.attributes().value(QLatin1String("numFmtId")).toInt(),
                    isDateFormatCode(x.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                bool date = (id >= 14 && id <= 22) || (id >= 45 && id <= 47) ||
                            (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
                if (customIsDate.contains(id)) date = customIsDate.value(id);
                kinds.push_back(date ? Kind::Date : Kind::Number);
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return kinds;
}

}  // namespace

SpreadsheetTable SpreadsheetReader::readXlsx(const QString& path) {
    const ZipArchive zip(path);

    // Sheets in workbook order with their relationship ids.
    struct Sheet {
        QString name, rid;
    };
    QList<Sheet> sheets;
    bool epoch1904 = false;
    {
        QXmlStreamReader x(zip.entry(QStringLiteral("xl/workbook.xml"), true));
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("sheet")) {
                Sheet s;
                s.name = x.attributes().value(QLatin1String("name")).toString();
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id")) s.rid = a.value().toString();
                sheets.push_back(s);
            } else if (x.name() == QLatin1String("workbookPr")) {
                const auto v = x.attributes().value(QLatin1String("date1904"));
                epoch1904 = v == QLatin1String("1") || v == QLatin1String("true");
            }
        }
        if (x.hasError()) throw SpreadsheetError(notReadable(path, x.errorString()));
    }
    if (sheets.isEmpty())
        throw SpreadsheetError(notReadable(path, QStringLiteral("工作簿中没有工作表")));

    QHash<QString, QString> targets;
    {
        QXmlStreamReader x(zip.entry(QStringLiteral("xl/_rels/workbook.xml.rels"), true));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship"))
                targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                               x.attributes().value(QLatin1String("Target")).toString());
        }
    }

    const QString base = QFileInfo(path).completeBaseName();
    Sheet chosen = sheets.first();
    for (const Sheet& s : sheets)
        if (s.name.compare(base, Qt::CaseInsensitive) == 0) chosen = s;
    QString target = targets.value(chosen.rid);
    if (target.isEmpty())
        throw SpreadsheetError(
            notReadable(path, QStringLiteral("找不到工作表“%1”").arg(chosen.name)));
    target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;

    QStringList shared;
    {
        const QByteArray xml = zip.entry(QStringLiteral("xl/sharedStrings.xml"), false);
        QXmlStreamReader x(xml);
        while (!xml.isEmpty() && !x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si"))
                shared.push_back(readRichText(x));
        }
    }
    const QList<Kind> styles = readStyles(zip.entry(QStringLiteral("xl/styles.xml"), false));

    QList<QStringList> grid;
    QXmlStreamReader x(zip.entry(target, true));
    int rowIndex = -1;
    int nextCol = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        if (x.name() == QLatin1String("row")) {
            const int r = x.attributes().value(QLatin1String("r")).toInt();
            rowIndex = r > 0 ? r - 1 : rowIndex + 1;
            while (grid.size() <= rowIndex)
                grid.push_back({});
            nextCol = 0;
        } else if (x.name() == QLatin1String("c") && rowIndex >= 0) {
            const auto attrs = x.attributes();
            const QString type = attrs.value(QLatin1String("t")).toString();
            const int style = attrs.value(QLatin1String("s")).toInt();
            int col = columnOfRef(attrs.value(QLatin1String("r")));
            if (col < 0) col = nextCol;
            nextCol = col + 1;
            QString raw;
            QString inlineText;
            bool hasInline = false;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("v"))
                    raw = x.readElementText();
                else if (x.isStartElement() && x.name() == QLatin1String("is")) {
                    inlineText = readRichText(x);
                    hasInline = true;
                } else if (x.isEndElement() && x.name() == QLatin1String("c"))
                    break;
            }
            QString value;
            if (type == QLatin1String("s")) {
                const int i = raw.toInt();
                value = i >= 0 && i < shared.size() ? shared.at(i) : QString();
            } else if (type == QLatin1String("inlineStr") || hasInline) {
                value = inlineText;
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                value = unescapeXstring(raw);
            } else if (type == QLatin1String("b")) {
                value =
                    raw == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (!raw.isEmpty()) {
                bool ok = false;
                const double v = raw.toDouble(&ok);
                if (!ok)
                    value = raw;
                else if (style >= 0 && style < styles.size() && styles.at(style) == Kind::Date)
                    value = serialDateText(v, epoch1904);
                else
                    value = numberText(v);
            }
            QStringList& row = grid[rowIndex];
            if (row.size() <= col) row.resize(col + 1);
            row[col] = value;
        }
    }
    if (x.hasError()) throw SpreadsheetError(notReadable(path, x.errorString()));
    return makeTable(chosen.name, grid);
}

// ---- .xls -------------------------------------------------------------------------------------

SpreadsheetTable SpreadsheetReader::readXls(const QString& path) {
    const void* h = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (freexl_open(native.constData(), &h) != FREEXL_OK) {
        if (h) freexl_close(h);
        throw SpreadsheetError(notReadable(path, QStringLiteral("不是有效的 xls 工作簿")));
    }
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer{h};

    unsigned int count = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        throw SpreadsheetError(notReadable(path, QStringLiteral("工作簿中没有工作表")));
    const QString base = QFileInfo(path).completeBaseName();
    unsigned short chosen = 0;
    QString chosenName;
    for (unsigned short i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(h, i, &name) != FREEXL_OK || !name) continue;
        const QString n = QString::fromUtf8(name);
        if (i == 0) chosenName = n;
        if (n.compare(base, Qt::CaseInsensitive) == 0) {
            chosen = i;
            chosenName = n;
            break;
        }
    }
    if (freexl_select_active_worksheet(h, chosen) != FREEXL_OK)
        throw SpreadsheetError(notReadable(path, QStringLiteral("无法打开工作表")));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK)
        throw SpreadsheetError(notReadable(path, QStringLiteral("无法读取工作表大小")));

    QList<QStringList> grid;
    grid.reserve(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList row;
        row.reserve(cols);
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            QString text;
            if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK) {
                switch (v.type) {
                    case FREEXL_CELL_INT:
                        text = QString::number(v.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        text = numberText(v.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        text = QString::fromUtf8(v.value.text_value);
                        break;
                    default:
                        break;
                }
            }
            row.push_back(text);
        }
        grid.push_back(row);
    }
    return makeTable(chosenName, grid);
}

// ---- .csv -------------------------------------------------------------------------------------

SpreadsheetTable SpreadsheetReader::parseCsv(const QByteArray& bytes) {
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError()) {
            // Spreadsheet programs on Chinese Windows save CSV in the local code page.
            QStringDecoder gb("GB18030");
            if (!gb.isValid()) throw SpreadsheetError(QStringLiteral("无法识别 CSV 文件的编码"));
            text = gb.decode(bytes);
        }
    }

    QList<QStringList> grid;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            row.push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
            row.push_back(field);
            grid.push_back(row);
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) throw SpreadsheetError(QStringLiteral("CSV 文件中的引号未闭合"));
    if (fieldStarted || !row.isEmpty()) {
        row.push_back(field);
        grid.push_back(row);
    }
    return makeTable(QString(), grid);
}

SpreadsheetTable SpreadsheetReader::readCsv(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw SpreadsheetError(notReadable(path, f.errorString()));
    SpreadsheetTable t = parseCsv(f.readAll());
    t.sheet = QFileInfo(path).completeBaseName();
    return t;
}

SpreadsheetTable SpreadsheetReader::read(const QString& path) {
    if (!QFileInfo::exists(path))
        throw SpreadsheetError(notReadable(path, QStringLiteral("文件不存在")));
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")) return readCsv(path);
    // Sniff the content: old .xls files are often renamed .xlsx and the other way round.
    QFile f(path);
    QByteArray head;
    if (f.open(QIODevice::ReadOnly)) head = f.read(8);
    if (head.startsWith("PK")) return readXlsx(path);
    if (head.startsWith("\xD0\xCF\x11\xE0")) return readXls(path);
    throw SpreadsheetError(notReadable(path, QStringLiteral("不是 Excel 工作簿或 CSV 文件")));
}

}  // namespace dd
