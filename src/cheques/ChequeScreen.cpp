/*
 * A dialog for entering and printing cheques: a grid lists the cheques from Cheques::list, and the
 * current row is edited in boxes laid over a drawn blank cheque where the built-in landscape
 * template puts its objects. Edits go into m_rows, the in-memory copy, and mark the row in
 * m_dirty. The grid row and the other boxes are then redrawn from that copy, with m_loading set so
 * the redraw's own signals are not taken as edits. saveCheques writes only the dirty rows and
 * reloads; printing and the designer read the current row through ChequePrint. The amount box is
 * parsed only when committed, and adding, saving, printing, designing and closing commit it first.
 */
#include "cheques/ChequeScreen.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "cheques/ChequePicture.h"
#include "cheques/Cheques.h"
#include "cheques/TemplateDesign.h"
#include "data/BuiltinTemplates.h"
#include "data/DbError.h"
#include "report/PreviewWindow.h"
#include "report/ReportDesigner.h"
#include "report/TemplateXml.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

namespace dd {

namespace {

constexpr double kPixelsPerMm = 4.4;  // the 240 mm cheque is 1056 pixels wide
// reload uses this column to find the same cheque again after rereading the list, and deleteCheque
// uses it to remove the cheque from the database.
const QString kNumber = QStringLiteral("编号");

// The picture of the cheque with the boxes as its children, placed in millimetres.
class ChequeFace : public QWidget {
public:
    explicit ChequeFace(QWidget* parent) : QWidget(parent) {
        // Always the landscape cheque with its stub, whatever variant is printed. It is drawn at
        // twice the display density, 8.8 pixels per mm, and scaled down with smooth filtering in
        // paintEvent.
        m_picture = ChequePicture::draw(true, false, kPixelsPerMm * 2);
        setFixedSize(int(240 * kPixelsPerMm), int(80 * kPixelsPerMm));
    }
    // Millimetres are scaled by kPixelsPerMm and rounded: 66, 3, 32, 7 mm becomes 290, 13, 141, 31
    // pixels.
    void place(QWidget* w, const QRectF& mm) {
        w->setParent(this);
        w->setGeometry(QRectF(mm.x() * kPixelsPerMm, mm.y() * kPixelsPerMm,
                              mm.width() * kPixelsPerMm, mm.height() * kPixelsPerMm)
                           .toRect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(rect(), m_picture);
    }

private:
    QImage m_picture;
};

// Where the built-in landscape cheque puts its objects: the boxes of the screen sit there.
QHash<QString, QRectF> templateRects() {
    // A template that fails to parse gives an empty map. Every box then gets a default QRectF and
    // sits at the face's corner with no size. When two objects share a name, the one met last
    // wins.
    QHash<QString, QRectF> rects;
    const auto t = report::TemplateXml::parse(
        BuiltinTemplates::xml(ChequePrint::fileName(ChequeVariant::Landscape)), nullptr);
    if (!t) return rects;
    for (const report::ReportBand& b : t->bands)
        for (const report::ReportObject& o : b.objects)
            rects.insert(o.name, o.rect);
    return rects;
}

// Read-only boxes take no focus, so addBox leaves them out of the Enter order and the event
// filter. Their fainter background tells them apart from the boxes the user types in.
QLineEdit* lineEdit(bool readOnly) {
    auto* e = new QLineEdit;
    e->setFrame(false);
    if (readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,120); }"));
    } else {
        e->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,200); }"));
    }
    return e;
}

}  // namespace

// buildUi must run before reload, which fills the model and boxes that buildUi creates.
ChequeScreen::ChequeScreen(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setWindowTitle(QStringLiteral("支票打印"));
    setObjectName(QStringLiteral("ChequeScreen"));
    buildUi();
    reload();
}

ChequeScreen::~ChequeScreen() {
    // QDialog hides itself after this body ran: the focus leaving a box then must not reach
    // handlers of a screen whose members are gone.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    for (const Box& b : m_boxes)
        b.widget->removeEventFilter(this);
}

