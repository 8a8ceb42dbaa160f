#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QSqlRecord>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractItemModel;
class QKeyEvent;

namespace dd {

class Database;
class DataGridProxy;
class DataGridSorter;
class DataGridView;
class DataGridFooter;

// The grid of every list screen: a table view over any item model (usually a QSqlQueryModel, which
// fetches rows lazily as the view scrolls) with a footer row of sums and texts, captions and
// visibility from the screen-label settings, title-click sorting (Chinese text in pinyin order),
// pick lists and edit buttons per column, row colours, and column widths remembered per user.
//
// Keyboard entry is the grid's own, the same on every screen: Enter and Tab commit the cell and
// move exactly one column; Esc drops what was typed; an emptied cell is an empty value (Delete
// empties a cell); typing outside an editable cell does nothing (no type-ahead search); a barcode
// scanner's burst of keys ending in Enter is never a cell value but goes to scanned(); a number
// beyond a column's sane bound is asked about before it is kept. An editor is always closed before
// its value is written, so a message box shown while writing cannot meet a half-closed editor.
//
// Rows are the model's rows everywhere in this interface (also while the view is sorted); columns
// are addressed by the model's field name (the header text the model reports), never by position,
// so a query that gains a column keeps every setting in place.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    enum class Footer { None, Text, Sum, Value };
    // What Enter does outside an editor: move to the next cell, or activate the row (pickers).
    enum class EnterAction { NextCell, Activate };

    // Writes one edited cell. Returns false to refuse the value (the cell keeps its old value).
    using CellWriter = std::function<bool(int row, const QString& field, const QVariant& value)>;
    // Re-runs the list ordered by a field (title click); without one the grid sorts its rows.
    using SortHandler = std::function<void(const QString& field, Qt::SortOrder order)>;
    // Background colour of a whole row; an invalid colour keeps the default.
    using RowColour = std::function<QColor(int row)>;

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // The grid does not take ownership of the model.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return m_source; }
    QTableView* view() const;

    // Column set-up (all by field name).
    // Shows exactly these fields in this order; every other field is hidden.
    void setColumns(const QStringList& fields);
    void setCaption(const QString& field, const QString& caption);
    QString caption(const QString& field) const;
    void setColumnVisible(const QString& field, bool visible);
    bool isColumnVisible(const QString& field) const;
    // The default width of a column (a width the user dragged wins, see setMemoryKey).
    void setColumnWidth(const QString& field, int width);
    // A default width that shows `sample` (and the caption) whole: a 13-digit code, a date, a
    // customer name.
    void setSampleWidth(const QString& field, const QString& sample);
    int columnWidth(const QString& field) const;
    // Column widths the user sets are remembered per user under this key.
    void setMemoryKey(const QString& key);
    // Cells of these fields can be edited (through the cell writer).
    void setEditable(const QStringList& fields);
    void setReadOnly(const QString& field, bool readOnly = true);
    // A drop-down list of choices while editing the field; free text stays allowed.
    void setPickList(const QString& field, const QStringList& items);
    QStringList pickList(const QString& field) const;
    // A "…" button in the cell editor; clicking it emits editButtonClicked.
    void setEditButton(const QString& field, bool on = true);
    // A column drawn with a highlight colour (the quantity the operator types).
    void setHighlighted(const QString& field, const QColor& colour = QColor(255, 255, 200));
    // A number typed into the field whose size is beyond `limit` is kept only after the user
    // confirms it (a scan into a quantity cell, a price typed with extra digits).
    void setUpperBound(const QString& field, double limit);

    // Footer: a fixed text, the sum of the column over all rows, or a value set by the screen (for
    // long lazily-fetched lists, where the screen asks the database for the sum).
    void setFooterText(const QString& field, const QString& text);
    void setFooterSum(const QString& field, int decimals = 2);
    void setFooterValue(const QString& field, const QVariant& value);
    QString footerText(const QString& field) const;
    // The sum of a field over all rows (fetching every row of a lazy model).
    double columnSum(const QString& field) const;

    // Applies one row of screen labels: a yes/no column named like the field decides visibility, a
    // text column named like the field with "s" appended, when not empty, replaces the caption
    // (otherwise the default caption from `defaults`, or the one set before, shows). The row is
    // kept and applied again whenever the model's columns change.
    void applyScreenLabels(const QSqlRecord& labels, const QHash<QString, QString>& defaults = {});
    // The screen-label row of the database (empty record when there is none).
    static QSqlRecord readScreenLabels(Database& db);

    void setCellWriter(CellWriter writer) { m_writer = std::move(writer); }
    void setSortHandler(SortHandler handler) { m_sortHandler = std::move(handler); }
    void setRowColour(RowColour colour);
    // Enter/Tab past the last cell of the last row emits appendRowRequested.
    void setAppendOnLastRow(bool on) { m_appendOnLastRow = on; }
    bool appendOnLastRow() const { return m_appendOnLastRow; }
    // Enter/Tab from the last column goes back to the first column of the same row.
    void setWrapInRow(bool on) { m_wrapInRow = on; }
    void setEnterAction(EnterAction action) { m_enterAction = action; }

