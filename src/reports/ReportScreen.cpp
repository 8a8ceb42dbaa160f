/*
 * Builds the shared frame of the report dialogs: a panel of filters and buttons, a title line with
 * a busy bar, and a DataGrid over a RecordListModel. Subclasses lay their filters and buttons,
 * then call run() with a statement; the model's loaded, allRowsLoaded, totalsChanged and failed
 * signals drive the footer sums, the busy bar and the finished signal. Drop-down values and
 * exports run on threads of their own, each opening its own connection from the database URL, and
 * hand results back through queued calls. The destructor waits for both threads, because their
 * lambdas capture the screen.
 */
#include "ReportScreen.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "ReportFilter.h"
#include "ReportTable.h"
#include "data/SpreadsheetReader.h"
#include "records/RecordListModel.h"
#include "report/PreviewWindow.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"
#include "widgets/MessageBoxes.h"

namespace dd {

ReportScreen::ReportScreen(AppContext& ctx, const QString& caption, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_openFile(&QDesktopServices::openUrl) {
    setWindowTitle(caption);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    m_exportFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_model = new RecordListModel(ctx.db.url(), this);

    auto* layout = new QVBoxLayout(this);
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("reportTop"));
    layout->addWidget(m_top);

    auto* status = new QHBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("reportTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    status->addWidget(m_title, 1);
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("reportBusy"));
    // A range of 0 to 0 makes QProgressBar an indeterminate busy indicator.
    m_busy->setRange(0, 0);
    m_busy->setFormat(QStringLiteral("正在统计…"));
    m_busy->setTextVisible(true);
    m_busy->setMaximumWidth(220);
    m_busy->hide();
    status->addWidget(m_busy);
    layout->addLayout(status);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("reportGrid"));
    m_grid->setModel(m_model);
    m_grid->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_grid, 1);

    connect(m_model, &RecordListModel::loaded, this, [this] {
        // The first row is made current only when no row is current, so a row already chosen stays
        // chosen.
        if (m_grid->currentRow() < 0 && m_model->rowCount() > 0) m_grid->setCurrent(0);
        updateFooter();
        updateBusy();
        rowsArrived();
    });
    connect(m_model, &RecordListModel::allRowsLoaded, this, [this] {
        updateBusy();
        rowsArrived();
    });
    connect(m_model, &RecordListModel::totalsChanged, this, [this] {
        updateFooter();
        updateBusy();
    });
    connect(m_model, &RecordListModel::failed, this, [this](const QString& message) {
        // With m_failed set, working() reports false, so the busy bar hides and finished is
        // emitted even though the run did not complete.
        m_failed = true;
        updateBusy();
        MessageBoxes::warning(this, QStringLiteral("统计出错: ") + message);
    });
}

ReportScreen::~ReportScreen() {
    if (m_valuesLoader) m_valuesLoader->wait();
    if (m_exporter) m_exporter->wait();
}

QString ReportScreen::titleLine() const {
    return m_title->text();
}

bool ReportScreen::working() const {
    // Before any run, or after a failure, nothing counts as pending.
    if (!m_ran || m_failed) return false;
    if (m_model->busy()) return true;
    // A fetch-all statement is pending until every row has arrived; any other statement is pending
    // until its sums are known.
    if (m_model->statement().fetchAll) return !m_model->allLoaded();
    return !m_model->totalsKnown();
}

void ReportScreen::updateBusy() {
    const bool busy = working() || m_exporter;
    m_busy->setVisible(busy);
    // Emitted on every call that finds nothing pending once a run has happened, so a listener may
    // receive it more than once for one run.
    if (!busy && m_ran) emit finished();
}

bool ReportScreen::waitUntilIdle(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Events are handled for at most 5 ms so that queued calls from the loader and exporter
        // threads can land; the 1 ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!working() && !m_exporter && !m_valuesLoader) return true;
        QThread::msleep(1);
    }
    return false;
}

FilterBox* ReportScreen::addFilter(const QString& field, int kind, const QDate& day) {
    auto* box = new FilterBox(FilterBox::Kind(kind), m_top);
    box->setObjectName(field);
    box->edit()->setObjectName(field);
    m_boxes.insert(field, box);
    // This label is created without text and is what filterLabel() returns; layFilters() places a
    // separate, captioned label in its grid.
    auto* label = new QLabel(m_top);
    label->setBuddy(box->edit());
    m_labels.insert(field, label);
    if (box->kind() == FilterBox::Kind::Calendar) box->setDefaultDay(day);
    if (box->kind() == FilterBox::Kind::List) {
        m_listFields << field;
        // The callback returns nullopt until the loader has delivered this field, which keeps "not
        // read yet" apart from an empty list.
        box->setValues([this, field]() -> std::optional<QStringList> {
            if (!m_values.contains(field)) return std::nullopt;
            return m_values.value(field);
        });
    }
    return box;
}

