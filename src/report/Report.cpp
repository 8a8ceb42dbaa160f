/*
 * Holds one report template and the named datasets it reads, and produces pages for a paged
 * device, a PDF file or an image. load replaces the template, and the setters change template
 * objects by name. prepare lays the template out against the datasets. Each output path first asks
 * outputProblem whether the laid-out document may be output, then paints pages through
 * ReportPainter at k device dots per millimetre.
 */
#include "report/Report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <memory>

#include "report/ReportPainter.h"
#include "report/TemplateLimits.h"
#include "report/TemplateXml.h"

namespace dd::report {

Report::Report() = default;

bool Report::load(const QByteArray& xml) {
    // The datasets stay: they are the caller's row sources, bound before a format is chosen.
    m_template = ReportTemplate();
    m_empty = true;
    m_error.clear();
    auto parsed = TemplateXml::parse(xml, &m_error);
    if (!parsed) return false;
    m_template = std::move(*parsed);
    m_empty = false;
    return true;
}

bool Report::loadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_template = ReportTemplate();
        m_empty = true;
        m_error = QStringLiteral("无法打开报表模板 %1: %2").arg(path, f.errorString());
        return false;
    }
    return load(f.readAll());
}

QByteArray Report::toXml() const {
    return TemplateXml::write(m_template);
}

void Report::setDataset(const QString& name, const QList<QVariantMap>& rows) {
    setDataset(ReportDataset::fromRows(name, rows));
}

void Report::setDataset(const QString& name, QSqlQuery& query) {
    setDataset(ReportDataset::fromQuery(name, query));
}

void Report::setDataset(const ReportDataset& dataset) {
    // Keys are lowercased, so setCurrentRow finds a dataset whatever the case of the name it is
    // given.
    m_datasets.insert(dataset.name().toLower(), dataset);
}

void Report::clearDatasets() {
    m_datasets.clear();
}

bool Report::setCurrentRow(const QString& dataset, int row) {
    const auto it = m_datasets.find(dataset.toLower());
    if (it == m_datasets.end()) return false;
    it->setCurrentRow(row);
    return true;
}

namespace {
// Applies f to every template object with that name. It returns false when there is none, and that
// is what each public setter returns.
template <typename F>
bool forEach(ReportTemplate& t, const QString& name, F f) {
    const auto found = t.objects(name);
    for (ReportObject* o : found)
        f(*o);
    return !found.empty();
}
}  // namespace

bool Report::setText(const QString& name, const QString& text) {
    return forEach(m_template, name, [&](ReportObject& o) { o.setText(text); });
}
bool Report::setVisible(const QString& name, bool visible) {
    return forEach(m_template, name, [&](ReportObject& o) { o.setVisible(visible); });
}
bool Report::setPrintable(const QString& name, bool printable) {
    return forEach(m_template, name, [&](ReportObject& o) { o.setPrintable(printable); });
}
bool Report::setDisplayFormat(const QString& name, const QString& format) {
    return forEach(m_template, name, [&](ReportObject& o) { o.setDisplayFormat(format); });
}
bool Report::setPicture(const QString& name, const QImage& image) {
    return forEach(m_template, name, [&](ReportObject& o) { o.setPicture(image); });
}
bool Report::setBarcodeText(const QString& name, const QString& text) {
    return forEach(m_template, name, [&](ReportObject& o) { o.setBarcodeText(text); });
}

PreparedDocument Report::prepare() const {
    return ReportLayout::prepare(m_template, m_datasets);
}

void Report::setCopies(int copies) {
    // Counts are bounded: 0 becomes 1, and anything above TemplateLimits::kMaxCopies becomes that
    // limit.
    m_template.page.copies = std::clamp(copies, 1, TemplateLimits::kMaxCopies);
}

namespace {
// The reason a laid-out document cannot be output `copies` times, or empty.
QString outputProblem(const PreparedDocument& doc, int copies) {
    // A layout error wins over the page and copy check. An empty result means the document may be
    // output.
    if (!doc.error.isEmpty()) return QStringLiteral("报表模板不能使用: %1").arg(doc.error);
    const QString output = TemplateLimits::checkOutput(qint64(doc.pages.size()), copies);
    return output.isEmpty() ? QString() : QStringLiteral("报表不能输出: %1").arg(output);
}
}  // namespace

bool Report::validate(QString* error) const {
    QString problem;
    // An empty report is refused before prepare, so no layout runs for it. Otherwise the whole
    // document is laid out just to check it.
    if (m_empty)
        problem = QStringLiteral("没有载入报表模板");
    else
        problem = outputProblem(prepare(), copies());
    if (error) *error = problem;
    return problem.isEmpty();
}

