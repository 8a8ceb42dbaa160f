/*
 * Reads the firm's header values for printed delivery notes from the settings row, joining
 * telephone and fax into one line and taking the logo bytes and the flag that says whether the
 * logo is printed.
 */
#include "CompanyHeader.h"

#include <QSqlRecord>

#include "data/Settings.h"

namespace dd {

QString CompanyHeader::phoneLineOf(const QVariant& phone, const QVariant& fax) {
    // If either value is NULL the line is empty, so a fax without a telephone, or the reverse,
    // gives no line at all.
    if (phone.isNull() || fax.isNull()) return {};
    return QStringLiteral("电话: ") + phone.toString() + QStringLiteral(" 传真: ") + fax.toString();
}

CompanyHeader CompanyHeader::read(Database& db) {
    const Settings settings(db);
    const QSqlRecord row = settings.row();
    CompanyHeader h;
    h.name = row.value(QStringLiteral("中文名称")).toString();
    h.englishName = row.value(QStringLiteral("英文名称")).toString();
    h.address = row.value(QStringLiteral("公司地址")).toString();
    h.phoneLine =
        phoneLineOf(row.value(QStringLiteral("公司电话")), row.value(QStringLiteral("公司传真")));
    h.webAddress = row.value(QStringLiteral("公司网址")).toString();
    h.logo = row.value(QStringLiteral("公司图标")).toByteArray();
    // The flag is read through Settings::flag rather than the row, unlike the other values.
    h.printLogo = settings.flag(QStringLiteral("是否打印标志"));
    return h;
}

}  // namespace dd
