/*
 * Feeds a Qt table view from SQL that runs off the GUI thread. The model keeps two worker slots,
 * one for rows and one for totals. Each RecordListWorker owns its own Database connection on its
 * own QThread and is driven only by queued calls. Every setStatement bumps a generation shared
 * through RecordListLink: workers drop work that is no longer the latest, and the model ignores
 * results from older generations. Rows arrive in chunks; the first chunk resets the model and
 * later ones append, while fetch-all lists stream to the end and sum their own totals. A worker
 * stuck inside a statement is retired and replaced, and its thread is reaped once it finishes.
 */
#include "RecordListModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QThreadPool>
#include <optional>
#include <utility>

#include "core/Money.h"

namespace dd {

// What the workers share with their model. `model` is read and cleared on the model's thread only
// (the workers hand their results over there); `latest` is the generation that is still wanted.
struct RecordListLink {
    RecordListModel* model = nullptr;
    // setStatement sets this to each new generation, and the destructor sets it to -1, which no
    // real generation equals, so every worker then sees its work as stale.
    std::atomic<int> latest{0};
};

namespace {

// A shown-sum value: the number rounded to its places, or nothing for an empty value.
std::optional<double> shownNumber(const QVariant& v, int places) {
    // Invalid text and empty values both give nothing, so they add zero to any sum.
    const TypedNumber n = Money::parse(v);
    if (!n.valid || !n.value) return std::nullopt;
    return Money::round(*n.value, places);
}

}  // namespace

// Lives on its own thread with its own connection; every call arrives as a queued call.
class RecordListWorker : public QObject {
public:
    // Only the URL is stored here; database() opens the connection on first use, on the worker's
    // thread.
    RecordListWorker(QString url, std::shared_ptr<RecordListLink> link)
        : m_url(std::move(url)), m_link(std::move(link)) {}

    // Inside a statement that gives no row until the database is done with it.
    std::atomic<bool> blocked{false};

    // Any earlier query is dropped first, so an abandoned statement does not keep its cursor.
    // Paging is used only for PostgreSQL statements that ask for it, have no limit and are not
    // fetch-all; otherwise one forward query covers the whole result. The first chunk goes out
    // with first set, so the model resets.
    void run(int generation, const ListStatement& statement) {
        m_query.reset();
        if (stale(generation)) return;
        try {
            // blocked covers opening the statement and reading the first chunk, the stretch where
            // the worker may wait inside the database; freshWorkerIfBusy replaces a worker caught
            // there.
            blocked = true;
            m_paged = statement.readInPages && statement.limit == 0 && !statement.fetchAll &&
                      database().isPostgres();
            m_statement = statement;
            m_offset = 0;
            if (m_paged) {
                openPage(RecordListModel::kChunk);
            } else {
                QSqlQuery q = database().forwardQuery(statement.sql(), statement.params);
                m_query.emplace(std::move(q));
            }
            // more() serves only the generation recorded here.
            m_generation = generation;
            m_fields.clear();
            const QSqlRecord r = m_query->record();
            for (int i = 0; i < r.count(); ++i)
                m_fields << r.fieldName(i);
            // Fetch-all statements use the larger kAllChunk, so fewer hand-overs reach the model.
            const int chunk =
                statement.fetchAll ? RecordListModel::kAllChunk : RecordListModel::kChunk;
            send(generation, true, chunk);
            // Later chunks of a fetch-all run do not count as blocked, so a new statement queues
            // behind them instead of replacing the worker.
            blocked = false;
            // A fetch-all statement goes on to the end unless a newer one is asked for.
            while (statement.fetchAll && m_query && !stale(generation))
                send(generation, false, chunk);
        } catch (const DbError& e) {
            // On a database error the query is dropped and the failure is posted under the same
            // generation; the model ignores it if a newer statement has been set.
            blocked = false;
            m_query.reset();
            fail(generation, e.message());
        }
    }

