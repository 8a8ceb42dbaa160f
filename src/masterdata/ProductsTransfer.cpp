/*
 * Moves products and customers between the database and spreadsheet files. For products,
 * kProductColumns drives everything: the sheet titles the import expects, the INSERT column list
 * with its v0 … parameters, each cell's conversion (Money for numbers, Products::checkText for
 * text) and the export's columns and titles. Each import row callback returns false for a code or
 * name already present and true after inserting, and SpreadsheetImport::run receives that result
 * for every row. The exports read through Products::list and Customers::list, so a file holds what
 * those lists return for the same search text.
 */
#include "ProductsTransfer.h"

#include <QSqlRecord>

#include "core/Money.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SpreadsheetWriter.h"
#include "masterdata/Customers.h"
#include "masterdata/Products.h"

namespace dd {

namespace {

// Sheet column → `sp` column; the discount's sheet title carries its unit.
struct ProductColumn {
    // sheet is the title in the spreadsheet, column is the `sp` column it fills, and number
    // selects numeric conversion through Money.
    const char* sheet;
    const char* column;
    bool number;
};

// Order matters: parameter vN belongs to the Nth entry, and the import takes the code from the
// first entry, so 商品编号 must stay first.
const ProductColumn kProductColumns[] = {
    {"商品编号", "商品编号", false}, {"名称", "名称", false},        {"类别", "类别", false},
    {"规格型号", "规格型号", false}, {"单位", "单位", false},        {"单位数量", "单位数量", true},
    {"折扣(%)", "折扣", true},       {"进价", "进价", true},         {"售价", "售价", true},
    {"产地", "产地", false},         {"含税单价", "含税单价", true}, {"库存", "库存", true},
    {"库存下限", "库存下限", true},  {"库存上限", "库存上限", true}, {"拼音码", "拼音码", false},
    {"五笔码", "五笔码", false},
};

// These serve both as the import's sheet titles and as the `cust` columns of its INSERT, in this
// order.
const char* const kCustomerColumns[] = {"客户编号", "客户名称", "送货地址", "联系人", "联系电话",
                                        "手机",     "传真",     "QQ",       "EMAIL",  "备注"};

}  // namespace

const QStringList& ProductsTransfer::importColumns() {
    static const QStringList c = [] {
        QStringList l;
        for (const ProductColumn& pc : kProductColumns)
            l << QString::fromUtf8(pc.sheet);
        return l;
    }();
    return c;
}

Outcome<int> ProductsTransfer::importFile(const QString& path,
                                          const SpreadsheetImport::Progress& progress) {
    QStringList columns, names;
    // The :vN names are built in step with the columns, so position N in kProductColumns always
    // binds to vN.
    for (const ProductColumn& pc : kProductColumns) {
        columns << QString::fromUtf8(pc.column);
        names << QStringLiteral(":v%1").arg(names.size());
    }
    const QString insert =
        QStringLiteral("INSERT INTO sp (%1) VALUES (%2)").arg(columns.join(u','), names.join(u','));
    return SpreadsheetImport::run(
        m_db, path, importColumns(),
        [&](const ImportRow& row) {
            // Read every column first, so a bad value fails the row whatever the code.
            Params params;
            for (const ProductColumn& pc : kProductColumns) {
                const QString sheet = QString::fromUtf8(pc.sheet);
                QVariant value;
                if (pc.number) {
                    // Number cells are converted by Money::importCell; text cells are kept as read
                    // even when checkText refuses them, and the refusal is reported for that sheet
                    // column.
                    value = Money::importCell(row, sheet);
                } else {
                    const QString text = row.text(sheet);
                    const QString column = QString::fromUtf8(pc.column);
                    if (const Result ok = Products::checkText(column, text); !ok)
                        row.refuse(sheet, ok.refusal().message);
                    value = text;
                }
                // The index is params.size() at push time, which is the entry's position in
                // kProductColumns and so matches the INSERT's names.
                params.push_back({QStringLiteral("v%1").arg(params.size()), value});
            }
            const QString code = params.first().second.toString();
            // The catalogue refuses to save a product without a code; so does the import.
            if (code.isEmpty())
                row.refuse(QStringLiteral("商品编号"), QStringLiteral("商品编号不能为空!"));
            // A code already in the catalogue skips the row without changing the existing product.
            if (m_db.scalar(QStringLiteral("SELECT 1 FROM sp WHERE 商品编号 = :bh LIMIT 1"),
                            {{"bh", code}})
                    .isValid())
                return false;
            // insert returns the new spid; fillPinyin gives the product a 拼音码 when the sheet left
            // that cell blank.
            Products(m_db).fillPinyin({m_db.insert(insert, params, QStringLiteral("spid"))});
            return true;
        },
        progress);
}

int ProductsTransfer::exportFile(const QString& path, const QString& searchText) {
    QStringList columns, titles;
    for (const ProductColumn& pc : kProductColumns) {
        columns << QString::fromUtf8(pc.column);
        titles << QString::fromUtf8(pc.sheet);
    }
    // 备注 is written after the table's columns, although importColumns does not list it.
    columns << QStringLiteral("备注");
    titles << QStringLiteral("备注");
    QSqlQuery q = Products(m_db).list(searchText);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        r.reserve(columns.size());
        for (const QString& c : columns)
            r.push_back(q.value(c));
        rows.push_back(r);
    }
    SpreadsheetWriter::write(path, QString(), titles, rows);
    return static_cast<int>(rows.size());
}

