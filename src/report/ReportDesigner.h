#pragma once

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QMessageBox>
#include <QWidget>
#include <functional>

#include "report/ReportTemplate.h"

class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QFontComboBox;
class QLabel;
class QUndoStack;

namespace dd::report {

// The design surface: the template's bands stacked as on the page, objects drawn with their
// template text (or a sample text the caller gives), over the template's background form when it
// has one. Click selects, dragging moves (in steps of 0.5 mm; with Ctrl 0.1 mm), dragging the
// lower-right handle resizes; Tab and Shift+Tab select the next and previous object; arrow keys
// move the selected object by 0.5 mm, with Shift by 1 mm, with Ctrl by 0.1 mm. Every move and
// resize goes onto the undo stack.
class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    DesignCanvas(ReportTemplate* t, QUndoStack* undo, QWidget* parent = nullptr);

    double pixelsPerMm() const { return m_k; }
    void setPixelsPerMm(double k);
    // Top of a band on the canvas, in mm (bands are drawn one under another).
    double bandTop(int band) const;
    // Top of a band on the first printed page, in page mm (where the background form lies).
    double bandPageTop(int band) const;
    // Canvas position of a point given in page millimetres of an object's band.
    QPoint toCanvas(int band, QPointF mm) const;

    ReportObject* selected() const;
    int selectedBand() const { return m_band; }
    int selectedIndex() const { return m_object; }
    void select(int band, int object);
    bool selectByName(const QString& name);
    // Selects the next (or previous) object in band order, wrapping around.
    void selectNext(bool backwards = false);

    // Moves or resizes an object through the undo stack. `merge`: consecutive changes of the same
    // kind to the same object become one undo step (arrow-key runs, typing into a size box).
    void setGeometry(int band, int object, const QRectF& rect, int merge = -1);

    // What the canvas shows instead of an object's own text or picture (a cheque's values while
    // its boxes are placed); never saved into the template.
    void setSampleText(const QString& name, const QString& text);
    void setSamplePicture(const QString& name, const QImage& image);
    void setBackgroundShown(bool on);
    bool backgroundShown() const { return m_showBackground; }
    void updateSize();

    // Chinese name of a band kind as the designer shows it ("页眉", "主数据", ...).
    static QString bandCaption(BandKind kind);

Q_SIGNALS:
    void selectionChanged();
    void objectChanged();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool next) override;
    QSize sizeHint() const override;

private:
    QRectF canvasRect(int band, const ReportObject& o) const;
    void paintBackground(QPainter& p, int band) const;

    ReportTemplate* m_t;
    QUndoStack* m_undo;
    double m_k = 4.0;  // pixels per mm
    int m_band = -1;
    int m_object = -1;
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    QPointF m_pressMm;
    QRectF m_startRect;
    bool m_showBackground = true;
    QHash<QString, QString> m_sampleTexts;    // by lower-case object name
    QHash<QString, QImage> m_samplePictures;  // by lower-case object name
};

// The page editor: the canvas with a property panel for the selected object, the page's print
// offset and background form, and undo/redo of moves. Saving hands the template back as XML (and
// writes it to the file when one is set, or through the save handler when one is given). Closing
// with unsaved changes asks whether to save them.
class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(const ReportTemplate& t, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    void setFilePath(const QString& path) { m_path = path; }
    // Saves through `handler` instead of writing the file itself (the handler reports failures).
    using SaveHandler = std::function<bool(const QByteArray& xml, QString* error)>;
    void setSaveHandler(SaveHandler handler) { m_saveHandler = std::move(handler); }
    // Asked when the designer closes with unsaved changes: Yes saves and closes, No closes
    // without saving, Cancel stays. Tests replace the message box.
    using UnsavedQuestion = std::function<QMessageBox::StandardButton()>;
    void setUnsavedQuestion(UnsavedQuestion ask) { m_askUnsaved = std::move(ask); }

    const ReportTemplate& reportTemplate() const { return m_t; }
    DesignCanvas* canvas() const { return m_canvas; }
    QUndoStack* undoStack() const { return m_undo; }
    QByteArray xml() const;
    bool isModified() const;
    // Writes the file when one is set; emits saved(). False with a message when the file cannot be
    // written.
    bool save(QString* error = nullptr);
    // Adds an object to the selected object's band (else the first band) and selects it.
    void addObject(ObjectKind kind);
    // Removes the selected object.
    void removeSelected();

    // The print offset of the page (mm).
    void setPrintOffset(double x, double y);
    // Places a scanned form behind the objects at its true size (from the resolution stored in
    // the image; 300 dpi when it has none) at the page's top-left corner. False with a message
    // when the file is not an image.
    bool setBackgroundImage(const QString& file, QString* error = nullptr);
    void clearBackground();

    void setSampleText(const QString& name, const QString& text) {
        m_canvas->setSampleText(name, text);
    }
    void setSamplePicture(const QString& name, const QImage& image) {
        m_canvas->setSamplePicture(name, image);
    }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void saved(const QByteArray& xml);

private:
    void showSelection();
    void showPage();
    void applyProperties();
    void applyGeometry();
    void markChanged();

    ReportTemplate m_t;
    QString m_path;
    SaveHandler m_saveHandler;
    UnsavedQuestion m_askUnsaved;
    QUndoStack* m_undo = nullptr;
    bool m_otherChanges = false;  // changes the undo stack does not hold (texts, fonts, page)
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
    QDoubleSpinBox* m_offsetX = nullptr;
    QDoubleSpinBox* m_offsetY = nullptr;
    QCheckBox* m_showBackground = nullptr;
    bool m_updating = false;
};

}  // namespace dd::report
