/*
 * Asks for a label count and prints barcode labels for one product. printLabels has BarcodeLabels
 * parse the count from the count box and prepare a report from the data folder's template. It then
 * hands the report to the preview handler or to a modal print preview. designLabels opens that
 * same template in the designer. After either action the focus returns to the count box so another
 * count can be typed at once.
 */
#include "cheques/LabelDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "cheques/BarcodeLabels.h"
#include "cheques/TemplateDesign.h"
#include "report/PreviewWindow.h"
#include "widgets/MessageBoxes.h"

namespace dd {

LabelDialog::LabelDialog(AppContext& ctx, QString productCode, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_code(std::move(productCode)) {
    setWindowTitle(QStringLiteral("打印条码"));
    setObjectName(QStringLiteral("LabelDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* countRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("打印条码数量："), this);
    m_count = new QLineEdit(this);
    m_count->setObjectName(QStringLiteral("count"));
    // The box only limits the length; whether a count is accepted is decided by
    // BarcodeLabels::parseCount in printLabels.
    m_count->setMaxLength(6);
    m_count->setFixedWidth(90);
    label->setBuddy(m_count);
    countRow->addWidget(label);
    countRow->addWidget(m_count);
    countRow->addStretch(1);
    layout->addLayout(countRow);
    layout->addWidget(
        new QLabel(QStringLiteral("先选择要打印的商品，每页最多打印 60 个条码,"), this));
    layout->addWidget(new QLabel(QStringLiteral("根据需要输入 1~60 数字打印条码。"), this));
    // The product line appears only when a code was given; open() never builds the dialog without
    // one.
    if (!m_code.isEmpty()) {
        auto* product = new QLabel(QStringLiteral("商品编号：%1").arg(m_code), this);
        product->setObjectName(QStringLiteral("product"));
        layout->addWidget(product);
    }
    auto* buttons = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("打印条码&P"), this);
    print->setObjectName(QStringLiteral("print"));
    auto* design = new QPushButton(QStringLiteral("条码设置&S"), this);
    design->setObjectName(QStringLiteral("design"));
    auto* close = new QPushButton(QStringLiteral("关闭 Esc"), this);
    close->setObjectName(QStringLiteral("close"));
    // Enter in the count box prints.
    print->setDefault(true);
    // Without this, focusing design or close would make that button the default, and Enter would
    // no longer print.
    design->setAutoDefault(false);
    close->setAutoDefault(false);
    buttons->addWidget(print);
    buttons->addWidget(design);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, [this] { printLabels(); });
    connect(design, &QPushButton::clicked, this, &LabelDialog::designLabels);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_count->setFocus();
}

void LabelDialog::open(AppContext& ctx, QWidget* parent, const QString& productCode) {
    // A code of only spaces counts as none: the user is told, and no dialog is made.
    if (productCode.trimmed().isEmpty()) {
        MessageBoxes::info(parent, QStringLiteral("请先选择要打印的商品!"));
        return;
    }
    LabelDialog dialog(ctx, productCode, parent);
    dialog.exec();
}

bool LabelDialog::printLabels() {
    const Outcome<int> count = BarcodeLabels::parseCount(m_count->text());
    // A refused count is shown, then selected so it can be retyped; nothing is prepared.
    if (!count) {
        MessageBoxes::show(this, count.refusal());
        m_count->setFocus();
        m_count->selectAll();
        return false;
    }
    Outcome<report::Report> sheet =
        BarcodeLabels(m_ctx.db).prepare(m_ctx.dataFolder, m_code, *count);
    if (!sheet) {
        MessageBoxes::show(this, sheet.refusal());
        return false;
    }
    // When set, the handler takes the sheet in place of the modal preview.
    if (m_preview) {
        m_preview(sheet.value());
    } else {
        report::PreviewWindow preview(sheet.value(), this);
        preview.exec();
    }
    m_count->setFocus();
    m_count->selectAll();
    return true;
}

void LabelDialog::designLabels() {
    TemplateDesign::open(this, m_ctx.dataFolder, BarcodeLabels::templateFile());
    m_count->setFocus();
}

}  // namespace dd
