#pragma once

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

namespace dd::test {

// The text of a PDF as `pdftotext -layout` extracts it; pages are separated by form feeds.
inline QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QStringList pdfPages(const QString& pdf) {
    QStringList pages = pdfText(pdf).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Renders one page of a PDF to a PNG (pdftoppm) and returns its path, empty on failure.
inline QString pdfPagePng(const QString& pdf, int page, int dpi, const QString& outBase) {
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
             QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-singlefile"), pdf, outBase});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return outBase + QStringLiteral(".png");
}

// Symbols zbarimg decodes in an image, as "TYPE:data" lines; empty when it finds none.
inline QStringList decodeBarcodes(const QString& image) {
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), image});
    if (!p.waitForFinished(60000)) return {};
    QStringList symbols;
    for (const QString& line :
         QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.contains(QLatin1Char(':')) && !line.startsWith(QLatin1String("Connection")))
            symbols << line;
    return symbols;
}

// A word of a PDF page with its box in points (from the page's top-left corner).
struct PdfWord {
    QString text;
    QRectF box;
};

// The words of the first page as `pdftotext -bbox` finds them.
inline QList<PdfWord> pdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
             QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
    while (it.hasNext()) {
        const auto m = it.next();
        const double x1 = m.captured(1).toDouble(), y1 = m.captured(2).toDouble();
        words.append({m.captured(5), QRectF(QPointF(x1, y1), QPointF(m.captured(3).toDouble(),
                                                                     m.captured(4).toDouble()))});
    }
    return words;
}

// How many images the PDF holds (`pdfimages -list`); -1 when it cannot be read.
inline int pdfImageCount(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    // Two header lines, then one line per image.
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return std::max(0, int(lines.size()) - 2);
}

// Collapses runs of blanks so that text laid out in columns can be searched.
inline QString squeeze(const QString& s) {
    QString out = s;
    out.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return out;
}

}  // namespace dd::test