    // Serves fetchMore only while a query is open and this worker's generation is also the latest;
    // any other call is a leftover and does nothing.
    void more(int generation) {
        if (!m_query || generation != m_generation || stale(generation)) return;
        try {
            send(generation, false, RecordListModel::kChunk);
        } catch (const DbError& e) {
            m_query.reset();
            fail(generation, e.message());
        }
    }

    // The count and sums of the whole result: by the database (the note totals), or by reading
    // every row and adding the shown values.
    void totals(int generation, const ListStatement& statement) {
        // An empty result, from no totals row or a stale shown-sum pass, posts nothing, so the
        // model's totals stay unknown.
        if (stale(generation)) return;
        try {
            blocked = true;
            // Without shown sums the database computes the totals; with shown sums every row is
            // read and its values are rounded as displayed, so the footer matches the visible
            // cells.
            QVector<QVariant> values = statement.shownSums.isEmpty()
                                           ? databaseTotals(statement.totals())
                                           : shownTotals(generation, statement);
            blocked = false;
            if (stale(generation) || values.isEmpty()) return;
            post([generation, values](RecordListModel& m) { m.receiveTotals(generation, values); });
        } catch (const DbError& e) {
            blocked = false;
            fail(generation, e.message());
        }
    }

    // retire() calls this on the worker's own thread, the one that opened the connection.
    void close() {
        m_query.reset();
        m_db.reset();
    }

private:
    // Compared with latest rather than m_generation: a newer setStatement makes current work stale
    // even before this worker receives its call.
    bool stale(int generation) const { return generation != m_link->latest.load(); }

    Database& database() {
        if (!m_db) m_db = Database::open(m_url, Database::OpenMode::MustExist);
        return *m_db;
    }

    // Hands a result to the model on its own thread, if the model is still there.
    template <typename F>
    void post(F&& f) {
        // The lambda holds its own copy of the link, so the link outlives the worker. The call
        // runs on the application object's thread and checks model there, where the destructor
        // clears it.
        std::shared_ptr<RecordListLink> link = m_link;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [link, f = std::forward<F>(f)] {
                if (link->model) f(*link->model);
            },
            Qt::QueuedConnection);
    }

