#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QHash>

#include "data/AppContext.h"

namespace dd {

// "设置对账单打印栏目": one tick box per statement column (the tjdylm row); "确定 &T" writes the
// row and says so, "关闭 &X" (or Esc) closes without writing.
class StatementSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit StatementSettingsDialog(AppContext& ctx, QWidget* parent = nullptr);

    // The tick box of a tjdylm column.
    QCheckBox* box(const QString& setting) const { return m_boxes.value(setting); }
    // Reads the row again (each time the screen is shown).
    void reload();

signals:
    void saved();

private:
    void save();

    AppContext& m_ctx;
    QHash<QString, QCheckBox*> m_boxes;
};

}  // namespace dd
