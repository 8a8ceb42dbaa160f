/*
 * Reads one sheet of an .xlsx, .xls or CSV file into a SpreadsheetTable of header names and text
 * rows. read picks the format by suffix or by the first bytes. Each reader turns cells into text
 * and feeds rows, numbered as in the sheet, to a TableBuilder. The builder takes the first
 * non-blank row as the header, drops blank rows and cells beyond the header, and charges an
 * estimate of memory against one budget. Caps on file bytes, inflated bytes, rows, columns, cell
 * text, styles and parts each end the read with a SpreadsheetError instead of a partial table.
 */
#include "SpreadsheetReader.h"

#include <freexl.h>
#include <zlib.h>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <cmath>

namespace dd {

// Header names and the wanted name are compared trimmed and case-insensitively, and the first
// match wins. With columns " 编号" and "Code", columnIndex("code ") is 1; an absent name gives -1.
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
    // NaN and infinities give an empty cell, which the row treats as blank.
    if (std::isnan(v) || std::isinf(v)) return QString();
    // Whole numbers below 1e15 are printed through qint64, with no exponent or decimals, so 12.0
    // gives "12". Fractions and larger values use up to 15 significant digits: 3.5 gives "3.5" and
    // 1e20 gives "1e+20".
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}

// ---- limits -----------------------------------------------------------------------------------

// A file is read whole into memory; larger files are not spreadsheets a firm imports.
constexpr qint64 kMaxFileBytes = 64LL << 20;
// An .xlsx entry is inflated as it is parsed, never held whole; these caps stop a small archive
// that unpacks to gigabytes (one entry, and all entries of the file together).
constexpr qint64 kMaxEntryBytes = 160LL << 20;
constexpr qint64 kMaxInflatedBytes = 320LL << 20;
// The longest stretch of an XML part without markup: a cell holds at most 32767 characters, and a
// parser keeps a text between two tags whole in memory.
constexpr qint64 kMaxTextRunBytes = 4LL << 20;
// What the rows kept may take in memory (an estimate: every cell slot, every string).
constexpr qint64 kMaxTableBytes = 192LL << 20;

QString tooLarge() {
    return QStringLiteral("文件太大或内容过多, 不是可导入的表格 (文件最大 %1 MB, 解压后最大 %2 MB)")
        .arg(kMaxFileBytes >> 20)
        .arg(kMaxInflatedBytes >> 20);
}

// Memory a QString of `length` characters takes beside its slot, for the budget.
qint64 stringBytes(qsizetype length) {
    // A rough count of a fixed header plus two bytes per UTF-16 unit; an empty string costs
    // nothing, and 5 characters count as 42 bytes.
    return length == 0 ? 0 : 32 + 2 * qint64(length);
}

// Collects the rows of a sheet as they are read: the first row with any text names the columns,
// every further non-blank row is kept as long as the columns (cells beyond them are never read),
// within the sheet's largest size and the memory budget.
class TableBuilder {
public:
    TableBuilder(QString path, QString sheet) : m_path(std::move(path)) {
        m_table.sheet = std::move(sheet);
    }

    [[noreturn]] void refuse(const QString& why) const {
        throw SpreadsheetError(notReadable(m_path, why));
    }

    // Counts memory against the budget; refuses the file once it is spent.
    void charge(qint64 bytes) {
        // The total only grows across all charges of one builder. The first charge that passes
        // kMaxTableBytes throws, so a table is either returned whole or not at all.
        m_bytes += bytes;
        if (m_bytes > kMaxTableBytes)
            refuse(QStringLiteral("表格内容过多 (超过 %1 MB), 请分成几个文件导入")
                       .arg(kMaxTableBytes >> 20));
    }

