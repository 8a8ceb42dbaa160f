#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "ReportFilter.h"
#include "ReportTable.h"
#include "data/Database.h"
#include "records/RecordSearch.h"
#include "report/Report.h"

namespace dd {

// Which columns a customer statement shows and prints: the one row of tjdylm, a yes/no column
// per statement column.
class StatementColumns {
public:
    // Grid field of the statement → its tjdylm column, in grid order (售价 is kept as 单价,
    // 日期2 as 日期).
    static const QList<std::pair<QString, QString>>& columns();
    static QString settingOf(const QString& field);

    explicit StatementColumns(Database& db) : m_db(db) {}

    // tjdylm column → shown. A database without the row shows every column.
    QHash<QString, bool> read() const;
    // Writes the row (creating it when missing), in one statement.
    void save(const QHash<QString, bool>& shown);
    // The grid fields whose setting is on, in grid order.
    QStringList shownFields() const;

    static QString savedMessage() { return QStringLiteral("设置已经保存！"); }

private:
    Database& m_db;
};

// Captions of the statistics grid and of the statement settings boxes, from the screen labels
// (setlm): a new caption where one is set, else the default ("产品编号", "品名", "单价" …).
class ReportCaptions {
public:
    static QHash<QString, QString> statisticsGrid(Database& db);
    // Caption of a tjdylm column's tick box on the settings screen.
    static QHash<QString, QString> statementBoxes(Database& db);
};

// The six values the "客户对账单" template's named objects are filled with.
struct StatementHeader {
    QString gsmc;               // the company's 中文名称
    QString dzdh;               // "地址:… 电话:… 传真:…"
    QString yf;                 // "(2026年01月)" of the "到" day, empty without one
    QString kfmc;               // the customer box's text
    std::optional<QString> dh;  // the customer's 联系电话; nothing: keep the template's text
    std::optional<QString> cz;  // the customer's 手机; nothing: keep the template's text
};

// The customer statement ("送货对账单"): what was delivered, line by line, to a customer in a
// period, listed by line id (the order of the customer's working list) and note number, without
// voided notes; printed through the "客户对账单" print format.
class CustomerStatement {
public:
    explicit CustomerStatement(Database& db) : m_db(db) {}

    static QString reportType() { return QStringLiteral("送货对账单"); }
    static QString menuItem() { return QStringLiteral("客户对账单"); }
    static QString datasetName() { return QStringLiteral("dzdbdst"); }
    // Every field of the statement rows, in grid order.
    static QStringList fields();

    // The statement for the date, customer and product boxes ("%" matches any text; part of a
    // name matches nothing). Refused when a filled date box holds no day.
    Outcome<ListStatement> statement(const ReportFilter& filter) const;

    // The header values for the boxes. The telephone and mobile are those of the customer named
    // in the customer box (exactly), or empty when there is no such customer.
    StatementHeader header(const ReportFilter& filter) const;

    // The statement filled into the stored "客户对账单" template, ready to preview, print or
    // write as PDF: header objects set, rows under "dzdbdst", and the columns switched off in
    // the settings taken out of the table. Nothing when the format is missing or holds no
    // template (the print button then does nothing); refused for a bad date box or a template
    // that cannot be read.
    Outcome<std::optional<report::Report>> printable(const ReportFilter& filter) const;
    // The same for rows already read (the screen reads them off the window's thread).
    Outcome<std::optional<report::Report>> printable(const ReportFilter& filter,
                                                     const ReportTable& rows) const;

    // Takes one column of the template's table out: the master-band cell that prints
    // [dataset."field"], the header cell above it and the footer cell below it are hidden, the
    // cells to their right move left by its width and cells spanning it shrink. False when the
    // template prints no such cell.
    static bool removeTemplateColumn(report::ReportTemplate& t, const QString& dataset,
                                     const QString& field);

private:
    Database& m_db;
};

}  // namespace dd