void ReportScreen::setColumnWidths(const QList<std::pair<QString, int>>& widths) {
    for (const auto& [field, width] : widths)
        m_grid->setColumnWidth(field, width);
}

void ReportScreen::showEvent(QShowEvent* event) {
    // The period boxes' calendars are reset on every show: from 30 days back to today.
    if (!m_periodFrom.isEmpty()) {
        const QDate today = m_ctx.clock.today();
        filterBox(m_periodFrom)->setDefaultDay(today.addDays(-30));
        filterBox(m_periodTo)->setDefaultDay(today);
    }
    // Runs on every show; a load that is still running makes this a no-op.
    loadFilterValues();
    QDialog::showEvent(event);
    // The clerk starts with the first box.
    if (!m_periodFrom.isEmpty()) filterBox(m_periodFrom)->edit()->setFocus();
}

void ReportScreen::layFilters(QGridLayout* grid, const QList<FilterSpec>& specs,
                              const std::function<void()>& run) {
    const int calendar = int(FilterBox::Kind::Calendar);
    // Only when the first two specs are both calendars do they become the period boxes.
    if (specs.size() > 1 && specs[0].kind == calendar && specs[1].kind == calendar)
        setPeriodBoxes(specs[0].field, specs[1].field);
    for (int i = 0; i < specs.size(); ++i) {
        FilterBox* box = addFilter(specs[i].field, specs[i].kind, specs[i].day);
        auto* label = new QLabel(specs[i].label);
        label->setBuddy(box->edit());
        // Spec i takes grid columns 2i (label) and 2i+1 (box); for example, the third spec uses
        // columns 4 and 5. Only the box columns stretch.
        grid->addWidget(label, 0, i * 2);
        grid->addWidget(box, 0, i * 2 + 1);
        grid->setColumnStretch(i * 2 + 1, 1);
        // Enter in a first date box that has a second date box after it moves to that box instead
        // of running the report.
        if (i == 0 && specs.size() > 1 && specs[1].kind == int(FilterBox::Kind::Calendar)) {
            const QString next = specs[1].field;
            connect(box, &FilterBox::returnPressed, this,
                    [this, next] { filterBox(next)->edit()->setFocus(); });
        } else {
            connect(box, &FilterBox::returnPressed, this, [run] { run(); });
        }
    }
}

QPushButton* ReportScreen::addButton(const QString& text, const std::function<void()>& action) {
    auto* b = new QPushButton(text, m_top);
    // Named by the caption without its accelerator: "确定 &T" → "确定", "导出 &Excel" →
    // "导出Excel".
    static const QRegularExpression accelerator(QStringLiteral("&[A-Za-z](?![A-Za-z])"));
    QString name = text;
    name.remove(accelerator).remove(QLatin1Char('&')).remove(QLatin1Char(' '));
    b->setObjectName(name);
    // With auto-default off, Enter in a filter box does not also press a button; Enter is handled
    // by the boxes' returnPressed.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [action] { action(); });
    return b;
}

void ReportScreen::loadFilterValues() {
    // Only one load runs at a time, and a screen without List boxes loads nothing.
    if (m_listFields.isEmpty() || m_valuesLoader) return;
    // The URL, fields and source are copied before the thread starts, so the thread reads no
    // member of the screen.
    const QString url = m_ctx.db.url();
    const QStringList fields = m_listFields;
    const ValueSource source = m_valueSource ? m_valueSource : ValueSource(&filterValues);
    QThread* loader = QThread::create([this, url, fields, source] {
        QHash<QString, QStringList> lists;
        try {
            // If opening the connection or any query throws, lists may be partly filled when the
            // catch is reached; whatever it holds is still posted back.
            auto db = Database::open(url, Database::OpenMode::MustExist);
            for (const QString& f : fields)
                lists.insert(f, source(*db, f));
        } catch (const DbError&) {
            // The drop-downs stay as they were; the next opening of the screen tries again.
        }
        // The screen waits for this thread before it goes, so it is alive here.
        QMetaObject::invokeMethod(
            this, [this, lists] { m_values.insert(lists); }, Qt::QueuedConnection);
    });
    m_valuesLoader = loader;
    // The QPointer is cleared when the thread ends; that lets a later show start a new load.
    connect(loader, &QThread::finished, this, [this, loader] {
        loader->deleteLater();
        m_valuesLoader = nullptr;
    });
    // Low priority keeps the drop-down load behind the screen's own work.
    loader->start(QThread::LowPriority);
}

