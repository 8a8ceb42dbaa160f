#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariantMap>
#include <functional>

#include "cheques/ChequePrint.h"
#include "data/AppContext.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItemModel;

namespace dd {

class DataGrid;

// "支票打印": the cheque register with its boxes laid over a picture of a cheque (stub on the
// left, the cheque on the right) and the list of every cheque below. Edits are held until
// "保存&S" writes them all; printing goes through one of four templates of the data folder, which
// "… 设置" opens in the designer.
class ChequeScreen : public QDialog {
    Q_OBJECT
public:
    explicit ChequeScreen(AppContext& ctx, QWidget* parent = nullptr);
    ~ChequeScreen() override;

    // Where a filled cheque goes: the print preview by default; tests take it.
    using PreviewHandler = std::function<void(const report::Report&)>;
    void setPreviewHandler(PreviewHandler handler) { m_preview = std::move(handler); }

    // The buttons' actions, also driven by tests.
    void reload();
    void addCheque();
    void editCheque();
    bool saveCheques();
    void deleteCheque();
    bool printCheque(ChequeVariant v);
    void designCheque(ChequeVariant v);
    void showPrintMenu();

    // A box by the name of its template object ("yxmc", "skredit", "zpje", "sbb", "mm", …).
    QWidget* box(const QString& name) const;
    QDateEdit* datePicker() const { return m_date; }
    DataGrid* grid() const { return m_grid; }
    QMenu* printMenu() const { return m_printMenu; }
    int currentRow() const { return m_current; }
    // The cheque shown in the boxes, with the edits not saved yet.
    QVariantMap currentCheque() const;
    bool hasPendingEdits() const { return !m_dirty.isEmpty(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    struct Box {
        QString name;
        QString column;  // empty: not stored
        QWidget* widget = nullptr;
    };

    void buildUi();
    void addBox(const QString& name, const QString& column, QWidget* w, const QRectF& mm);
    // `keepPassword`: the same cheque again (after saving), whose password stays typed.
    void showRow(int row, bool keepPassword = false);
    void refreshBoxes(QWidget* except = nullptr);
    void refreshModelRow(int row);
    void setColumn(const QString& column, const QVariant& value, QWidget* sender);
    bool commitAmount();
    void pickDate(const QDate& day);
    void focusNext(QWidget* from);
    bool guard(const std::function<void()>& action);

    AppContext& m_ctx;
    QList<QVariantMap> m_rows;
    QSet<int> m_dirty;  // rows changed or added since the last save
    int m_current = -1;
    bool m_loading = false;
    bool m_inAmount = false;
    PreviewHandler m_preview;

    QWidget* m_face = nullptr;
    QList<Box> m_boxes;
    QList<QWidget*> m_enterOrder;
    QDateEdit* m_date = nullptr;
    QComboBox* m_currency = nullptr;
    QLineEdit* m_amount = nullptr;
    QLabel* m_mark = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_printButton = nullptr;
    QMenu* m_printMenu = nullptr;
    DataGrid* m_grid = nullptr;
    QStandardItemModel* m_model = nullptr;
};

}  // namespace dd
