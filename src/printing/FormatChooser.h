#pragma once

#include <QDialog>
#include <functional>

#include "NoteBinding.h"
#include "data/AppContext.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace dd {

namespace report {
class Report;
}

// "报表格式": the list of print formats with a name box. In print mode it prints the note it was
// given in the format named in the box (through the preview window); in maintenance mode it
// deletes formats, imports and exports template files and opens the designer on a format.
class FormatChooser : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Print, Maintenance };

    explicit FormatChooser(AppContext& ctx, Mode mode, QWidget* parent = nullptr);

    // Print mode: the note to print and how to bind it.
    void setNote(const NoteView& note, const BindOptions& options);
    // (Re)reads the list sorted by 排序 and puts the default format into the name box.
    void reload();

    QString nameText() const;
    void setNameText(const QString& name);
    QListWidget* list() const { return m_list; }
    QPushButton* button(const QString& caption) const;
    // How many times a report was filled and handed to the preview.
    int printCount() const { return m_printCount; }

    // The preview is shown modally; tests hand the filled report elsewhere.
    void setPreviewHandler(std::function<void(const report::Report&)> handler) {
        m_preview = std::move(handler);
    }
    // The designer is shown modally; tests replace it (it returns the edited template or an
    // empty array when the designer was closed without saving).
    void setDesignerHandler(std::function<QByteArray(const QByteArray&)> handler) {
        m_designer = std::move(handler);
    }

public Q_SLOTS:
    void setDefaultFormat();                        // "设为默认打印"
    bool printNamed();                              // "打印 &P"
    bool removeNamed();                             // "删除 &D"
    bool importTemplate(const QString& path = {});  // "导入格式&I"
    bool exportTemplate(const QString& path = {});  // "导出格式&O"
    bool designNamed();                             // "设计格式&E"

private:
    AppContext& m_ctx;
    Mode m_mode;
    NoteView m_note;
    BindOptions m_options;
    QLineEdit* m_name = nullptr;
    QListWidget* m_list = nullptr;
    QList<QPushButton*> m_buttons;
    int m_printCount = 0;
    std::function<void(const report::Report&)> m_preview;
    std::function<QByteArray(const QByteArray&)> m_designer;
};

}  // namespace dd