    // Cells of one sheet row (1-based number) by column index (0-based); empty cells may be left
    // out. `counted`: the caller has charged the texts already.
    void addRow(qint64 number, const QMap<int, QString>& cells, bool counted = false) {
        // This check runs before the cells are looked at, so even a blank row numbered past the
        // largest sheet refuses the file.
        if (number > kMaxSheetRows)
            refuse(QStringLiteral("第%1行超出工作表的最大行数 %2").arg(number).arg(kMaxSheetRows));
        int last = -1;
        // QMap iterates in column order, so last ends as the rightmost column holding non-blank
        // text.
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            if (!it.value().trimmed().isEmpty()) last = it.key();
        if (last < 0) return;  // a blank row
        if (!m_haveHeader) {
            m_haveHeader = true;
            QStringList names(last + 1);
            // Header names are trimmed and gaps stay as empty names. Cells {0:"编号", 2:"名称", 4:" "}
            // give last 2 and the columns "编号", "", "名称".
            for (auto it = cells.cbegin(); it != cells.cend() && it.key() <= last; ++it)
                names[it.key()] = it.value().trimmed();
            while (!names.isEmpty() && names.constLast().isEmpty())
                names.removeLast();
            charge(24 * qint64(names.size()));
            for (const QString& n : names)
                charge(stringBytes(n.size()));
            m_table.columns = names;
            return;
        }
        // From here on the width is fixed by the header; data cells are stored untrimmed, while
        // the blank test trims them.
        const int width = int(m_table.columns.size());
        bool any = false;
        for (auto it = cells.cbegin(); it != cells.cend() && it.key() < width; ++it)
            any |= !it.value().trimmed().isEmpty();
        if (!any) return;  // text only beyond the named columns: nothing an importer reads
        // Each kept row costs 64 bytes plus 24 per column slot, whether or not its cells are
        // filled, so a 10-column header makes every kept row cost 304 bytes before its texts.
        charge(64 + 24 * qint64(width));
        QStringList row(width);
        for (auto it = cells.cbegin(); it != cells.cend() && it.key() < width; ++it) {
            // With counted set, the caller has already charged each text as it read the cell, so
            // the text is not charged twice.
            if (!counted) charge(stringBytes(it.value().size()));
            row[it.key()] = it.value();
        }
        m_table.rows.push_back(std::move(row));
        // rowNumbers runs parallel to rows and keeps the sheet's own row number, so skipped blank
        // rows do not shift the numbers a later refusal names.
        m_table.rowNumbers.push_back(static_cast<int>(number));
    }

    // Number of named columns; -1 while the names are not yet read. Cells beyond are not kept.
    int width() const { return m_haveHeader ? int(m_table.columns.size()) : -1; }

    // Moves the table out; the builder is not used after this.
    SpreadsheetTable take() { return std::move(m_table); }

    // The largest sheet size; parseCellRef and the .xlsx and CSV readers check against these same
    // bounds.
    static constexpr qint64 kMaxSheetRows = 1048576;
    static constexpr int kMaxSheetColumns = 16384;

private:
    QString m_path;
    SpreadsheetTable m_table;
    bool m_haveHeader = false;
    qint64 m_bytes = 0;
};

// Produces bijective base-26 letters for a 0-based column: 0 gives "A", 25 gives "Z", 26 gives
// "AA", and kMaxSheetColumns - 1 = 16383 gives "XFD", the limit named in a refusal.
QString columnName(int column) {
    QString s;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

// ---- .xlsx ------------------------------------------------------------------------------------

// One entry of the archive, inflated as it is read (stored entries are served as they are), with
// the caps above. QXmlStreamReader pulls from it; the whole entry is never in memory.
class EntryDevice : public QIODevice {
public:
    EntryDevice(const char* data, qint64 size, int method, qint64* inflatedTotal)
        : m_data(data), m_size(size), m_method(method), m_total(inflatedTotal) {
        // Method 8 is deflate. Zip entries carry raw deflate data without a zlib header, which the
        // negative window size selects; if initialisation fails, m_ok stays false and the first
        // read marks the entry damaged.
        if (m_method == 8) {
            m_ok = inflateInit2(&m_zs, -MAX_WBITS) == Z_OK;
            m_zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_data));
            m_zs.avail_in = uInt(m_size);
        }
        // The device opens itself, so a QXmlStreamReader can pull from it at once.
        open(QIODevice::ReadOnly);
    }
    ~EntryDevice() override {
        if (m_method == 8 && m_ok) inflateEnd(&m_zs);
    }
    bool isSequential() const override { return true; }
    bool tooLarge() const { return m_tooLarge; }
    bool damaged() const { return m_damaged; }

