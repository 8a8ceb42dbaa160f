#pragma once

#include <QHash>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QWidget>
#include <functional>
#include <memory>

#include "data/AppContext.h"
#include "desk/IssueRequest.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dd {

class CustomerPanel;
class DataGrid;
class PrintPaths;

// The "打印送货单" tab: customer panel, customer card and note header, quick entry, the working
// list and its totals, and the tab's bottom bar.
class DeskPage : public QWidget {
    Q_OBJECT
public:
    explicit DeskPage(AppContext& ctx, QWidget* parent = nullptr);

    // "显示客户": the customer panel on the left.
    void setCustomerPanelVisible(bool visible);
    // 是否显示客户: the customer card fields of the header.
    void setCustomerCardVisible(bool visible);
    // Rebuilds the tree (first leaf selected), reloads header choices, captions, the card
    // visibility setting and the list. The note number is set by the owner of numbering.
    void reload();
    // Reopens the current customer's working list and its totals (after a picker added lines).
    void reloadList();
    // Re-reads the screen-label settings into the header labels and the grid.
    void applyScreenLabels();

    qint64 customerPsid() const { return m_psid; }
    QString customerName() const { return m_customer; }
    // Writes the field being edited into the customer row (before issuing).
    void commitCard();

    // Note header.
    QString noteNumber() const;
    void setNoteNumber(const QString& number);
    void setNoteNumberEditable(bool editable);
    // The note-date text ("2026年12月12日" or as typed).
    QString noteDateText() const;
    // Back to today on the picker; the text keeps its value.
    void resetDatePicker();
    // Total S of the list, its capitals text, and "本单已收款"/"未收款" as shown.
    double total() const { return m_total; }
    QString capitalsText() const;
    QString paidText() const;
    QString owedText() const;
    // The note header's 业务员 as shown.
    QString salesman() const;

    // Widgets the hosting window and the issuing code connect to. The three issue buttons and
    // the two picker buttons start disabled: whoever connects their work enables them.
    QPushButton* printDirectButton() const { return m_printDirect; }
    QPushButton* printPreviewButton() const { return m_printPreview; }
    QPushButton* printLaterButton() const { return m_printLater; }
    QPushButton* pickProductsButton() const { return m_pickProducts; }
    QPushButton* pickOrdersButton() const { return m_pickOrders; }
    QCheckBox* showCustomersBox() const { return m_showCustomers; }
    CustomerPanel* customerPanel() const { return m_panel; }
    DataGrid* grid() const { return m_grid; }
    QLineEdit* quickEntryBox() const { return m_quick; }
    // A card or header field by its column name (客户编号, 送货车牌 …, 已收金额, 欠款金额).
    QWidget* field(const QString& column) const { return m_fields.value(column); }

    // The three issue buttons: stores the current customer's note by the path, printing it as
    // the path says, then shows the next number and the emptied list.
    void issueNote(IssuePath path);
    // The print paths the issue buttons use (tests replace the chooser through it).
    PrintPaths& printPaths() const { return *m_printPaths; }

    // What several matches of the quick entry open: the catalogue's delivery pick on the typed
    // text (tests replace it).
    void setProductPicker(std::function<void(const QString& filter)> picker) {
        m_productPicker = std::move(picker);
    }

signals:
    // The current customer changed (`byClick`: a mouse click on its node, which also points the
    // records tab at its notes).
    void customerChanged(const QString& name, bool byClick);
    // A note was stored (the records list should be re-read).
    void noteIssued(const QString& number);
    // "选择产品" of the grid menu or a double click on the list: the modeless product picker.
    void productPickerRequested();
    // The bottom bar's "&H 帮助" and "&X 退出", which the main window answers.
    void helpRequested();
    void exitRequested();

private:
    void buildHeader(QWidget* box);
    void loadCustomer(qint64 psid, const QString& name);
    void fillCard(const QSqlRecord& row);
    void writeField(const QString& column);
    void runQuickEntry();
    void updateTotals();
    void updateOwed();
    void showGridMenu(const QPoint& pos);
    bool eventFilter(QObject* watched, QEvent* event) override;
    qint64 lineIdAt(int row) const;

    AppContext& m_ctx;
    CustomerPanel* m_panel = nullptr;
    QWidget* m_cardBox = nullptr;
    DataGrid* m_grid = nullptr;
    QSqlQueryModel m_model;

    QLineEdit* m_noteNumber = nullptr;
    QDateEdit* m_datePicker = nullptr;
    QLineEdit* m_dateText = nullptr;
    QLineEdit* m_name = nullptr;
    QHash<QString, QWidget*> m_fields;  // column -> editor
    QHash<QString, QLabel*> m_labels;   // column -> caption label
    QHash<QString, QString> m_loaded;   // column -> value as loaded (to skip needless writes)
    QList<QWidget*> m_enterChain;
    QLineEdit* m_quick = nullptr;
    QLineEdit* m_paid = nullptr;
    QLineEdit* m_owed = nullptr;
    QLabel* m_capitals = nullptr;
    QCheckBox* m_showCustomers = nullptr;
    QPushButton* m_printDirect = nullptr;
    QPushButton* m_printPreview = nullptr;
    QPushButton* m_printLater = nullptr;
    QPushButton* m_pickProducts = nullptr;
    QPushButton* m_pickOrders = nullptr;

    qint64 m_psid = 0;
    QString m_customer;
    double m_total = 0;
    bool m_inQuickEntry = false;
    std::function<void(const QString&)> m_productPicker;
    std::shared_ptr<PrintPaths> m_printPaths;
};

}  // namespace dd
