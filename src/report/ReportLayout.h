#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "report/ReportDataset.h"
#include "report/ReportTemplate.h"

namespace dd::report {

// One laid-out object: a copy of the template object with its rectangle in page millimetres and
// its text resolved (expressions replaced, display format applied).
using PreparedItem = ReportObject;

struct PreparedPage {
    std::vector<PreparedItem> items;
    // The master rows on this page, as their top and bottom in page millimetres (empty rows
    // that fill the page included, marked in `emptyRows`).
    std::vector<std::pair<double, double>> rows;
    int emptyRows = 0;
};

struct PreparedDocument {
    ReportPage page;
    std::vector<PreparedPage> pages;
    // Why the template cannot be laid out (it breaks TemplateLimits: too small a row, too many
    // rows on a page, too many pages); then there are no pages. Empty when laid out.
    QString error;
};

// Datasets by name with the ASCII case of the name folded.
using DatasetMap = QHash<QString, ReportDataset>;

// Lays a template out on pages: title on the first page, page header and footer on each page,
// the master band once per row of its dataset (rows stretching with their text), empty rows down
// to the footer when asked, data footer and summary after the rows.
class ReportLayout {
public:
    static PreparedDocument prepare(const ReportTemplate& t, const DatasetMap& datasets);
    // Height in millimetres that `text` needs in `width` mm with the object's font and wrapping.
    static double textHeight(const ReportObject& o, const QString& text, double width);
};

}  // namespace dd::report
