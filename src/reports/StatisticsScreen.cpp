/*
 * Runs the delivery statistics screen on top of ReportScreen. Filter boxes and a report menu set
 * m_type, and runCurrent turns the boxes into a ReportFilter. It then runs either the customer
 * statement or one DeliveryStatistics kind through run(). When rows arrive, rowsArrived fills the
 * chart tab from the first model rows. The statement's visible columns come from StatementColumns
 * and are applied again after each run and after the settings dialog saves. Printing the statement
 * reads its lines on a worker thread with its own connection and opens the preview back on the
 * window's thread.
 */
#include "StatisticsScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include "CustomerStatement.h"
#include "ReportTable.h"
#include "StatementSettingsDialog.h"
#include "StatisticsChart.h"
#include "printing/FormatRegistry.h"
#include "records/RecordListModel.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"
#include "widgets/MessageBoxes.h"

namespace dd {

namespace {

// These field names are also the keys of the filter boxes; runCurrent uses kPlate and kSalesman to
// look up grid captions.
const QString kFrom = QStringLiteral("日期从");
const QString kTo = QStringLiteral("日期到");
const QString kCustomer = QStringLiteral("客户名称");
const QString kPlate = QStringLiteral("送货车牌");
const QString kSalesman = QStringLiteral("业务员");
const QString kProduct = QStringLiteral("名称");

// A statement longer than this is printed only after the user agrees.
constexpr qint64 kLongStatement = 20000;

}  // namespace

StatisticsScreen::StatisticsScreen(AppContext& ctx, QWidget* parent)
    : ReportScreen(ctx, QStringLiteral("送货统计报表"), parent) {
    setObjectName(QStringLiteral("statisticsScreen"));
    const QDate today = ctx.clock.today();
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new QGridLayout;
    struct Box {
        QString field;
        QString label;
        FilterBox::Kind kind;
        QDate day;
    };
    // The date range starts as the 30 days ending today; the four list boxes start empty.
    const QList<Box> list = {
        {kFrom, QStringLiteral("日期 从："), FilterBox::Kind::Calendar, today.addDays(-30)},
        {kTo, QStringLiteral("到："), FilterBox::Kind::Calendar, today},
        {kCustomer, QStringLiteral("客户名称："), FilterBox::Kind::List, {}},
        {kPlate, QStringLiteral("车牌："), FilterBox::Kind::List, {}},
        {kSalesman, QStringLiteral("业务员："), FilterBox::Kind::List, {}},
        {kProduct, QStringLiteral("产品名称："), FilterBox::Kind::List, {}}};
    for (int i = 0; i < list.size(); ++i) {
        const Box& b = list[i];
        FilterBox* box = addFilter(b.field, int(b.kind), b.day);
        filterLabel(b.field)->setText(b.label);
        // Three filters per grid row, each using a label column and a box column: the fifth entry
        // (i = 4, salesman) goes to row 1, label in column 2, box in column 3.
        boxes->addWidget(filterLabel(b.field), i / 3, (i % 3) * 2);
        boxes->addWidget(box, i / 3, (i % 3) * 2 + 1);
        boxes->setColumnStretch((i % 3) * 2 + 1, 1);
        // Enter in the from-date box only moves on to the to-date box; Enter in any other box runs
        // the report.
        if (b.field == kFrom) {
            connect(box, &FilterBox::returnPressed, this,
                    [this] { filterBox(kTo)->edit()->setFocus(); });
        } else {
            connect(box, &FilterBox::returnPressed, this, &StatisticsScreen::runCurrent);
        }
    }
    top->addLayout(boxes);
    setPeriodBoxes(kFrom, kTo);

    auto* buttons = new QHBoxLayout;
    m_run = addButton(QStringLiteral("确定 &T"), [this] { runCurrent(); });
    // The report menu opens just under the button's lower left corner.
    m_choose = addButton(QStringLiteral("选择报表&R"), [this] {
        m_menu->popup(m_choose->mapToGlobal(QPoint(0, m_choose->height())));
    });
    m_print = addButton(QStringLiteral("打印对账单&P"), [this] { printStatement(); });
    m_export = addButton(QStringLiteral("导出Excel"), [this] { exportReport(); });
    auto* close = addButton(QStringLiteral("关闭 &X"), [this] { reject(); });
    for (QPushButton* b : {m_run, m_choose, m_print, m_export, close})
        buttons->addWidget(b);
    buttons->addStretch(1);
    top->addLayout(buttons);
    auto* second = new QHBoxLayout;
    m_columns = addButton(QStringLiteral("设置显示栏目&C"), [this] { openSettings(); });
    second->addWidget(m_columns);
    second->addStretch(1);
    top->addLayout(second);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("reportMenu"));
    QAction* statement = m_menu->addAction(CustomerStatement::menuItem());
    connect(statement, &QAction::triggered, this,
            [this] { chooseReport(CustomerStatement::reportType()); });
    // Each kind's title is both the menu text and the string chooseReport receives, which it maps
    // back with fromTitle.
    for (DeliveryStatistics::Kind k : DeliveryStatistics::kinds()) {
        const QString title = DeliveryStatistics::title(k);
        connect(m_menu->addAction(title), &QAction::triggered, this,
                [this, title] { chooseReport(title); });
    }