void Report::applyPageLayout(QPagedPaintDevice& device, const ReportPage& page) {
    // Page sizes are kept portrait by Qt; a wide page is a portrait size turned to landscape.
    const bool landscape = page.width > page.height;
    const QSizeF portrait =
        landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    // ExactMatch keeps a custom size from being snapped to a nearby standard one. The zero margins
    // below put template coordinates at the paper's edge.
    const QPageSize size(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(size,
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

bool Report::paint(QPagedPaintDevice& device, const PreparedDocument& doc, int copies,
                   QString* error) const {
    if (const QString problem = outputProblem(doc, copies); !problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error) *error = QStringLiteral("无法开始输出 (打印机或文件不可用)");
        return false;
    }
    // k converts template millimetres to device dots; at the PDF writer's 1200 dpi it is about
    // 47.24.
    const double k = device.logicalDpiX() / 25.4;
    bool first = true;
    for (int c = 0; c < copies; ++c) {
        for (const PreparedPage& page : doc.pages) {
            // newPage comes before every page but the first, so there is no blank leading sheet.
            // Each copy repeats the whole document in order.
            if (!first) device.newPage();
            first = false;
            painter.save();
            // The offset is applied inside save/restore, so it does not build up from page to
            // page.
            painter.translate(doc.page.offsetX * k, doc.page.offsetY * k);
            ReportPainter::paintPage(painter, page, k, ReportPainter::Target::Print);
            painter.restore();
        }
    }
    return painter.end();
}

bool Report::renderToPdf(const QString& path, QString* error) const {
    if (m_empty) {
        if (error) *error = QStringLiteral("没有载入报表模板");
        return false;
    }
    const PreparedDocument doc = prepare();
    // A template copy count below 1 still yields one copy.
    const int copies = std::max(1, doc.page.copies);
    if (const QString problem = outputProblem(doc, copies); !problem.isEmpty()) {
        if (error) *error = problem;
        return false;
    }
    // A file is written beside its place and put there only when it is complete, so an output
    // that fails (a full disk, a folder that cannot be written) leaves no partial file and keeps
    // what was there. A device (/dev/stdout) is written in place; its errors count all the same.
    const QFileInfo info(path);
    // An existing path that is neither a file nor a folder counts as a device and is written
    // through a plain QFile.
    const bool device = info.exists() && !info.isFile() && !info.isDir();
    std::unique_ptr<QFileDevice> file;
    if (device)
        file = std::make_unique<QFile>(path);
    else
        file = std::make_unique<QSaveFile>(path);
    auto* saveFile = qobject_cast<QSaveFile*>(file.get());
    // Every failure goes through here, so a QSaveFile is cancelled and the existing file is kept.
    const auto fail = [&](const QString& why) {
        if (saveFile) saveFile->cancelWriting();
        if (error)
            *error =
                QStringLiteral("无法写入 PDF 文件 %1: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    if (!file->open(QIODevice::WriteOnly)) return fail(file->errorString());
    QString paintError;
    bool painted = false;
    {
        QPdfWriter writer(file.get());
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("DeliveryDesk"));
        applyPageLayout(writer, doc.page);
        painted = paint(writer, doc, copies, &paintError);
    }
    // When painting failed without a message of its own, the file's error is given instead.
    if (!painted) return fail(paintError.isEmpty() ? file->errorString() : paintError);
    if (saveFile) {
        if (!saveFile->commit()) return fail(saveFile->errorString());
        return true;
    }
    if (!file->flush() || file->error() != QFileDevice::NoError) return fail(file->errorString());
    file->close();
    return true;
}

QImage Report::renderPage(const PreparedDocument& doc, int index, double dpi, bool forPrint) const {
    // An index outside the document gives a null image.
    if (index < 0 || index >= int(doc.pages.size())) return {};
    const double k = dpi / 25.4;
    QImage image(QSize(int(std::ceil(doc.page.width * k)), int(std::ceil(doc.page.height * k))),
                 QImage::Format_RGB32);
    // Dots per metre from dpi: 96 / 0.0254 ≈ 3779.5, rounded to 3780.
    const int dpm = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A print image gets the page offset and no background form, the same as paint gives a device.
    if (forPrint) {
        painter.translate(doc.page.offsetX * k, doc.page.offsetY * k);
    } else if (!doc.page.background.isNull()) {
        // The scanned form lies under the objects on screen; the offset is the printer's affair.
        const QRectF& r = doc.page.background.rect;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k),
                          doc.page.background.image);
    }
    ReportPainter::paintPage(
        painter, doc.pages[size_t(index)], k,
        forPrint ? ReportPainter::Target::Print : ReportPainter::Target::Screen);
    return image;
}

}  // namespace dd::report
