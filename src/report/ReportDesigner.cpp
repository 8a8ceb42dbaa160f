/*
 * Edits a report template in a dialog: a canvas draws each band as a strip with a gap above it for
 * the band's name, paints the objects through ReportPainter and lets them be selected, dragged,
 * resized and nudged with the arrow keys, while a side panel edits the selected object's
 * properties and the page's print offset and background form. Moves, additions and removals go
 * through a QUndoStack as commands that address objects by band and index in the dialog's own
 * template copy; property and page edits write straight into that copy and only set a modified
 * flag. The canvas signals selectionChanged and objectChanged to refresh the panel, and m_updating
 * keeps those refreshes from being written back. Saving writes the template as XML through a save
 * handler or to the set path.
 */
#include "report/ReportDesigner.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include "report/ReportPainter.h"
#include "report/TemplateXml.h"

namespace dd::report {

namespace {

constexpr double kBandGap = 4.0;  // mm between bands on the canvas, where the band's name shows
// Undo merge ids: a run of arrow keys and typing into the size boxes each make one step.
constexpr int kMergeKeys = 1;
constexpr int kMergeBoxes = 2;

double roundTenth(double v) {
    return std::round(v * 10.0) / 10.0;
}

// Stores band and object indices rather than pointers, so it stays valid when the object vectors
// reallocate; the indices hold only because additions and removals are undo steps on the same
// stack.
class GeometryCommand : public QUndoCommand {
public:
    GeometryCommand(DesignCanvas* canvas, ReportTemplate* t, int band, int object, QRectF from,
                    QRectF to, int merge)
        : QUndoCommand(QStringLiteral("移动")),
          m_canvas(canvas),
          m_t(t),
          m_band(band),
          m_object(object),
          m_from(from),
          m_to(to),
          m_merge(merge) {}

    void redo() override { apply(m_to); }
    void undo() override { apply(m_from); }
    int id() const override { return m_merge; }
    // The stack calls this only for a command of the same id; ObjectListCommand keeps the default
    // id, so the static_cast sees only geometry commands. The merged step keeps the first
    // from-rect and takes the newest to-rect.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* o = static_cast<const GeometryCommand*>(other);
        if (o->m_band != m_band || o->m_object != m_object) return false;
        m_to = o->m_to;
        return true;
    }

private:
    // Selecting the object shows where an undo or redo landed, and objectChanged makes the dialog
    // refresh its boxes.
    void apply(const QRectF& r) {
        auto& objects = m_t->bands[size_t(m_band)].objects;
        objects[size_t(m_object)].rect = r;
        m_canvas->select(m_band, m_object);
        Q_EMIT m_canvas->objectChanged();
    }

    DesignCanvas* m_canvas;
    ReportTemplate* m_t;
    int m_band, m_object;
    QRectF m_from, m_to;
    int m_merge;
};

// Adding and removing objects are undo steps too, so that the positions of later moves stay
// right.
class ObjectListCommand : public QUndoCommand {
public:
    ObjectListCommand(DesignCanvas* canvas, ReportTemplate* t, int band, int index,
                      ReportObject object, bool add)
        : QUndoCommand(add ? QStringLiteral("添加") : QStringLiteral("删除")),
          m_canvas(canvas),
          m_t(t),
          m_band(band),
          m_index(index),
          m_object(std::move(object)),
          m_add(add) {}

    void redo() override { m_add ? insert() : erase(); }
    void undo() override { m_add ? erase() : insert(); }

private:
    void insert() {
        auto& objects = m_t->bands[size_t(m_band)].objects;
        // For an addition m_index is the list size, so the object is appended; for an undone
        // removal it returns to its old place.
        objects.insert(objects.begin() + m_index, m_object);
        m_canvas->select(m_band, m_index);
        Q_EMIT m_canvas->objectChanged();
    }
    void erase() {
        auto& objects = m_t->bands[size_t(m_band)].objects;
        // Takes the object's current state before erasing, so undoing the removal restores the
        // property edits made directly on it after the command was created.
        m_object = objects[size_t(m_index)];
        objects.erase(objects.begin() + m_index);
        // Selection is cleared because the indices after the erased one have shifted.
        m_canvas->select(-1, -1);
        Q_EMIT m_canvas->objectChanged();
    }

    DesignCanvas* m_canvas;
    ReportTemplate* m_t;
    int m_band, m_index;
    ReportObject m_object;
    bool m_add;
};

}  // namespace

DesignCanvas::DesignCanvas(ReportTemplate* t, QUndoStack* undo, QWidget* parent)
    : QWidget(parent), m_t(t), m_undo(undo) {
    // Strong focus lets the canvas receive the arrow, Tab and Delete keys handled in
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    updateSize();
}

