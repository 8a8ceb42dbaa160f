#pragma once

#include <QDialog>

#include "report/Report.h"

class QLabel;
class QComboBox;
class QScrollArea;
class QToolBar;
class QAction;

namespace dd::report {

// The print preview: pages through the prepared report, zooms, prints (with the print dialog)
// and exports to PDF. It works on a copy of the report taken when it opens.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit PreviewWindow(const Report& report, QWidget* parent = nullptr);

    int pageCount() const { return int(m_doc.pages.size()); }
    int currentPage() const { return m_page; }
    void setPage(int index);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    bool exportPdf(const QString& path, QString* error = nullptr);

public Q_SLOTS:
    void firstPage() { setPage(0); }
    void previousPage() { setPage(m_page - 1); }
    void nextPage() { setPage(m_page + 1); }
    void lastPage() { setPage(pageCount() - 1); }
    void printWithDialog();
    void exportWithDialog();

private:
    void render();
    void updateActions();

    Report m_report;
    PreparedDocument m_doc;
    int m_page = 0;
    double m_zoom = 1.0;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_canvas = nullptr;
    QAction* m_first = nullptr;
    QAction* m_prev = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
};

}  // namespace dd::report
