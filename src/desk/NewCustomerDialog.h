#pragma once

#include <QDialog>

#include "desk/CustomerTree.h"

class QLineEdit;
class QCheckBox;

namespace dd {

// "新建客户": the fields of a new customer or sub-customer. "确定&T" with an empty name keeps the
// dialog open.
class NewCustomerDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewCustomerDialog(QWidget* parent = nullptr);
    NewCustomer customer() const;

    QLineEdit* nameEdit() const { return m_name; }

private:
    QLineEdit* m_code;
    QLineEdit* m_name;
    QLineEdit* m_address;
    QLineEdit* m_phone;
    QLineEdit* m_mobile;
    QLineEdit* m_contact;
    QLineEdit* m_note;
    QCheckBox* m_hidePrices;
};

}  // namespace dd