// The caption drawn in the gap above each band.
QString DesignCanvas::bandCaption(BandKind kind) {
    switch (kind) {
        case BandKind::ReportTitle:
            return QStringLiteral("报表标题");
        case BandKind::PageHeader:
            return QStringLiteral("页眉");
        case BandKind::Master:
            return QStringLiteral("主数据");
        case BandKind::DataFooter:
            return QStringLiteral("数据合计");
        case BandKind::PageFooter:
            return QStringLiteral("页脚");
        case BandKind::ReportSummary:
            return QStringLiteral("报表汇总");
    }
    return {};
}

void DesignCanvas::setPixelsPerMm(double k) {
    // Keeps the scale between 1 and 20 pixels per mm, so e.g. 30 becomes 20.
    m_k = std::clamp(k, 1.0, 20.0);
    updateSize();
    update();
}

// Canvas y in mm of a band's top: each band is preceded by a gap. With heights 20 and 30, band 0
// starts at 4 and band 1 at 4+20+4 = 28; asking for the band count gives the total height with a
// last gap.
double DesignCanvas::bandTop(int band) const {
    double y = 0;
    for (int i = 0; i < band && i < int(m_t->bands.size()); ++i)
        y += kBandGap + m_t->bands[size_t(i)].height;
    return y + kBandGap;
}

// Bands of the same kind are stacked in template order. Example: top margin 10, title 15, header
// 10 gives title 10, header 25, first master 35. Footers total 12 on a 297 mm page with bottom 10
// start at 275. An index out of range yields the top margin.
double DesignCanvas::bandPageTop(int band) const {
    // The first page as the layout fills it: titles, page headers, then the data bands with one
    // row each, the summary; page footers stand at the foot of the page.
    const auto& bands = m_t->bands;
    std::vector<double> top(bands.size(), 0.0);
    double y = m_t->page.top;
    auto place = [&](auto pick) {
        for (size_t i = 0; i < bands.size(); ++i)
            if (pick(bands[i].kind)) {
                top[i] = y;
                y += bands[i].height;
            }
    };
    place([](BandKind k) { return k == BandKind::ReportTitle; });
    place([](BandKind k) { return k == BandKind::PageHeader; });
    place([](BandKind k) { return k == BandKind::Master || k == BandKind::DataFooter; });
    place([](BandKind k) { return k == BandKind::ReportSummary; });
    double footer = 0;
    for (const ReportBand& b : bands)
        if (b.kind == BandKind::PageFooter) footer += b.height;
    y = m_t->page.height - m_t->page.bottom - footer;
    place([](BandKind k) { return k == BandKind::PageFooter; });
    return band >= 0 && band < int(top.size()) ? top[size_t(band)] : m_t->page.top;
}

QPoint DesignCanvas::toCanvas(int band, QPointF mm) const {
    // Band-relative mm become canvas pixels; the left margin is added because the canvas spans the
    // whole page width while band areas start at the margin.
    return QPoint(int(std::lround((m_t->page.left + mm.x()) * m_k)),
                  int(std::lround((bandTop(band) + mm.y()) * m_k)));
}

QRectF DesignCanvas::canvasRect(int band, const ReportObject& o) const {
    // The same mapping as toCanvas, kept in floating point for drawing and hit tests.
    return QRectF((m_t->page.left + o.rect.x()) * m_k, (bandTop(band) + o.rect.y()) * m_k,
                  o.rect.width() * m_k, o.rect.height() * m_k);
}

void DesignCanvas::updateSize() {
    const double h = bandTop(int(m_t->bands.size()));
    // One extra pixel keeps the outline drawn on the far edge inside the widget; resizing makes
    // the scroll area take the new extent.
    setMinimumSize(int(m_t->page.width * m_k) + 1, int(h * m_k) + 1);
    resize(minimumSize());
}

QSize DesignCanvas::sizeHint() const {
    return minimumSize();
}

// Null when nothing is selected or the stored indices no longer fit the template, so callers need
// not track deletions.
ReportObject* DesignCanvas::selected() const {
    if (m_band < 0 || m_band >= int(m_t->bands.size())) return nullptr;
    auto& objects = m_t->bands[size_t(m_band)].objects;
    if (m_object < 0 || m_object >= int(objects.size())) return nullptr;
    return &objects[size_t(m_object)];
}

// Indices are not checked here; selected() returns null for ones out of range, as in select(-1,
// -1).
void DesignCanvas::select(int band, int object) {
    m_band = band;
    m_object = object;
    update();
    Q_EMIT selectionChanged();
}

