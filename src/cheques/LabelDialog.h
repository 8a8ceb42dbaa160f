#pragma once

#include <QDialog>
#include <functional>

#include "data/AppContext.h"

class QLineEdit;
class QPushButton;

namespace dd {

namespace report {
class Report;
}

// "打印条码": prints a sheet of barcode labels for one product of the catalogue.
class LabelDialog : public QDialog {
    Q_OBJECT
public:
    LabelDialog(AppContext& ctx, QString productCode, QWidget* parent = nullptr);

    // Opens the dialog modally for the catalogue's current product (a refusal when there is
    // none).
    static void open(AppContext& ctx, QWidget* parent, const QString& productCode);

    // Where a prepared sheet goes: the print preview by default; tests take it.
    using PreviewHandler = std::function<void(const report::Report&)>;
    void setPreviewHandler(PreviewHandler handler) { m_preview = std::move(handler); }

    QLineEdit* countBox() const { return m_count; }
    QString productCode() const { return m_code; }

    // "打印条码&P": false when refused (nothing printed).
    bool printLabels();
    // "条码设置&S".
    void designLabels();

private:
    AppContext& m_ctx;
    QString m_code;
    QLineEdit* m_count = nullptr;
    PreviewHandler m_preview;
};

}  // namespace dd
