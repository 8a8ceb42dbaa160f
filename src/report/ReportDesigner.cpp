#include "report/ReportDesigner.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontComboBox>
#include <QFormLayout>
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
#include <QVBoxLayout>

#include "report/ReportPainter.h"
#include "report/TemplateXml.h"

namespace dd::report {

namespace {
constexpr double kBandGap = 4.0;  // mm between bands on the canvas, where the band's name shows
}

DesignCanvas::DesignCanvas(ReportTemplate* t, QWidget* parent) : QWidget(parent), m_t(t) {
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    updateSize();
}

void DesignCanvas::setPixelsPerMm(double k) {
    m_k = std::clamp(k, 1.0, 20.0);
    updateSize();
    update();
}

double DesignCanvas::bandTop(int band) const {
    double y = 0;
    for (int i = 0; i < band && i < int(m_t->bands.size()); ++i)
        y += kBandGap + m_t->bands[size_t(i)].height;
    return y + kBandGap;
}

QPoint DesignCanvas::toCanvas(int band, QPointF mm) const {
    return QPoint(int(std::lround((m_t->page.left + mm.x()) * m_k)),
                  int(std::lround((bandTop(band) + mm.y()) * m_k)));
}

QRectF DesignCanvas::canvasRect(int band, const ReportObject& o) const {
    return QRectF((m_t->page.left + o.rect.x()) * m_k, (bandTop(band) + o.rect.y()) * m_k,
                  o.rect.width() * m_k, o.rect.height() * m_k);
}

void DesignCanvas::updateSize() {
    const double h = bandTop(int(m_t->bands.size()));
    setMinimumSize(int(m_t->page.width * m_k) + 1, int(h * m_k) + 1);
    resize(minimumSize());
}

QSize DesignCanvas::sizeHint() const {
    return minimumSize();
}

ReportObject* DesignCanvas::selected() const {
    if (m_band < 0 || m_band >= int(m_t->bands.size())) return nullptr;
    auto& objects = m_t->bands[size_t(m_band)].objects;
    if (m_object < 0 || m_object >= int(objects.size())) return nullptr;
    return &objects[size_t(m_object)];
}

void DesignCanvas::select(int band, int object) {
    m_band = band;
    m_object = object;
    update();
    emit selectionChanged();
}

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

void DesignCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFont labelFont(QStringLiteral("WenQuanYi Micro Hei"), 8);
    for (int b = 0; b < int(m_t->bands.size()); ++b) {
        const ReportBand& band = m_t->bands[size_t(b)];
        const double top = bandTop(b);
        // The band's area and its name above it.
        const QRectF area(m_t->page.left * m_k, top * m_k, m_t->page.contentWidth() * m_k,
                          band.height * m_k);
        p.fillRect(area, QColor(245, 248, 255));
        p.setPen(QPen(QColor(150, 170, 220), 1, Qt::DashLine));
        p.drawRect(area);
        p.setPen(QColor(90, 110, 160));
        p.setFont(labelFont);
        QString label = ReportTemplate::bandKindName(band.kind);
        if (!band.dataset.isEmpty()) label += QStringLiteral(": ") + band.dataset;
        p.drawText(QRectF(area.x(), (top - kBandGap) * m_k, area.width(), kBandGap * m_k),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
        // Objects with their template text, hidden ones shown faint.
        PreparedPage page;
        for (const ReportObject& o : band.objects) {
            PreparedItem item = o;
            item.visible = true;
            item.printable = true;
            item.rect.translate(m_t->page.left, top);
            if (!o.visible) item.color = QColor(170, 170, 170);
            if (o.kind == ObjectKind::Barcode && o.text.contains(QLatin1Char('[')))
                item.text = QStringLiteral("0123456789");
            // A box the program fills shows its name, so a form can be matched box by box.
            if (o.kind == ObjectKind::Text && o.text.isEmpty() && !o.name.isEmpty()) {
                item.text = QStringLiteral("<%1>").arg(o.name);
                item.color = QColor(120, 140, 190);
            }
            page.items.push_back(item);
        }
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
            m_pressMm = pos / m_k;
            m_startRect = o->rect;
            return;
        }
    }
    for (int b = int(m_t->bands.size()) - 1; b >= 0; --b) {
        const auto& objects = m_t->bands[size_t(b)].objects;
        for (int i = int(objects.size()) - 1; i >= 0; --i) {
            QRectF r = canvasRect(b, objects[size_t(i)]).normalized();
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
    select(-1, -1);
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* e) {
    ReportObject* o = selected();
    if (!o || m_drag == Drag::None) return;
    const QPointF d = e->position() / m_k - m_pressMm;
    // Positions snap to 0.5 mm so forms can be matched by eye and by ruler.
    auto snap = [](double v) { return std::round(v * 2.0) / 2.0; };
    if (m_drag == Drag::Move) {
        o->rect.moveTo(snap(m_startRect.x() + d.x()), snap(m_startRect.y() + d.y()));
    } else {
        o->rect.setWidth(std::max(0.5, snap(m_startRect.width() + d.x())));
        o->rect.setHeight(std::max(0.5, snap(m_startRect.height() + d.y())));
    }
    update();
    emit objectChanged();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent*) {
    m_drag = Drag::None;
}

void DesignCanvas::keyPressEvent(QKeyEvent* e) {
    ReportObject* o = selected();
    if (!o) return QWidget::keyPressEvent(e);
    const double step = (e->modifiers() & Qt::ShiftModifier) ? 1.0 : 0.1;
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
    o->rect.translate(d);
    o->rect.moveTo(std::round(o->rect.x() * 10) / 10, std::round(o->rect.y() * 10) / 10);
    update();
    emit objectChanged();
}

ReportDesigner::ReportDesigner(const ReportTemplate& t, QWidget* parent) : QDialog(parent), m_t(t) {
    setWindowTitle(QStringLiteral("报表设计"));
    resize(1200, 760);
    auto* layout = new QHBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    m_canvas = new DesignCanvas(&m_t);
    scroll->setWidget(m_canvas);
    scroll->setBackgroundRole(QPalette::Dark);
    layout->addWidget(scroll, 1);

    auto* side = new QWidget(this);
    side->setFixedWidth(300);
    auto* sideLayout = new QVBoxLayout(side);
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
        return s;
    };
    m_x = spin(-500, 1000);
    m_y = spin(-500, 1000);
    m_w = spin(-1000, 1000);
    m_h = spin(-1000, 1000);
    m_text = new QPlainTextEdit(side);
    m_text->setMaximumHeight(90);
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
    form->addRow(QString(), m_bold);
    form->addRow(QString(), m_visible);
    form->addRow(QString(), m_printable);
    form->addRow(QStringLiteral("显示格式"), m_format);
    auto* buttons = new QDialogButtonBox(side);
    auto* saveButton = buttons->addButton(QStringLiteral("保存&S"), QDialogButtonBox::AcceptRole);
    saveButton->setObjectName(QStringLiteral("save"));
    auto* closeButton = buttons->addButton(QStringLiteral("关闭&X"), QDialogButtonBox::RejectRole);
    auto* editButtons = new QHBoxLayout;
    auto* addText = new QPushButton(QStringLiteral("加文字(&T)"), side);
    auto* addBarcode = new QPushButton(QStringLiteral("加条码(&B)"), side);
    auto* remove = new QPushButton(QStringLiteral("删除(&D)"), side);
    editButtons->addWidget(addText);
    editButtons->addWidget(addBarcode);
    editButtons->addWidget(remove);
    sideLayout->addLayout(editButtons);
    connect(addText, &QPushButton::clicked, this, [this] { addObject(ObjectKind::Text); });
    connect(addBarcode, &QPushButton::clicked, this, [this] { addObject(ObjectKind::Barcode); });
    connect(remove, &QPushButton::clicked, this, &ReportDesigner::removeSelected);
    sideLayout->addStretch(1);
    sideLayout->addWidget(buttons);
    layout->addWidget(side);

    connect(saveButton, &QPushButton::clicked, this, [this] {
        QString error;
        if (!save(&error)) QMessageBox::warning(this, QStringLiteral("信息"), error);
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_canvas, &DesignCanvas::selectionChanged, this, &ReportDesigner::showSelection);
    connect(m_canvas, &DesignCanvas::objectChanged, this, &ReportDesigner::showSelection);
    for (auto* s : {m_x, m_y, m_w, m_h, m_size})
        connect(s, &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyProperties);
    connect(m_name, &QLineEdit::textEdited, this, &ReportDesigner::applyProperties);
    connect(m_format, &QLineEdit::textEdited, this, &ReportDesigner::applyProperties);
    connect(m_text, &QPlainTextEdit::textChanged, this, &ReportDesigner::applyProperties);
    connect(m_font, &QFontComboBox::currentFontChanged, this, &ReportDesigner::applyProperties);
    for (auto* c : {m_bold, m_visible, m_printable})
        connect(c, &QCheckBox::toggled, this, &ReportDesigner::applyProperties);
    showSelection();
}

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

void ReportDesigner::applyProperties() {
    if (m_updating) return;
    ReportObject* o = m_canvas->selected();
    if (!o) return;
    o->name = m_name->text().trimmed();
    o->rect = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    if (o->kind == ObjectKind::Text || o->kind == ObjectKind::Barcode)
        o->text = m_text->toPlainText();
    o->fontFamily = m_font->currentFont().family();
    o->fontSize = m_size->value();
    o->bold = m_bold->isChecked();
    o->visible = m_visible->isChecked();
    o->printable = m_printable->isChecked();
    o->format = m_format->text().trimmed();
    m_canvas->update();
}

void ReportDesigner::addObject(ObjectKind kind) {
    if (m_t.bands.empty()) {
        ReportBand band;
        band.kind = BandKind::PageHeader;
        band.height = m_t.page.height - m_t.page.top - m_t.page.bottom;
        m_t.bands.push_back(band);
    }
    const int band = std::max(0, m_canvas->selectedBand());
    ReportObject o;
    o.kind = kind;
    o.rect = kind == ObjectKind::Barcode ? QRectF(0, 0, 40, 12) : QRectF(0, 0, 30, 6);
    if (kind == ObjectKind::Text) o.text = QStringLiteral("文字");
    if (kind == ObjectKind::Barcode) o.text = QStringLiteral("123456789012");
    auto& objects = m_t.bands[size_t(band)].objects;
    objects.push_back(o);
    m_canvas->setPixelsPerMm(m_canvas->pixelsPerMm());
    m_canvas->select(band, int(objects.size()) - 1);
}

void ReportDesigner::removeSelected() {
    const int band = m_canvas->selectedBand();
    if (!m_canvas->selected()) return;
    auto& objects = m_t.bands[size_t(band)].objects;
    const ReportObject* o = m_canvas->selected();
    objects.erase(objects.begin() + (o - objects.data()));
    m_canvas->select(-1, -1);
}

QByteArray ReportDesigner::xml() const {
    return TemplateXml::write(m_t);
}

bool ReportDesigner::save(QString* error) {
    const QByteArray bytes = xml();
    if (!m_path.isEmpty()) {
        QSaveFile f(m_path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            if (error)
                *error = QStringLiteral("无法保存报表模板 %1: %2").arg(m_path, f.errorString());
            return false;
        }
    }
    emit saved(bytes);
    return true;
}

}  // namespace dd::report