// Takes the first object in band order whose name matches, case ignored like Report::object.
bool DesignCanvas::selectByName(const QString& name) {
    for (int b = 0; b < int(m_t->bands.size()); ++b) {
        const auto& objects = m_t->bands[size_t(b)].objects;
        for (int i = 0; i < int(objects.size()); ++i) {
            if (objects[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0) {
                select(b, i);
                return true;
            }
        }
    }
    return false;
}

// Tab order: every object of every band in sequence, wrapping at either end.
void DesignCanvas::selectNext(bool backwards) {
    // Every object in band order as one ring.
    std::vector<std::pair<int, int>> ring;
    int at = -1;
    for (int b = 0; b < int(m_t->bands.size()); ++b)
        for (int i = 0; i < int(m_t->bands[size_t(b)].objects.size()); ++i) {
            if (b == m_band && i == m_object) at = int(ring.size());
            ring.emplace_back(b, i);
        }
    if (ring.empty()) return;
    const int n = int(ring.size());
    int next;
    // With nothing selected, forward starts at the first object and backward at the last;
    // otherwise adding n-1 steps back, e.g. n=5 at 0 backwards gives 4.
    if (at < 0)
        next = backwards ? n - 1 : 0;
    else
        next = (at + (backwards ? n - 1 : 1)) % n;
    select(ring[size_t(next)].first, ring[size_t(next)].second);
}

void DesignCanvas::setGeometry(int band, int object, const QRectF& rect, int merge) {
    // Out-of-range indices and an unchanged rect push nothing, so no empty undo steps appear.
    if (band < 0 || band >= int(m_t->bands.size())) return;
    const auto& objects = m_t->bands[size_t(band)].objects;
    if (object < 0 || object >= int(objects.size())) return;
    const QRectF from = objects[size_t(object)].rect;
    if (from == rect) return;
    // Pushing runs the command's redo, which applies the new rect.
    m_undo->push(new GeometryCommand(this, m_t, band, object, from, rect, merge));
}

void DesignCanvas::setSampleText(const QString& name, const QString& text) {
    // Keys are lowercased so paintEvent finds samples by object name regardless of case.
    m_sampleTexts.insert(name.toLower(), text);
    update();
}

void DesignCanvas::setSamplePicture(const QString& name, const QImage& image) {
    m_samplePictures.insert(name.toLower(), image);
    update();
}

void DesignCanvas::setBackgroundShown(bool on) {
    m_showBackground = on;
    update();
}

void DesignCanvas::paintBackground(QPainter& p, int band) const {
    const PageBackground& bg = m_t->page.background;
    // Nothing is drawn when the form is hidden or none is set.
    if (!m_showBackground || bg.isNull()) return;
    const ReportBand& b = m_t->bands[size_t(band)];
    // Each band shows the part of the form that lies under it on the page, so an object placed
    // on a box of the form prints on that box.
    const double shift = bandTop(band) - bandPageTop(band);
    p.save();
    p.setClipRect(QRectF(0, bandTop(band) * m_k, m_t->page.width * m_k, b.height * m_k));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setOpacity(0.6);
    p.drawImage(QRectF(bg.rect.x() * m_k, (bg.rect.y() + shift) * m_k, bg.rect.width() * m_k,
                       bg.rect.height() * m_k),
                bg.image);
    p.restore();
}

void DesignCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Each band is drawn in full on every paint: area, form, frame, caption, objects, then
    // outlines.
    p.fillRect(rect(), Qt::white);
    const QFont labelFont(QStringLiteral("WenQuanYi Micro Hei"), 8);
    for (int b = 0; b < int(m_t->bands.size()); ++b) {
        const ReportBand& band = m_t->bands[size_t(b)];
        const double top = bandTop(b);
        // The band's area and its name above it.
        const QRectF area(m_t->page.left * m_k, top * m_k, m_t->page.contentWidth() * m_k,
                          band.height * m_k);
        p.fillRect(area, QColor(245, 248, 255));
        paintBackground(p, b);
        p.setPen(QPen(QColor(150, 170, 220), 1, Qt::DashLine));
        p.drawRect(area);
        p.setPen(QColor(90, 110, 160));
        p.setFont(labelFont);
        QString label = bandCaption(band.kind);
        if (!band.dataset.isEmpty()) label += QStringLiteral(": ") + band.dataset;
        p.drawText(QRectF(area.x(), (top - kBandGap) * m_k, area.width(), kBandGap * m_k),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
        // Objects with their template text, hidden ones shown faint.
        PreparedPage page;
        for (const ReportObject& o : band.objects) {
            // Forced visible and printable so the painter draws hidden objects too (greyed below);
            // the rect moves from band to page coordinates, matching canvasRect.
            PreparedItem item = o;
            item.visible = true;
            item.printable = true;
            item.rect.translate(m_t->page.left, top);
            if (!o.visible) item.color = QColor(170, 170, 170);
            // Barcode text containing '[' is replaced by a fixed digit string for drawing on the
            // canvas.
            if (o.kind == ObjectKind::Barcode && o.text.contains(QLatin1Char('[')))
                item.text = QStringLiteral("0123456789");
            const QString key = o.name.toLower();
            // A sample text set by the program wins over both the template text and the name
            // placeholder.
            if (!key.isEmpty() && m_sampleTexts.contains(key)) {
                item.text = m_sampleTexts.value(key);
            } else if (o.kind == ObjectKind::Text && o.text.isEmpty() && !o.name.isEmpty()) {
                // A box the program fills shows its name, so a form can be matched box by box.
                item.text = QStringLiteral("<%1>").arg(o.name);
                item.color = QColor(120, 140, 190);
                item.cellWidth = 0;
            }
            if (!key.isEmpty() && m_samplePictures.contains(key))
                item.picture = m_samplePictures.value(key);
            page.items.push_back(item);
        }
        // Draws the band's items at the canvas scale; bands are painted one after another onto the
        // same painter.
        ReportPainter::paintPage(p, page, m_k, ReportPainter::Target::Screen);
        p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        for (const ReportObject& o : band.objects)
            if (o.frame == FrameNone) p.drawRect(canvasRect(b, o));
    }
    if (const ReportObject* o = selected()) {
        const QRectF r = canvasRect(m_band, *o);
        p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        // The resize handle: an 8 px square centred on the bottom-right corner; mousePressEvent
        // tests a 10 px square there.
        p.fillRect(QRectF(r.bottomRight() - QPointF(4, 4), QSizeF(8, 8)), Qt::blue);
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* e) {
    setFocus();
    const QPointF pos = e->position();
    // The handle of the selected object first, then the topmost object under the mouse.
    if (const ReportObject* o = selected()) {
        const QRectF r = canvasRect(m_band, *o);
        if (QRectF(r.bottomRight() - QPointF(5, 5), QSizeF(10, 10)).contains(pos)) {
            m_drag = Drag::Resize;
            // The press point and start rect are kept in mm; mouseMoveEvent measures the drag from
            // them.
            m_pressMm = pos / m_k;
            m_startRect = o->rect;
            return;
        }
    }
    // Searched from last band and last object backwards, the reverse of paint order, so the object
    // drawn on top is hit.
    for (int b = int(m_t->bands.size()) - 1; b >= 0; --b) {
        const auto& objects = m_t->bands[size_t(b)].objects;
        for (int i = int(objects.size()) - 1; i >= 0; --i) {
            QRectF r = canvasRect(b, objects[size_t(i)]).normalized();
            // Rects under 4 px wide or high are widened by 2 px on each side so lines can still be
            // clicked.
            if (r.width() < 4) r.adjust(-2, 0, 2, 0);
            if (r.height() < 4) r.adjust(0, -2, 0, 2);
            if (r.contains(pos)) {
                select(b, i);
                m_drag = Drag::Move;
                m_pressMm = pos / m_k;
                m_startRect = objects[size_t(i)].rect;
                return;
            }
        }
    }
    // A click on empty space clears the selection and starts no drag.
    select(-1, -1);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    ReportObject* o = selected();
    if (!o || m_drag == Drag::None) return;
    // The drag distance in mm from the press point.
    const QPointF d = e->position() / m_k - m_pressMm;
    // Moves go in steps of 0.5 mm so forms can be matched by eye and by ruler; with Ctrl in
    // 0.1 mm for the last fraction on a scanned form.
    const double grid = (e->modifiers() & Qt::ControlModifier) ? 10.0 : 2.0;
    auto snap = [grid](double v) { return std::round(v * grid) / grid; };
    // The distance snaps, not the position: a box set to the tenth keeps its tenth across a
    // drag along the other axis. While dragging the object follows the mouse; the undo step is
    // taken on release.
    if (m_drag == Drag::Move) {
        // E.g. start x 12.3 and a 1.7 mm drag: snapped to 1.5 mm, the box lands at 13.8.
        o->rect.moveTo(roundTenth(m_startRect.x() + snap(d.x())),
                       roundTenth(m_startRect.y() + snap(d.y())));
    } else {
        // Resizing keeps width and height at least 0.5 mm.
        o->rect.setWidth(std::max(0.5, roundTenth(m_startRect.width() + snap(d.x()))));
        o->rect.setHeight(std::max(0.5, roundTenth(m_startRect.height() + snap(d.y()))));
    }
    update();
    // The rect is changed directly here without an undo step; objectChanged keeps the side boxes
    // following.
    Q_EMIT objectChanged();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) {
    if (m_drag != Drag::None) {
        // The start rect is restored and the final rect pushed, so the undo step records the whole
        // drag from start to end and its redo reapplies it.
        if (ReportObject* o = selected(); o && o->rect != m_startRect) {
            const QRectF to = o->rect;
            o->rect = m_startRect;
            setGeometry(m_band, m_object, to);
        }
    }
    m_drag = Drag::None;
}

void DesignCanvas::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) {
        // Ctrl+Tab goes to the base focus handling, since this class's own focusNextPrevChild
        // refuses to move focus.
        if (e->modifiers() & Qt::ControlModifier) {
            QWidget::focusNextPrevChild(!(e->modifiers() & Qt::ShiftModifier));
            return;
        }
        selectNext(e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier));
        return;
    }
    ReportObject* o = selected();
    // Keys without a selection go to the base class.
    if (!o) return QWidget::keyPressEvent(e);
    if (e->key() == Qt::Key_Delete) {
        // Removal is left to the dialog, which turns it into an undo step.
        Q_EMIT deleteRequested();
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Ctrl gives 0.1 mm, Shift 1 mm, otherwise 0.5 mm per press.
    const double step = (mods & Qt::ControlModifier) ? 0.1 : (mods & Qt::ShiftModifier) ? 1.0 : 0.5;
    QPointF d;
    switch (e->key()) {
        case Qt::Key_Left:
            d = {-step, 0};
            break;
        case Qt::Key_Right:
            d = {step, 0};
            break;
        case Qt::Key_Up:
            d = {0, -step};
            break;
        case Qt::Key_Down:
            d = {0, step};
            break;
        default:
            return QWidget::keyPressEvent(e);
    }
    QRectF r = o->rect.translated(d);
    r.moveTo(roundTenth(r.x()), roundTenth(r.y()));
    // kMergeKeys merges a run of arrow presses on the same object into one undo step.
    setGeometry(m_band, m_object, r, kMergeKeys);
}

