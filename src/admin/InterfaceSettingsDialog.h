#pragma once

#include <QDialog>
#include <QHash>

#include "data/AppContext.h"

class QCheckBox;
class QLineEdit;

namespace dd {

// "设置修改软件界面" (管理 only): one tick and one "新名称" box per product column of the
// delivery grids, one "新名称" box per header field. "确定 &T" writes and announces `saved` so the
// open screens apply the captions at once; an emptied box gives the default back.
class InterfaceSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit InterfaceSettingsDialog(AppContext& ctx, QWidget* parent = nullptr);

    QCheckBox* shownBox(const QString& productColumn) const { return m_shown.value(productColumn); }
    // The new-caption box of a product column or a header field (setlm column names).
    QLineEdit* captionBox(const QString& column) const { return m_captions.value(column); }

    // "确定 &T"; false when refused.
    bool save();

Q_SIGNALS:
    void saved();

private:
    AppContext& m_ctx;
    QHash<QString, QCheckBox*> m_shown;
    QHash<QString, QLineEdit*> m_captions;  // product columns and header fields by name
    QStringList m_productOrder;
    QStringList m_headerOrder;
};

}  // namespace dd
