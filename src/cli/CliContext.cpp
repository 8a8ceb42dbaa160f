#include "CliContext.h"

#include <QJsonDocument>
#include <cstdio>

#include "admin/Users.h"
#include "data/DataFolder.h"

namespace dd::cli {

QTextStream& CliContext::out() {
    static QTextStream s(stdout);
    return s;
}

QTextStream& CliContext::err() {
    static QTextStream s(stderr);
    return s;
}

QString CliContext::dataFolder() const {
    return DataFolder::resolve(dataFolderOption);
}

QString CliContext::databaseUrl() const {
    if (!databaseOption.isEmpty()) return databaseOption;
    return DataFolder::databaseUrl(dataFolder());
}

Database& CliContext::db() {
    if (!m_db) m_db = Database::open(databaseUrl(), Database::OpenMode::MustExist);
    return *m_db;
}

Database& CliContext::createDb() {
    if (!m_db) m_db = Database::open(databaseUrl(), Database::OpenMode::CreateIfMissing);
    return *m_db;
}

const Clock& CliContext::clock() {
    if (!today) return Clock::system();
    if (!m_clock) m_clock = std::make_unique<FixedClock>(QDateTime(*today, QTime::currentTime()));
    return *m_clock;
}

const Session& CliContext::session() {
    if (m_session) return *m_session;
    Users users(db());
    if (userOption.isEmpty()) {
        const QString admin = QStringLiteral("Admin");
        if (!users.hasNoPassword(admin))
            throw CliRefusal(Refusal::warning(QStringLiteral(
                "请用 --user 用户 --password 密码 登录 (Admin 已设置密码或不存在)")));
        m_session = take(users.login(admin, QString()));
    } else {
        m_session = take(users.login(userOption, passwordOption));
    }
    return *m_session;
}

void CliContext::print(const QString& plain, const QJsonValue& value) {
    if (json) {
        QJsonDocument doc = value.isArray()    ? QJsonDocument(value.toArray())
                            : value.isObject() ? QJsonDocument(value.toObject())
                                               : QJsonDocument(QJsonObject{{"value", value}});
        out() << QString::fromUtf8(doc.toJson(QJsonDocument::Compact)) << Qt::endl;
    } else {
        out() << plain << Qt::endl;
    }
}

QString takeOption(QStringList& args, const QString& name) {
    const int i = int(args.indexOf(name));
    if (i < 0) return {};
    if (i + 1 >= args.size()) throw CliError(QStringLiteral("选项 %1 缺少值").arg(name));
    const QString value = args.at(i + 1);
    args.remove(i, 2);
    return value;
}

bool takeFlag(QStringList& args, const QString& name) {
    const int i = int(args.indexOf(name));
    if (i < 0) return false;
    args.removeAt(i);
    return true;
}

void expectNoMore(const QStringList& args) {
    if (!args.isEmpty())
        throw CliError(QStringLiteral("无法识别的参数: %1").arg(args.join(QLatin1Char(' '))));
}

QJsonValue jsonValueOf(const QVariant& v) {
    if (v.isNull()) return QJsonValue::Null;
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
            return v.toDouble();
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate);
        default:
            return v.toString();
    }
}

QJsonObject jsonObjectOf(const QSqlRecord& r) {
    QJsonObject o;
    for (int i = 0; i < r.count(); ++i)
        o.insert(r.fieldName(i), jsonValueOf(r.value(i)));
    return o;
}

}  // namespace dd::cli
