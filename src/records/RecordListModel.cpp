#include "RecordListModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <optional>

namespace dd {

// Lives on its own thread with its own connection; every call arrives as a queued call.
class RecordListWorker : public QObject {
public:
    RecordListWorker(QString url, std::shared_ptr<std::atomic<int>> latest, RecordListModel* model)
        : m_url(std::move(url)), m_latest(std::move(latest)), m_model(model) {}

    void run(int generation, const ListStatement& statement) {
        m_query.reset();
        if (stale(generation)) return;
        try {
            QSqlQuery q = database().forwardQuery(statement.sql(), statement.params);
            m_query.emplace(std::move(q));
            m_generation = generation;
            m_fields.clear();
            const QSqlRecord r = m_query->record();
            for (int i = 0; i < r.count(); ++i)
                m_fields << r.fieldName(i);
            send(generation, true);
        } catch (const DbError& e) {
            m_query.reset();
            fail(generation, e.message());
        }
    }

    void more(int generation) {
        if (!m_query || generation != m_generation || stale(generation)) return;
        try {
            send(generation, false);
        } catch (const DbError& e) {
            m_query.reset();
            fail(generation, e.message());
        }
    }

    void totals(int generation, const ListStatement& statement) {
        if (stale(generation)) return;
        try {
            QSqlQuery q = database().forwardQuery(statement.sql(), statement.params);
            QVector<QVariant> values;
            if (q.next())
                for (int i = 0; i < q.record().count(); ++i)
                    values << q.value(i);
            q.finish();
            if (stale(generation)) return;
            QPointer<RecordListModel> model = m_model;
            QMetaObject::invokeMethod(
                m_model,
                [model, generation, values] {
                    if (model) model->receiveTotals(generation, values);
                },
                Qt::QueuedConnection);
        } catch (const DbError& e) {
            fail(generation, e.message());
        }
    }

    void close() {
        m_query.reset();
        m_db.reset();
    }

private:
    bool stale(int generation) const { return generation != m_latest->load(); }

    Database& database() {
        if (!m_db) m_db = Database::open(m_url, Database::OpenMode::MustExist);
        return *m_db;
    }

    // The next chunk of rows; abandons the statement as soon as a newer one is asked for.
    void send(int generation, bool first) {
        QVector<QVector<QVariant>> rows;
        rows.reserve(RecordListModel::kChunk);
        bool atEnd = false;
        const int columns = int(m_fields.size());
        while (int(rows.size()) < RecordListModel::kChunk) {
            if (stale(generation)) {
                m_query.reset();
                return;
            }
            if (!m_query->next()) {
                atEnd = true;
                break;
            }
            QVector<QVariant> row(columns);
            for (int c = 0; c < columns; ++c)
                row[c] = m_query->value(c);
            rows.append(std::move(row));
        }
        if (atEnd) m_query.reset();
        QPointer<RecordListModel> model = m_model;
        const QStringList fields = m_fields;
        QMetaObject::invokeMethod(
            m_model,
            [model, generation, fields, rows, first, atEnd] {
                if (model) model->receiveRows(generation, fields, rows, first, atEnd);
            },
            Qt::QueuedConnection);
    }

    void fail(int generation, const QString& message) {
        QPointer<RecordListModel> model = m_model;
        QMetaObject::invokeMethod(
            m_model,
            [model, generation, message] {
                if (model) model->receiveFailure(generation, message);
            },
            Qt::QueuedConnection);
    }