    // The grid moves onto the first tab; the chart is the second.
    layout()->removeWidget(m_grid);
    // m_grid comes from ReportScreen's layout; it moves onto the first tab, and the stretch factor
    // below gives the tabs the spare height.
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("statisticsTabs"));
    m_tabs->addTab(m_grid, QStringLiteral("统计资料"));
    auto* chartPage = new QWidget;
    auto* chartLayout = new QVBoxLayout(chartPage);
    m_chart = new StatisticsChart(chartPage);
    chartLayout->addWidget(m_chart, 1);
    auto* chartButtons = new QHBoxLayout;
    m_printChart = new QPushButton(QStringLiteral("打印统计图&T"), chartPage);
    m_printChart->setObjectName(QStringLiteral("打印统计图"));
    m_printChart->setAutoDefault(false);
    connect(m_printChart, &QPushButton::clicked, this, &StatisticsScreen::printChart);
    chartButtons->addWidget(m_printChart);
    chartButtons->addStretch(1);
    chartLayout->addLayout(chartButtons);
    m_tabs->addTab(chartPage, QStringLiteral("统计资料图形"));
    layout()->addWidget(m_tabs);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(m_tabs, 1);
    // Ctrl+Tab (or Ctrl+PgDn / Ctrl+PgUp) turns between the list and the chart from any box.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)}) {
        // WidgetWithChildrenShortcut makes the keys work while focus is anywhere inside this
        // screen. Because 1 - index swaps 0 and 1, all four keys toggle between the tabs rather
        // than stepping.
        auto* turn = new QShortcut(keys, this);
        turn->setContext(Qt::WidgetWithChildrenShortcut);
        connect(turn, &QShortcut::activated, this,
                [this] { m_tabs->setCurrentIndex(1 - m_tabs->currentIndex()); });
    }
    // Alt+T is "确定" on the list and "打印统计图" on the chart.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // On the chart tab the run button loses its Alt+T, so the chart print button's &T mnemonic
        // is the one that fires. Back on the list it is rebuilt from the button text.
        m_run->setShortcut(index == 1 ? QKeySequence() : QKeySequence::mnemonic(m_run->text()));
    });

    // The dialog is created once and reused; its saved signal reapplies the statement's column
    // visibility to the current grid.
    m_settings = new StatementSettingsDialog(ctx, this);
    connect(m_settings, &StatementSettingsDialog::saved, this,
            &StatisticsScreen::applyStatementColumns);

    applyScreenLabels();
    // m_type is still empty here, so the statement print and column buttons start disabled.
    updateButtons();
    resize(1280, 700);
}

ReportFilter StatisticsScreen::filter() const {
    ReportFilter f;
    f.dateFrom = filterBox(kFrom)->text();
    f.dateTo = filterBox(kTo)->text();
    f.customer = filterBox(kCustomer)->text();
    f.plate = filterBox(kPlate)->text();
    f.salesman = filterBox(kSalesman)->text();
    f.product = filterBox(kProduct)->text();
    return f;
}

bool StatisticsScreen::isStatement() const {
    return m_type == CustomerStatement::reportType();
}

void StatisticsScreen::updateButtons() {
    m_print->setEnabled(isStatement());
    m_columns->setEnabled(isStatement());
}

void StatisticsScreen::applyScreenLabels() {
    guarded([this] {
        // Only the first setlm row is read. A missing row, a missing column or a blank value keeps
        // the built-in label.
        QSqlQuery q = m_ctx.db.forwardQuery(QStringLiteral("SELECT * FROM setlm LIMIT 1"));
        const QSqlRecord labels = q.next() ? q.record() : QSqlRecord();
        // If 送货车牌 holds "运输车" the plate label becomes "运输车：", and a blank value gives "车牌：".
        const auto label = [&](const QString& column, const QString& fallback) {
            const int i = labels.indexOf(column);
            const QString t = i >= 0 ? labels.value(i).toString().trimmed() : QString();
            return (t.isEmpty() ? fallback : t) + QStringLiteral("：");
        };
        filterLabel(kPlate)->setText(label(QStringLiteral("送货车牌"), QStringLiteral("车牌")));
        filterLabel(kSalesman)->setText(label(QStringLiteral("业务员"), QStringLiteral("业务员")));
    });
}