// Returning false keeps Tab and Shift+Tab from moving focus, so they reach keyPressEvent.
bool DesignCanvas::focusNextPrevChild(bool) {
    // Tab selects objects here; Ctrl+Tab leaves the canvas.
    return false;
}

// m_t is the dialog's own copy of the template; the canvas and every undo command point into it,
// so it must outlive them.
ReportDesigner::ReportDesigner(const ReportTemplate& t, QWidget* parent) : QDialog(parent), m_t(t) {
    setWindowTitle(QStringLiteral("报表设计"));
    resize(1200, 700);
    m_undo = new QUndoStack(this);
    auto* layout = new QHBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    m_canvas = new DesignCanvas(&m_t, m_undo);
    scroll->setWidget(m_canvas);
    scroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(scroll, 1);

    auto* side = new QWidget(this);
    side->setFixedWidth(300);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    sideLayout->addLayout(form);
    m_kind = new QLabel(side);
    m_name = new QLineEdit(side);
    auto spin = [&](double min, double max) {
        auto* s = new QDoubleSpinBox(side);
        s->setRange(min, max);
        s->setDecimals(1);
        s->setSingleStep(0.5);
        s->setSuffix(QStringLiteral(" mm"));
        // Without keyboard tracking a box emits its value when editing is committed, not on every
        // digit, so typing makes one geometry change.
        s->setKeyboardTracking(false);
        return s;
    };
    m_x = spin(-500, 1000);
    m_y = spin(-500, 1000);
    m_w = spin(-1000, 1000);
    m_h = spin(-1000, 1000);
    m_text = new QPlainTextEdit(side);
    m_text->setMaximumHeight(70);
    m_text->setTabChangesFocus(true);
    m_font = new QFontComboBox(side);
    m_size = new QDoubleSpinBox(side);
    m_size->setRange(1, 200);
    m_size->setDecimals(1);
    m_bold = new QCheckBox(QStringLiteral("粗体"), side);
    m_visible = new QCheckBox(QStringLiteral("可见"), side);
    m_printable = new QCheckBox(QStringLiteral("打印"), side);
    m_format = new QLineEdit(side);
    m_format->setPlaceholderText(QStringLiteral("%2.2n  %2.2m  yyyy-MM-dd"));
    form->addRow(QStringLiteral("类型"), m_kind);
    form->addRow(QStringLiteral("名称"), m_name);
    form->addRow(QStringLiteral("左"), m_x);
    form->addRow(QStringLiteral("上"), m_y);
    form->addRow(QStringLiteral("宽"), m_w);
    form->addRow(QStringLiteral("高"), m_h);
    form->addRow(QStringLiteral("内容"), m_text);
    form->addRow(QStringLiteral("字体"), m_font);
    form->addRow(QStringLiteral("字号"), m_size);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_bold);
    checks->addWidget(m_visible);
    checks->addWidget(m_printable);
    form->addRow(QString(), checks);
    form->addRow(QStringLiteral("显示格式"), m_format);

    // The page: where the printer puts it, and the scanned form to place the objects on.
    auto* pageBox = new QGroupBox(QStringLiteral("页面"), side);
    auto* pageForm = new QFormLayout(pageBox);
    m_offsetX = spin(-50, 50);
    m_offsetX->setObjectName(QStringLiteral("offsetX"));
    m_offsetX->setSingleStep(0.1);
    m_offsetY = spin(-50, 50);
    m_offsetY->setObjectName(QStringLiteral("offsetY"));
    m_offsetY->setSingleStep(0.1);
    m_offsetX->setToolTip(QStringLiteral("打印时所有对象向右移动的距离 (负数向左)"));
    m_offsetY->setToolTip(QStringLiteral("打印时所有对象向下移动的距离 (负数向上)"));
    pageForm->addRow(QStringLiteral("打印偏移 横向"), m_offsetX);
    pageForm->addRow(QStringLiteral("打印偏移 纵向"), m_offsetY);
    auto* backgroundRow = new QHBoxLayout;
    auto* chooseBackground = new QPushButton(QStringLiteral("背景图(&G)..."), pageBox);
    chooseBackground->setAutoDefault(false);
    chooseBackground->setToolTip(
        QStringLiteral("选择扫描的支票或送货单图片, 按实际尺寸显示在对象下面, 不会打印"));
    auto* clearButton = new QPushButton(QStringLiteral("清除背景"), pageBox);
    clearButton->setAutoDefault(false);
    m_showBackground = new QCheckBox(QStringLiteral("显示"), pageBox);
    m_showBackground->setChecked(true);
    backgroundRow->addWidget(chooseBackground);
    backgroundRow->addWidget(clearButton);
    backgroundRow->addWidget(m_showBackground);
    pageForm->addRow(backgroundRow);
    sideLayout->addWidget(pageBox);

    auto* editButtons = new QHBoxLayout;
    auto* addText = new QPushButton(QStringLiteral("加文字(&T)"), side);
    auto* addBarcode = new QPushButton(QStringLiteral("加条码(&B)"), side);
    auto* remove = new QPushButton(QStringLiteral("删除(&D)"), side);
    editButtons->addWidget(addText);
    editButtons->addWidget(addBarcode);
    editButtons->addWidget(remove);
    sideLayout->addLayout(editButtons);
    auto* undoButtons = new QHBoxLayout;
    auto* undoButton = new QPushButton(QStringLiteral("撤销(&Z)"), side);
    undoButton->setObjectName(QStringLiteral("undo"));
    auto* redoButton = new QPushButton(QStringLiteral("重做(&Y)"), side);
    redoButton->setObjectName(QStringLiteral("redo"));
    undoButton->setEnabled(false);
    redoButton->setEnabled(false);
    undoButtons->addWidget(undoButton);
    undoButtons->addWidget(redoButton);
    sideLayout->addLayout(undoButtons);
    // Off so that Enter in a box does not press a button.
    for (QPushButton* b : {addText, addBarcode, remove, undoButton, redoButton})
        b->setAutoDefault(false);
    connect(addText, &QPushButton::clicked, this, [this] { addObject(ObjectKind::Text); });
    connect(addBarcode, &QPushButton::clicked, this, [this] { addObject(ObjectKind::Barcode); });
    connect(remove, &QPushButton::clicked, this, &ReportDesigner::removeSelected);
    connect(undoButton, &QPushButton::clicked, m_undo, &QUndoStack::undo);
    connect(redoButton, &QPushButton::clicked, m_undo, &QUndoStack::redo);
    connect(m_undo, &QUndoStack::canUndoChanged, undoButton, &QPushButton::setEnabled);
    connect(m_undo, &QUndoStack::canRedoChanged, redoButton, &QPushButton::setEnabled);
    // Ctrl+Z / Ctrl+Y (Ctrl+Shift+Z) wherever the focus is, except inside a text box, which keeps
    // its own undo.
    auto* undoAction = m_undo->createUndoAction(this);
    undoAction->setShortcuts(QKeySequence::Undo);
    undoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto* redoAction = m_undo->createRedoAction(this);
    redoAction->setShortcuts(QKeySequence::Redo);
    redoAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_canvas->addAction(undoAction);
    m_canvas->addAction(redoAction);

    sideLayout->addStretch(1);
    auto* buttons = new QDialogButtonBox(side);
    auto* saveButton = buttons->addButton(QStringLiteral("保存&S"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setAutoDefault(false);
    auto* closeButton = buttons->addButton(QStringLiteral("关闭&X"), QDialogButtonBox::RejectRole);
    closeButton->setAutoDefault(false);
    sideLayout->addWidget(buttons);
    layout->addWidget(side);

    connect(saveButton, &QPushButton::clicked, this, [this] {
        QString error;
        if (!save(&error)) QMessageBox::warning(this, QStringLiteral("信息"), error);
    });
    connect(closeButton, &QPushButton::clicked, this, &ReportDesigner::reject);
    connect(chooseBackground, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("选择背景图"), QString(),
            QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
        if (file.isEmpty()) return;
        QString error;
        if (!setBackgroundImage(file, &error))
            QMessageBox::warning(this, QStringLiteral("信息"), error);
    });
    connect(clearButton, &QPushButton::clicked, this, &ReportDesigner::clearBackground);
    connect(m_showBackground, &QCheckBox::toggled, m_canvas, &DesignCanvas::setBackgroundShown);
    connect(m_canvas, &DesignCanvas::selectionChanged, this, &ReportDesigner::showSelection);
    connect(m_canvas, &DesignCanvas::objectChanged, this, &ReportDesigner::showSelection);
    connect(m_canvas, &DesignCanvas::deleteRequested, this, &ReportDesigner::removeSelected);
    // Any of the four boxes sends the full rect from all four; the m_updating guard in
    // applyGeometry stops panel refreshes from coming back as edits.
    for (auto* s : {m_x, m_y, m_w, m_h})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyGeometry);
    connect(m_size, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyProperties);
    connect(m_name, &QLineEdit::textEdited, this, &ReportDesigner::applyProperties);
    connect(m_format, &QLineEdit::textEdited, this, &ReportDesigner::applyProperties);
    connect(m_text, &QPlainTextEdit::textChanged, this, &ReportDesigner::applyProperties);
    connect(m_font, &QFontComboBox::currentFontChanged, this, &ReportDesigner::applyProperties);
    for (auto* c : {m_bold, m_visible, m_printable})
        connect(c, &QCheckBox::toggled, this, &ReportDesigner::applyProperties);
    for (auto* s : {m_offsetX, m_offsetY})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] {
            if (m_updating) return;
            m_t.page.offsetX = roundTenth(m_offsetX->value());
            m_t.page.offsetY = roundTenth(m_offsetY->value());
            markChanged();
        });
    // Fills the panel for the empty selection and the page's current offsets.
    showSelection();
    showPage();
    m_canvas->setFocus();
}

