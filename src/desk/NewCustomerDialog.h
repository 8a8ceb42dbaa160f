#pragma once

#include <QDialog>

#include "desk/CustomerTree.h"

class QLineEdit;
class QCheckBox;

namespace dd {

// "新建客户": the fields of a new customer or sub-customer. Enter moves from field to field and
// confirms on the tick box; "确定&T" with an empty name keeps the dialog open and puts the cursor
// into the name.
class NewCustomerDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewCustomerDialog(QWidget* parent = nullptr);
    NewCustomer customer() const;

    QLineEdit* nameEdit() const { return m_name; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