    // One value per column of the first row; no row gives an empty vector.
    QVector<QVariant> databaseTotals(const ListStatement& sums) {
        QSqlQuery q = database().forwardQuery(sums.sql(), sums.params);
        QVector<QVariant> values;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i);
        return values;
    }

    // The result is values[0] = row count, then one rounded sum per shown sum in shownSums order,
    // the layout sum() reads at i + 1. Each value is rounded to its places before it is added, so
    // two values of 1.004 with two places add as 1.00 + 1.00.
    QVector<QVariant> shownTotals(int generation, const ListStatement& statement) {
        // Sums do not depend on the order: a whole list is summed without sorting it (a limited
        // one is summed over exactly the rows it shows).
        ListStatement unsorted = statement;
        // Only an unlimited list drops its ORDER BY; with a LIMIT the order decides which rows are
        // included, so it stays.
        if (unsorted.limit == 0) unsorted.orderBy.clear();
        QSqlQuery q = database().forwardQuery(unsorted.sql(), unsorted.params);
        const QSqlRecord r = q.record();
        QVector<int> columns;
        for (const ShownSum& s : statement.shownSums)
            columns << r.indexOf(s.field);
        std::vector<double> sums(columns.size(), 0.0);
        qint64 count = 0;
        while (q.next()) {
            // Once rows arrive the worker is reading rather than waiting on the database, so it
            // need not be replaced.
            blocked = false;
            // A stale pass returns empty, so totals() posts nothing.
            if (stale(generation)) return {};
            ++count;
            for (int i = 0; i < columns.size(); ++i) {
                if (columns[i] < 0) continue;
                if (const auto v = shownNumber(q.value(columns[i]), statement.shownSums[i].places))
                    sums[size_t(i)] += *v;
            }
        }
        QVector<QVariant> values{count};
        for (int i = 0; i < columns.size(); ++i)
            values << Money::round(sums[size_t(i)], statement.shownSums[i].places);
        return values;
    }

    // PostgreSQL, a list read in pages: the next `size` rows as a statement of their own.
    void openPage(int size) {
        // Each page is a new statement with LIMIT and OFFSET appended, opened after the previous
        // query is released; m_pageRows counts the rows read from it.
        m_query.reset();
        m_pageSize = size;
        m_pageRows = 0;
        QSqlQuery q = database().forwardQuery(
            m_statement.sql() + QStringLiteral(" LIMIT %1 OFFSET %2").arg(size).arg(m_offset),
            m_statement.params);
        m_query.emplace(std::move(q));
    }

    // Steps to the next row, reading the next page when a full one is used up.
    bool nextRow() {
        // A short page ends the list. If a page of 100 returns all 100 rows, the offset grows by
        // 100 and the next page asks for kPage rows from there; if it returns 40 rows, the result
        // is over.
        if (m_query->next()) {
            ++m_pageRows;
            return true;
        }
        if (!m_paged || m_pageRows < m_pageSize) return false;
        m_offset += m_pageRows;
        openPage(kPage);
        // An empty next page, when the previous one happened to end the result exactly, also ends
        // the list.
        if (!m_query->next()) return false;
        ++m_pageRows;
        return true;
    }

    // The next chunk of rows; abandons the statement as soon as a newer one is asked for.
    void send(int generation, bool first, int chunk) {
        // Staleness is checked before every row, so a superseded statement stops mid-chunk without
        // posting. Reaching the end releases the query, so later more() calls do nothing.
        QVector<QVector<QVariant>> rows;
        rows.reserve(chunk);
        bool atEnd = false;
        const int columns = int(m_fields.size());
        while (int(rows.size()) < chunk) {
            if (stale(generation)) {
                m_query.reset();
                return;
            }
            if (!nextRow()) {
                atEnd = true;
                break;
            }
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = m_query->value(c);
            rows.append(std::move(row));
        }
        if (atEnd) m_query.reset();
        // Field names and rows are copied into the lambda, which runs on another thread after this
        // call returns.
        const QStringList fields = m_fields;
        post([generation, fields, rows, first, atEnd](RecordListModel& m) {
            m.receiveRows(generation, fields, rows, first, atEnd);
        });
    }

    // Posted like rows, so the model ignores the failure for an older generation.
    void fail(int generation, const QString& message) {
        post([generation, message](RecordListModel& m) { m.receiveFailure(generation, message); });
    }

    QString m_url;
    std::shared_ptr<RecordListLink> m_link;
    std::unique_ptr<Database> m_db;
    std::optional<QSqlQuery> m_query;
    // Read a page at a time (see ListStatement::readInPages): the first page a screenful, the
    // following ones larger.
    static constexpr int kPage = 1000;
    bool m_paged = false;
    ListStatement m_statement;
    qint64 m_offset = 0;
    int m_pageSize = 0;
    int m_pageRows = 0;
    int m_generation = -1;
    QStringList m_fields;
};

// Both slots start here; each thread idles until a queued call reaches it.
RecordListModel::RecordListModel(const QString& url, QObject* parent)
    : QAbstractTableModel(parent), m_url(url), m_link(std::make_shared<RecordListLink>()) {
    m_link->model = this;
    m_rowSlot = startWorker();
    m_totalSlot = startWorker();
}

// The model pointer is cleared first, so no queued result reaches an object being destroyed. Then
// both slots are retired and every retired thread is waited for, including ones retired earlier.
RecordListModel::~RecordListModel() {
    m_link->model = nullptr;
    m_link->latest.store(-1);  // anything still running stops at its next row
    retire(m_rowSlot);
    retire(m_totalSlot);
    for (const Slot& s : std::as_const(m_retired)) {
        // wait() lasts until the worker's running call returns. With latest at -1 a worker reading
        // rows stops at its next row, but one inside a statement returns only when the database
        // does.
        s.thread->wait();
        delete s.worker;
        delete s.thread;
    }
}