void StatisticsScreen::chooseReport(const QString& type) {
    // Both the statement's menu text and its report type select the statement. Any other string
    // must be a known statistics title; otherwise nothing changes and nothing runs.
    if (type == CustomerStatement::menuItem() || type == CustomerStatement::reportType())
        m_type = CustomerStatement::reportType();
    else if (DeliveryStatistics::fromTitle(type))
        m_type = type;
    else
        return;
    updateButtons();
    runCurrent();
}

StatisticsScreen::~StatisticsScreen() {
    // A running reader thread captures this, so destruction waits for it to finish.
    if (m_printReader) m_printReader->wait();
}

bool StatisticsScreen::runCurrent() {
    // Nothing runs until a report is chosen; the false result also stops exportReport from
    // exporting.
    if (m_type.isEmpty()) return false;
    const ReportFilter f = filter();
    QHash<QString, QString> captions;
    // guarded's result is not checked, so a failed caption read still runs the report with
    // whatever captions were read.
    guarded([&] { captions = ReportCaptions::statisticsGrid(m_ctx.db); });
    if (isStatement()) {
        captions.insert(QStringLiteral("客户名称"), QStringLiteral("客户名称"));
        CustomerStatement statement(m_ctx.db);
        const auto s = statement.statement(f);
        // A period that cannot be read gives a default ReportPeriod in the title line instead of
        // stopping the run.
        const ReportPeriod period =
            ReportPeriod::read(f).ok() ? *ReportPeriod::read(f) : ReportPeriod();
        QString line = m_type + QStringLiteral("  ") + period.text();
        if (!f.customer.isEmpty()) line += QStringLiteral("  客户名称: ") + f.customer;
        if (!f.product.isEmpty()) line += QStringLiteral("  产品名称: ") + f.product;
        if (!run(s, line, CustomerStatement::fields(), captions, QStringLiteral("合计："),
                 QStringLiteral("日期2")))
            return false;
        // Applied after run so the stored tick boxes act on the grid the run has just filled.
        applyStatementColumns();
    } else {
        // m_type is either the statement type or a title that fromTitle accepted in chooseReport,
        // so this branch always finds a kind.
        const auto kind = *DeliveryStatistics::fromTitle(m_type);
        const QString group = DeliveryStatistics::groupCaption(kind);
        // The group column is always the 客户名称 field. Plate kinds take the grid's plate caption,
        // salesman kinds the salesman caption, and the rest the kind's own group caption.
        if (kind == DeliveryStatistics::Kind::Plate || kind == DeliveryStatistics::Kind::PlateMonth)
            captions.insert(QStringLiteral("客户名称"), captions.value(kPlate));
        else if (kind == DeliveryStatistics::Kind::Salesman ||
                 kind == DeliveryStatistics::Kind::SalesmanMonth)
            captions.insert(QStringLiteral("客户名称"), captions.value(kSalesman));
        else
            captions.insert(QStringLiteral("客户名称"), group);
        captions.insert(QStringLiteral("月份"), QStringLiteral("月份"));
        const QStringList fields = DeliveryStatistics::fields(kind);
        if (!run(DeliveryStatistics(m_ctx.db).statement(kind, f),
                 DeliveryStatistics::titleLine(kind, f), fields, captions, QStringLiteral("合计："),
                 fields.first()))
            return false;
    }
    // The bars are cleared here and refilled in rowsArrived, so a previous report's bars never
    // show under the new title.
    m_chart->setTitle(titleLine());
    m_chart->setBars({}, 0);
    return true;
}

void StatisticsScreen::applyStatementColumns() {
    // Only the statement has configurable columns; for a summary report this does nothing.
    if (!isStatement()) return;
    QStringList shown;
    // A failed read leaves the current column visibility as it was.
    if (!guarded([&] { shown = StatementColumns(m_ctx.db).shownFields(); })) return;
    for (const QString& f : CustomerStatement::fields())
        setFieldVisible(f, shown.contains(f));
}