ReportDesigner::~ReportDesigner() {
    // QDialog hides itself after this body ran: a box losing the focus then must not write into
    // the template, which is gone by then.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

// m_updating makes every setter below a no-op for the apply slots; without it, setting x would
// already push a geometry command built from the new x and the old y, width and height.
void ReportDesigner::showSelection() {
    const ReportObject* o = m_canvas->selected();
    m_updating = true;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_name, m_x, m_y, m_w, m_h, m_text, m_font, m_size, m_bold,
                                         m_visible, m_printable, m_format})
        w->setEnabled(o != nullptr);
    if (o) {
        m_kind->setText(ReportTemplate::objectKindName(o->kind));
        m_name->setText(o->name);
        m_x->setValue(o->rect.x());
        m_y->setValue(o->rect.y());
        m_w->setValue(o->rect.width());
        m_h->setValue(o->rect.height());
        // Setting equal text is skipped, since setPlainText would move the cursor and raise
        // textChanged while the user types.
        if (m_text->toPlainText() != o->text) m_text->setPlainText(o->text);
        m_font->setCurrentFont(QFont(o->fontFamily));
        m_size->setValue(o->fontSize);
        m_bold->setChecked(o->bold);
        m_visible->setChecked(o->visible);
        m_printable->setChecked(o->printable);
        m_format->setText(o->format);
    } else {
        m_kind->clear();
    }
    m_updating = false;
}