    QString m_url;
    std::shared_ptr<std::atomic<int>> m_latest;
    RecordListModel* m_model;
    std::unique_ptr<Database> m_db;
    std::optional<QSqlQuery> m_query;
    int m_generation = -1;
    QStringList m_fields;
};

RecordListModel::RecordListModel(const QString& url, QObject* parent)
    : QAbstractTableModel(parent), m_url(url), m_latest(std::make_shared<std::atomic<int>>(0)) {
    m_rowThread = new QThread(this);
    m_totalThread = new QThread(this);
    m_rowWorker = new RecordListWorker(url, m_latest, this);
    m_totalWorker = new RecordListWorker(url, m_latest, this);
    m_rowWorker->moveToThread(m_rowThread);
    m_totalWorker->moveToThread(m_totalThread);
    m_rowThread->start();
    m_totalThread->start();
}

RecordListModel::~RecordListModel() {
    m_latest->store(-1);  // anything still running stops at its next row
    for (auto [worker, thread] :
         {std::pair{m_rowWorker, m_rowThread}, std::pair{m_totalWorker, m_totalThread}}) {
        // The connection must be closed on the thread that opened it.
        QMetaObject::invokeMethod(
            worker, [worker] { worker->close(); }, Qt::BlockingQueuedConnection);
        thread->quit();
        thread->wait();
        delete worker;
    }
}

void RecordListModel::setStatement(const ListStatement& statement, bool withTotals) {
    m_statement = statement;
    m_withTotals = withTotals;
    const int generation = ++m_generation;
    m_latest->store(generation);
    m_busy = true;
    m_fetching = true;
    m_totalsKnown = false;
    RecordListWorker* worker = m_rowWorker;
    QMetaObject::invokeMethod(
        worker, [worker, generation, statement] { worker->run(generation, statement); },
        Qt::QueuedConnection);
    if (withTotals) {
        RecordListWorker* totals = m_totalWorker;
        const ListStatement sums = statement.totals();
        QMetaObject::invokeMethod(
            totals, [totals, generation, sums] { totals->totals(generation, sums); },
            Qt::QueuedConnection);
    }
}

void RecordListModel::refresh() {
    setStatement(m_statement, m_withTotals);
}

void RecordListModel::receiveRows(int generation, const QStringList& fields,
                                  const QVector<QVector<QVariant>>& rows, bool first, bool atEnd) {
    if (generation != m_generation) return;
    m_fetching = false;
    m_atEnd = atEnd;
    if (first) {
        beginResetModel();
        m_fields = fields;
        m_rows = rows;
        if (!m_withTotals) {
            m_totalsKnown = false;
            m_totals.clear();
        }
        m_busy = false;
        endResetModel();
        emit loaded();
        return;
    }
    if (rows.isEmpty()) return;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

void RecordListModel::receiveTotals(int generation, const QVector<QVariant>& values) {
    if (generation != m_generation) return;
    m_totals = values;
    m_totalRows = values.isEmpty() ? 0 : values.first().toLongLong();
    m_totalsKnown = true;
    emit totalsChanged();
}

void RecordListModel::receiveFailure(int generation, const QString& message) {
    if (generation != m_generation) return;
    m_fetching = false;
    m_busy = false;
    emit failed(message);
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const bool check = !m_checkField.isEmpty() && m_fields.value(index.column()) == m_checkField;
    if (check) {
        if (role != Qt::CheckStateRole) return {};
        return m_rows[index.row()].value(index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return m_rows[index.row()].value(index.column());
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_checkField.isEmpty() && m_fields.value(index.column()) == m_checkField)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void RecordListModel::setLocalValue(int row, const QString& field, const QVariant& value) {
    const int c = columnOf(field);
    if (row < 0 || row >= m_rows.size() || c < 0) return;
    m_rows[row][c] = value;
    emit dataChanged(index(row, c), index(row, c));
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_fields.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RecordListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_atEnd && !m_fetching && !m_busy;
}

void RecordListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    m_fetching = true;
    RecordListWorker* worker = m_rowWorker;
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        worker, [worker, generation] { worker->more(generation); }, Qt::QueuedConnection);
}

int RecordListModel::columnOf(const QString& field) const {
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields[c].compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

QVariant RecordListModel::value(int row, const QString& field) const {
    const int c = columnOf(field);
    if (row < 0 || row >= m_rows.size() || c < 0) return {};
    return m_rows[row][c];
}

double RecordListModel::sum(const QString& field) const {
    static const QStringList order = {QStringLiteral("总金额"), QStringLiteral("已收金额"),
                                      QStringLiteral("欠款金额")};
    const int i = int(order.indexOf(field));
    if (i < 0 || i + 1 >= m_totals.size()) return 0;
    return m_totals[i + 1].toDouble();
}

bool RecordListModel::waitUntilLoaded(int timeoutMs, bool totalsToo) {
    QDeadlineTimer deadline(timeoutMs);
    const int generation = m_generation;
    while (!deadline.hasExpired()) {
        const bool rows = !m_busy;
        const bool totals = !totalsToo || !m_withTotals || m_totalsKnown;
        if (generation == m_generation && rows && totals) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return false;
}

}  // namespace dd
