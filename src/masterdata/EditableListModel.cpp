/*
 * Lays unsaved edits over a query model. Rows below queryRows() come from the query, and a field
 * set in m_pending for that row wins over the query's value. Rows at or past queryRows() are the
 * m_added maps, in order. setPending sends a write to one store or the other by row number, and
 * changesExcept flattens both stores into ListChange records. reload empties both stores, since
 * m_pending is keyed by row numbers of the old query.
 */
#include "EditableListModel.h"

#include <QSqlRecord>

namespace dd {

namespace {
const QString kKey = QStringLiteral("rk");
}

void EditableListModel::reload(QSqlQuery&& query) {
    beginResetModel();
    m_pending.clear();
    m_added.clear();
    setQuery(std::move(query));
    endResetModel();
}

int EditableListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return queryRows() + static_cast<int>(m_added.size());
}

QVariant EditableListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return index.row() < queryRows() ? QSqlQueryModel::data(index, role) : QVariant();
    return value(index.row(), record().fieldName(index.column()));
}

QVariant EditableListModel::value(int row, const QString& field) const {
    if (row < 0) return {};
    // An appended row minus queryRows() indexes m_added: with 10 query rows, row 12 is m_added[2].
    // A field never typed gives an invalid variant.
    if (row >= queryRows()) return m_added.value(row - queryRows()).value(field);
    const auto it = m_pending.constFind(row);
    if (it != m_pending.cend() && it->contains(field)) return it->value(field);
    const int column = record().indexOf(field);
    if (column < 0) return {};
    return QSqlQueryModel::data(index(row, column), Qt::DisplayRole);
}

void EditableListModel::setPending(int row, const QString& field, const QVariant& v) {
    if (row < 0 || row >= rowCount()) return;
    if (row >= queryRows())
        m_added[row - queryRows()].insert(field, v);
    else
        m_pending[row].insert(field, v);
    const int column = record().indexOf(field);
    if (column >= 0) emit dataChanged(index(row, column), index(row, column));
}

int EditableListModel::appendRow() {
    // Every query row is fetched first, so the new row's number stays queryRows() plus its place
    // in m_added and is not shifted by rows fetched later.
    while (canFetchMore())
        fetchMore();
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_added.push_back({});
    endInsertRows();
    return row;
}

bool EditableListModel::discardAppended(int row) {
    if (!isAppended(row) || row >= rowCount()) return false;
    beginRemoveRows({}, row, row);
    m_added.removeAt(row - queryRows());
    endRemoveRows();
    return true;
}

QString EditableListModel::key(int row) const {
    if (row < 0 || row >= queryRows()) return {};
    return QSqlQueryModel::data(index(row, record().indexOf(kKey))).toString();
}

QList<ListChange> EditableListModel::changes() const {
    return changesExcept(-1);
}

QList<ListChange> EditableListModel::changesExcept(int row) const {
    QList<ListChange> list;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (it.key() != row) list.push_back({key(it.key()), it.value()});
    for (int i = 0; i < m_added.size(); ++i)
        if (queryRows() + i != row) list.push_back({QString(), m_added.at(i)});
    return list;
}

}  // namespace dd
