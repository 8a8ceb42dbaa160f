#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>

#include "RecordSearch.h"

class QThread;

namespace dd {

class RecordListWorker;
struct RecordListLink;

// A read-only list of rows that is filled in the background: each statement runs on a worker
// thread with its own database connection, so typing in a search box or running a report never
// waits for the database. A new statement supersedes the one running: it is abandoned, not
// queued; when the running one is still inside the database (a summary over millions of lines
// gives its first row only at the end), it is left to finish on its own connection and the new
// statement starts at once on a fresh one. Rows arrive a screenful at a time as the view scrolls
// (or all at once, ListStatement::fetchAll); the row count and the sums of the whole result come
// from a second connection (or from the fetched rows) and arrive when ready. Until the first rows
// of a new statement arrive the list keeps showing the previous result.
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
    // Every row of the current statement has arrived.
    bool allLoaded() const { return !m_busy && m_atEnd; }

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
    // A value as the list shows it (a shown-sum field rounded to its places).
    QVariant value(int row, const QString& field) const;
    QStringList fields() const { return m_fields; }

    // Totals of the whole result (not only the rows fetched so far).
    bool totalsKnown() const { return m_totalsKnown; }
    qint64 totalRows() const { return m_totalRows; }
    double sum(const QString& field) const;

    // Rows fetched per step (a screenful and some); a fetch-all statement sends bigger steps.
    static constexpr int kChunk = 100;
    static constexpr int kAllChunk = 1000;

    // Waits, handling events, until the current statement's first rows (and, when asked, its
    // totals, or for a fetch-all statement every row) have arrived. For tests and measurements;
    // false on timeout.
    bool waitUntilLoaded(int timeoutMs = 30000, bool totalsToo = false);

    // Worker connections open at the moment: the current ones and those left finishing a
    // superseded statement (for tests).
    int workerThreads() const;

signals:
    // The first rows of a new statement replaced the list.
    void loaded();
    // The last row of the current statement arrived.
    void allRowsLoaded();
    void totalsChanged();
    // The statement failed; the list keeps its previous rows.
    void failed(const QString& message);

private:
    friend class RecordListWorker;
    struct Slot {
        QThread* thread = nullptr;
        RecordListWorker* worker = nullptr;
    };
    Slot startWorker();
    // Lets a worker finish what it is doing on its own; it closes its connection and ends.
    void retire(Slot& slot);
    // The slot's worker is inside a statement that gives no row until it ends; a fresh worker
    // takes the next statement (at most two are left finishing at a time).
    void freshWorkerIfBusy(Slot& slot);
    void reap();

    void receiveRows(int generation, const QStringList& fields,
                     const QVector<QVector<QVariant>>& rows, bool first, bool atEnd);
    void receiveTotals(int generation, const QVector<QVariant>& values);
    void receiveFailure(int generation, const QString& message);
    void addToFetchedSums(const QVector<QVector<QVariant>>& rows);
    void sumFetchedRows();
    int shownSumIndex(const QString& field) const;

    QString m_url;
    ListStatement m_statement;
    bool m_withTotals = true;
    std::shared_ptr<RecordListLink> m_link;
    int m_generation = 0;
    Slot m_rowSlot;
    Slot m_totalSlot;
    QList<Slot> m_retired;

    QString m_checkField;
    QStringList m_fields;
    QVector<int> m_roundPlaces;     // per column: places a shown sum is rounded to, -1 otherwise
    QVector<double> m_fetchedSums;  // per shown sum, over the rows fetched so far
    // Empties the list's rows (freeing a long list off the window's thread).
    void releaseRows();
    QVector<QVector<QVariant>> m_rowsData;
    bool m_atEnd = true;
    bool m_fetching = false;
    bool m_busy = false;
    bool m_totalsKnown = false;
    qint64 m_totalRows = 0;
    QVector<QVariant> m_totalValues;
};

}  // namespace dd