// Buttons turn off autoDefault so that Enter inside the dialog does not press one of them.
void ChequeScreen::buildUi() {
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& text, const QString& name, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("增加&A"), QStringLiteral("add"), [this] { addCheque(); });
    button(QStringLiteral("修改&E"), QStringLiteral("edit"), [this] { editCheque(); });
    button(QStringLiteral("保存&S"), QStringLiteral("save"), [this] { saveCheques(); });
    button(QStringLiteral("删除&D"), QStringLiteral("delete"), [this] { deleteCheque(); });
    m_printButton =
        button(QStringLiteral("打印&P"), QStringLiteral("print"), [this] { showPrintMenu(); });
    button(QStringLiteral("关闭&X"), QStringLiteral("close"), [this] { reject(); });
    bar->addStretch(1);
    layout->addLayout(bar);

    m_printMenu = new QMenu(this);
    m_printMenu->setObjectName(QStringLiteral("printMenu"));
    // The first block prints and the second, after the separator, opens the designer for the same
    // variant. Both follow variants() order, and showPrintMenu makes the first print item active.
    for (ChequeVariant v : ChequePrint::variants())
        m_printMenu->addAction(ChequePrint::menuText(v), this, [this, v] { printCheque(v); });
    m_printMenu->addSeparator();
    for (ChequeVariant v : ChequePrint::variants())
        m_printMenu->addAction(ChequePrint::menuText(v) + QStringLiteral(" 设置"), this,
                               [this, v] { designCheque(v); });

    auto* face = new ChequeFace(this);
    m_face = face;
    layout->addWidget(face, 0, Qt::AlignHCenter);
    // Most boxes sit where the built-in template has an object of the given name; the date and
    // currency use fixed rectangles, and the mark takes part of jexx.
    const QHash<QString, QRectF> at = templateRects();
    // name becomes the object name and the key for box(), object picks the rectangle, and column
    // is the cheque field shown. Only editable boxes write back, passing themselves so
    // refreshBoxes skips them and the cursor stays put.
    auto boxAt = [&](const QString& name, const QString& object, const QString& column,
                     bool readOnly) {
        QLineEdit* e = lineEdit(readOnly);
        addBox(name, column, e, at.value(object));
        if (!readOnly)
            connect(e, &QLineEdit::textEdited, this,
                    [this, e, column](const QString& text) { setColumn(column, text, e); });
        return e;
    };
    // The cheque, in the order Enter walks through it.
    boxAt(QStringLiteral("yxmc"), QStringLiteral("yxmc"), QStringLiteral("银行名称"), false);
    m_date = new QDateEdit;
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setDate(m_ctx.clock.today());
    m_date->setToolTip(QStringLiteral("出票日期: 选定后填写大写和小写日期"));
    // The date box has no column: pickDate writes the date columns through Cheques::setDate, and
    // it returns early when nothing changed, so both connected signals may fire.
    addBox(QStringLiteral("date"), QString(), m_date, QRectF(66, 3, 32, 7));
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& d) { pickDate(d); });
    connect(m_date, &QDateEdit::editingFinished, this, [this] { pickDate(m_date->date()); });
    boxAt(QStringLiteral("yyd"), QStringLiteral("yyd"), QStringLiteral("日期年大"), true);
    boxAt(QStringLiteral("mmd"), QStringLiteral("mmd"), QStringLiteral("日期月大"), true);
    boxAt(QStringLiteral("ddd"), QStringLiteral("ddd"), QStringLiteral("日期日大"), true);
    boxAt(QStringLiteral("fkh"), QStringLiteral("fkh"), QStringLiteral("付款行名称"), false);
    boxAt(QStringLiteral("skredit"), QStringLiteral("skr"), QStringLiteral("收款人"), false);
    boxAt(QStringLiteral("cprzh"), QStringLiteral("cprzh"), QStringLiteral("出票人帐号"), false);
    m_currency = new QComboBox;
    m_currency->addItems(Cheques::currencies());
    addBox(QStringLiteral("sbb"), QStringLiteral("币别"), m_currency, QRectF(66, 27, 22, 8));
    // activated fires only on the user's choice, not on setCurrentIndex in refreshBoxes, so a
    // redraw cannot write the currency back.
    connect(m_currency, &QComboBox::activated, this,
            [this] { setColumn(QStringLiteral("币别"), m_currency->currentText(), m_currency); });
    boxAt(QStringLiteral("jedxedit"), QStringLiteral("jedx"), QStringLiteral("金额大写"), true);
    m_mark = new QLabel;
    m_mark->setObjectName(QStringLiteral("mark"));
    m_mark->setAlignment(Qt::AlignCenter);
    m_mark->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,255,255,200); }"));
    // The jexx cells are split: a 9 mm label for the currency mark on the left and the amount box
    // over the rest. A 60 mm wide jexx gives a 9 mm mark and a 51 mm amount box.
    const QRectF cells = at.value(QStringLiteral("jexx"));
    static_cast<ChequeFace*>(m_face)->place(m_mark,
                                            QRectF(cells.x(), cells.y(), 9, cells.height()));
    m_amount = lineEdit(false);
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_amount->setToolTip(QStringLiteral("小写金额, 如 1234.50"));
    addBox(QStringLiteral("zpje"), QStringLiteral("金额小写"), m_amount,
           cells.adjusted(9, 0, 0, 0));
    // Typing only marks the row dirty; commitAmount parses and stores the text when editing ends,
    // so a half-typed amount never reaches m_rows.
    connect(m_amount, &QLineEdit::textEdited, this, [this] {
        if (m_current >= 0) m_dirty.insert(m_current);
    });
    connect(m_amount, &QLineEdit::editingFinished, this, [this] { commitAmount(); });
    boxAt(QStringLiteral("ytedit"), QStringLiteral("yt"), QStringLiteral("用途"), false);
    m_password = lineEdit(false);
    m_password->setToolTip(QStringLiteral("支付密码: 打印在支票上, 不保存"));
    // No column and no write-back: the password lives only in this box, which refreshBoxes leaves
    // alone, and is passed to ChequePrint when printing or designing.
    addBox(QStringLiteral("mm"), QString(), m_password, at.value(QStringLiteral("mm")));
    // The stub.
    boxAt(QStringLiteral("cgyx"), QStringLiteral("cgyx"), QStringLiteral("存根银行"), false);
    boxAt(QStringLiteral("fjxx1"), QStringLiteral("fjxx1"), QStringLiteral("附加信息1"), false);
    boxAt(QStringLiteral("fjxx2"), QStringLiteral("fjxx2"), QStringLiteral("附加信息2"), false);
    boxAt(QStringLiteral("fjxx3"), QStringLiteral("fjxx3"), QStringLiteral("附加信息3"), false);
    boxAt(QStringLiteral("yyx"), QStringLiteral("yyx"), QStringLiteral("日期年小"), true);
    boxAt(QStringLiteral("mmx"), QStringLiteral("mmx"), QStringLiteral("日期月小"), true);
    boxAt(QStringLiteral("ddx"), QStringLiteral("ddx"), QStringLiteral("日期日小"), true);
    boxAt(QStringLiteral("cskr"), QStringLiteral("cskr"), QStringLiteral("收款人"), false);
    // cje has no column; refreshBoxes fills it from the stub amount instead.
    boxAt(QStringLiteral("cje"), QStringLiteral("cje"), QString(), true);
    boxAt(QStringLiteral("cyt"), QStringLiteral("cyt"), QStringLiteral("用途"), false);
    boxAt(QStringLiteral("zg"), QStringLiteral("zg"), QStringLiteral("单位主管"), false);
    boxAt(QStringLiteral("hj"), QStringLiteral("hj"), QStringLiteral("会计"), false);
    // The tab order follows the creation order of focusable boxes, the same list that focusNext
    // walks on Enter.
    for (int i = 0; i + 1 < m_enterOrder.size(); ++i)
        setTabOrder(m_enterOrder[i], m_enterOrder[i + 1]);

    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("chequeList"));
    m_model = new QStandardItemModel(this);
    m_model->setHorizontalHeaderLabels(Cheques::columns());
    m_grid->setModel(m_model);
    m_grid->setColumns(Cheques::columns());
    m_grid->setFooterText(QStringLiteral("金额大写"), QStringLiteral("合计："));
    m_grid->setFooterSum(QStringLiteral("金额小写"), 2);
    m_grid->setMinimumHeight(160);
    layout->addWidget(m_grid, 1);
    // Row changes made by the screen itself while m_loading is set are ignored; reload and
    // addCheque then choose the row themselves.
    connect(m_grid, &DataGrid::currentRowChanged, this, [this](int row) {
        if (!m_loading) showRow(row);
    });
    resize(1100, 720);
}

