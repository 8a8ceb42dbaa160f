#pragma once

#include <QByteArray>
#include <QString>

namespace dd {

class Database;

// The firm's own values printed in the head of every delivery note, read from the settings row.
struct CompanyHeader {
    QString name;            // 中文名称
    QString englishName;     // 英文名称
    QString address;         // 公司地址
    QString phoneLine;       // "电话: … 传真: …", empty when either is missing
    QString webAddress;      // 公司网址
    QByteArray logo;         // 公司图标
    bool printLogo = false;  // 是否打印标志

    static CompanyHeader read(Database& db);
    // The telephone line; a missing telephone or fax leaves the whole line empty.
    static QString phoneLineOf(const QVariant& phone, const QVariant& fax);
};

}  // namespace dd
