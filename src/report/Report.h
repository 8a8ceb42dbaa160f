#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "report/ReportDataset.h"
#include "report/ReportLayout.h"
#include "report/ReportTemplate.h"

class QPagedPaintDevice;

namespace dd::report {

// A report: one loaded template, the datasets it reads, and its outputs.
//
//   Report r;
//   if (!r.load(xml)) show(r.errorString());
//   r.setDataset("sdbst", rows);
//   if (auto* o = r.object("memo22")) o->setDisplayFormat("%2.3n");
//   r.renderToPdf(path);
class Report {
public:
    Report();

    // Loading replaces everything the template part of the report held (page, bands, objects and
    // what was set on them); the datasets handed in stay bound. A malformed template is refused
    // (false) and the report is left empty; errorString() names the line.
    bool load(const QByteArray& xml);
    bool loadFile(const QString& path);
    QString errorString() const { return m_error; }
    bool isEmpty() const { return m_empty; }
    QByteArray toXml() const;

    ReportTemplate& reportTemplate() { return m_template; }
    const ReportTemplate& reportTemplate() const { return m_template; }

    // Datasets by name (ASCII case ignored). A template field of a dataset that was not given,
    // or of a column it lacks, prints empty.
    void setDataset(const QString& name, const QList<QVariantMap>& rows);
    void setDataset(const QString& name, QSqlQuery& query);
    void setDataset(const ReportDataset& dataset);
    void clearDatasets();
    // Which row of a dataset the fields outside master bands read (the selected record).
    bool setCurrentRow(const QString& dataset, int row);
    const DatasetMap& datasets() const { return m_datasets; }

    // The object of that name, ASCII case ignored; nullptr when the template has none, so callers
    // skip what the template lacks: `if (auto* o = r.object("gsbz")) o->setVisible(false);`
    ReportObject* object(const QString& name) { return m_template.object(name); }
    // Convenience setters; false when there is no such object. They act on every object of the
    // name.
    bool setText(const QString& name, const QString& text);
    bool setVisible(const QString& name, bool visible);
    bool setPrintable(const QString& name, bool printable);
    bool setDisplayFormat(const QString& name, const QString& format);
    bool setPicture(const QString& name, const QImage& image);
    bool setBarcodeText(const QString& name, const QString& text);

    int copies() const { return m_template.page.copies; }
    // Kept between 1 and TemplateLimits::kMaxCopies.
    void setCopies(int copies);

    // Checks, before anything is stored or printed, that the template as it stands now (after
    // what callers set on it) and the data bound to it lay out within TemplateLimits and its
    // copies stay within the output limit. False with the reason in `error` otherwise. Output
    // fails for the same reasons, but callers that write before printing call this first.
    bool validate(QString* error = nullptr) const;

    // Lays the report out with the current template and data.
    PreparedDocument prepare() const;
    int pageCount() const { return int(prepare().pages.size()); }

    // Writes every page (times the copies) to a PDF file with its fonts embedded. Printing and PDF
    // shift every object by the page's print offset and leave the background form out.
    bool renderToPdf(const QString& path, QString* error = nullptr) const;
    // Paints the laid-out pages, `copies` times, onto a paged device (a PDF writer, a printer:
    // ReportPrinter), every object shifted by the page's print offset. False when the device
    // could not be painted on.
    bool paint(QPagedPaintDevice& device, const PreparedDocument& doc, int copies,
               QString* error) const;
    // A page as an image for the preview: with the template's background form and without the
    // print offset; `forPrint`: as it would print (offset applied, neither the background nor the
    // objects that are not printable).
    QImage renderPage(const PreparedDocument& doc, int index, double dpi,
                      bool forPrint = false) const;

    // Applies the template's page size to a printer or PDF writer (no margins: the template has
    // them).
    static void applyPageLayout(QPagedPaintDevice& device, const ReportPage& page);

private:
    ReportTemplate m_template;
    DatasetMap m_datasets;
    QString m_error;
    bool m_empty = true;
};

}  // namespace dd::report
