#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "data/Refusal.h"

namespace dd {

class Database;

// One print format of the registry (a row of bbmc).
struct PrintFormat {
    qint64 id = 0;             // 编号
    QString name;              // 报表名称
    QString sortKey;           // 排序
    bool hasTemplate = false;  // bc is not NULL
};

// The print-format registry: report templates stored by name in bbmc, the default delivery-note
// format of the settings row, and the guards of the chooser's buttons.
class FormatRegistry {
public:
    explicit FormatRegistry(Database& db) : m_db(db) {}

    // The customer statement: printed from the statistics screen only, never deleted.
    static QString statementFormat() { return QStringLiteral("客户对账单"); }
    static QString deleteQuestion() { return QStringLiteral("您确定要删除这个报表格式吗?"); }

    // All formats ordered by 排序 compared as text ("1", "10", "2"), ties by 编号.
    QList<PrintFormat> list();
    // The format whose name equals `name`, ASCII letters compared without regard to case; an
    // exact match wins over one differing in case.
    std::optional<PrintFormat> find(const QString& name);
    // The stored template of a format; nothing when there is no such format or it has none.
    std::optional<QByteArray> findTemplate(const QString& name);

    // 默认格式 of the settings row (empty when not set).
    QString defaultFormat();
    void setDefaultFormat(const QString& name);
    // The default format's template; a refusal saying why there is none (no default set, no such
    // format, format without template), for the direct print that must not start without one.
    Outcome<QByteArray> defaultTemplate();

    // The print button's guards: the statement format and an empty name are refused.
    static Result checkPrintable(const QString& name);
    // Removes the named format. The statement format, an empty name and a name not in the
    // registry are refused; nothing is removed then.
    Result remove(const QString& name);

    // Stores a template under a name: replaces the template of an existing format (found as
    // find() does) or adds a new format sorted after the others. Refuses bytes that are not a
    // report template document. Returns the format's 编号.
    Outcome<qint64> importTemplate(const QString& name, const QByteArray& bytes);
    Outcome<qint64> importFile(const QString& name, const QString& path);
    // Writes a format's template to a file.
    Result exportFile(const QString& name, const QString& path);

    // ASCII letters compared without regard to case, every other character exactly.
    static bool sameName(const QString& a, const QString& b);

private:
    Database& m_db;
};

}  // namespace dd