// Widgets that take focus join the Enter order and get the event filter. Read-only line edits are
// skipped because lineEdit gave them NoFocus.
void ChequeScreen::addBox(const QString& name, const QString& column, QWidget* w,
                          const QRectF& mm) {
    w->setObjectName(name);
    static_cast<ChequeFace*>(m_face)->place(w, mm);
    m_boxes.append({name, column, w});
    if (w->focusPolicy() != Qt::NoFocus) {
        m_enterOrder.append(w);
        w->installEventFilter(this);
    }
}

// The mark label is not a Box, so it is matched separately. An unknown name gives null, which
// addCheque and editCheque would dereference, so yxmc must stay among the boxes.
QWidget* ChequeScreen::box(const QString& name) const {
    for (const Box& b : m_boxes)
        if (b.name == name) return b.widget;
    if (name == QLatin1String("mark")) return m_mark;
    return nullptr;
}

// When no row is current this is an empty map; the Cheques helpers then see no amount, date or
// currency.
QVariantMap ChequeScreen::currentCheque() const {
    if (m_current < 0 || m_current >= m_rows.size()) return {};
    return m_rows[m_current];
}

// A DbError becomes an error box; other exceptions pass through. The result tells only whether the
// action ended without a DbError.
bool ChequeScreen::guard(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return false;
    }
}