bool ReportScreen::guarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return false;
    }
}

bool ReportScreen::run(const Outcome<ListStatement>& statement, const QString& titleLine,
                       const QStringList& fields, const QHash<QString, QString>& captions,
                       const QString& totalText, const QString& totalField) {
    // A refused statement leaves the grid and the previous run untouched.
    if (!statement.ok()) {
        MessageBoxes::show(this, statement.refusal());
        return false;
    }
    m_ran = true;
    // A new run clears an earlier failure, so working() tracks this run again.
    m_failed = false;
    m_title->setText(titleLine);
    m_fields = fields;
    m_captions = captions;
    // Columns hidden during an earlier run are shown again, because the new run may have different
    // columns.
    for (const QString& f : std::as_const(m_hidden))
        m_grid->setColumnVisible(f, true);
    m_hidden.clear();
    m_grid->setColumns(fields);
    for (auto it = captions.begin(); it != captions.end(); ++it)
        m_grid->setCaption(it.key(), it.value());
    // Room for a firm's long names and for amounts of millions with their cents.
    static const QHash<QString, int> widths = {
        {QStringLiteral("客户名称"), 220}, {QStringLiteral("名称"), 180},
        {QStringLiteral("送货单号"), 110}, {QStringLiteral("日期2"), 90},
        {QStringLiteral("规格型号"), 110}, {QStringLiteral("金额"), 120},
        {QStringLiteral("数量"), 100},     {QStringLiteral("利润"), 110},
        {QStringLiteral("总金额"), 130},   {QStringLiteral("已收金额"), 130},
        {QStringLiteral("欠款金额"), 130}};
    // A fixed width is applied only to the fields this run shows.
    for (const QString& f : fields)
        if (widths.contains(f)) m_grid->setColumnWidth(f, widths.value(f));
    // When the total caption moves to another field, the old field's footer text is blanked so
    // that two captions do not show.
    if (m_totalField != totalField && !m_totalField.isEmpty())
        m_grid->setFooterText(m_totalField, QString());
    m_totalField = totalField;
    if (!totalField.isEmpty()) m_grid->setFooterText(totalField, totalText);
    // Sum footers are blanked until the model reports totals, so old sums never sit under new
    // rows.
    for (const ShownSum& s : statement->shownSums)
        m_grid->setFooterValue(s.field, QString());
    m_model->setStatement(*statement);
    updateBusy();
    return true;
}

void ReportScreen::updateFooter() {
    // Sums are written only once the model knows them; totalsChanged calls this again when they
    // arrive.
    if (!m_model->totalsKnown()) return;
    for (const ShownSum& s : m_model->statement().shownSums) {
        const double v = m_model->sum(s.field);
        m_grid->setFooterValue(s.field, shownText(v, s.places));
    }
}

void ReportScreen::setFieldVisible(const QString& field, bool visible) {
    m_grid->setColumnVisible(field, visible);
    if (visible)
        m_hidden.remove(field);
    else
        m_hidden.insert(field);
}

