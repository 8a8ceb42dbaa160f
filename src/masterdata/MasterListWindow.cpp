/*
 * A dialog that shows one Config-driven list through an EditableListModel in a DataGrid and turns
 * the buttons, the search box and closing into calls on the Config's functions. Edits collect in
 * the model until saveRows or savePendingFirst sends changes() to config.save in one call. After a
 * save, delete or import, reload reads the list again, which also resets the model's pending
 * state. The grid accepts typing and appends rows only while m_editing is on; addRow and editRow
 * set it, and a successful save or import clears it.
 */
#include "MasterListWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "data/DbError.h"
#include "data/SpreadsheetReader.h"
#include "masterdata/EditableListModel.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

MasterListWindow::MasterListWindow(AppContext& ctx, Config config, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_config(std::move(config)),
      m_openFile(&QDesktopServices::openUrl) {
    setWindowTitle(m_config.title);
    buildUi();
    resize(1000, 600);
    // Comes after buildUi because reload uses m_model and m_search.
    reload();
}

MasterListWindow::~MasterListWindow() = default;

void MasterListWindow::buildUi() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("查找"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("listSearch"));
    label->setBuddy(m_search);
    top->addWidget(label);
    top->addWidget(m_search, 1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    // Every button is also kept in m_buttons, so button(text) can find it by its full text.
    auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        m_buttons << b;
        return b;
    };
    button(QStringLiteral("增加&A"), [this] { addRow(); });
    button(QStringLiteral("修改&E"), [this] { editRow(); });
    button(QStringLiteral("保存&S"), [this] { saveRows(); });
    button(QStringLiteral("删除&D"), [this] { deleteRow(); });
    // "导出Excel" takes C: E is 修改's.
    button(QStringLiteral("导出Ex&cel"), [this] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QDir().mkpath(folder);
        // The file lands in the documents folder (created if missing) as
        // stem-yyyyMMdd-HHmmss.xlsx, so two exports in the same second share a name.
        exportTo(QDir(folder).filePath(
            QStringLiteral("%1-%2.xlsx")
                .arg(m_config.exportName,
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))));
    });
    if (m_config.importFrom)
        button(m_config.importText, [this] {
            const QString file = QFileDialog::getOpenFileName(
                this, m_config.importText.section(QLatin1Char('&'), 0, 0), QString(),
                QStringLiteral("Excel (*.xls *.xlsx *.csv)"));
            if (!file.isEmpty()) importFrom(file);
        });
    buttons->addStretch(1);
    button(QStringLiteral("关闭&X"), [this] { reject(); });
    layout->addLayout(buttons);

    m_model = new EditableListModel(this);
    m_grid = new DataGrid(this);
    m_grid->setModel(m_model);
    m_grid->setColumns(m_config.columns);
    for (auto it = m_config.captions.cbegin(); it != m_config.captions.cend(); ++it)
        m_grid->setCaption(it.key(), it.value());
    for (auto it = m_config.widths.cbegin(); it != m_config.widths.cend(); ++it)
        m_grid->setColumnWidth(it.key(), it.value());
    for (const QString& h : m_config.hidden)
        m_grid->setColumnVisible(h, false);
    m_grid->setCellWriter([this](int row, const QString& field, const QVariant& value) {
        // Returning false tells the grid the write was refused, so nothing can be typed while the
        // list is read-only.
        if (!m_editing) return false;
        m_model->setPending(row, field, value);
        return true;
    });
    connect(m_grid, &DataGrid::appendRowRequested, this, [this] {
        if (!m_editing) return;
        const int row = m_model->appendRow();
        m_grid->setCurrent(row);
    });
    layout->addWidget(m_grid, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { search(text); });
    m_search->installEventFilter(this);
    setEditing(false);
    m_search->setFocus();
}

// Matches the exact button text, mnemonic included (e.g. "保存&S"). Gives null when no button
// matches.
QPushButton* MasterListWindow::button(const QString& text) const {
    for (QPushButton* b : m_buttons)
        if (b->text() == text) return b;
    return nullptr;
}

void MasterListWindow::setEditing(bool on) {
    m_editing = on;
    // Hidden columns are removed, so they never become editable, even while editing.
    QStringList editable = m_config.columns;
    for (const QString& h : m_config.hidden)
        editable.removeAll(h);
    m_grid->setEditable(on ? editable : QStringList());
    m_grid->setAppendOnLastRow(on);
}

void MasterListWindow::reload() {
    ScreenAction::run(this, [this] { m_model->reload(m_config.list(m_search->text())); });
    if (m_model->rowCount() > 0 && m_grid->currentRow() < 0) m_grid->setCurrent(0);
}

bool MasterListWindow::savePendingFirst() {
    // The cell still open in the editor is written to the model first; otherwise changes() would
    // miss it.
    m_grid->commitEditor();
    if (!m_model->hasChanges()) return true;
    bool saved = false;
    // saved is set only after an accepted save. Any other way out leaves it false, and the caller
    // stops.
    ScreenAction::run(this, [&] {
        const Result r = m_config.save(m_model->changes());
        if (!r)
            MessageBoxes::show(this, r.refusal());
        else
            saved = true;
    });
    return saved;
}