// Rereads the cheques, dropping unsaved edits and the dirty set. The former row is found again by
// its number. If it has no number or is no longer listed, the first row is shown, or none when the
// list is empty. The password is kept only when the same cheque is found.
void ChequeScreen::reload() {
    guard([this] {
        const QVariant keep = currentCheque().value(kNumber);
        m_rows = Cheques(m_ctx.db).list();
        m_dirty.clear();
        m_loading = true;
        m_model->removeRows(0, m_model->rowCount());
        m_model->setRowCount(int(m_rows.size()));
        for (int r = 0; r < m_rows.size(); ++r)
            refreshModelRow(r);
        int row = m_rows.isEmpty() ? -1 : 0;
        bool same = false;
        // If several rows share the number, the last one found is chosen.
        for (int r = 0; r < m_rows.size() && keep.isValid() && !keep.isNull(); ++r)
            if (m_rows[r].value(kNumber) == keep) {
                row = r;
                same = true;
            }
        m_loading = false;
        showRow(row, same);
    });
}

// Builds fresh items for every column. The figures column holds the parsed amount as a number
// rather than text, right-aligned, and stays blank when amountOf gives nothing.
void ChequeScreen::refreshModelRow(int row) {
    const QVariantMap& c = m_rows[row];
    const QStringList& columns = Cheques::columns();
    for (int i = 0; i < columns.size(); ++i) {
        auto* item = new QStandardItem;
        item->setEditable(false);
        if (columns[i] == QStringLiteral("金额小写")) {
            const auto amount = Cheques::amountOf(c);
            if (amount) item->setData(*amount, Qt::DisplayRole);
            item->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        } else {
            item->setData(c.value(columns[i]).toString(), Qt::DisplayRole);
        }
        m_model->setItem(row, i, item);
    }
}

// An out-of-range row means no current cheque, which disables every box. The date is set under
// m_loading so its dateChanged does not write into the cheque. A cheque without a valid date shows
// today.
void ChequeScreen::showRow(int row, bool keepPassword) {
    m_current = row >= 0 && row < m_rows.size() ? row : -1;
    m_loading = true;
    if (m_current >= 0 && m_grid->currentRow() != m_current) m_grid->setCurrent(m_current);
    const QDate day = Cheques::dateOf(currentCheque());
    m_date->setDate(day.isValid() ? day : m_ctx.clock.today());
    if (!keepPassword) m_password->clear();
    m_loading = false;
    refreshBoxes();
    for (const Box& b : m_boxes)
        b.widget->setEnabled(m_current >= 0);
}

// Redraws the line edits from the current cheque, except the one that caused the change, so its
// text and cursor are not reset. The amount and cje boxes are derived from the parsed amount. A
// text is set only when it differs.
void ChequeScreen::refreshBoxes(QWidget* except) {
    const QVariantMap c = currentCheque();
    const QString currency = c.value(QStringLiteral("币别")).toString();
    const auto amount = Cheques::amountOf(c);
    m_loading = true;
    for (const Box& b : m_boxes) {
        if (b.widget == except) continue;
        if (auto* e = qobject_cast<QLineEdit*>(b.widget)) {
            QString text;
            if (b.widget == m_amount)
                text = Cheques::amountText(amount);
            else if (b.name == QLatin1String("cje"))
                text = Cheques::stubAmount(currency, amount);
            else if (b.widget == m_password)
                continue;
            else
                text = c.value(b.column).toString();
            if (e->text() != text) e->setText(text);
        }
    }
    // A currency missing from the list is appended so it can show; an empty currency gives index
    // -1 and an empty combo.
    if (m_currency->findText(currency) < 0 && !currency.isEmpty()) m_currency->addItem(currency);
    m_currency->setCurrentIndex(m_currency->findText(currency));
    m_mark->setText(Cheques::currencyMark(currency));
    m_loading = false;
}

