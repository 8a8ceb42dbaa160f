// DeliveryDesk: opens the workstation's database and shows the firm's customers and products.
#include <QApplication>
#include <QCommandLineParser>
#include <QHeaderView>
#include <QMessageBox>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>

#include "data/DataFolder.h"
#include "data/Database.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DeliveryDesk"));
    QApplication::setApplicationName(QStringLiteral("DeliveryDesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("送货单管理"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data"), QStringLiteral("数据文件夹"), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("database"), QStringLiteral("数据库地址"), QStringLiteral("URL")});
    parser.process(app);

    const QString folder = dd::DataFolder::resolve(parser.value(QStringLiteral("data")));
    const QString url = dd::DataFolder::databaseUrl(folder, parser.value(QStringLiteral("database")));
    std::unique_ptr<dd::Database> db;
    try {
        db = dd::Database::open(url, dd::Database::OpenMode::CreateIfMissing);
    } catch (const dd::DbError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("信息"), e.message());
        return 1;
    }

    QTabWidget window;
    window.setWindowTitle(QStringLiteral("送货单管理"));
    auto addList = [&](const QString& caption, const QString& sql) {
        auto* model = new QSqlQueryModel(&window);
        model->setQuery(sql, db->handle());
        auto* view = new QTableView;
        view->setModel(model);
        view->horizontalHeader()->setStretchLastSection(true);
        window.addTab(view, caption);
    };
    addList(QStringLiteral("客户"), QStringLiteral("SELECT 客户名称, 客户编号, 送货地址, 联系电话, 联系人 FROM cust ORDER BY psid"));
    addList(QStringLiteral("产品"), QStringLiteral("SELECT 商品编号, 名称, 规格型号, 单位, 售价, 库存 FROM sp ORDER BY 编号"));
    window.resize(1000, 640);
    window.show();
    return app.exec();
}