void ReportDesigner::showPage() {
    // Same guard as showSelection, so loading the boxes does not write the offsets back or mark a
    // change.
    m_updating = true;
    m_offsetX->setValue(m_t.page.offsetX);
    m_offsetY->setValue(m_t.page.offsetY);
    m_updating = false;
}

void ReportDesigner::markChanged() {
    m_otherChanges = true;
}

bool ReportDesigner::isModified() const {
    // Undo-stack steps are tracked by its clean state; property and page edits bypass the stack
    // and set m_otherChanges.
    return m_otherChanges || !m_undo->isClean();
}

void ReportDesigner::applyGeometry() {
    if (m_updating) return;
    if (!m_canvas->selected()) return;
    // kMergeBoxes turns a series of box edits on the same object into one undo step.
    m_canvas->setGeometry(m_canvas->selectedBand(), m_canvas->selectedIndex(),
                          QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value()),
                          kMergeBoxes);
}

// Writes every panel value back at once, whichever box changed, with no undo step. Only Text and
// Barcode objects take the text box.
void ReportDesigner::applyProperties() {
    if (m_updating) return;
    ReportObject* o = m_canvas->selected();
    if (!o) return;
    o->name = m_name->text().trimmed();
    if (o->kind == ObjectKind::Text || o->kind == ObjectKind::Barcode)
        o->text = m_text->toPlainText();
    o->fontFamily = m_font->currentFont().family();
    o->fontSize = m_size->value();
    o->bold = m_bold->isChecked();
    o->visible = m_visible->isChecked();
    o->printable = m_printable->isChecked();
    o->format = m_format->text().trimmed();
    markChanged();
    m_canvas->update();
}