protected:
    qint64 readData(char* out, qint64 max) override {
        // Once a stop condition is reached, every later read returns -1, which ends the XML
        // reader's input; ZipArchive::check then tells which condition it was.
        if (m_finished || m_tooLarge || m_damaged) return -1;
        if (max <= 0) return 0;
        // Each call yields at most 1 MiB, which fits zlib's uInt counters and bounds the backward
        // scan for '<' below.
        max = std::min<qint64>(max, 1 << 20);
        qint64 produced = 0;
        if (m_method == 0) {
            produced = std::min(max, m_size - m_offset);
            memcpy(out, m_data + m_offset, size_t(produced));
            m_offset += produced;
            if (m_offset >= m_size) m_finished = true;
        } else if (m_method == 8 && m_ok) {
            // inflate may consume input without producing output, so it is called again until some
            // bytes come out, the stream ends, or it fails.
            while (produced == 0) {
                m_zs.next_out = reinterpret_cast<Bytef*>(out);
                m_zs.avail_out = uInt(max);
                const int rc = inflate(&m_zs, Z_NO_FLUSH);
                produced = max - qint64(m_zs.avail_out);
                if (rc == Z_STREAM_END) {
                    m_finished = true;
                    break;
                }
                // No output and no progress: the stream ends before its end, or is broken.
                if ((rc != Z_OK && rc != Z_BUF_ERROR) || (produced == 0 && m_zs.avail_in == 0)) {
                    m_damaged = true;
                    return -1;
                }
            }
        } else {
            m_damaged = true;
            return -1;
        }
        m_inflated += produced;
        *m_total += produced;
        // Finds the last '<' of this chunk. With 100 bytes produced and the last '<' at index 90,
        // the run of text after markup is 9. With no '<', the run carries over and grows by the
        // whole chunk.
        qint64 tag = produced - 1;
        while (tag >= 0 && out[tag] != '<')
            --tag;
        m_textRun = tag >= 0 ? produced - tag - 1 : m_textRun + produced;
        // The caps cover three things: this entry alone, all entries of the archive together
        // through the shared counter, and the longest run without markup.
        if (m_inflated > kMaxEntryBytes || *m_total > kMaxInflatedBytes ||
            m_textRun > kMaxTextRunBytes) {
            m_tooLarge = true;
            return -1;
        }
        // A return of 0 means nothing yet but more may come; -1 comes only once the stream is
        // finished.
        return produced > 0 ? produced : (m_finished ? -1 : 0);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const char* m_data;
    qint64 m_size;
    int m_method;
    qint64* m_total;
    z_stream m_zs{};
    bool m_ok = false;
    qint64 m_offset = 0;
    qint64 m_inflated = 0;
    qint64 m_textRun = 0;
    bool m_finished = false;
    bool m_tooLarge = false;
    bool m_damaged = false;
};

// The parts of an .xlsx package. Read with zlib directly: the zip libraries packaged with
// QuaZip and with libxlsxwriter export the same symbol names with different signatures, so a
// program linking both crashes on export. Sizes the archive claims are not trusted.
class ZipArchive {
public:
    ZipArchive(const QString& path) : m_path(path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw SpreadsheetError(notReadable(path, f.errorString()));
        if (f.size() > kMaxFileBytes) throw SpreadsheetError(notReadable(path, tooLarge()));
        m_data = f.readAll();
        const qsizetype n = m_data.size();
        qsizetype eocd = -1;
        // The end record of the central directory is 22 bytes and may be followed by a comment of
        // at most 65535 bytes. The search therefore runs back from n - 22 over that range and
        // takes the first hit from the end.
        for (qsizetype i = n - 22; i >= 0 && i >= n - 22 - 65535; --i)
            if (u32(i) == 0x06054b50) {
                eocd = i;
                break;
            }
        if (eocd < 0)
            throw SpreadsheetError(notReadable(path, QStringLiteral("不是有效的 xlsx 工作簿")));
        // The entry count and the start of the central directory come from the end record. Each
        // record is checked for its signature and for 46 bytes inside the file before it is read.
        const int count = u16(eocd + 10);
        qsizetype p = u32(eocd + 16);
        for (int e = 0; e < count; ++e) {
            if (p + 46 > n || u32(p) != 0x02014b50)
                throw SpreadsheetError(notReadable(path, QStringLiteral("压缩目录已损坏")));
            Entry entry;
            // These are fixed-offset fields of a central directory record: method, compressed
            // size, name length and the local header's offset. u16 and u32 give 0 past the buffer.
            entry.method = u16(p + 10);
            entry.compressed = u32(p + 20);
            const int nameLen = u16(p + 28);
            entry.local = u32(p + 42);
            const QString name = QString::fromUtf8(m_data.mid(p + 46, nameLen));
            // Names are stored lowercased, so has and open find "xl/Workbook.xml" under
            // "xl/workbook.xml"; a later entry with the same name replaces an earlier one.
            m_entries.insert(name.toLower(), entry);
            // Steps over the fixed part, the name, the extra field and the comment to reach the
            // next record.
            p += 46 + nameLen + u16(p + 30) + u16(p + 32);
        }
    }