const QStringList& CustomersTransfer::importColumns() {
    static const QStringList c = [] {
        QStringList l;
        for (const char* name : kCustomerColumns)
            l << QString::fromUtf8(name);
        return l;
    }();
    return c;
}

Outcome<int> CustomersTransfer::importFile(const QString& path,
                                           const SpreadsheetImport::Progress& progress) {
    QStringList names;
    // Every customer column is bound as text in importColumns order, matching these :vN names.
    for (int i = 0; i < importColumns().size(); ++i)
        names << QStringLiteral(":v%1").arg(i);
    const QString insert = QStringLiteral("INSERT INTO cust (%1) VALUES (%2)")
                               .arg(importColumns().join(u','), names.join(u','));
    return SpreadsheetImport::run(
        m_db, path, importColumns(),
        [&](const ImportRow& row) {
            Params params;
            for (const QString& c : importColumns())
                params.push_back({QStringLiteral("v%1").arg(params.size()), row.text(c)});
            const QString name = row.text(QStringLiteral("客户名称"));
            // The name ties a customer to its notes and prices; a nameless customer cannot be used.
            if (name.isEmpty())
                row.refuse(QStringLiteral("客户名称"), QStringLiteral("客户名称不能为空"));
            // It goes onto every note of the customer, whose column is as wide as the tree's.
            if (const Result ok = ShortText::check(
                    QStringLiteral("客户名称"), name,
                    Schema::width(QStringLiteral("shd"), QStringLiteral("客户名称")));
                !ok)
                row.refuse(QStringLiteral("客户名称"), ok.refusal().message);
            // A name already in `cust` skips the row; the existing customer is not updated.
            if (m_db.scalar(QStringLiteral("SELECT 1 FROM cust WHERE 客户名称 = :kh LIMIT 1"),
                            {{"kh", name}})
                    .isValid())
                return false;
            m_db.exec(insert, params);
            return true;
        },
        progress);
}

int CustomersTransfer::exportFile(const QString& path, const QString& searchText) {
    // The order differs from kCustomerColumns, but the titles are the same names.
    const QStringList columns = {"客户编号", "客户名称", "联系人", "联系电话", "手机",
                                 "传真",     "QQ",       "EMAIL",  "送货地址", "备注"};
    QSqlQuery q = Customers(m_db).list(searchText);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        for (const QString& c : columns)
            r.push_back(q.value(c));
        rows.push_back(r);
    }
    SpreadsheetWriter::write(path, QString(), columns, rows);
    return static_cast<int>(rows.size());
}

}  // namespace dd