// The worker is created here and moved before the thread starts, so all its queued calls run on
// the new thread.
RecordListModel::Slot RecordListModel::startWorker() {
    Slot s;
    s.thread = new QThread;
    s.worker = new RecordListWorker(m_url, m_link);
    s.worker->moveToThread(s.thread);
    s.thread->start();
    return s;
}

// A slot without a thread is already retired and is left alone. The close-and-quit call queues
// behind whatever the worker is running, and finished schedules reap() on this thread to delete
// both objects.
void RecordListModel::retire(Slot& slot) {
    if (!slot.thread) return;
    RecordListWorker* worker = slot.worker;
    // The connection must be closed on the thread that opened it; the thread ends after that.
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    connect(slot.thread, &QThread::finished, this, &RecordListModel::reap, Qt::QueuedConnection);
    m_retired << slot;
    slot = {};
}

// Only a worker inside a statement is replaced; any other worker takes the new call in turn. At
// most two retired threads are kept: with two still running, the new statement queues on the busy
// worker.
void RecordListModel::freshWorkerIfBusy(Slot& slot) {
    if (!slot.worker->blocked.load()) return;
    reap();
    if (m_retired.size() >= 2) return;  // the new statement waits its turn
    retire(slot);
    slot = startWorker();
}

// Walks backwards so removeAt does not skip entries; threads still running stay for a later reap.
void RecordListModel::reap() {
    for (int i = int(m_retired.size()) - 1; i >= 0; --i) {
        const Slot s = m_retired[i];
        if (!s.thread->isFinished()) continue;
        s.thread->wait();
        delete s.worker;
        delete s.thread;
        m_retired.removeAt(i);
    }
}

// Counts the two live slots plus retired threads still running; threads that finished but are not
// yet reaped are not counted.
int RecordListModel::workerThreads() const {
    int n = 0;
    for (const Slot& s : m_retired)
        if (!s.thread->isFinished()) ++n;
    return n + 2;
}

// The generation is bumped before any call is queued, so a running worker sees itself as stale at
// once. m_busy holds fetchMore off until the first chunk arrives. Totals go to their own worker
// only when wanted and not fetch-all; a fetch-all list sums its own rows.
void RecordListModel::setStatement(const ListStatement& statement, bool withTotals) {
    m_statement = statement;
    m_withTotals = withTotals;
    const int generation = ++m_generation;
    m_link->latest.store(generation);
    m_busy = true;
    m_fetching = true;
    m_totalsKnown = false;
    freshWorkerIfBusy(m_rowSlot);
    RecordListWorker* worker = m_rowSlot.worker;
    QMetaObject::invokeMethod(
        worker, [worker, generation, statement] { worker->run(generation, statement); },
        Qt::QueuedConnection);
    if (withTotals && !statement.fetchAll) {
        freshWorkerIfBusy(m_totalSlot);
        RecordListWorker* totals = m_totalSlot.worker;
        QMetaObject::invokeMethod(
            totals, [totals, generation, statement] { totals->totals(generation, statement); },
            Qt::QueuedConnection);
    }
}

// Reruns the last statement under a new generation.
void RecordListModel::refresh() {
    setStatement(m_statement, m_withTotals);
}