    bool has(const QString& name) const { return m_entries.contains(name.toLower()); }

    // A reader of the entry's bytes; nullptr when absent and not required.
    std::unique_ptr<EntryDevice> open(const QString& name, bool required) {
        const auto it = m_entries.constFind(name.toLower());
        if (it == m_entries.cend()) {
            if (required)
                throw SpreadsheetError(notReadable(m_path, QStringLiteral("缺少 %1").arg(name)));
            return nullptr;
        }
        const Entry& e = *it;
        const qsizetype h = e.local;
        if (h + 30 > m_data.size() || u32(h) != 0x04034b50) throw broken(name);
        // Data begins after the local header's own 30 bytes, name and extra field, whose lengths
        // are read here and not from the central record. The compressed size does come from the
        // central record and must fit inside the file.
        const qsizetype start = h + 30 + u16(h + 26) + u16(h + 28);
        if (start + qsizetype(e.compressed) > m_data.size()) throw broken(name);
        if (e.method != 0 && e.method != 8) throw broken(name);
        // The device reads straight from m_data and adds to m_inflated, so it must not outlive
        // this archive; readXlsx declares the archive before every device.
        return std::make_unique<EntryDevice>(m_data.constData() + start, e.compressed, e.method,
                                             &m_inflated);
    }

    // Throws the refusal for a reader that stopped: too large, damaged, or bad XML.
    void check(const EntryDevice& device, const QXmlStreamReader& x, const QString& name) const {
        // Device states are checked before the XML error. A device that stopped also makes the XML
        // reader report an early end, and without this order that cause would be reported instead.
        if (device.tooLarge()) throw SpreadsheetError(notReadable(m_path, tooLarge()));
        if (device.damaged()) throw broken(name);
        if (x.hasError())
            throw SpreadsheetError(notReadable(m_path, QStringLiteral("%1 第%2行: %3")
                                                           .arg(name)
                                                           .arg(x.lineNumber())
                                                           .arg(x.errorString())));
    }

private:
    struct Entry {
        int method = 0;
        quint32 compressed = 0, local = 0;
    };
    quint32 u16(qsizetype i) const {
        // Reads little-endian. An index outside the buffer gives 0, which then fails the signature
        // checks instead of reading past the data.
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
    qint64 m_inflated = 0;
};

// A cell reference such as "AB12": its column (0-based) and row (1-based; 0 when the reference
// has no digits). False when it is not a reference or lies beyond the largest sheet: three
// letters at most, so that a long run of letters cannot wrap round to another column.
bool parseCellRef(QStringView ref, int* column, qint64* row) {
    qsizetype i = 0;
    // Letters are read case-insensitively in bijective base 26: "AB12" gives col 1*26+2 = 28,
    // which is column 27, with row 12.
    int col = 0;
    while (i < ref.size()) {
        const char16_t c = ref.at(i).toUpper().unicode();
        if (c < u'A' || c > u'Z') break;
        // A fourth letter refuses the reference. Three letters reach at most 18278, and anything
        // above kMaxSheetColumns is refused below.
        if (i == 3) return false;
        col = col * 26 + (c - u'A' + 1);
        ++i;
    }
    if (i == 0 || col > TableBuilder::kMaxSheetColumns) return false;
    const QStringView digits = ref.mid(i);
    qint64 r = 0;
    if (!digits.isEmpty()) {
        // At most seven digits are allowed before conversion, so toLongLong never sees a huge
        // number. Row 0 is refused; a reference with no digits gives row 0.
        if (digits.size() > 7) return false;
        bool ok = false;
        r = digits.toLongLong(&ok);
        if (!ok || r < 1 || r > TableBuilder::kMaxSheetRows) return false;
    }
    *column = col - 1;
    *row = r;
    return true;
}

// Cell text escapes characters XML cannot carry as "_xHHHH_" (a carriage return is "_x000D_").
QString unescapeXstring(const QString& s) {
    // Without "_x", the string is returned without running the loop.
    if (!s.contains(QLatin1String("_x"))) return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape needs 7 characters starting at i, with four hex digits in the middle.
        // "_x000D_" becomes a carriage return and i moves past its closing '_'; an underscore not
        // followed by valid hex is kept as written.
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

// The longest text a cell holds.
constexpr qsizetype kMaxCellText = 32767;

// Text of an <si> or <is> element: plain <t> or the runs of rich text; phonetic hints skipped.
QString readRichText(QXmlStreamReader& x, const TableBuilder& table) {
    // The element's own name ends the loop, so one reader serves <si> of the shared strings and
    // <is> of an inline cell. Every <t>, including those inside rich-text runs, is joined, except
    // any <t> under <rPh>, which is skipped by depth.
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
            // The length is checked after each start element, so a text is refused as soon as the
            // joined runs pass kMaxCellText.
            if (text.size() > kMaxCellText)
                table.refuse(
                    QStringLiteral("单元格文字超过 %1 个字符, 不是 Excel 表格").arg(kMaxCellText));
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --skipDepth;
            else if (x.name() == end)
                break;
        }
    }
    return text;
}

