#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>

#include "RecordSearch.h"

class QThread;

namespace dd {

class RecordListWorker;

// A read-only list of rows that is filled in the background: each statement runs on a worker
// thread with its own database connection, so typing in a search box never waits for the
// database. A new statement supersedes the one running (it is abandoned, not queued); rows arrive
// a screenful at a time as the view scrolls; the row count and the money sums of the whole
// result come from a second connection and arrive when ready. Until the first rows of a new
// statement arrive the list keeps showing the previous result.
class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // `url`: the database every worker connection opens (the program's own database).
    explicit RecordListModel(const QString& url, QObject* parent = nullptr);
    ~RecordListModel() override;

    // Runs `statement`; `withTotals` also counts and sums it.
    void setStatement(const ListStatement& statement, bool withTotals = true);
    // Runs the current statement again (after notes changed).
    void refresh();
    const ListStatement& statement() const { return m_statement; }
    // A statement is running and its first rows have not arrived yet.
    bool busy() const { return m_busy; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Shows `field` as a tick box (its value read as true/false).
    void setCheckField(const QString& field) { m_checkField = field; }
    // Changes a fetched value in place (a tick written elsewhere), without running the statement.
    void setLocalValue(int row, const QString& field, const QVariant& value);

    int columnOf(const QString& field) const;
    QVariant value(int row, const QString& field) const;
    QStringList fields() const { return m_fields; }

    // Totals of the whole result (not only the rows fetched so far).
    bool totalsKnown() const { return m_totalsKnown; }
    qint64 totalRows() const { return m_totalRows; }
    double sum(const QString& field) const;

    // Rows fetched per step (a screenful and some).
    static constexpr int kChunk = 100;

    // Waits, handling events, until the current statement's first rows (and, when asked, its
    // totals) have arrived. For tests and measurements; false on timeout.
    bool waitUntilLoaded(int timeoutMs = 30000, bool totalsToo = false);

signals:
    // The first rows of a new statement replaced the list.
    void loaded();
    void totalsChanged();
    // The statement failed; the list keeps its previous rows.
    void failed(const QString& message);

private:
    friend class RecordListWorker;
    void receiveRows(int generation, const QStringList& fields,
                     const QVector<QVector<QVariant>>& rows, bool first, bool atEnd);
    void receiveTotals(int generation, const QVector<QVariant>& values);
    void receiveFailure(int generation, const QString& message);

    QString m_url;
    ListStatement m_statement;
    bool m_withTotals = true;
    std::shared_ptr<std::atomic<int>> m_latest;
    int m_generation = 0;
    QThread* m_rowThread = nullptr;
    QThread* m_totalThread = nullptr;
    RecordListWorker* m_rowWorker = nullptr;
    RecordListWorker* m_totalWorker = nullptr;

    QString m_checkField;
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
    bool m_atEnd = true;
    bool m_fetching = false;
    bool m_busy = false;
    bool m_totalsKnown = false;
    qint64 m_totalRows = 0;
    QVector<QVariant> m_totals;
};

}  // namespace dd
