/*
 * Edits one delivery note through three parts: header boxes laid out from kBoxes, a grid of its
 * lines, and its status history. Everything stays read-only until 修改 (header and lines) or the
 * context menu's 修改 (lines only). Each is allowed only after NoteEditor::requireUnprinted accepts
 * the note. Line cells are written to the database as soon as they are typed, through
 * NoteEditor::setLineValue, and the grid is then requeried. The header is written only by 保存,
 * which then locks the screen and reloads it. m_number keys every call and is replaced by the
 * number save returns, and m_changed records that something was written.
 */
#include "NoteEditDialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "NoteEditor.h"
#include "RecordSearch.h"
#include "StatusWorkflow.h"
#include "core/Money.h"
#include "core/NoteStore.h"
#include "core/NumberGenerator.h"
#include "data/Settings.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"
#include "widgets/ScreenMemory.h"

namespace dd {

namespace {

// One header box holds the column it shows and writes, the screen-label column that can rename its
// caption, a fallback caption, its widget kind, and the basic list that fills a drop-down.
struct HeaderBox {
    QString column;
    QString setlmColumn;  // the screen-label column captioning it (empty: fixed caption)
    QString caption;
    int kind;  // 0 text, 1 read-only text, 2 drop-down
    QString listKind;
};

// The boxes are listed in screen order. Those of kind 1 (日期2, 客户名称, 欠款金额) cannot be typed into.
const QList<HeaderBox> kBoxes = {
    {QStringLiteral("送货单号"), {}, QStringLiteral("送货单号"), 0, {}},
    {QStringLiteral("日期2"), {}, QStringLiteral("日期2"), 1, {}},
    {QStringLiteral("客户名称"), {}, QStringLiteral("客户名称"), 1, {}},
    {QStringLiteral("送货地址"), QStringLiteral("送货地址"), QStringLiteral("送货地址"), 0, {}},
    {QStringLiteral("联系电话"), QStringLiteral("联系电话"), QStringLiteral("联系电话"), 0, {}},
    {QStringLiteral("客户编号"), QStringLiteral("客户编号"), QStringLiteral("客户编号"), 0, {}},
    {QStringLiteral("订单号码"), QStringLiteral("订单号码"), QStringLiteral("订单号码"), 0, {}},
    {QStringLiteral("联系人"), QStringLiteral("联系人"), QStringLiteral("联系人"), 0, {}},
    {QStringLiteral("手机"), QStringLiteral("手机"), QStringLiteral("手机"), 0, {}},
    {QStringLiteral("备注"), QStringLiteral("客户备注"), QStringLiteral("备注"), 0, {}},
    {QStringLiteral("送货车牌"), QStringLiteral("送货车牌"), QStringLiteral("送货车牌"), 2, {}},
    {QStringLiteral("开票方式"), QStringLiteral("开单人员"), QStringLiteral("开票方式"), 2,
     QStringLiteral("开票方式")},
    {QStringLiteral("业务员"), QStringLiteral("业务员"), QStringLiteral("业务员"), 2,
     QStringLiteral("业务员")},
    {QStringLiteral("发货方式"), QStringLiteral("发货方式"), QStringLiteral("发货方式"), 2,
     QStringLiteral("发货方式")},
    {QStringLiteral("收款方式"), QStringLiteral("收款方式"), QStringLiteral("付款方式"), 2,
     QStringLiteral("付款方式")},
    {QStringLiteral("已收金额"), {}, QStringLiteral("已收金额"), 0, {}},
    {QStringLiteral("欠款金额"), {}, QStringLiteral("欠款金额"), 1, {}},
};

// Produces the text for a header box. NULL gives an empty box, doubles go through
// Money::shortText, dates go through RecordSearch::dateBoxText, and any other value uses its
// string form.
QString displayText(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return Money::shortText(v.toDouble());
    if (v.typeId() == QMetaType::QDate) return RecordSearch::dateBoxText(v.toDate());
    return v.toString();
}

}  // namespace

NoteEditDialog::NoteEditDialog(AppContext& ctx, const QString& number,
                               const BasicLists::Snapshot& lists, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_number(number), m_lists(lists) {
    setWindowTitle(QStringLiteral("送货单记录修改"));
    resize(1000, 680);
    ScreenMemory::track(this, QStringLiteral("note-edit"));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    auto* edit = new QPushButton(QStringLiteral("修改 &E"), this);
    auto* saveButton = new QPushButton(QStringLiteral("保存 &S"), this);
    auto* close = new QPushButton(QStringLiteral("关闭 &X"), this);
    for (QPushButton* b : {edit, saveButton, close}) {
        // Each button's object name is its text without '&' and spaces, so "保存 &S" becomes "保存S".
        b->setObjectName(b->text().remove(QLatin1Char('&')).remove(QLatin1Char(' ')));
        bar->addWidget(b);
    }
    bar->addStretch();
    layout->addLayout(bar);
    connect(edit, &QPushButton::clicked, this, &NoteEditDialog::startEditing);
    connect(saveButton, &QPushButton::clicked, this, &NoteEditDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    const QSqlRecord labels = DataGrid::readScreenLabels(ctx.db);
    m_header = new QGroupBox(this);
    auto* grid = new QGridLayout(m_header);
    m_date = new QDateEdit(m_header);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    grid->addWidget(new QLabel(QStringLiteral("送货日期"), m_header), 0, 0);
    grid->addWidget(m_date, 0, 1);
    // Only a date the user picks reaches pickDate; load sets today's date under a signal blocker.
    connect(m_date, &QDateEdit::userDateChanged, this, &NoteEditDialog::pickDate);
    // Slot 0 is the date edit, and each slot takes a label and a box. The first box therefore
    // lands in row 0, columns 2 and 3, and slot 3 starts row 1 at columns 0 and 1.
    int slot = 1;
    for (const HeaderBox& b : kBoxes) {
        QString caption = b.caption;
        // A non-blank screen label replaces the caption; a missing label column or a blank label
        // keeps the fixed caption.
        if (!b.setlmColumn.isEmpty()) {
            const int i = labels.indexOf(b.setlmColumn);
            const QString custom = i >= 0 ? labels.value(i).toString().trimmed() : QString();
            if (!custom.isEmpty()) caption = custom;
        }
        QWidget* w = nullptr;
        // Drop-downs stay editable, so any text can be typed. A box without a list kind (送货车牌)
        // starts with no choices.
        if (b.kind == 2) {
            auto* combo = new QComboBox(m_header);
            combo->setEditable(true);
            if (!b.listKind.isEmpty()) combo->addItems(lists.choice(b.listKind));
            w = combo;
        } else {
            auto* line = new QLineEdit(m_header);
            line->setReadOnly(b.kind == 1);
            w = line;
        }
        w->setObjectName(b.column);
        m_fields.insert(b.column, w);
        grid->addWidget(new QLabel(caption, m_header), slot / 3, (slot % 3) * 2);
        grid->addWidget(w, slot / 3, (slot % 3) * 2 + 1);
        ++slot;
    }
    // textEdited fires only when the user types, so the setText calls in load do not recompute
    // 欠款金额.
    connect(qobject_cast<QLineEdit*>(m_fields.value(QStringLiteral("已收金额"))),
            &QLineEdit::textEdited, this, &NoteEditDialog::updateOwed);
    // The header stays disabled until startEditing accepts the note, and save reads this state to
    // decide whether to write the header.
    m_header->setEnabled(false);
    layout->addWidget(m_header);

    m_lines = new DataGrid(this);
    m_lines->setObjectName(QStringLiteral("editLines"));
    m_lines->setModel(&m_lineModel);
    m_lines->setColumns({QStringLiteral("采购单号"), QStringLiteral("商品编号"),
                         QStringLiteral("名称"), QStringLiteral("产地"), QStringLiteral("类别"),
                         QStringLiteral("其它1"), QStringLiteral("其它2"), QStringLiteral("其它3"),
                         QStringLiteral("规格型号"), QStringLiteral("单位"), QStringLiteral("数量"),
                         QStringLiteral("售价"), QStringLiteral("折扣"), QStringLiteral("金额"),
                         QStringLiteral("备注")});
    m_lines->applyScreenLabels(labels,
                               {{QStringLiteral("商品编号"), QStringLiteral("产品编号/条码")},
                                {QStringLiteral("名称"), QStringLiteral("品名")},
                                {QStringLiteral("售价"), QStringLiteral("单价")}});
    m_lines->setFooterText(QStringLiteral("规格型号"), QStringLiteral("合计："));
    m_lines->setFooterSum(QStringLiteral("数量"));
    m_lines->setFooterSum(QStringLiteral("金额"));
    m_lines->setSampleWidth(QStringLiteral("商品编号"), QStringLiteral("6901234567890"));
    m_lines->setSampleWidth(QStringLiteral("名称"), QStringLiteral("不锈钢保温杯500"));
    m_lines->setMemoryKey(QStringLiteral("note-edit/lines"));
    const Settings settings(ctx.db);
    // The quantity and price limits from Settings cap what can be typed into these columns.
    m_lines->setUpperBound(QStringLiteral("数量"), settings.quantityLimit());
    m_lines->setUpperBound(QStringLiteral("散数"), settings.quantityLimit());
    for (const char* column : {"售价", "含税单价", "散数单价"})
        m_lines->setUpperBound(QString::fromUtf8(column), settings.priceLimit());
    // The pick lists come from the basic lists named here, which differ from the column names.
    m_lines->setPickList(QStringLiteral("产地"), lists.pick(QStringLiteral("规格")));
    m_lines->setPickList(QStringLiteral("类别"), lists.pick(QStringLiteral("型号")));
    m_lines->setPickList(QStringLiteral("其它1"), lists.pick(QStringLiteral("连接方式")));
    m_lines->setPickList(QStringLiteral("其它2"), lists.pick(QStringLiteral("颜色")));
    // Each typed cell is written at once. The writer returns false while the lines are locked, and
    // also when NoteEditor refuses, after showing the refusal.
    m_lines->setCellWriter([this](int row, const QString& field, const QVariant& value) {
        if (!m_linesEditable) return false;
        bool written = false;
        ScreenAction::run(this, [&] {
            const qint64 sid = m_lineModel.record(row).value(QStringLiteral("sid")).toLongLong();
            const auto r = NoteEditor(m_ctx.db, m_ctx.session, m_ctx.clock)
                               .setLineValue(m_number, sid, field, value, false);
            if (!r.ok()) {
                MessageBoxes::show(this, r.refusal());
                return;
            }
            m_changed = true;
            written = true;
        });
        return written;
    });
    connect(m_lines, &DataGrid::cellEdited, this, [this] {
        // After a write, the lines are requeried to show any values the write changed, and the
        // cursor returns to the same row and column.
        const int row = m_lines->currentRow();
        const QString field = m_lines->currentField();
        reloadLines();
        m_lines->setCurrent(row, field);
    });
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("修改")), &QAction::triggered, this,
            &NoteEditDialog::editLines);
    connect(menu->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &NoteEditDialog::deleteLine);
    m_lines->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lines->view(), &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& pos) {
                // A right click on a row makes that row current, keeping the column, so 修改 and 删除
                // act on it. A click outside the rows leaves the current row unchanged.
                const QModelIndex i = m_lines->view()->indexAt(pos);
                if (i.isValid()) m_lines->setCurrent(i.row(), m_lines->currentField());
                menu->popup(m_lines->view()->viewport()->mapToGlobal(pos));
            });
    layout->addWidget(m_lines, 1);

    auto* historyBox = new QGroupBox(QStringLiteral("状态记录"), this);
    auto* historyLayout = new QVBoxLayout(historyBox);
    m_history = new QTableWidget(0, 5, historyBox);
    m_history->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("原状态"),
                                          QStringLiteral("新状态"), QStringLiteral("用户"),
                                          QStringLiteral("说明")});
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_history->verticalHeader()->hide();
    m_history->horizontalHeader()->setStretchLastSection(true);
    m_history->setMaximumHeight(140);
    historyLayout->addWidget(m_history);
    layout->addWidget(historyBox);

    load();
}