// Ignored while the screen fills its own boxes or when no row is current. Changing the currency
// rewrites the amount through Cheques::setAmount, so the amount in capitals follows the new
// currency.
void ChequeScreen::setColumn(const QString& column, const QVariant& value, QWidget* sender) {
    if (m_loading || m_current < 0) return;
    m_rows[m_current].insert(column, value);
    if (column == QStringLiteral("币别")) {
        // The capitals follow the amount in the new currency; no amount leaves them empty.
        Cheques::setAmount(m_rows[m_current], Cheques::amountOf(m_rows[m_current]));
    }
    m_dirty.insert(m_current);
    refreshModelRow(m_current);
    refreshBoxes(sender);
}

// Returns true when there is nothing to commit. m_inAmount stops reentry, because the message box
// and setFocus can end editing again and call back here. An amount that does not parse keeps focus
// in the box with its text selected and returns false, so callers stop. Typing has already marked
// the row; here it is marked only when the stored amount changes.
bool ChequeScreen::commitAmount() {
    if (m_loading || m_inAmount || m_current < 0) return true;
    m_inAmount = true;
    const auto parsed = Cheques::parseAmount(m_amount->text());
    if (!parsed) {
        MessageBoxes::show(this, parsed.refusal());
        m_amount->setFocus();
        m_amount->selectAll();
        m_inAmount = false;
        return false;
    }
    const auto before = Cheques::amountOf(m_rows[m_current]);
    Cheques::setAmount(m_rows[m_current], *parsed);
    if (before != *parsed) m_dirty.insert(m_current);
    refreshModelRow(m_current);
    refreshBoxes();
    m_inAmount = false;
    return true;
}

// Writes only when the day differs or 日期年大 is still empty, so repeated signals for the same day do
// not mark the row dirty again.
void ChequeScreen::pickDate(const QDate& day) {
    if (m_loading || m_current < 0 || !day.isValid()) return;
    QVariantMap& c = m_rows[m_current];
    if (Cheques::dateOf(c) == day && !c.value(QStringLiteral("日期年大")).toString().isEmpty())
        return;
    Cheques::setDate(c, day);
    m_dirty.insert(m_current);
    refreshModelRow(m_current);
    refreshBoxes();
}

// The new blank row is dirty at once, so closing asks to save it even when nothing was typed.
void ChequeScreen::addCheque() {
    if (!commitAmount()) return;
    m_rows.append(Cheques::blank());
    const int row = int(m_rows.size()) - 1;
    m_dirty.insert(row);
    m_loading = true;
    m_model->setRowCount(int(m_rows.size()));
    refreshModelRow(row);
    m_loading = false;
    showRow(row);
    box(QStringLiteral("yxmc"))->setFocus();
}

void ChequeScreen::editCheque() {
    if (m_current < 0) return;
    box(QStringLiteral("yxmc"))->setFocus();
}

// Sends the dirty rows in ascending order. On success the entries of pending are copied back into
// m_rows before reload, so reload looks up the current cheque by the number they hold. A refusal
// shows its message and keeps every edit and the dirty set. ok turns true only after saveAll
// succeeds.
bool ChequeScreen::saveCheques() {
    if (!commitAmount()) return false;
    bool ok = false;
    guard([&] {
        QList<int> rows(m_dirty.begin(), m_dirty.end());
        std::sort(rows.begin(), rows.end());
        QList<QVariantMap> pending;
        for (int r : rows)
            pending << m_rows[r];
        const Result saved = Cheques(m_ctx.db).saveAll(pending);
        if (!saved) {
            MessageBoxes::show(this, saved.refusal());
            return;
        }
        for (int i = 0; i < rows.size(); ++i)
            m_rows[rows[i]] = pending[i];
        m_dirty.clear();
        ok = true;
        reload();
        MessageBoxes::info(this, QStringLiteral("资料已经保存"));
    });
    return ok;
}