void MasterListWindow::search(const QString& text) {
    Q_UNUSED(text);
    // After a refused save, the old rows stay shown with the new search text in the box. reload
    // reads the text from the box itself.
    if (!savePendingFirst()) return;
    reload();
}

void MasterListWindow::addRow() {
    setEditing(true);
    const int row = m_model->appendRow();
    m_grid->setCurrent(row, m_config.columns.value(0));
    m_grid->view()->setFocus();
}

void MasterListWindow::editRow() {
    setEditing(true);
    m_grid->view()->setFocus();
    if (m_grid->currentRow() < 0 && m_model->rowCount() > 0) m_grid->setCurrent(0);
    // Opens the editor on the current cell right away. With an empty list nothing is current, and
    // only editing mode is switched on.
    if (m_grid->currentRow() >= 0) m_grid->view()->edit(m_grid->view()->currentIndex());
}

bool MasterListWindow::saveRows() {
    // Unlike savePendingFirst, this calls save even with no changes, so 保存 always ends editing and
    // rereads the list when the save is accepted.
    m_grid->commitEditor();
    bool saved = false;
    ScreenAction::run(this, [&] {
        const Result r = m_config.save(m_model->changes());
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        saved = true;
    });
    // A refusal leaves the window in editing mode with its pending edits.
    if (!saved) return false;
    setEditing(false);
    reload();
    MessageBoxes::info(this, QStringLiteral("资料已保存!"));
    return true;
}

void MasterListWindow::deleteRow() {
    const int row = m_grid->currentRow();
    if (row < 0) return;
    if (!MessageBoxes::ask(this, m_config.deleteQuestion, QStringLiteral("信息"))) return;
    // An appended row is only dropped from the model, with no database call and no reload.
    if (m_model->discardAppended(row)) return;
    // The key is read before reload resets the model's rows.
    const QString key = m_model->key(row);
    ScreenAction::run(this, [&] {
        // Other rows' unsaved edits are kept: save them before the list is read again.
        const Result saved = m_config.save(m_model->changesExcept(row));
        if (!saved) {
            MessageBoxes::show(this, saved.refusal());
            return;
        }
        // The removal runs only after the other rows were saved. Its refusal is shown, and the
        // list is read again anyway.
        const Result removed = m_config.remove(key);
        if (!removed) MessageBoxes::show(this, removed.refusal());
    });
    // reload resets the model, so anything not saved above is gone afterwards.
    reload();
}

void MasterListWindow::exportTo(const QString& file) {
    if (!savePendingFirst()) return;
    try {
        m_config.exportTo(file, m_search->text());
    } catch (const SpreadsheetError& e) {
        MessageBoxes::warning(this, e.message());
        return;
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return;
    }
    // m_openFile defaults to QDesktopServices::openUrl and can be replaced by setFileOpener. When
    // it returns false, the path is shown instead.
    if (!m_openFile(QUrl::fromLocalFile(file)))
        MessageBoxes::info(this,
                           QStringLiteral("没有找到可以打开电子表格的程序。\r%1已导出到：\r%2")
                               .arg(m_config.title, QDir::toNativeSeparators(file)));
}

void MasterListWindow::importFrom(const QString& file) {
    if (!m_config.importFrom || !savePendingFirst()) return;
    // A range of 0 to 0 makes the dialog a busy indicator until the first progress call sets the
    // total. An empty cancel text gives no cancel button.
    QProgressDialog progress(QStringLiteral("正在导入…"), QString(), 0, 0, this);
    progress.setWindowTitle(m_config.importText.section(QLatin1Char('&'), 0, 0));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    std::optional<Outcome<int>> result;
    ScreenAction::run(this, [&] {
        result = m_config.importFrom(file, [&progress](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            // Repaints the progress dialog during the import while ignoring the user's clicks and
            // keys.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    });
    progress.close();
    setEditing(false);
    {
        // Without the blocker, clearing the box would fire textChanged and run search, a second
        // save and reload.
        const QSignalBlocker block(m_search);
        m_search->clear();
    }
    reload();
    // An empty result means the lambda never set it, so no message follows.
    if (!result) return;
    if (!*result)
        MessageBoxes::show(this, result->refusal());
    else
        MessageBoxes::info(this, m_config.importSuccess, QStringLiteral("操作提示"));
}

void MasterListWindow::reject() {
    // Unsaved edits are written on closing rather than lost. When they cannot be (a row without
    // its name), the refusal is shown and the clerk decides: stay and mend it, or leave without.
    if (savePendingFirst()) {
        QDialog::reject();
        return;
    }
    // If the clerk declines, the dialog stays open with its pending edits.
    if (MessageBoxes::ask(this, QStringLiteral("修改的资料没有保存，是否放弃这些修改并关闭窗口?")))
        QDialog::reject();
}

bool MasterListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // These keys are consumed, so QDialog does not act on them.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            key->key() == Qt::Key_Down) {
            m_grid->view()->setFocus();
            if (m_grid->currentRow() < 0 && m_model->rowCount() > 0) m_grid->setCurrent(0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace dd
