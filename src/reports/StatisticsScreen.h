#pragma once

#include <QString>

#include "DeliveryStatistics.h"
#include "ReportFilter.h"
#include "ReportScreen.h"

class QMenu;
class QTabWidget;

namespace dd {

class StatisticsChart;
class StatementSettingsDialog;

// "送货统计报表": the eight summary reports and the customer statement on one screen, with the
// filter boxes, the report menu, the grid with its footer sums, the export, and the chart tab.
// A report runs when it is chosen or on "确定 &T" (or Enter in a filter box); changing a box alone
// runs nothing.
class StatisticsScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit StatisticsScreen(AppContext& ctx, QWidget* parent = nullptr);
    ~StatisticsScreen() override;

    // The report type: a summary report's title or "送货对账单"; empty before any was chosen.
    QString reportType() const { return m_type; }
    // Chooses a report (its title, or "送货对账单" / "客户对账单" for the statement) and runs it.
    void chooseReport(const QString& type);
    // "确定 &T": runs the current report again with the current boxes (nothing before a choice).
    bool runCurrent();
    // The boxes as typed.
    ReportFilter filter() const;

    QMenu* reportMenu() const { return m_menu; }
    QTabWidget* tabs() const { return m_tabs; }
    StatisticsChart* chart() const { return m_chart; }
    StatementSettingsDialog* settingsDialog() const { return m_settings; }

    // "打印对账单&P": the statement in the "客户对账单" template, in the print preview.
    void printStatement();
    // "打印统计图&T": the chart in the print preview.
    void printChart();
    // "导出Excel": the report run again and its shown columns exported under its type.
    void exportReport();
    // "设置显示栏目&C".
    void openSettings();

protected:
    void rowsArrived() override;

private:
    bool isStatement() const;
    void applyStatementColumns();
    void updateButtons();
    void applyScreenLabels();

    QString m_type;
    QMenu* m_menu = nullptr;
    QTabWidget* m_tabs = nullptr;
    StatisticsChart* m_chart = nullptr;
    StatementSettingsDialog* m_settings = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_columns = nullptr;
    QPushButton* m_printChart = nullptr;
    QPointer<QThread> m_printReader;
};

}  // namespace dd