// A row with no number is dropped from memory only. Afterwards the same index is shown, or the new
// last row when the last one went; an emptied list shows none (index -1).
void ChequeScreen::deleteCheque() {
    if (m_current < 0) return;
    if (!MessageBoxes::ask(this, QStringLiteral("您是否确定要删除这笔支票记录吗?"))) return;
    guard([this] {
        const QVariant number = m_rows[m_current].value(kNumber);
        if (number.isValid() && !number.isNull()) Cheques(m_ctx.db).remove(number.toLongLong());
        // Pending edits of the other rows stay; their row numbers move up by one.
        QSet<int> dirty;
        for (int r : std::as_const(m_dirty))
            if (r != m_current) dirty.insert(r > m_current ? r - 1 : r);
        m_dirty = dirty;
        m_rows.removeAt(m_current);
        m_loading = true;
        m_model->removeRow(m_current);
        m_loading = false;
        showRow(std::min(m_current, int(m_rows.size()) - 1));
    });
}

void ChequeScreen::showPrintMenu() {
    // The menu opens just below the print button, and the first item is made active, so Enter
    // prints the landscape cheque at once.
    m_printMenu->popup(m_printButton->mapToGlobal(QPoint(0, m_printButton->height())));
    if (!m_printMenu->actions().isEmpty()) m_printMenu->setActiveAction(m_printMenu->actions()[0]);
}

// Printing needs a current row. The password is read from its box each time. m_preview, when set,
// replaces the modal preview window.
bool ChequeScreen::printCheque(ChequeVariant v) {
    if (!commitAmount()) return false;
    if (m_current < 0) {
        MessageBoxes::info(this, QStringLiteral("请先增加或选择一笔支票!"));
        return false;
    }
    Outcome<report::Report> filled =
        ChequePrint::prepare(m_ctx.dataFolder, v, currentCheque(), m_password->text());
    if (!filled) {
        MessageBoxes::show(this, filled.refusal());
        return false;
    }
    if (m_preview) {
        m_preview(filled.value());
    } else {
        report::PreviewWindow preview(filled.value(), this);
        preview.exec();
    }
    return true;
}

// Only non-empty sample texts are passed, and only when a row is current; zpbj always gets the
// blank cheque for this variant. The lambda captures texts by reference, so TemplateDesign::open
// must call it before returning.
void ChequeScreen::designCheque(ChequeVariant v) {
    if (!commitAmount()) return;
    const QHash<QString, QString> texts =
        ChequePrint::texts(currentCheque(), v, m_password->text());
    TemplateDesign::open(
        this, m_ctx.dataFolder, ChequePrint::fileName(v), [&](report::ReportDesigner& d) {
            // The current cheque shows in its boxes; the file keeps its own
            // texts.
            if (m_current >= 0)
                for (auto it = texts.begin(); it != texts.end(); ++it)
                    if (!it.value().isEmpty()) d.setSampleText(it.key(), it.value());
            d.setSamplePicture(
                QStringLiteral("zpbj"),
                ChequePicture::draw(ChequePrint::hasStub(v), ChequePrint::isPortrait(v)));
        });
}

// Wraps from the last box back to the first; a widget not in the order does nothing.
void ChequeScreen::focusNext(QWidget* from) {
    const int i = int(m_enterOrder.indexOf(from));
    if (i < 0 || m_enterOrder.isEmpty()) return;
    m_enterOrder[(i + 1) % m_enterOrder.size()]->setFocus(Qt::TabFocusReason);
}

// Only a plain Enter or Return is handled; with a modifier the key goes on. An amount that does
// not parse swallows the key and keeps focus. The date is committed before focus leaves. While the
// currency list is open, Enter goes to the combo to pick an item.
bool ChequeScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            k->modifiers() == Qt::NoModifier) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w == m_amount && !commitAmount()) return true;
            if (w == m_date) pickDate(m_date->date());
            if (w == m_currency && m_currency->view()->isVisible()) return false;
            focusNext(w);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Also reached by the close button and Escape, and ignored while an amount commit is running. A
// failed save keeps the dialog open; declining to save drops the dirty set before closing.
void ChequeScreen::reject() {
    if (m_inAmount) return;
    if (!commitAmount()) return;
    if (hasPendingEdits()) {
        if (MessageBoxes::ask(this, QStringLiteral("支票资料已修改, 是否保存?"))) {
            if (!saveCheques()) return;
        } else {
            m_dirty.clear();
        }
    }
    QDialog::reject();
}

}  // namespace dd
