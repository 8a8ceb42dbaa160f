#pragma once

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSqlRecord>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QWidget>
#include <functional>

class QAbstractItemModel;

namespace dd {

class Database;
class DataGridProxy;
class DataGridView;
class DataGridFooter;

// The grid of every list screen: a table view over any item model (usually a QSqlQueryModel, which
// fetches rows lazily as the view scrolls) with a footer row of sums and texts, captions and
// visibility from the screen-label settings, title-click sorting, pick lists and edit buttons per
// column, row colours, and Enter/Tab moving to the next cell.
//
// Columns are addressed by the model's field name (the header text the model reports), never by
// position, so a query that gains a column keeps every setting in place.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    enum class Footer { None, Text, Sum, Value };

    // Writes one edited cell. Returns false to refuse the value (the cell keeps its old value).
    using CellWriter = std::function<bool(int row, const QString& field, const QVariant& value)>;
    // Re-runs the list ordered by a field (title click); the grid restores nothing by itself.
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
    void setColumnWidth(const QString& field, int width);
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

    // Field name of a model column; -1 / empty when unknown.
    int columnOf(const QString& field) const;
    QString fieldOf(int column) const;
    int currentRow() const;
    QString currentField() const;
    void setCurrent(int row, const QString& field = {});
    QVariant value(int row, const QString& field) const;
    int rowCount() const;

    // Called by the view's key handling; public for the delegate.
    void moveToNextCell();

signals:
    void currentRowChanged(int row);
    void cellEdited(int row, const QString& field);
    void editButtonClicked(int row, const QString& field);
    void appendRowRequested();
    void sortRequested(const QString& field, Qt::SortOrder order);
    void rowDoubleClicked(int row);

private:
    friend class DataGridProxy;
    friend class DataGridDelegate;

    void refreshFieldNames();
    void applyLabelsToFields();
    void applyColumns();
    void recomputeFooter();
    void onHeaderClicked(int section);
    bool writeCell(int row, int column, const QVariant& value);

    DataGridView* m_view = nullptr;
    DataGridFooter* m_footer = nullptr;
    DataGridProxy* m_proxy = nullptr;
    QPointer<QAbstractItemModel> m_source;

    QStringList m_fields;                      // field name per model column
    QStringList m_order;                       // wanted order (setColumns), empty: model order
    QHash<QString, QString> m_captions;        // set by the screen (defaults)
    QHash<QString, QString> m_customCaptions;  // from the screen labels, win over the defaults
    QSqlRecord m_labels;
    QSet<QString> m_hidden;
    QHash<QString, int> m_widths;
    QSet<QString> m_editable;
    QSet<QString> m_readOnly;
    QHash<QString, QStringList> m_pickLists;
    QSet<QString> m_editButtons;
    QHash<QString, QColor> m_highlight;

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
    int m_sortSection = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    friend class DataGridFooter;
    friend class DataGridView;
};

}  // namespace dd