void ReportDesigner::addObject(ObjectKind kind) {
    // With no band yet, one page-header band filling the page between the margins is created so
    // the object has somewhere to go.
    if (m_t.bands.empty()) {
        ReportBand band;
        band.kind = BandKind::PageHeader;
        band.height = m_t.page.height - m_t.page.top - m_t.page.bottom;
        m_t.bands.push_back(band);
        m_canvas->updateSize();
        markChanged();
    }
    // Without a selection (band -1) the object goes into the first band.
    const int band = std::max(0, m_canvas->selectedBand());
    ReportObject o;
    o.kind = kind;
    o.rect = kind == ObjectKind::Barcode ? QRectF(0, 0, 40, 12) : QRectF(0, 0, 30, 6);
    if (kind == ObjectKind::Text) o.text = QStringLiteral("文字");
    if (kind == ObjectKind::Barcode) o.text = QStringLiteral("123456789012");
    // Appended at the band's end; ObjectListCommand then selects it.
    const int index = int(m_t.bands[size_t(band)].objects.size());
    m_undo->push(new ObjectListCommand(m_canvas, &m_t, band, index, o, true));
}

void ReportDesigner::removeSelected() {
    const ReportObject* o = m_canvas->selected();
    if (!o) return;
    // The command gets a copy of the selected object; erase takes its latest state again when it
    // runs.
    m_undo->push(new ObjectListCommand(m_canvas, &m_t, m_canvas->selectedBand(),
                                       m_canvas->selectedIndex(), *o, false));
}