    // Field name of a model column; -1 / empty when unknown.
    int columnOf(const QString& field) const;
    QString fieldOf(int column) const;
    int currentRow() const;
    QString currentField() const;
    void setCurrent(int row, const QString& field = {});
    QVariant value(int row, const QString& field) const;
    int rowCount() const;
    // The view's index of a model row and field (for clicks in tests and screens).
    QModelIndex viewIndex(int row, const QString& field) const;

    // An open cell editor, and writing what it holds now (before a save or a print): false when
    // the value was refused (the editor is closed either way).
    bool isEditing() const;
    bool commitEditor();

    // Enter/Tab from the current cell: one column on (back with `forward` false).
    void moveToNextCell(bool forward = true);

    // Scanner detection (public for the screens' own boxes and for tests): a burst is at least
    // kScanMinLength characters with no gap above kScanMaxGapMs, followed by Enter as quickly.
    static constexpr int kScanMinLength = 4;
    static constexpr int kScanMaxGapMs = 35;

signals:
    void currentRowChanged(int row);
    void cellEdited(int row, const QString& field);
    void editButtonClicked(int row, const QString& field);
    void appendRowRequested();
    void sortRequested(const QString& field, Qt::SortOrder order);
    void rowDoubleClicked(int row);
    // Enter on a row when the grid activates rows (pickers).
    void rowActivated(int row);
    // Enter or Tab left the last column of a row: the line is finished.
    void lineFinished(int row);
    // Esc outside an editor (when nothing is connected, the key goes on to the window).
    void escapePressed();
    // A scanner's burst typed into the grid, never written into a cell.
    void scanned(const QString& code);

private:
    friend class DataGridProxy;
    friend class DataGridDelegate;
    friend class DataGridFooter;
    friend class DataGridView;

    // Where the cursor goes after an edit: nowhere (the cursor was moved already, or the editor
    // lost the focus), or one cell on or back.
    enum class Move { None, Next, Previous };

    void refreshFieldNames();
    void applyLabelsToFields();
    void applyColumns();
    void applyWidths();
    void recomputeFooter();
    void onHeaderClicked(int section);
    void sortRows();
    bool writeCell(int row, int column, const QVariant& value);
    // The editing protocol.
    bool finishEditing(QWidget* editor, Move move);
    void cancelEditing(QWidget* editor);
    QWidget* openEditor() const;
    QString editorText(QWidget* editor) const;
    bool confirmBound(const QString& field, const QString& text);
    void clearCurrentCell();
    // Keys: the view's and the editors' go through here.
    void noteKey(const QKeyEvent* e);
    void resetBurst();
    bool takeScan(const QKeyEvent* enter);
    qint64 eventTime(const QKeyEvent* e) const;
    int toSourceRow(int viewRow) const;
    int toViewRow(int sourceRow) const;

    DataGridView* m_view = nullptr;
    DataGridFooter* m_footer = nullptr;
    DataGridSorter* m_sorter = nullptr;
    DataGridProxy* m_proxy = nullptr;
    QPointer<QAbstractItemModel> m_source;

    QStringList m_fields;                      // field name per model column
    QStringList m_order;                       // wanted order (setColumns), empty: model order
    QHash<QString, QString> m_captions;        // set by the screen (defaults)
    QHash<QString, QString> m_customCaptions;  // from the screen labels, win over the defaults
    QSqlRecord m_labels;
    QSet<QString> m_hidden;
    QHash<QString, int> m_widths;      // defaults set by the screen
    QHash<QString, int> m_userWidths;  // dragged by the user, remembered
    QHash<QString, int> m_autoWidths;  // fitted to caption, footer and values
    // The widest of a column's first rows, measured once per change of those rows: a footer
    // or a caption changing does not measure every cell again.
    QHash<QString, int> m_contentWidths;
    QString m_memoryKey;
    bool m_applyingWidths = false;
    QSet<QString> m_editable;
    QSet<QString> m_readOnly;
    QHash<QString, QStringList> m_pickLists;
    QSet<QString> m_editButtons;
    QHash<QString, QColor> m_highlight;
    QHash<QString, double> m_bounds;

    struct FooterCell {
        Footer kind = Footer::None;
        QString text;
        int decimals = 2;
    };
    QHash<QString, FooterCell> m_footerCells;

    CellWriter m_writer;
    SortHandler m_sortHandler;
    RowColour m_rowColour;
    bool m_appendOnLastRow = false;
    bool m_wrapInRow = false;
    EnterAction m_enterAction = EnterAction::NextCell;
    int m_sortSection = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    // The editing protocol's state: the one open editor and its cell.
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editorIndex;
    bool m_finishing = false;    // an editor is being closed and written
    bool m_tearingDown = false;  // the grid's destructor is taking the view down
    struct HeldEditor {
        int row = -1;
        QString field;
        QString text;
    };
    std::optional<HeldEditor> m_held;  // an editor taken down by a reload, opened again after it

    // The current burst of quickly typed characters.
    QString m_burst;
    qint64 m_burstLast = -1;
    QElapsedTimer m_clock;
};

}  // namespace dd
