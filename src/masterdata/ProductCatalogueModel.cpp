/*
 * ProductCatalogueModel is a SQL query model that also holds unsaved edits. m_pending maps a query
 * row to its changed fields, and m_added holds appended rows, which sit after all query rows.
 * value and data read a pending field before the query's own value. changes turns both sets into
 * Products::Change entries for saving. reload replaces the query and drops every unsaved edit.
 */
#include "ProductCatalogueModel.h"

#include <QSqlRecord>

namespace dd {

void ProductCatalogueModel::reload(QSqlQuery&& query) {
    beginResetModel();
    m_pending.clear();
    m_added.clear();
    setQuery(std::move(query));
    endResetModel();
}

int ProductCatalogueModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // With 10 query rows and 2 added rows, rowCount is 12, and rows 10 and 11 are the added ones.
    return queryRows() + static_cast<int>(m_added.size());
}

QVariant ProductCatalogueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return index.row() < queryRows() ? QSqlQueryModel::data(index, role) : QVariant();
    return value(index.row(), record().fieldName(index.column()));
}

QVariant ProductCatalogueModel::value(int row, const QString& field) const {
    // Added row 11, with 10 query rows, reads m_added[1].
    if (row >= queryRows()) return m_added.value(row - queryRows()).value(field);
    const auto it = m_pending.constFind(row);
    if (it != m_pending.cend() && it->contains(field)) return it->value(field);
    const int column = record().indexOf(field);
    if (column < 0) return {};
    return QSqlQueryModel::data(index(row, column), Qt::DisplayRole);
}

void ProductCatalogueModel::setPending(int row, const QString& field, const QVariant& v) {
    if (row < 0 || row >= rowCount()) return;
    if (row >= queryRows())
        m_added[row - queryRows()].insert(field, v);
    else
        m_pending[row].insert(field, v);
    const int column = record().indexOf(field);
    // Only fields that are query columns signal a change. A field the query lacks is stored
    // without a signal.
    if (column >= 0) emit dataChanged(index(row, column), index(row, column));
}

int ProductCatalogueModel::appendRow() {
    // Fetching every query row first means a later fetch cannot push new query rows into the
    // indices the added rows already use.
    while (canFetchMore())
        fetchMore();
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_added.push_back({});
    endInsertRows();
    return row;
}

bool ProductCatalogueModel::discardAppended(int row) {
    if (!isAppended(row) || row >= rowCount()) return false;
    beginRemoveRows({}, row, row);
    m_added.removeAt(row - queryRows());
    endRemoveRows();
    return true;
}

QString ProductCatalogueModel::key(int row) const {
    // Added rows and out-of-range rows have no key. changes gives added rows an empty key, and
    // pending query rows carry their stored key.
    if (row < 0 || row >= queryRows()) return {};
    return QSqlQueryModel::data(index(row, record().indexOf(Products::keyColumn()))).toString();
}

QList<Products::Change> ProductCatalogueModel::changes() const {
    QList<Products::Change> list;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        list.push_back({key(it.key()), it.value()});
    for (const QVariantMap& added : m_added)
        list.push_back({QString(), added});
    return list;
}

}  // namespace dd
