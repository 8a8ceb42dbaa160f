#pragma once

#include <QDialog>
#include <memory>

#include "RecordSearch.h"
#include "data/AppContext.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QTimer;

namespace dd {

class DataGrid;
class RecordListModel;
class StatusWorkflow;

// "批量处理": tick notes, pick a status (or deletion) and apply it to every ticked note. The ticks
// are this program's own (kept for the run, cleared by each "批处理&P").
class BatchDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchDialog(AppContext& ctx, QWidget* parent = nullptr);
    ~BatchDialog() override;

    StatusWorkflow& workflow() const { return *m_flow; }
    RecordListModel* listModel() const { return m_model; }
    DataGrid* grid() const { return m_grid; }
    QLineEdit* searchBox() const { return m_search; }
    QPushButton* selectButton() const { return m_select; }
    QButtonGroup* items() const { return m_items; }

    // Ticks or unticks a listed row (a click on its tick box).
    void toggleTick(int row);
    // "全选" / "反选".
    void selectOrInvert();
    // "批处理&P".
    void runBatch();

signals:
    // A batch ran (the record tab reopens its list).
    void batchDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reopen();

    AppContext& m_ctx;
    std::unique_ptr<StatusWorkflow> m_flow;
    RecordListModel* m_model = nullptr;
    DataGrid* m_grid = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_select = nullptr;
    QButtonGroup* m_items = nullptr;
    QTimer* m_debounce = nullptr;
    ListStatement m_base;
    QString m_sortField;
    bool m_sortDescending = true;
};

}  // namespace dd
