#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "data/AppContext.h"
#include "data/Refusal.h"
#include "records/RecordSearch.h"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace dd {

class DataGrid;
class FilterBox;
class RecordListModel;

namespace report {
class Report;
}

// What the report screens share: filter boxes with their drop-downs, a read-only grid filled in
// the background (the window never waits for the database), a line that says what is shown and
// whether it is still being worked out, footer sums, and the export of the shown columns.
class ReportScreen : public QDialog {
    Q_OBJECT
public:
    ReportScreen(AppContext& ctx, const QString& caption, QWidget* parent = nullptr);
    ~ReportScreen() override;

    DataGrid* grid() const { return m_grid; }
    RecordListModel* model() const { return m_model; }
    FilterBox* filterBox(const QString& field) const { return m_boxes.value(field); }
    // The line above the grid: what the list shows.
    QString titleLine() const;
    // A statement is still running (first rows, every row or the sums outstanding).
    bool working() const;

    // Where exports go and how they are opened afterwards (tests keep both to themselves).
    void setExportFolder(const QString& folder) { m_exportFolder = folder; }
    void setFileOpener(std::function<bool(const QUrl&)> open) { m_openFile = std::move(open); }
    // How a filled report is shown (the print preview unless a test takes it).
    void setPreviewHandler(std::function<void(const report::Report&)> show) {
        m_preview = std::move(show);
    }
    // The last file an export wrote (empty before any, or when it failed).
    QString lastExport() const { return m_lastExport; }
    // Waits, handling events, until the list and its sums are complete and no export runs.
    bool waitUntilIdle(int timeoutMs = 30000);

    // The one screen of type S under `parent` (made when first asked for and kept for the run),
    // shown without blocking the parent.
    template <typename S>
    static S* showModeless(AppContext& ctx, QWidget* parent) {
        auto* s = parent->findChild<S*>(QString(), Qt::FindDirectChildrenOnly);
        if (!s) s = new S(ctx, parent);
        s->setModal(false);
        s->show();
        s->raise();
        s->activateWindow();
        return s;
    }

signals:
    // The rows and sums of a run are all there.
    void finished();
    // An export wrote its file.
    void exported(const QString& path);

protected:
    // A filter box with its label; List boxes offer the distinct values of `field` (read in the
    // background when the screen opens), Calendar boxes a calendar on `day`.
    FilterBox* addFilter(const QString& field, int kind, const QDate& day = {});
    // Boxes in one row of `grid`, each after its label; Enter in a box runs `run`, except in a
    // first date box followed by a second, where it moves on to that one.
    struct FilterSpec {
        QString field;
        QString label;
        int kind;  // FilterBox::Kind
        QDate day = {};
    };
    void layFilters(QGridLayout* grid, const QList<FilterSpec>& specs,
                    const std::function<void()>& run);
    QLabel* filterLabel(const QString& field) const { return m_labels.value(field); }
    QPushButton* addButton(const QString& text, const std::function<void()>& action);

    // Runs a statement (or shows why it is refused): the grid shows `fields` under `captions`,
    // the footer sums the statement's shown sums with "合计" text under `totalField`.
    bool run(const Outcome<ListStatement>& statement, const QString& titleLine,
             const QStringList& fields, const QHash<QString, QString>& captions,
             const QString& totalText, const QString& totalField);
    // Widths of the list's columns, by field.
    void setColumnWidths(const QList<std::pair<QString, int>>& widths);
    // Shows or hides a column of the list (the export writes the shown ones).
    void setFieldVisible(const QString& field, bool visible);
    // Exports the shown columns of the current list (run again on a connection of its own).
    void exportShown(const QString& title);
    // Shows a filled report in the print preview.
    void preview(const report::Report& report);
    // Reloads the drop-down values (after the screen is shown again).
    void loadFilterValues();
    // The period's two calendar boxes: each time the screen comes up their calendars open on
    // today minus 30 days and today (the boxes keep what they hold) and the first takes the
    // keyboard. layFilters() sets them when its first two boxes are calendars.
    void setPeriodBoxes(const QString& from, const QString& to) {
        m_periodFrom = from;
        m_periodTo = to;
    }
    void showEvent(QShowEvent* event) override;
    // Where the List boxes' values come from (the distinct values of the notes' own columns
    // unless set); called on the loader's own connection and thread.
    using ValueSource = std::function<QStringList(Database&, const QString& field)>;
    void setValueSource(ValueSource source) { m_valueSource = std::move(source); }

    // Runs `action`, showing a database error in a message box instead of letting it escape.
    bool guarded(const std::function<void()>& action);

    virtual void rowsArrived() {}

    AppContext& m_ctx;
    QWidget* m_top = nullptr;  // the panel above the grid: filters and buttons
    QLabel* m_title = nullptr;
    QProgressBar* m_busy = nullptr;
    DataGrid* m_grid = nullptr;
    RecordListModel* m_model = nullptr;

private:
    void updateFooter();
    void updateBusy();

    QHash<QString, FilterBox*> m_boxes;
    QHash<QString, QLabel*> m_labels;
    QStringList m_listFields;
    QHash<QString, QStringList> m_values;
    QPointer<QThread> m_valuesLoader;
    ValueSource m_valueSource;
    QString m_periodFrom;
    QString m_periodTo;
    QPointer<QThread> m_exporter;
    QString m_exportFolder;
    std::function<bool(const QUrl&)> m_openFile;
    std::function<void(const report::Report&)> m_preview;
    QString m_lastExport;
    QString m_totalField;
    QStringList m_fields;  // the list's columns in order, as run() set them
    QHash<QString, QString> m_captions;
    QSet<QString> m_hidden;
    bool m_ran = false;
    bool m_failed = false;
};

}  // namespace dd
