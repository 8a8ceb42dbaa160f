/*
 * Builds the caption settings screen from ScreenLabelSettings::read and writes it back through
 * save. Widgets are kept in hashes by column name. save reads the settings again and overwrites
 * each entry's shown flag and caption from the widget of the same column, so every column read
 * there needs a widget built here.
 */
#include "InterfaceSettingsDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ScreenLabelSettings.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

namespace {

QLabel* heading(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

InterfaceSettingsDialog::InterfaceSettingsDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("interfaceSettings"));
    setWindowTitle(QStringLiteral("设置修改软件界面"));
    ScreenLabelSettings::Values values;
    ScreenAction::run(this, [&] { values = ScreenLabelSettings(ctx.db, ctx.session).read(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        heading(QStringLiteral("送货商品表格栏目：(不需要显示的栏目，取消选择，按确定即可)")));
    auto* products = new QGridLayout;
    // Products fill two halves, the first taking the odd one: 7 products give 4 per column, so
    // items 0–3 go in grid column 0 and items 4–6 in grid column 3.
    const int perColumn = int((values.products.size() + 1) / 2);
    for (int i = 0; i < values.products.size(); ++i) {
        const ScreenLabelSettings::ProductColumn& p = values.products[i];
        auto* tick = new QCheckBox(p.tick);
        tick->setObjectName(p.column);
        tick->setChecked(p.shown);
        auto* box = new QLineEdit(p.caption);
        // The box is named after the column with an "s" added, so its name differs from its
        // tick's.
        box->setObjectName(p.column + QLatin1Char('s'));
        box->setMaxLength(ScreenLabelSettings::kMaxCaption);
        m_shown.insert(p.column, tick);
        m_captions.insert(p.column, box);
        m_productOrder << p.column;
        const int row = i % perColumn;
        // Each half takes three grid columns: tick, the "新名称" label and the caption box.
        const int col = (i / perColumn) * 3;
        products->addWidget(tick, row, col);
        products->addWidget(new QLabel(QStringLiteral("新名称")), row, col + 1);
        products->addWidget(box, row, col + 2);
    }
    layout->addLayout(products);
    layout->addSpacing(8);
    layout->addWidget(heading(QStringLiteral("客户资料栏目：")));
    auto* headers = new QGridLayout;
    for (int i = 0; i < values.headers.size(); ++i) {
        const ScreenLabelSettings::HeaderField& h = values.headers[i];
        auto* box = new QLineEdit(h.caption);
        box->setObjectName(h.column);
        box->setMaxLength(ScreenLabelSettings::kMaxCaption);
        m_captions.insert(h.column, box);
        m_headerOrder << h.column;
        // Headers go three to a row, two grid columns each: field 4 lands in row 1 at grid column
        // 2.
        const int row = i / 3;
        const int col = (i % 3) * 2;
        headers->addWidget(new QLabel(h.label + QStringLiteral(" 新名称")), row, col);
        headers->addWidget(box, row, col + 1);
    }
    layout->addLayout(headers);
    layout->addWidget(new QLabel(QStringLiteral("(恢复原来名称，将设置的新名称清空即可)")));
    auto* ok = new QPushButton(QStringLiteral("确定 &T"));
    auto* close = new QPushButton(QStringLiteral("关闭 &X"));
    ok->setAutoDefault(false);
    close->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &InterfaceSettingsDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in a box goes on to the next field.
    for (QLineEdit* box : std::as_const(m_captions))
        connect(box, &QLineEdit::returnPressed, this, [this] { focusNextPrevChild(true); });
    if (!m_productOrder.isEmpty()) m_shown.value(m_productOrder.first())->setFocus();
}

bool InterfaceSettingsDialog::save() {
    ScreenLabelSettings::Values values;
    // Read again rather than kept from construction, so the saved values start from what the
    // database holds now.
    ScreenAction::run(this, [&] { values = ScreenLabelSettings(m_ctx.db, m_ctx.session).read(); });
    for (ScreenLabelSettings::ProductColumn& p : values.products) {
        // Each column read here is looked up in the hashes the constructor filled, which holds
        // only while read returns the same columns.
        p.shown = m_shown.value(p.column)->isChecked();
        p.caption = m_captions.value(p.column)->text();
    }
    for (ScreenLabelSettings::HeaderField& h : values.headers)
        h.caption = m_captions.value(h.column)->text();
    bool ok = false;
    ScreenAction::run(this, [&] {
        const Result r = ScreenLabelSettings(m_ctx.db, m_ctx.session).save(values);
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        ok = true;
    });
    // saved is announced only after a successful write, before the confirmation box.
    if (!ok) return false;
    Q_EMIT saved();
    MessageBoxes::info(this, QStringLiteral("设置已经保存！"));
    return true;
}

}  // namespace dd