// Quoted literals and bracketed sections such as "[Red]" are dropped before the test. Only y, d, h
// or s then mark a date or time, so "yyyy-mm-dd" counts as a date, while "0.00" and "mm" do not.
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

// Text of a date serial; empty when it names no day a spreadsheet can show (0000 … 9999).
QString serialDateText(double serial, bool epoch1904) {
    // Negative, NaN and too-large serials fail this test and give empty text, which the row treats
    // as blank.
    if (!(serial >= 0 && serial < 2958466)) return {};
    const QDate base = epoch1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const qint64 days = static_cast<qint64>(std::floor(serial));
    const double frac = serial - static_cast<double>(days);
    // The fraction is rounded to whole seconds, so 0.5 becomes 43200.
    const int secs = static_cast<int>(std::llround(frac * 86400.0));
    // A serial below 1 with a fraction is a time alone: 0.5 gives "12:00:00". A whole serial gives
    // the date only, and 2.25 gives the day two days after the base with "06:00:00".
    if (serial < 1.0 && frac > 0)
        return QTime(0, 0).addSecs(secs).toString(QStringLiteral("HH:mm:ss"));
    const QDate d = base.addDays(days);
    if (secs == 0) return d.toString(QStringLiteral("yyyy-MM-dd"));
    return QDateTime(d, QTime(0, 0)).addSecs(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// More cell formats, sheets or relationships than these is not a workbook Excel writes.
constexpr int kMaxStyles = 65536;
constexpr int kMaxParts = 4096;

// Gives one Kind per <xf> of <cellXfs>, in order, so a cell's s attribute indexes the list
// directly. Custom <numFmt> entries are judged by their format code and override the built-in ids
// listed as dates. Without styles.xml the list is empty and every number stays a number.
QList<Kind> readStyles(ZipArchive& zip, const TableBuilder& table) {
    QList<Kind> kinds;
    const QString name = QStringLiteral("xl/styles.xml");
    const auto device = zip.open(name, false);
    if (!device) return kinds;
    QHash<int, bool> customIsDate;
    QXmlStreamReader x(device.get());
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
            // Checked after every start element; either list passing kMaxStyles refuses the file.
            if (kinds.size() > kMaxStyles || customIsDate.size() > kMaxStyles)
                table.refuse(QStringLiteral("%1 中的格式超过 %2 个").arg(name).arg(kMaxStyles));
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    zip.check(*device, x, name);
    return kinds;
}

}  // namespace

SpreadsheetTable SpreadsheetReader::readXlsx(const QString& path) {
    ZipArchive zip(path);

    // Sheets in workbook order with their relationship ids.
    struct Sheet {
        QString name, rid;
    };
    QList<Sheet> sheets;
    bool epoch1904 = false;
    {
        const QString name = QStringLiteral("xl/workbook.xml");
        const auto device = zip.open(name, true);
        QXmlStreamReader x(device.get());
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("sheet")) {
                Sheet s;
                s.name = x.attributes().value(QLatin1String("name")).toString();
                // The relationship id is taken from any attribute whose local name is id, whatever
                // its namespace prefix.
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id")) s.rid = a.value().toString();
                sheets.push_back(s);
                if (sheets.size() > kMaxParts)
                    throw SpreadsheetError(notReadable(path, QStringLiteral("工作表过多")));
            } else if (x.name() == QLatin1String("workbookPr")) {
                const auto v = x.attributes().value(QLatin1String("date1904"));
                // date1904 switches serialDateText to the 1904 base for every date cell of the
                // workbook.
                epoch1904 = v == QLatin1String("1") || v == QLatin1String("true");
            }
        }
        zip.check(*device, x, name);
    }
    if (sheets.isEmpty())
        throw SpreadsheetError(notReadable(path, QStringLiteral("工作簿中没有工作表")));

    QHash<QString, QString> targets;
    {
        const QString name = QStringLiteral("xl/_rels/workbook.xml.rels");
        const auto device = zip.open(name, true);
        QXmlStreamReader x(device.get());
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
                targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                               x.attributes().value(QLatin1String("Target")).toString());
                if (targets.size() > kMaxParts)
                    throw SpreadsheetError(notReadable(path, QStringLiteral("工作簿的部件过多")));
            }
        }
        zip.check(*device, x, name);
    }

    const QString base = QFileInfo(path).completeBaseName();
    // The first sheet is read unless one is named like the file, compared case-insensitively: for
    // Orders.xlsx a sheet "orders" is read. The loop does not stop at a match, so the last
    // matching sheet wins.
    Sheet chosen = sheets.first();
    for (const Sheet& s : sheets)
        if (s.name.compare(base, Qt::CaseInsensitive) == 0) chosen = s;
    QString target = targets.value(chosen.rid);
    if (target.isEmpty())
        throw SpreadsheetError(
            notReadable(path, QStringLiteral("找不到工作表“%1”").arg(chosen.name)));
    // A target starting with '/' is taken from the package root, and any other target relative to
    // xl/: "worksheets/sheet1.xml" opens "xl/worksheets/sheet1.xml".
    target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;

    // The builder exists before the shared strings are read, so they are charged against the same
    // budget as the rows.
    TableBuilder table(path, chosen.name);
    QStringList shared;
    {
        const QString name = QStringLiteral("xl/sharedStrings.xml");
        if (const auto device = zip.open(name, false)) {
            QXmlStreamReader x(device.get());
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("si")) {
                    shared.push_back(readRichText(x, table));
                    // Every shared string is charged once here, whether or not any kept cell uses
                    // it.
                    table.charge(24 + stringBytes(shared.constLast().size()));
                }
            }
            zip.check(*device, x, name);
        }
    }
    const QList<Kind> styles = readStyles(zip, table);

    const auto device = zip.open(target, true);
    QXmlStreamReader x(device.get());
    qint64 rowNumber = 0;  // the row being read (1-based); 0 before the first
    bool inRow = false;
    int nextCol = 0;
    QMap<int, QString> cells;
    // Cells are kept by column until their row ends; then the row goes to the table.
    const auto endRow = [&] {
        if (!inRow) return;
        table.addRow(rowNumber, cells, true);
        cells.clear();
        inRow = false;
    };
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement() && x.name() == QLatin1String("row")) {
            endRow();
            continue;
        }
        if (!x.isStartElement()) continue;
        if (x.name() == QLatin1String("row")) {
            endRow();
            const auto r = x.attributes().value(QLatin1String("r"));
            // A row without r follows the previous one, so after row 4 it is row 5.
            qint64 number = rowNumber + 1;
            if (!r.isEmpty()) {
                bool ok = false;
                number = r.trimmed().toLongLong(&ok);
                if (!ok || number < 1)
                    table.refuse(QStringLiteral("行号“%1”无效").arg(r.left(20).toString()));
            }
            if (number > TableBuilder::kMaxSheetRows)
                table.refuse(QStringLiteral("第%1行超出工作表的最大行数 %2")
                                 .arg(number)
                                 .arg(TableBuilder::kMaxSheetRows));
            // Rows come in order; a row number again or going back is not a sheet Excel wrote.
            if (number <= rowNumber)
                table.refuse(QStringLiteral("第%1行出现在第%2行之后").arg(number).arg(rowNumber));
            rowNumber = number;
            inRow = true;
            nextCol = 0;
        } else if (x.name() == QLatin1String("c") && inRow) {
            const auto attrs = x.attributes();
            const QString type = attrs.value(QLatin1String("t")).toString();
            const int style = attrs.value(QLatin1String("s")).toInt();
            const auto ref = attrs.value(QLatin1String("r"));
            // A cell without r takes the column after the previous cell of the row; each new row
            // starts at column 0.
            int col = nextCol;
            if (!ref.isEmpty()) {
                qint64 refRow = 0;
                if (!parseCellRef(ref, &col, &refRow))
                    table.refuse(QStringLiteral("第%1行：单元格“%2”超出工作表的范围 (最大 %3%4)")
                                     .arg(rowNumber)
                                     .arg(ref.left(20).toString(),
                                          columnName(TableBuilder::kMaxSheetColumns - 1))
                                     .arg(TableBuilder::kMaxSheetRows));
            }
            if (col >= TableBuilder::kMaxSheetColumns)
                table.refuse(QStringLiteral("第%1行超出工作表的最大列数 %2")
                                 .arg(rowNumber)
                                 .arg(TableBuilder::kMaxSheetColumns));
            nextCol = col + 1;
            QString raw;
            QString inlineText;
            bool hasInline = false;
            // The cell's children are read up to its </c>. <v> holds the raw value and <is> an
            // inline rich text; other children such as a formula are passed over, so only the
            // stored value counts.
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("v")) {
                    raw = x.readElementText();
                    if (raw.size() > kMaxCellText)
                        table.refuse(QStringLiteral("第%1行：单元格内容过长").arg(rowNumber));
                } else if (x.isStartElement() && x.name() == QLatin1String("is")) {
                    inlineText = readRichText(x, table);
                    hasInline = true;
                } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                    break;
                }
            }
            QString value;
            // Type s is an index into the shared strings; an index out of range gives an empty
            // cell.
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
            // Before the header is known, width() is -1 and every cell goes into the row. After
            // that, cells right of the last named column are dropped before they are charged.
            if (table.width() >= 0 && col >= table.width()) continue;  // never read
            // A shared string is counted once, when the list was read; the slot with the row.
            if (type != QLatin1String("s")) table.charge(16 + stringBytes(value.size()));
            // An empty value removes what an earlier cell with the same column left, so the row
            // map holds only non-empty texts.
            if (value.isEmpty())
                cells.remove(col);
            else
                cells.insert(col, value);
        }
    }
    // Ends a last row whose </row> never came before the reader stopped.
    endRow();
    // This check comes after the loop, so a truncated or oversized sheet refuses the file instead
    // of returning the rows read so far.
    zip.check(*device, x, target);
    return table.take();
}