void NoteEditDialog::load() {
    ScreenAction::run(this, [&] {
        // A missing note leaves the boxes as they were; the lines and history are still reloaded.
        const auto row = NoteStore(m_ctx.db).header(m_number);
        if (row) {
            for (const HeaderBox& b : kBoxes)
                setText(b.column, displayText(row->value(b.column)));
            // 日期 and 是否收款 are not shown on screen. They are kept here so save writes them back
            // unchanged, unless a date is picked.
            m_dateText = row->value(QStringLiteral("日期")).toString();
            m_paidMark = row->value(QStringLiteral("是否收款")).toBool();
        }
        {
            // The date edit starts at today, not at the note's date. The blocker keeps this from
            // reaching any slot, so 日期2 and m_dateText keep the stored values.
            const QSignalBlocker block(m_date);
            m_date->setDate(m_ctx.clock.today());
        }
        reloadLines();
        loadHistory();
    });
}

void NoteEditDialog::reloadLines() {
    ScreenAction::run(this, [&] {
        const ListStatement s = RecordSearch(m_ctx.db).lines(m_number);
        // The model runs the statement's SQL with its parameters on m_ctx.db.
        m_lineModel.setQuery(m_ctx.db.query(s.sql(), s.params));
    });
}

void NoteEditDialog::loadHistory() {
    ScreenAction::run(this, [&] {
        const auto rows = StatusWorkflow(m_ctx.db, m_ctx.session, m_ctx.clock).history(m_number);
        // The table gets one row per history entry, and every cell is filled as plain text.
        m_history->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList cells = {rows[r].value(QStringLiteral("时间")).toString(),
                                       rows[r].value(QStringLiteral("原状态")).toString(),
                                       rows[r].value(QStringLiteral("新状态")).toString(),
                                       rows[r].value(QStringLiteral("用户")).toString(),
                                       rows[r].value(QStringLiteral("说明")).toString()};
            for (int c = 0; c < cells.size(); ++c)
                m_history->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    });
}

