#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Database;

// The company data and switches of the settings row (the first row of 销货单位) as the system
// settings screen and `settings show|set` edit them. Only 管理 users may change them.
class SystemSettings {
public:
    enum class Kind {
        Text,      // one line
        LongText,  // several lines (送货单备注)
        Flag,      // yes/no
        Integer,   // 小数位数
        Number,    // 数量上限, 单价上限 (empty: the program's default)
        Rule,      // 月天格式: one of the four numbering rules
        Picture    // 公司图标: picture bytes, empty for none
    };
    struct Field {
        QString column;
        Kind kind;
    };
    using Values = QList<std::pair<QString, QVariant>>;

    // Every column the settings edit, in the order the screen shows them.
    static const QList<Field>& fields();
    static const Field* field(const QString& column);
    // The four numbering rules, in the order offered.
    static QStringList rules();

    SystemSettings(Database& db, Session session);

    // The values of every field as stored now (the picture as its size in bytes).
    Values show() const;

    // A value typed as text for `column` (the command line): yes/no as 1/0, 是/否, true/false;
    // numbers as digits. Refused with the reason when the text does not fit the column.
    Outcome<QVariant> parse(const QString& column, const QString& text) const;

    // Writes the given columns of the settings row in one transaction; nothing is written when
    // any value is refused or the user is not 管理.
    Result save(const Values& values);
    Result set(const QString& column, const QVariant& value) { return save({{column, value}}); }

private:
    Outcome<QVariant> checked(const Field& f, const QVariant& value) const;
    Database& m_db;
    Session m_session;
};

}  // namespace dd
