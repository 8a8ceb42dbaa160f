#pragma once

#include <QDialog>
#include <QWidget>

#include "report/ReportTemplate.h"

class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QFontComboBox;
class QLabel;

namespace dd::report {

// The design surface: the template's bands stacked as on the page, objects drawn with their
// template text. Click selects, dragging moves, dragging the lower-right handle resizes; arrow
// keys nudge by 0.1 mm (1 mm with Shift).
class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(ReportTemplate* t, QWidget* parent = nullptr);

    double pixelsPerMm() const { return m_k; }
    void setPixelsPerMm(double k);
    // Top of a band on the canvas, in mm (bands are drawn one under another).
    double bandTop(int band) const;
    // Canvas position of a point given in page millimetres of an object's band.
    QPoint toCanvas(int band, QPointF mm) const;

    ReportObject* selected() const;
    int selectedBand() const { return m_band; }
    void select(int band, int object);
    bool selectByName(const QString& name);

Q_SIGNALS:
    void selectionChanged();
    void objectChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    QSize sizeHint() const override;

private:
    QRectF canvasRect(int band, const ReportObject& o) const;
    void updateSize();

    ReportTemplate* m_t;
    double m_k = 4.0;  // pixels per mm
    int m_band = -1;
    int m_object = -1;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_pressMm;
    QRectF m_startRect;
};

// The page editor: the canvas with a property panel for the selected object. Saving hands the
// template back as XML (and writes it to the file when one is set).
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(const ReportTemplate& t, QWidget* parent = nullptr);

    void setFilePath(const QString& path) { m_path = path; }
    const ReportTemplate& reportTemplate() const { return m_t; }
    DesignCanvas* canvas() const { return m_canvas; }
    QByteArray xml() const;
    // Writes the file when one is set; emits saved(). False with a message when the file cannot be
    // written.
    bool save(QString* error = nullptr);
    // Adds an object to the selected object's band (else the first band) and selects it.
    void addObject(ObjectKind kind);
    // Removes the selected object.
    void removeSelected();

Q_SIGNALS:
    void saved(const QByteArray& xml);

private:
    void showSelection();
    void applyProperties();

    ReportTemplate m_t;
    QString m_path;
    DesignCanvas* m_canvas = nullptr;
    QLabel* m_kind = nullptr;
    QLineEdit* m_name = nullptr;
    QDoubleSpinBox* m_x = nullptr;
    QDoubleSpinBox* m_y = nullptr;
    QDoubleSpinBox* m_w = nullptr;
    QDoubleSpinBox* m_h = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QFontComboBox* m_font = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_visible = nullptr;
    QCheckBox* m_printable = nullptr;
    QLineEdit* m_format = nullptr;
    bool m_updating = false;
};

}  // namespace dd::report
