#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class QChart;
class QChartView;
class QLabel;

namespace dd {

namespace report {
class Report;
}

// The bar chart of the statistics screen: one bar per report row, labelled with the row's group
// and month, as tall as its amount, with the value written on the bar, under the report's title
// line. Only the first rows are drawn when there are many (the title says so).
class StatisticsChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBars = 60;

    struct Bar {
        QString label;
        double value = 0;
    };

    explicit StatisticsChart(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    // `total`: how many rows the report has (more than drawn when over kMaxBars).
    void setBars(const QList<Bar>& bars, int total);
    int barCount() const { return int(m_bars.size()); }
    const QList<Bar>& bars() const { return m_bars; }
    QChartView* view() const { return m_view; }

    // The chart drawn at a printable size.
    QImage image(const QSize& size) const;
    // A one-page landscape report with the title line and the chart, for the print preview.
    report::Report printable() const;

private:
    void rebuild();

    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QString m_title;
    QList<Bar> m_bars;
    int m_total = 0;
};

}  // namespace dd