// ---- .xls -------------------------------------------------------------------------------------

SpreadsheetTable SpreadsheetReader::readXls(const QString& path) {
    // The size is checked before freexl opens the file.
    if (QFileInfo(path).size() > kMaxFileBytes)
        throw SpreadsheetError(notReadable(path, tooLarge()));
    const void* h = nullptr;
    const QByteArray native = QFile::encodeName(path);
    if (freexl_open(native.constData(), &h) != FREEXL_OK) {
        // freexl may hand back a handle even when opening fails, so the handle is closed before
        // the refusal.
        if (h) freexl_close(h);
        throw SpreadsheetError(notReadable(path, QStringLiteral("不是有效的 xls 工作簿")));
    }
    // From here on, Closer closes the handle on every return and throw.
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
    // The first sheet named like the file's base name (case-insensitively) is chosen and the
    // search stops; otherwise sheet 0 is used. A sheet whose name cannot be read is passed over.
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

    // The format holds at most 65536 rows of 256 columns; a file claiming more is damaged.
    if (rows > 65536 || cols > 256)
        throw SpreadsheetError(notReadable(path, QStringLiteral("工作表大小无效")));
    TableBuilder table(path, chosenName);
    // Every cell within the stated dimensions is requested, and one that cannot be read or has
    // another type stays empty. Rows are numbered from 1, and addRow charges their texts because
    // counted is false.
    for (unsigned int r = 0; r < rows; ++r) {
        QMap<int, QString> row;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            QString text;
            if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK) {
                switch (v.type) {
                    case FREEXL_CELL_INT:
                        text = QString::number(v.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        // Doubles go through numberText, so 12.0 reads "12", as it does from
                        // .xlsx.
                        text = numberText(v.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    // Date and time cells are taken as the text freexl gives for them.
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        text = QString::fromUtf8(v.value.text_value);
                        break;
                    default:
                        break;
                }
            }
            if (!text.isEmpty()) row.insert(c, text);
        }
        table.addRow(qint64(r) + 1, row);
    }
    return table.take();
}

