/*
 * Fills a Config for each master list and hands it to a new MasterListWindow. The lambdas capture
 * the Database by reference and build a fresh Customers, Suppliers or CustomersTransfer on every
 * call, so the window must not outlive the AppContext's database.
 */
#include "MasterDataWindows.h"

#include "masterdata/Customers.h"
#include "masterdata/MasterListWindow.h"
#include "masterdata/ProductsTransfer.h"
#include "masterdata/Suppliers.h"

namespace dd {

MasterListWindow* MasterDataWindows::customers(AppContext& ctx, QWidget* parent) {
    Database& db = ctx.db;
    MasterListWindow::Config c;
    c.title = QStringLiteral("客户资料");
    c.columns = Customers::listColumns();
    // MSN stays in the column list but is neither shown nor editable, since setEditing drops
    // hidden columns.
    c.hidden = {QStringLiteral("MSN")};
    // Only the caption changes; widths and edits still use the field name 送货地址.
    c.captions = {{QStringLiteral("送货地址"), QStringLiteral("地址")}};
    c.widths = {{QStringLiteral("客户编号"), 90},  {QStringLiteral("客户名称"), 180},
                {QStringLiteral("联系人"), 70},    {QStringLiteral("联系电话"), 100},
                {QStringLiteral("手机"), 100},     {QStringLiteral("传真"), 90},
                {QStringLiteral("QQ"), 80},        {QStringLiteral("EMAIL"), 120},
                {QStringLiteral("送货地址"), 180}, {QStringLiteral("备注"), 120}};
    c.list = [&db](const QString& search) { return Customers(db).list(search); };
    c.save = [&db](const QList<ListChange>& changes) { return Customers(db).save(changes); };
    // Keys arrive as the rk text and are turned into the numeric id here.
    c.remove = [&db](const QString& key) { return Customers(db).remove(key.toLongLong()); };
    c.deleteQuestion = Customers::deleteQuestion();
    c.exportName = QStringLiteral("客户资料");
    c.exportTo = [&db](const QString& file, const QString& search) {
        CustomersTransfer(db).exportFile(file, search);
    };
    c.importText = QStringLiteral("导入客户&I");
    c.importSuccess = CustomersTransfer::successText();
    c.importFrom = [&db](const QString& file, const std::function<void(int, int)>& progress) {
        return CustomersTransfer(db).importFile(file, progress);
    };
    return new MasterListWindow(ctx, std::move(c), parent);
}

MasterListWindow* MasterDataWindows::suppliers(AppContext& ctx, QWidget* parent) {
    Database& db = ctx.db;
    MasterListWindow::Config c;
    c.title = QStringLiteral("供应商资料");
    c.columns = Suppliers::listColumns();
    c.widths = {{QStringLiteral("编号"), 80},  {QStringLiteral("名称"), 200},
                {QStringLiteral("电话"), 100}, {QStringLiteral("手机"), 100},
                {QStringLiteral("传真"), 90},  {QStringLiteral("EMAIL"), 120},
                {QStringLiteral("QQ"), 80},    {QStringLiteral("MSN"), 80},
                {QStringLiteral("地址"), 200}};
    c.list = [&db](const QString& search) { return Suppliers(db).list(search); };
    c.save = [&db](const QList<ListChange>& changes) { return Suppliers(db).save(changes); };
    // Whatever the removal does, the window gets done() back from this lambda.
    c.remove = [&db](const QString& key) -> Result {
        Suppliers(db).remove(key.toLongLong());
        return done();
    };
    c.deleteQuestion = Suppliers::deleteQuestion();
    c.exportName = QStringLiteral("供应商资料");
    // No importFrom is set for suppliers, so buildUi adds no import button to this window.
    c.exportTo = [&db](const QString& file, const QString& search) {
        Suppliers(db).exportFile(file, search);
    };
    return new MasterListWindow(ctx, std::move(c), parent);
}

}  // namespace dd