void ReportScreen::exportShown(const QString& title) {
    // Only one export runs at a time, and only after a run has set the columns.
    if (m_exporter || !m_ran) return;
    QStringList fields;
    QStringList captions;
    for (const QString& f : std::as_const(m_fields)) {
        if (m_hidden.contains(f)) continue;
        fields << f;
        // A field without a caption is exported under its own name.
        captions << m_captions.value(f, f);
    }

    QDir().mkpath(m_exportFolder);
    QString name = title;
    // Slashes are replaced because the title becomes the file name. For example, a title "A/B"
    // gives "A-B-<yyyyMMdd-HHmmss>.xlsx", so exports made in different seconds do not overwrite
    // each other.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = QDir(m_exportFolder)
                             .filePath(QStringLiteral("%1-%2.xlsx")
                                           .arg(name, QDateTime::currentDateTime().toString(
                                                          QStringLiteral("yyyyMMdd-HHmmss"))));
    // The statement is copied and read again in full on the worker's own connection, rather than
    // taken from the rows already loaded in the grid.
    const ListStatement statement = m_model->statement();
    const QString url = m_ctx.db.url();
    // The cancel flag and the row counter are shared atomics, so they live as long as either the
    // dialog or the worker holds them.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto rows = std::make_shared<std::atomic<qint64>>(0);

    auto* progress =
        new QProgressDialog(QStringLiteral("正在导出…"), QStringLiteral("取消"), 0, 0, this);
    progress->setObjectName(QStringLiteral("exportProgress"));
    progress->setWindowTitle(QStringLiteral("导出Excel"));
    // The dialog appears only if the export lasts longer than 300 ms, and it deletes itself when
    // closed.
    progress->setMinimumDuration(300);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    connect(progress, &QProgressDialog::canceled, this, [cancel] { cancel->store(true); });
    auto* ticker = new QTimer(progress);
    connect(ticker, &QTimer::timeout, progress, [progress, rows] {
        progress->setLabelText(QStringLiteral("正在导出… 已读取 %1 行").arg(rows->load()));
    });
    // The label is refreshed every 200 ms from the counter; ReportTable::read updates the counter
    // only every 5000 rows.
    ticker->start(200);

    QThread* worker = QThread::create(
        [this, url, statement, fields, captions, title, path, cancel, rows, progress] {
            QString error;
            bool tooMany = false;
            try {
                auto db = Database::open(url, Database::OpenMode::MustExist);
                bool truncated = false;
                // Reading stops at the sheet's row limit, and the progress callback returns false
                // to stop it once cancel is asked.
                const ReportTable t = ReportTable::read(
                    *db, statement, ReportTable::kSheetRows,
                    [&](qint64 n) {
                        rows->store(n);
                        return !cancel->load();
                    },
                    &truncated);
                // The columns this statement has, of those the list shows.
                QStringList shownFields;
                QStringList shownCaptions;
                // Shown fields that this statement does not return are dropped together with their
                // captions, so both lists stay aligned by index.
                for (int i = 0; i < fields.size(); ++i)
                    if (t.columnOf(fields[i]) >= 0) {
                        shownFields << fields[i];
                        shownCaptions << captions[i];
                    }
                // Nothing is written when there were too many rows or the export was cancelled.
                if (truncated)
                    tooMany = true;
                else if (!cancel->load())
                    t.writeXlsx(path, title, shownFields, shownCaptions);
            } catch (const DbError& e) {
                error = e.message();
            } catch (const SpreadsheetError& e) {
                error = e.message();
            }
            const bool cancelled = cancel->load();
            QMetaObject::invokeMethod(
                this,
                [this, error, tooMany, cancelled, path, progress] {
                    if (progress) progress->close();
                    // m_exporter is cleared here on the GUI thread; the thread object itself is
                    // deleted by its finished connection.
                    m_exporter = nullptr;
                    updateBusy();
                    // A cancelled export ends without any message.
                    if (cancelled) return;
                    if (tooMany) {
                        MessageBoxes::warning(
                            this, QStringLiteral("共有超过 %1 行, 超出电子表格的行数上限,\r"
                                                 "请缩小查询范围后再导出。")
                                      .arg(ReportTable::kSheetRows));
                        return;
                    }
                    if (!error.isEmpty()) {
                        MessageBoxes::warning(this, error);
                        return;
                    }
                    // lastExport changes only when a file was actually written.
                    m_lastExport = path;
                    emit exported(path);
                    // When no program opens the file, the clerk is told where it was saved.
                    if (!m_openFile(QUrl::fromLocalFile(path)))
                        MessageBoxes::info(this, QStringLiteral("没有找到可以打开电子表格的程序。\r"
                                                                "报表已导出到：\r%1")
                                                     .arg(QDir::toNativeSeparators(path)));
                },
                Qt::QueuedConnection);
        });
    m_exporter = worker;
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    // m_exporter is now set, so the busy bar shows for the export.
    updateBusy();
}

void ReportScreen::preview(const report::Report& report) {
    // A handler from setPreviewHandler replaces the modal PreviewWindow.
    if (m_preview) {
        m_preview(report);
        return;
    }
    report::PreviewWindow window(report, this);
    window.exec();
}

}  // namespace dd