void StatisticsScreen::rowsArrived() {
    // One bar per row: the group and month (the statement: note and product) and the amount.
    const QStringList labelFields =
        isStatement() ? QStringList{QStringLiteral("送货单号"), QStringLiteral("名称")}
                      : QStringList{QStringLiteral("客户名称"), QStringLiteral("月份")};
    QList<StatisticsChart::Bar> bars;
    // At most kMaxBars rows are read, however many the model holds.
    const int rows = std::min(m_model->rowCount(), StatisticsChart::kMaxBars);
    for (int r = 0; r < rows; ++r) {
        QStringList parts;
        for (const QString& f : labelFields) {
            const QString v = m_model->value(r, f).toString();
            // Empty parts are skipped: note "A001" with an empty product gives the label "A001".
            // Both empty give an empty label, which the chart shows as "(空)".
            if (!v.isEmpty()) parts << v;
        }
        bars << StatisticsChart::Bar{parts.join(QLatin1Char(' ')),
                                     m_model->value(r, QStringLiteral("金额")).toDouble()};
    }
    // The full count is used when the model knows it, else the rows loaded so far. The max keeps
    // the total from falling below the loaded rows. With 150 rows the chart title says 共 150 行, 前
    // 60 行.
    const int total = m_model->totalsKnown() ? int(m_model->totalRows()) : m_model->rowCount();
    m_chart->setTitle(titleLine());
    m_chart->setBars(bars, std::max(total, m_model->rowCount()));
}

void StatisticsScreen::exportReport() {
    if (m_type.isEmpty()) return;
    // The report runs again first, so the file holds the figures as they are now.
    if (runCurrent()) exportShown(m_type);
}

void StatisticsScreen::openSettings() {
    // The dialog rereads the stored row each time before it opens modally.
    if (!isStatement()) return;
    m_settings->reload();
    m_settings->exec();
}

void StatisticsScreen::printChart() {
    preview(m_chart->printable());
}

void StatisticsScreen::printStatement() {
    // Only one reader runs at a time. m_printReader is cleared in the queued callback, so a click
    // during reading does nothing.
    if (!isStatement() || m_printReader) return;
    const ReportFilter f = filter();
    CustomerStatement statement(m_ctx.db);
    const auto s = statement.statement(f);
    // A refused statement shows its reason and nothing is read.
    if (!s) {
        MessageBoxes::show(this, s.refusal());
        return;
    }
    bool hasTemplate = false;
    if (!guarded([&] {
            const auto bytes =
                FormatRegistry(m_ctx.db).findTemplate(FormatRegistry::statementFormat());
            hasTemplate = bytes && !bytes->isEmpty();
        }))
        return;
    if (!hasTemplate) return;  // no statement format: the button does nothing
    // The question is asked only when the grid already shows this same statement SQL with a known
    // total above kLongStatement. For example, 25000 rows asks first, and an unknown total prints
    // without asking.
    if (m_model->statement().sql() == s->sql() && m_model->totalsKnown() &&
        m_model->totalRows() > kLongStatement &&
        !MessageBoxes::ask(this, QStringLiteral("对账单共有 %1 行, 打印预览需要较长时间, 是否继续?")
                                     .arg(m_model->totalRows())))
        return;

    // The lines are read off the window's thread; the preview opens when they are there.
    const QString url = m_ctx.db.url();
    // The worker gets its own copies of the URL, statement and filter, and opens a separate
    // connection that must already exist instead of using m_ctx.db from another thread.
    const ListStatement statementToRead = *s;
    m_print->setEnabled(false);
    m_busy->show();
    QThread* reader = QThread::create([this, url, statementToRead, f] {
        QString error;
        // The table lives in a shared_ptr so the queued call on the window's thread receives the
        // same table the worker filled.
        auto table = std::make_shared<ReportTable>();
        try {
            auto db = Database::open(url, Database::OpenMode::MustExist);
            *table = ReportTable::read(*db, statementToRead);
        } catch (const DbError& e) {
            error = e.message();
        }
        // With this as context and a queued connection, the rest runs on the window's thread after
        // reading is done.
        QMetaObject::invokeMethod(
            this,
            [this, error, table, f] {
                // m_printReader is cleared first so updateButtons re-enables printing whatever the
                // outcome. The busy indicator stays only while other work is running.
                m_printReader = nullptr;
                updateButtons();
                m_busy->setVisible(working());
                if (!error.isEmpty()) {
                    MessageBoxes::error(this, error);
                    return;
                }
                std::optional<report::Report> filled;
                if (!guarded([&] {
                        const auto r = CustomerStatement(m_ctx.db).printable(f, *table);
                        if (!r) {
                            MessageBoxes::show(this, r.refusal());
                            return;
                        }
                        filled = *r;
                    }))
                    return;
                // filled stays empty when printable refused, whose reason has already been shown,
                // so no preview opens.
                if (filled) preview(*filled);
            },
            Qt::QueuedConnection);
    });
    m_printReader = reader;
    // The thread deletes itself when finished, and the QPointer then reads null for the destructor
    // and for the next print.
    connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start();
}

}  // namespace dd