// ---- .csv -------------------------------------------------------------------------------------

namespace {

SpreadsheetTable parseCsvFile(const QByteArray& bytes, const QString& path) {
    QString text;
    // A UTF-8 byte order mark is dropped and the rest decoded as UTF-8. Without one, strict UTF-8
    // is tried first, and any invalid sequence makes the whole file decode as GB18030.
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

    // The CSV has no sheet name here; readCsv sets one afterwards.
    TableBuilder table(path, QString());
    // rowNumber counts line breaks outside quotes, starting at 1 and including blank lines. A line
    // break inside quotes stays in its field and does not advance the number.
    qint64 rowNumber = 1;
    QMap<int, QString> row;
    int column = 0;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    bool rowStarted = false;
    // A field is stored only when non-empty, but the column advances either way, so "a,,c" fills
    // columns 0 and 2.
    const auto endField = [&] {
        if (field.size() > kMaxCellText)
            table.refuse(QStringLiteral("第%1行：单元格文字超过 %2 个字符")
                             .arg(rowNumber)
                             .arg(kMaxCellText));
        if (!field.isEmpty()) row.insert(column, field);
        // Ending field 16385 of a row refuses the file; 16384 fields fit.
        if (++column > TableBuilder::kMaxSheetColumns)
            table.refuse(QStringLiteral("第%1行超出工作表的最大列数 %2")
                             .arg(rowNumber)
                             .arg(TableBuilder::kMaxSheetColumns));
        field.clear();
        fieldStarted = false;
    };
    // Ends the pending field first, so the last field of a line is kept. A blank line adds an
    // empty row, which TableBuilder drops.
    const auto endRow = [&] {
        endField();
        table.addRow(rowNumber++, row);
        row.clear();
        column = 0;
        rowStarted = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Any character sets this and endRow clears it, so it stays true after the loop only when
        // text follows the last line break.
        rowStarted = true;
        // Inside quotes, a doubled quote is one literal quote and a single quote closes the
        // quoting; commas and line breaks stay in the field. For example, "a,""b""" gives a,"b".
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
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break; a lone CR or a lone LF also ends the row.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // An unclosed quote refuses the whole file instead of keeping a field that runs to the end.
    if (quoted) throw SpreadsheetError(QStringLiteral("CSV 文件中的引号未闭合"));
    if (rowStarted) endRow();
    return table.take();
}

}  // namespace

SpreadsheetTable SpreadsheetReader::parseCsv(const QByteArray& bytes) {
    // Refusals name the source as "CSV", and the sheet name stays empty.
    return parseCsvFile(bytes, QStringLiteral("CSV"));
}

SpreadsheetTable SpreadsheetReader::readCsv(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw SpreadsheetError(notReadable(path, f.errorString()));
    if (f.size() > kMaxFileBytes) throw SpreadsheetError(notReadable(path, tooLarge()));
    SpreadsheetTable t = parseCsvFile(f.readAll(), path);
    t.sheet = QFileInfo(path).completeBaseName();
    return t;
}

SpreadsheetTable SpreadsheetReader::read(const QString& path) {
    if (!QFileInfo::exists(path))
        throw SpreadsheetError(notReadable(path, QStringLiteral("文件不存在")));
    const QString suffix = QFileInfo(path).suffix().toLower();
    // csv and txt files are read as CSV by suffix alone; every other suffix is decided by content.
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")) return readCsv(path);
    // Sniff the content: old .xls files are often renamed .xlsx and the other way round.
    QFile f(path);
    QByteArray head;
    // A file that cannot be opened gives no bytes and is refused below as neither format.
    if (f.open(QIODevice::ReadOnly)) head = f.read(8);
    // Any file starting with "PK" is read as .xlsx whatever its suffix; the next test matches the
    // head of an old .xls file.
    if (head.startsWith("PK")) return readXlsx(path);
    if (head.startsWith("\xD0\xCF\x11\xE0")) return readXls(path);
    throw SpreadsheetError(notReadable(path, QStringLiteral("不是 Excel 工作簿或 CSV 文件")));
}

}  // namespace dd
