// Rendering a two-page delivery note to PDF, against writing the same text with QPdfWriter alone.
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "Bench.h"
#include "data/BuiltinTemplates.h"
#include "report/Report.h"

// Each side is timed over 9 runs after one warm-up render. The figure compares the full engine
// render with only the drawing of text that is already laid out.
DD_BENCH(report_pdf) {
    using namespace dd::report;
    Report r;
    r.load(dd::BuiltinTemplates::xml(QStringLiteral("delivery-note.xml")));
    QList<QVariantMap> lines;
    // Fifteen lines go into the line dataset. The report title takes its page count from
    // doc.pages.size(), so it shows what this data really produced.
    for (int i = 1; i <= 15; ++i)
        lines << QVariantMap{{"名称", QStringLiteral("钢制暖气片K%1").arg(i)},
                             {"产地", QStringLiteral("600")},
                             {"类别", QStringLiteral("8柱")},
                             {"数量", i},
                             {"其它1", QStringLiteral("侧进侧出")},
                             {"其它2", QStringLiteral("白色")},
                             {"售价", 123.45},
                             {"金额", i * 123.45}};
    // The dataset and text names are the template's field names and are passed as they stand.
    r.setDataset(QStringLiteral("sdbst"), lines);
    r.setDataset(QStringLiteral("xhbdbst"),
                 {QVariantMap{{"客户名称", QStringLiteral("华东机电有限公司")}}});
    r.setText(QStringLiteral("gsmc"), QStringLiteral("深圳市恒温暖通设备有限公司"));
    r.setText(QStringLiteral("shdno"), QStringLiteral("SH2612120007"));
    r.setText(QStringLiteral("dxje"), QStringLiteral("人民币壹万肆仟捌佰壹拾肆圆整"));
    // The layout is prepared once, and the baseline below reuses it. This keeps layout cost out of
    // the baseline, so the ratio shows what the engine adds on top.
    const PreparedDocument doc = r.prepare();
    QTemporaryDir dir;
    const QString engineFile = dir.filePath(QStringLiteral("engine.pdf"));
    const QString rawFile = dir.filePath(QStringLiteral("raw.pdf"));
    r.renderToPdf(engineFile);  // warm the font caches for both sides

    const double measured = dd::bench::BenchContext::time([&] { r.renderToPdf(engineFile); }, 9);
    // The baseline writes the laid-out texts at their places with the same fonts: no layout,
    // no frames, no expressions.
    const double baseline = dd::bench::BenchContext::time(
        [&] {
            QPdfWriter writer(rawFile);
            // The baseline draws at 1200 dpi, so k turns millimetres into device units. For
            // example, an item at x = 10 mm lands at 10 × 1200 / 25.4 ≈ 472.4.
            writer.setResolution(1200);
            Report::applyPageLayout(writer, doc.page);
            QPainter p(&writer);
            const double k = 1200 / 25.4;
            bool first = true;
            for (const PreparedPage& page : doc.pages) {
                // A new page starts before every page except the first. Calling newPage for the
                // first page too would leave a blank leading page.
                if (!first) writer.newPage();
                first = false;
                for (const PreparedItem& item : page.items) {
                    // Only non-empty, printable text objects are drawn. Every other kind of
                    // prepared item is skipped.
                    if (item.text.isEmpty() || !item.printable || item.kind != ObjectKind::Text)
                        continue;
                    QFont f(item.fontFamily);
                    f.setPointSizeF(item.fontSize);
                    f.setBold(item.bold);
                    p.setFont(f);
                    p.drawText(QRectF(item.rect.x() * k, item.rect.y() * k, item.rect.width() * k,
                                      item.rect.height() * k),
                               int(item.align), item.text);
                }
            }
        },
        9);
    ctx.report(
        QStringLiteral("render a 2-page delivery note to PDF (%1 pages)").arg(doc.pages.size()),
        measured, baseline, QStringLiteral("same text written with QPdfWriter directly"));
}
