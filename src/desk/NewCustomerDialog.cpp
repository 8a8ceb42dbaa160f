/*
 * Builds the new-customer form as one labelled line edit per card field plus a price-hiding tick
 * box, and reads the fields back into a NewCustomer. The constructor installs the dialog as event
 * filter on every line edit, so eventFilter can turn Enter into a move to the next field. The
 * default button's handler checks only that the name is not blank before accepting. customer()
 * copies each text exactly as typed, without trimming.
 */
#include "NewCustomerDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace dd {

NewCustomerDialog::NewCustomerDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("新建客户"));
    auto* form = new QFormLayout;
    // Each field is created as a child of the dialog and added as a row in call order, so the
    // order of the add calls below is both the order on screen and the default focus chain that
    // Enter follows.
    auto add = [&](const QString& caption) {
        auto* e = new QLineEdit(this);
        form->addRow(caption, e);
        return e;
    };
    m_code = add(QStringLiteral("客户编号"));
    m_name = add(QStringLiteral("客户名称"));
    // Typing stops at CustomerTree::kMaxNameLength characters, and a longer paste is cut to that
    // length.
    m_name->setMaxLength(CustomerTree::kMaxNameLength);
    m_address = add(QStringLiteral("送货地址"));
    m_phone = add(QStringLiteral("联系电话"));
    m_mobile = add(QStringLiteral("手机"));
    m_contact = add(QStringLiteral("联系人"));
    m_note = add(QStringLiteral("备注"));
    m_hidePrices = new QCheckBox(QStringLiteral("不打印单价、金额"), this);
    form->addRow(QString(), m_hidePrices);

    auto* ok = new QPushButton(QStringLiteral("确定&T"), this);
    auto* close = new QPushButton(QStringLiteral("关闭&X"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Only a blank or whitespace-only name blocks accepting; every other field may stay empty.
        // customer() still returns the name untrimmed.
        if (m_name->text().trimmed().isEmpty()) {
            m_name->setFocus(Qt::OtherFocusReason);
            return;
        }
        accept();
    });
    // The filter goes on the line edits only, not on the tick box, so Enter on the tick box
    // reaches the dialog and presses the default button.
    for (QLineEdit* e : {m_code, m_name, m_address, m_phone, m_mobile, m_contact, m_note})
        e->installEventFilter(this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    setMinimumWidth(360);
}

bool NewCustomerDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a field goes on to the next one (the tick box after the last), as the clerk types
    // a customer's card from top to bottom; it confirms only from the tick box or the button.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true swallows the key, so QDialog never sees it and never treats it as a press
        // of the default button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

NewCustomer NewCustomerDialog::customer() const {
    NewCustomer c;
    c.code = m_code->text();
    c.name = m_name->text();
    c.address = m_address->text();
    c.phone = m_phone->text();
    c.mobile = m_mobile->text();
    c.contact = m_contact->text();
    c.note = m_note->text();
    c.hidePrices = m_hidePrices->isChecked();
    return c;
}

}  // namespace dd
