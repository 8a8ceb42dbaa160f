#pragma once

// Builds .xlsx files as a hostile or broken program might write them, small on disk however much
// they unpack to: an entry may repeat a chunk any number of times (compressed once and the
// compressed block repeated), and may claim any uncompressed size in the archive's directory.
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>

namespace dd::forge {

struct Entry {
    QString name;
    QByteArray head;   // written first
    QByteArray chunk;  // then this, `repeat` times
    qint64 repeat = 0;
    QByteArray tail;          // and this last
    qint64 claimedSize = -1;  // the size the directory states; -1: the real one
};

inline Entry part(const QString& name, const QByteArray& content) {
    Entry e;
    e.name = name;
    e.head = content;
    return e;
}

inline Entry bomb(const QString& name, const QByteArray& head, const QByteArray& chunk,
                  qint64 repeat, const QByteArray& tail) {
    Entry e = part(name, head);
    e.chunk = chunk;
    e.repeat = repeat;
    e.tail = tail;
    return e;
}

namespace detail {

inline QByteArray deflateFlushed(const QByteArray& data, int flush) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size())) + 64), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, flush);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

inline void le16(QByteArray& b, quint32 v) {
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}
inline void le32(QByteArray& b, quint32 v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

}  // namespace detail

// The raw deflate stream of head + chunk × repeat + tail. Each piece is compressed on its own and
// ends on a full flush, so the compressed chunk can simply be repeated.
inline QByteArray deflated(const Entry& e) {
    QByteArray out = detail::deflateFlushed(e.head, Z_FULL_FLUSH);
    if (e.repeat > 0 && !e.chunk.isEmpty()) {
        // Small chunks are grouped into blocks of about 1 MB, each compressed once.
        const qint64 perBlock = std::max<qint64>(1, (1 << 20) / e.chunk.size());
        const qint64 group = std::min(perBlock, e.repeat);
        const QByteArray block = detail::deflateFlushed(e.chunk.repeated(group), Z_FULL_FLUSH);
        for (qint64 i = 0; i < e.repeat / group; ++i)
            out += block;
        if (e.repeat % group)
            out += detail::deflateFlushed(e.chunk.repeated(e.repeat % group), Z_FULL_FLUSH);
    }
    out += detail::deflateFlushed(e.tail, Z_FINISH);
    return out;
}

inline QByteArray zip(const QList<Entry>& entries) {
    using detail::le16;
    using detail::le32;
    QByteArray file;
    QByteArray directory;
    for (const Entry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        const QByteArray data = deflated(e);
        const qint64 real = e.head.size() + e.chunk.size() * e.repeat + e.tail.size();
        const quint32 size = quint32(e.claimedSize >= 0 ? e.claimedSize : real);
        const quint32 offset = quint32(file.size());
        const auto common = [&](QByteArray& b) {
            le16(b, 20);     // version needed
            le16(b, 0x800);  // UTF-8 names
            le16(b, 8);      // deflate
            le32(b, 0);      // time and date
            le32(b, 0);      // CRC (not checked by readers that stream)
            le32(b, quint32(data.size()));
            le32(b, size);
            le16(b, quint32(name.size()));
            le16(b, 0);  // extra
        };
        le32(file, 0x04034b50);
        common(file);
        file += name;
        file += data;
        le32(directory, 0x02014b50);
        le16(directory, 20);  // made by
        common(directory);
        le16(directory, 0);  // comment
        le16(directory, 0);  // disk
        le16(directory, 0);  // internal attributes
        le32(directory, 0);  // external attributes
        le32(directory, offset);
        directory += name;
    }
    const quint32 dirOffset = quint32(file.size());
    file += directory;
    le32(file, 0x06054b50);
    le16(file, 0);
    le16(file, 0);
    le16(file, quint32(entries.size()));
    le16(file, quint32(entries.size()));
    le32(file, quint32(directory.size()));
    le32(file, dirOffset);
    le16(file, 0);
    return file;
}

// A workbook of one sheet "products" whose sheet part is `sheet` (with `sheetData` inside), and
// further parts (sharedStrings.xml, styles.xml) when given.
inline QList<Entry> workbook(const Entry& sheet, const QList<Entry>& more = {}) {
    QList<Entry> entries;
    entries.append(part(QStringLiteral("xl/workbook.xml"),
                        QByteArrayLiteral("<workbook xmlns:r=\"http://schemas.openxmlformats.org/"
                                          "officeDocument/2006/relationships\"><sheets><sheet "
                                          "name=\"products\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                          "</workbook>")));
    entries.append(part(QStringLiteral("xl/_rels/workbook.xml.rels"),
                        QByteArrayLiteral("<Relationships><Relationship Id=\"rId1\" "
                                          "Target=\"worksheets/sheet1.xml\"/></Relationships>")));
    Entry s = sheet;
    s.name = QStringLiteral("xl/worksheets/sheet1.xml");
    entries.append(s);
    entries += more;
    return entries;
}

inline bool save(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace dd::forge
