#pragma once

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <functional>

#include "data/AppContext.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace dd {

class BasicDataEditor;

// "系统设置" (管理 only): the company data printed on notes (editable here), the numbering rule
// with its prefix, the switches of the settings row, setting the delivery counter, the system
// reset and the basic-data lists. "确定&T" writes the row in one piece; closing otherwise with
// unsaved changes asks whether to keep them.
class SystemSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SystemSettingsDialog(AppContext& ctx, QWidget* parent = nullptr);
    ~SystemSettingsDialog() override;

    // Replaces the picture chooser of "加入标志" (tests); returns a file, empty when cancelled.
    void setPictureChooser(std::function<QString()> chooser) { m_chooser = std::move(chooser); }

    // The editor of a settings column (a QLineEdit, QCheckBox, QComboBox, QSpinBox or
    // QPlainTextEdit); null for none.
    // At the first start: a line above the company data asks for them.
    void showWelcome();

    QWidget* editor(const QString& column) const { return m_editors.value(column); }
    QLineEdit* counterBox() const { return m_counter; }
    QPushButton* button(const QString& text) const;
    BasicDataEditor* basicData() const { return m_basic; }
    bool isModified() const { return m_modified; }

    // "确定&T": writes the row and closes; false when a value is refused.
    bool saveAndClose();
    // "修改" beside the counter box.
    void setCounter();
    // "系统初始化".
    void resetSystem();
    void addLogo();
    void removeLogo();

Q_SIGNALS:
    // The settings row was written (the main window shows or hides the customer card).
    void saved();
    // "不自动生成送货单号" changed: true when note numbers are typed by hand from now on.
    void numberingChanged(bool typedByHand);
    // The delivery counter was set or the system reset: the next note number.
    void nextNumberChanged(const QString& number);
    // The business data were emptied.
    void systemReset(const QString& nextNumber);

protected:
    // Esc and the window's close button: asks about unsaved changes first.
    void reject() override;

private:
    void load();
    void applyNumberingSwitch();
    void showLogo();
    bool save();
    // Asks about unsaved changes; false when the screen must stay open.
    bool mayClose();

    AppContext& m_ctx;
    QHash<QString, QWidget*> m_editors;
    QLabel* m_welcome = nullptr;
    QLabel* m_logo = nullptr;
    QByteArray m_logoBytes;
    QString m_loadedName;
    QString m_loadedShortName;
    QLineEdit* m_counter = nullptr;
    BasicDataEditor* m_basic = nullptr;
    std::function<QString()> m_chooser;
    bool m_modified = false;
    bool m_loading = false;
    bool m_closing = false;
};

}  // namespace dd
