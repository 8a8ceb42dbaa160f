/*
 * Builds a dialog with one tick box per statement column listed by StatementColumns::columns(),
 * keeping each box in m_boxes under its setting name. The constructor places the boxes four to a
 * row and then calls reload(). reload() sets each box's caption and its tick from the database.
 * save() gathers every box's state, writes it through StatementColumns::save, emits saved() and
 * shows a confirmation. A DbError in either step is shown in an error box, and a failed save emits
 * nothing.
 */
#include "StatementSettingsDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "CustomerStatement.h"
#include "widgets/MessageBoxes.h"

namespace dd {

StatementSettingsDialog::StatementSettingsDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx) {
    setWindowTitle(QStringLiteral("设置对账单打印栏目"));
    setObjectName(QStringLiteral("statementSettings"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("说明：不需要打印的栏目，取消选择，按确定即可。"), this);
    layout->addWidget(note);
    auto* grid = new QGridLayout;
    int i = 0;
    for (const auto& [field, setting] : StatementColumns::columns()) {
        auto* box = new QCheckBox(this);
        box->setObjectName(setting);
        m_boxes.insert(setting, box);
        // Four boxes per grid row: the sixth column (i = 5) lands at row 1, column 1.
        grid->addWidget(box, i / 4, i % 4);
        ++i;
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定 &T"), this);
    ok->setObjectName(QStringLiteral("确定"));
    ok->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭 &X"), this);
    close->setObjectName(QStringLiteral("关闭"));
    close->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &StatementSettingsDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    reload();
}

void StatementSettingsDialog::reload() {
    try {
        const QHash<QString, QString> captions = ReportCaptions::statementBoxes(m_ctx.db);
        const QHash<QString, bool> shown = StatementColumns(m_ctx.db).read();
        for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
            // A column with no caption shows its setting name, and a column missing from the
            // stored row starts ticked.
            it.value()->setText(captions.value(it.key(), it.key()));
            it.value()->setChecked(shown.value(it.key(), true));
        }
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

void StatementSettingsDialog::save() {
    QHash<QString, bool> shown;
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        shown.insert(it.key(), it.value()->isChecked());
    try {
        StatementColumns(m_ctx.db).save(shown);
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return;
    }
    emit saved();
    MessageBoxes::info(this, StatementColumns::savedMessage());
}

}  // namespace dd