// Rounded to 0.1 mm like the offset boxes; showPage shows the values under its guard.
void ReportDesigner::setPrintOffset(double x, double y) {
    m_t.page.offsetX = roundTenth(x);
    m_t.page.offsetY = roundTenth(y);
    showPage();
    markChanged();
}

bool ReportDesigner::setBackgroundImage(const QString& file, QString* error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法打开图片 %1: %2").arg(file, f.errorString());
        return false;
    }
    PageBackground bg;
    // The file's bytes are kept alongside the decoded image in the background.
    bg.data = f.readAll();
    if (!bg.image.loadFromData(bg.data)) {
        if (error) *error = QStringLiteral("%1 不是可以读取的图片").arg(QFileInfo(file).fileName());
        return false;
    }
    // A scan records its resolution; an image that records none (or the screen's 96 dpi) is
    // taken as scanned at 300 dpi, the usual setting for forms.
    double dpmX = bg.image.dotsPerMeterX();
    double dpmY = bg.image.dotsPerMeterY();
    // 3780 dots per metre is 96 dpi; if either axis is at or below about that, both are taken as
    // 300 dpi, i.e. about 11811 dots per metre.
    if (dpmX <= 3780 + 1 || dpmY <= 3780 + 1) dpmX = dpmY = 300 / 0.0254;
    // Pixels over dots per metre gives metres, rounded to 0.01 mm: 2480 px at 300 dpi gives 209.97
    // mm.
    auto mm = [](double pixels, double dpm) { return std::round(pixels / dpm * 100000.0) / 100.0; };
    bg.rect = QRectF(0, 0, mm(bg.image.width(), dpmX), mm(bg.image.height(), dpmY));
    m_t.page.background = bg;
    m_canvas->update();
    markChanged();
    return true;
}

void ReportDesigner::clearBackground() {
    // Clearing when there is no form changes nothing and does not mark the template modified.
    if (m_t.page.background.isNull()) return;
    m_t.page.background = PageBackground();
    m_canvas->update();
    markChanged();
}

QByteArray ReportDesigner::xml() const {
    return TemplateXml::write(m_t);
}

bool ReportDesigner::save(QString* error) {
    const QByteArray bytes = xml();
    // A save handler takes the bytes instead of the file; with neither handler nor path nothing is
    // written, yet the template counts as saved and saved() is still emitted.
    if (m_saveHandler) {
        if (!m_saveHandler(bytes, error)) return false;
    } else if (!m_path.isEmpty()) {
        QSaveFile f(m_path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves the old template intact.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            if (error)
                *error = QStringLiteral("无法保存报表模板 %1: %2").arg(m_path, f.errorString());
            return false;
        }
    }
    // Only after success are both change markers cleared; on failure isModified stays true.
    m_undo->setClean();
    m_otherChanges = false;
    Q_EMIT saved(bytes);
    return true;
}

void ReportDesigner::reject() {
    if (isModified()) {
        QMessageBox::StandardButton answer;
        // m_askUnsaved, when set, answers in place of the message box.
        if (m_askUnsaved) {
            answer = m_askUnsaved();
        } else {
            QMessageBox box(QMessageBox::Question, QStringLiteral("提示信息"),
                            QStringLiteral("报表格式已修改, 是否保存?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("保存(&Y)"));
            box.button(QMessageBox::No)->setText(QStringLiteral("不保存(&N)"));
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
            box.setDefaultButton(QMessageBox::Yes);
            answer = QMessageBox::StandardButton(box.exec());
        }
        // Cancel keeps the dialog open; Yes closes only after a successful save; No closes and
        // drops the changes.
        if (answer == QMessageBox::Cancel) return;
        if (answer == QMessageBox::Yes) {
            QString error;
            if (!save(&error)) {
                QMessageBox::warning(this, QStringLiteral("信息"), error);
                return;
            }
        }
    }
    QDialog::reject();
}

}  // namespace dd::report
