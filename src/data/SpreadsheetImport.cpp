/*
 * Runs an import in three steps: the table is read from a file or taken as given, the header is
 * checked for every column the caller needs, and each data row is handed to the caller's store
 * callback inside one Transaction. ImportRow gives the callback the cells by column name. It turns
 * a missing column, a NUL character or a call to refuse into a RowFault. run catches a RowFault
 * together with DbError and turns either into a refusal naming the sheet row and column, leaving
 * the transaction uncommitted.
 */
#include "SpreadsheetImport.h"

#include "Database.h"

namespace dd {

namespace {

// A row that cannot be stored: carries the place for the message.
struct RowFault {
    int row;
    QString column;
    QString why;
};

// Every refusal starts with invalidFileText, puts the detail after a carriage return, and carries
// the title 错误提示.
Refusal failure(const QString& detail) {
    return Refusal::error(SpreadsheetImport::invalidFileText() + QStringLiteral("\r") + detail,
                          QStringLiteral("错误提示"));
}

}  // namespace

QString SpreadsheetImport::invalidFileText() {
    return QStringLiteral("无效的数据文件,\r请检查EXCEL数据格式是否正确\r是否跟要求一致");
}

int ImportRow::columnOf(const QString& column) const {
    const int c = m_table.columnIndex(column);
    // A missing column fails here only when a store callback asks for it; the names passed to run
    // are checked before any row is stored.
    if (c < 0) throw RowFault{sheetRow(), column, QStringLiteral("文件中没有这一列")};
    return c;
}

void ImportRow::refuse(const QString& column, const QString& why) const {
    throw RowFault{sheetRow(), column, why};
}

QString ImportRow::text(const QString& column) const {
    const QString t = m_table.rows.at(m_index).value(columnOf(column)).trimmed();
    // SQLite would store a NUL character and PostgreSQL refuses it: the same refusal on both.
    if (t.contains(QChar(0))) refuse(column, QStringLiteral("含有控制字符 (NUL)"));
    return t;
}

Outcome<int> SpreadsheetImport::run(Database& db, const QString& path, const QStringList& columns,
                                    const StoreRow& store, const Progress& progress) {
    SpreadsheetTable table;
    try {
        table = SpreadsheetReader::read(path);
    } catch (const SpreadsheetError& e) {
        return failure(e.message());
    }
    return run(db, table, columns, store, progress);
}

Outcome<int> SpreadsheetImport::run(Database& db, const SpreadsheetTable& table,
                                    const QStringList& columns, const StoreRow& store,
                                    const Progress& progress) {
    if (table.columns.isEmpty()) return failure(QStringLiteral("第1行：没有列名"));
    for (const QString& c : columns)
        if (table.columnIndex(c) < 0) return failure(QStringLiteral("第1行：缺少“%1”列").arg(c));

    const int total = static_cast<int>(table.rows.size());
    // Progress is reported as (0, total) before the first row and as (n, total) after the n-th, so
    // a file of 3 rows shows 0/3, 1/3, 2/3 and 3/3.
    if (progress) progress(0, total);
    int added = 0;
    int current = 0;
    try {
        Transaction tx(db);
        for (current = 0; current < total; ++current) {
            const ImportRow row(table, current);
            if (store(row)) ++added;
            db.faultPoint(QStringLiteral("import:row"));
            if (progress) progress(current + 1, total);
        }
        tx.commit();
    } catch (const RowFault& f) {
        // Example message: 第4行“数量”列：文件中没有这一列, placed under the invalid-file lines.
        return failure(QStringLiteral("第%1行“%2”列：%3").arg(f.row).arg(f.column, f.why));
    } catch (const DbError& e) {
        // current still names the row that threw. A DbError after the loop, where current equals
        // total (for example in commit), is reported as row total + 1.
        const int row = current < total ? ImportRow(table, current).sheetRow() : total + 1;
        return failure(QStringLiteral("第%1行：%2").arg(row).arg(e.message()));
    }
    return added;
}

}  // namespace dd
