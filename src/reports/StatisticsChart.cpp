#include "StatisticsChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <QValueAxis>

#include "report/Report.h"

namespace dd {

StatisticsChart::StatisticsChart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chart = new QChart;
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("statisticsChart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    layout->addWidget(m_view);
    rebuild();
}

void StatisticsChart::setTitle(const QString& title) {
    m_title = title;
    rebuild();
}

void StatisticsChart::setBars(const QList<Bar>& bars, int total) {
    m_bars = bars.mid(0, kMaxBars);
    m_total = total;
    // A category axis needs distinct labels: a repeated one gets its row number.
    QSet<QString> seen;
    for (int i = 0; i < m_bars.size(); ++i) {
        QString& label = m_bars[i].label;
        if (label.isEmpty()) label = QStringLiteral("(空)");
        if (seen.contains(label)) label += QStringLiteral(" #%1").arg(i + 1);
        seen.insert(label);
    }
    rebuild();
}

void StatisticsChart::rebuild() {
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes())
        m_chart->removeAxis(axis);
    QString title = m_title;
    if (m_total > m_bars.size())
        title += QStringLiteral("  (共 %1 行, 图形显示前 %2 行)").arg(m_total).arg(m_bars.size());
    m_chart->setTitle(title);
    QFont titleFont = m_chart->titleFont();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    m_chart->setTitleFont(titleFont);
    if (m_bars.isEmpty()) return;

    auto* set = new QBarSet(QStringLiteral("金额"));
    set->setColor(QColor(0x3a, 0x7b, 0xc8));
    QStringList labels;
    double top = 0;
    double bottom = 0;
    for (const Bar& b : m_bars) {
        *set << b.value;
        labels << b.label;
        top = std::max(top, b.value);
        bottom = std::min(bottom, b.value);
    }
    set->setLabelColor(Qt::black);
    auto* series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    series->setLabelsPrecision(12);
    // Many bars: the values stand upright above them, so they do not run into each other.
    const bool crowded = m_bars.size() > 12;
    if (crowded) series->setLabelsAngle(-90);
    m_chart->addSeries(series);

    auto* categories = new QBarCategoryAxis;
    categories->append(labels);
    categories->setTruncateLabels(false);
    if (crowded) categories->setLabelsAngle(-90);
    m_chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto* values = new QValueAxis;
    // Room above the highest bar for its value.
    values->setRange(bottom < 0 ? bottom * 1.3 : 0, top > 0 ? top * (crowded ? 1.3 : 1.15) : 1);
    // Round steps on the axis (0, 500, 1000 …) rather than fractions of the highest bar.
    values->applyNiceNumbers();
    values->setLabelFormat(QStringLiteral("%.2f"));
    m_chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
}

QImage StatisticsChart::image(const QSize& size) const {
    // Laid out at a page's proportions whatever the chart's size on screen, then drawn scaled
    // (the chart is vector drawing, so it stays sharp).
    const QSize onScreen = m_view->size();
    m_view->resize(1100, int(1100.0 * size.height() / std::max(1, size.width())));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        m_view->render(&p, QRectF(QPointF(0, 0), QSizeF(size)), m_view->viewport()->rect());
    }
    m_view->resize(onScreen);
    return img;
}

report::Report StatisticsChart::printable() const {
    report::Report r;
    r.load(QByteArrayLiteral(
        "<report version=\"1\">"
        "<page width=\"297\" height=\"210\" left=\"10\" right=\"10\" top=\"10\" "
        "bottom=\"10\" copies=\"1\"/>"
        "<band kind=\"report-title\" height=\"188\">"
        "<text name=\"title\" x=\"0\" y=\"0\" w=\"277\" h=\"8\" size=\"12\" bold=\"true\" "
        "align=\"center\"/>"
        "<picture name=\"chart\" x=\"0\" y=\"10\" w=\"277\" h=\"176\"/>"
        "</band></report>"));
    // The title prints as text above the picture (searchable in a PDF), not twice.
    const QString title = m_chart->title();
    r.setText(QStringLiteral("title"), title);
    m_chart->setTitle(QString());
    r.setPicture(QStringLiteral("chart"), image(QSize(2770, 1760)));
    m_chart->setTitle(title);
    return r;
}

}  // namespace dd