// Matches case-insensitively, so a result column in any case finds its shown sum.
int RecordListModel::shownSumIndex(const QString& field) const {
    for (int i = 0; i < m_statement.shownSums.size(); ++i)
        if (m_statement.shownSums[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Chunks from older generations are ignored. The first chunk resets the model: it records which
// columns round to shown places, replaces the rows, restarts the running sums and clears m_busy.
// Later chunks are appended. For fetch-all, m_fetching stays true until the last chunk, so
// fetchMore never asks.
void RecordListModel::receiveRows(int generation, const QStringList& fields,
                                  const QVector<QVector<QVariant>>& rows, bool first, bool atEnd) {
    if (generation != m_generation) return;
    m_fetching = m_statement.fetchAll && !atEnd;
    m_atEnd = atEnd;
    if (first) {
        beginResetModel();
        m_fields = fields;
        m_roundPlaces.fill(-1, int(fields.size()));
        for (int c = 0; c < fields.size(); ++c) {
            const int i = shownSumIndex(fields[c]);
            if (i >= 0) m_roundPlaces[c] = m_statement.shownSums[i].places;
        }
        releaseRows();
        m_rowsData = rows;
        m_fetchedSums.fill(0, int(m_statement.shownSums.size()));
        addToFetchedSums(rows);
        // Without totals the footer values are cleared; with totals they stay until receiveTotals
        // replaces them.
        if (!m_withTotals) {
            m_totalsKnown = false;
            m_totalValues.clear();
        }
        m_busy = false;
        endResetModel();
        emit loaded();
    } else if (!rows.isEmpty()) {
        beginInsertRows({}, int(m_rowsData.size()), int(m_rowsData.size() + rows.size()) - 1);
        m_rowsData += rows;
        endInsertRows();
        addToFetchedSums(rows);
    }
    if (!atEnd) return;
    // A fetch-all list gets its totals here, from its own rows, once the last chunk is in.
    if (m_statement.fetchAll && m_withTotals) sumFetchedRows();
    emit allRowsLoaded();
}

// A long earlier list is freed on a pool thread: the values of a hundred thousand rows take a
// tenth of a second to free, and the window would stand still meanwhile.
void RecordListModel::releaseRows() {
    // Below 5000 rows the rows are cleared in place.
    if (m_rowsData.size() < 5000) {
        m_rowsData.clear();
        return;
    }
    // std::exchange empties m_rowsData at once and moves the old rows into the task, which frees
    // them on the pool thread.
    QThreadPool::globalInstance()->start(
        [rows = std::exchange(m_rowsData, {})]() mutable { rows.clear(); });
}

// Summed as the rows arrive, a chunk at a time: summing a hundred thousand rows at the end held
// the window still for a quarter of a second.
void RecordListModel::addToFetchedSums(const QVector<QVector<QVariant>>& rows) {
    // Only fetch-all lists with totals keep running sums. Each value is rounded before it is
    // added, as in shownTotals, so both paths give the same total.
    if (!m_statement.fetchAll || !m_withTotals) return;
    for (int i = 0; i < m_statement.shownSums.size() && i < m_fetchedSums.size(); ++i) {
        const int c = columnOf(m_statement.shownSums[i].field);
        if (c < 0) continue;
        const int places = m_statement.shownSums[i].places;
        for (const auto& row : rows)
            if (const auto v = shownNumber(row.value(c), places)) m_fetchedSums[i] += *v;
    }
}

// Same layout as the workers' totals, row count first. It is passed with the current generation,
// so receiveTotals accepts it.
void RecordListModel::sumFetchedRows() {
    QVector<QVariant> values{qint64(m_rowsData.size())};
    for (int i = 0; i < m_statement.shownSums.size(); ++i)
        values << Money::round(i < m_fetchedSums.size() ? m_fetchedSums[i] : 0.0,
                               m_statement.shownSums[i].places);
    receiveTotals(m_generation, values);
}

void RecordListModel::receiveTotals(int generation, const QVector<QVariant>& values) {
    if (generation != m_generation) return;
    m_totalValues = values;
    // values[0] is the row count; an empty vector gives 0 rows.
    m_totalRows = values.isEmpty() ? 0 : values.first().toLongLong();
    m_totalsKnown = true;
    emit totalsChanged();
}

// Clears both busy states and marks the end, so canFetchMore stays false until a new statement is
// set.
void RecordListModel::receiveFailure(int generation, const QString& message) {
    if (generation != m_generation) return;
    m_fetching = false;
    m_busy = false;
    m_atEnd = true;
    emit failed(message);
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rowsData.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

// The check column gives only a check state, taken from its boolean value. Columns with shown
// places align right and display rounded; other columns align right only for double or integer
// values.
QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowsData.size()) return {};
    const bool check = !m_checkField.isEmpty() && m_fields.value(index.column()) == m_checkField;
    if (check) {
        if (role != Qt::CheckStateRole) return {};
        return m_rowsData[index.row()].value(index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    }
    const QVariant v = m_rowsData[index.row()].value(index.column());
    const int places = m_roundPlaces.value(index.column(), -1);
    if (role == Qt::TextAlignmentRole) {
        const int type = v.typeId();
        const bool number = places >= 0 || type == QMetaType::Double || type == QMetaType::Int ||
                            type == QMetaType::LongLong;
        return number ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (places < 0) {
        // Every digit a number has, never "1.23457e+06".
        if (role == Qt::DisplayRole && v.typeId() == QMetaType::Double && !v.isNull())
            return Money::shortText(v.toDouble());
        return v;
    }
    const auto n = shownNumber(v, places);
    if (!n) return v;
    // The edit role gives the rounded number rather than its text.
    if (role == Qt::EditRole) return *n;
    // Amounts with their two places ("1234.50"), other sums in their short form.
    return places == Money::kAmountPlaces ? QString::number(*n, 'f', places) : Money::shortText(*n);
}

// Only the check column gains ItemIsUserCheckable; no column is made editable here.
Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_checkField.isEmpty() && m_fields.value(index.column()) == m_checkField)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Changes only the held row and signals that one cell; a bad row or an unknown field does nothing.
void RecordListModel::setLocalValue(int row, const QString& field, const QVariant& value) {
    const int c = columnOf(field);
    if (row < 0 || row >= m_rowsData.size() || c < 0) return;
    m_rowsData[row][c] = value;
    emit dataChanged(index(row, c), index(row, c));
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_fields.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// False while the end is reached, a chunk is on its way, or the first chunk has not yet come.
bool RecordListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_atEnd && !m_fetching && !m_busy;
}

// m_fetching makes repeated view calls send a single request; the generation goes with it, so the
// worker ignores the request once a new statement is set.
void RecordListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    m_fetching = true;
    RecordListWorker* worker = m_rowSlot.worker;
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        worker, [worker, generation] { worker->more(generation); }, Qt::QueuedConnection);
}

int RecordListModel::columnOf(const QString& field) const {
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields[c].compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

// Rounds like the display but returns the number itself.
QVariant RecordListModel::value(int row, const QString& field) const {
    const int c = columnOf(field);
    if (row < 0 || row >= m_rowsData.size() || c < 0) return {};
    const QVariant v = m_rowsData[row][c];
    const int places = m_roundPlaces.value(c, -1);
    if (places < 0) return v;
    const auto n = shownNumber(v, places);
    return n ? QVariant(*n) : v;
}

// Without shown sums the database totals come in a fixed order: 已收金额 is index 1, read from
// m_totalValues[2] because position 0 holds the count. An unknown field, or totals not yet in,
// gives 0.
double RecordListModel::sum(const QString& field) const {
    int i = -1;
    if (m_statement.shownSums.isEmpty()) {
        static const QStringList order = {QStringLiteral("总金额"), QStringLiteral("已收金额"),
                                          QStringLiteral("欠款金额")};
        i = int(order.indexOf(field));
    } else {
        i = shownSumIndex(field);
    }
    if (i < 0 || i + 1 >= m_totalValues.size()) return 0;
    return m_totalValues[i + 1].toDouble();
}

// Pumps the event loop so the workers' queued results reach the model during the wait. The rows
// count as loaded once the first chunk is in, and also the last one when totals are wanted for a
// fetch-all list. If a new statement is set meanwhile, the wait runs to the timeout and returns
// false.
bool RecordListModel::waitUntilLoaded(int timeoutMs, bool totalsToo) {
    QDeadlineTimer deadline(timeoutMs);
    const int generation = m_generation;
    while (!deadline.hasExpired()) {
        const bool rows = !m_busy && (!totalsToo || !m_statement.fetchAll || m_atEnd);
        const bool totals = !totalsToo || !m_withTotals || m_totalsKnown;
        if (generation == m_generation && rows && totals) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return false;
}

}  // namespace dd