QString NoteEditDialog::text(const QString& column) const {
    // An unknown column, or a widget that is neither a line edit nor a combo box, gives empty
    // text; setText ignores such columns the same way.
    QWidget* w = m_fields.value(column);
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
    return {};
}

void NoteEditDialog::setText(const QString& column, const QString& value) {
    QWidget* w = m_fields.value(column);
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(value);
    if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentText(value);
}

void NoteEditDialog::setLinesEditable(bool on) {
    // The flag gates the cell writer, and the field list decides which columns the grid lets the
    // user type into.
    m_linesEditable = on;
    m_lines->setEditable(on ? NoteEditor::lineFields() : QStringList());
}

void NoteEditDialog::startEditing() {
    ScreenAction::run(this, [&] {
        NoteEditor editor(m_ctx.db, m_ctx.session, m_ctx.clock);
        // If the note is refused, the refusal is shown and the screen stays read-only.
        if (Result r = editor.requireUnprinted(m_number, NoteEditor::modifyRefusal()); !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        m_header->setEnabled(true);
        setLinesEditable(true);
    });
}

void NoteEditDialog::pickDate(const QDate& day) {
    // m_dateText is what save writes to 日期, in NumberGenerator's form, while the 日期2 box shows the
    // box form of the same day.
    m_dateText = NumberGenerator::dateText(day);
    setText(QStringLiteral("日期2"), RecordSearch::dateBoxText(day));
}

void NoteEditDialog::updateOwed() {
    // 欠款金额 comes from the grid's 金额 total and the typed 已收金额. When owedFor gives no value, the box
    // keeps its text.
    const auto owed = NoteEditor::owedFor(m_lines->columnSum(QStringLiteral("金额")),
                                          text(QStringLiteral("已收金额")));
    if (owed) setText(QStringLiteral("欠款金额"), Money::shortText(*owed));
}

void NoteEditDialog::save() {
    ScreenAction::run(this, [&] {
        QMap<QString, QVariant> values;
        // Header values are collected only after 修改 has enabled the header. Otherwise save
        // receives an empty map.
        if (m_header->isEnabled()) {
            for (const HeaderBox& b : kBoxes) {
                // 客户名称 is shown read-only and is never written from here.
                if (b.column == QStringLiteral("客户名称")) continue;
                if (b.column == QStringLiteral("日期2")) {
                    // Text that does not parse as a date is saved as NULL.
                    const auto day = RecordSearch::parseDate(text(b.column));
                    values.insert(b.column, day ? QVariant(*day) : QVariant());
                    continue;
                }
                // Every other box goes as its current text, including the read-only 欠款金额.
                values.insert(b.column, text(b.column));
            }
            values.insert(QStringLiteral("日期"), m_dateText);
            values.insert(QStringLiteral("是否收款"), m_paidMark);
        }
        const auto saved = NoteEditor(m_ctx.db, m_ctx.session, m_ctx.clock).save(m_number, values);
        if (!saved.ok()) {
            MessageBoxes::show(this, saved.refusal());
            return;
        }
        // The number save returns becomes the key for every later call, since 送货单号 is among the
        // boxes written.
        m_number = *saved;
        m_changed = true;
        m_header->setEnabled(false);
        setLinesEditable(false);
        // Locking the screen before load returns it to read-only, showing the values as stored.
        load();
        MessageBoxes::info(this, NoteEditor::savedMessage());
    });
}

void NoteEditDialog::editLines() {
    ScreenAction::run(this, [&] {
        NoteEditor editor(m_ctx.db, m_ctx.session, m_ctx.clock);
        if (Result r = editor.requireUnprinted(m_number, NoteEditor::lineEditRefusal()); !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        // Only the lines become editable; the header stays locked.
        setLinesEditable(true);
    });
}

void NoteEditDialog::deleteLine() {
    ScreenAction::run(this, [&] {
        NoteEditor editor(m_ctx.db, m_ctx.session, m_ctx.clock);
        // The note is checked before the row, so a printed note is refused even when no row is
        // current.
        if (Result r = editor.requireUnprinted(m_number, NoteEditor::screenLineDeleteRefusal());
            !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        const int row = m_lines->currentRow();
        if (row < 0) return;
        if (!MessageBoxes::ask(this, QStringLiteral("您真的要删除这个记录吗?"),
                               QStringLiteral("信息")))
            return;
        // sid is the line's key and is read before the delete, while the row still exists.
        const qint64 sid = m_lineModel.record(row).value(QStringLiteral("sid")).toLongLong();
        if (Result r = editor.deleteLine(m_number, sid, NoteEditor::screenLineDeleteRefusal());
            !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        m_changed = true;
        reloadLines();
    });
}

}  // namespace dd
