#pragma once

#include <QHash>
#include <QList>
#include <QSqlQueryModel>
#include <QVariantMap>

#include "masterdata/ListChange.h"

namespace dd {

// An editable list on a query: the rows of the query (fetched lazily) with the operator's unsaved
// edits laid over them, and the rows appended since the last save after them. "保存" hands the
// edits to the list's service in one go. The query's column `rk` holds each row's key.
class EditableListModel : public QSqlQueryModel {
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;

    // Shows a new query and forgets every unsaved edit.
    void reload(QSqlQuery&& query);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The value as shown (the unsaved one when there is one).
    QVariant value(int row, const QString& field) const;
    void setPending(int row, const QString& field, const QVariant& value);
    // Appends an empty row (after fetching every row of the query) and returns its number.
    int appendRow();
    // Removes an appended row that was never saved; false for a stored row.
    bool discardAppended(int row);
    bool isAppended(int row) const { return row >= queryRows(); }

    QString key(int row) const;
    bool hasChanges() const { return !m_pending.isEmpty() || !m_added.isEmpty(); }
    QList<ListChange> changes() const;
    // The unsaved changes of every row but one (deleting that row keeps the others' edits).
    QList<ListChange> changesExcept(int row) const;

private:
    int queryRows() const { return QSqlQueryModel::rowCount(); }

    QHash<int, QVariantMap> m_pending;  // by row of the query
    QList<QVariantMap> m_added;
};

}  // namespace dd
