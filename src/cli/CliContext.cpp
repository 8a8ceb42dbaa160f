/*
 * Supplies what every command shares: the output streams, a database opened once on first use and
 * logged in, a clock, and printing as plain text or JSON, plus helpers that consume args in place.
 * A command takes its options with takeOption and takeFlag and rejects leftovers with
 * expectNoMore. It then reaches the database through db(), createDb() or readOnlyDb(). Whichever
 * of these runs first decides how the database is opened, since all three return m_db once it is
 * set. logIn fills m_session during that open, and session() reads it.
 */
#include "CliContext.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <cstdio>
#include <memory>

#include "admin/Users.h"
#include "data/DataFolder.h"

namespace dd::cli {

QTextStream& CliContext::out() {
    // Function-local statics give one stream per process, shared by every context.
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

namespace {

// An upgrade that builds indexes over years of notes takes a while: say how far it is, on stderr
// so that the command's own output stays clean.
Database::Feedback openFeedback(QTextStream& err) {
    // Copies of the progress callback share this pair, which holds the last step and percent
    // printed.
    auto shown = std::make_shared<std::pair<QString, int>>();
    return {
        [&err, shown](const QString& step, qint64 done, qint64 total) {
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            // A line is printed when the step changes, when the tens digit of the percent changes,
            // or at 100%. For example, 200 of 1000 shows 20%, 250 (25%) is skipped and 300 shows
            // 30%. A total of 0 counts as 0%.
            if (step == shown->first && percent / 10 == shown->second / 10 && percent < 100) return;
            *shown = {step, percent};
            err << QStringLiteral("升级数据库: %1 %2%").arg(step).arg(percent) << Qt::endl;
        },
        [&err](const QString& warning) { err << QStringLiteral("警告: ") << warning << Qt::endl; }};
}

}  // namespace

Database& CliContext::db() {
    if (!m_db) {
        // Kept only once the login succeeded: nothing reads a database nobody logged in to.
        auto db = Database::open(databaseUrl(), Database::OpenMode::MustExist, openFeedback(err()));
        // If logIn throws, the local pointer closes the database and m_db stays empty, so a later
        // call opens it again.
        logIn(*db);
        m_db = std::move(db);
    }
    return *m_db;
}

Database& CliContext::createDb() {
    if (!m_db) {
        auto db =
            Database::open(databaseUrl(), Database::OpenMode::CreateIfMissing, openFeedback(err()));
        logIn(*db);
        m_db = std::move(db);
    }
    return *m_db;
}

Database& CliContext::readOnlyDb() {
    if (!m_db) {
        const QString url = databaseUrl();
        // Only a SQLite file is checked for existence before connecting. "sqlite:" is seven
        // characters, so "sqlite:/data/dd.db" is checked as "/data/dd.db"; the prefix matches in
        // any case.
        if (Database::engineOf(url) == Dialect::Engine::Sqlite &&
            !QFileInfo::exists(
                url.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? url.mid(7) : url))
            throw CliError(QStringLiteral("数据库文件不存在: %1").arg(url));
        auto db = Database::connect(url, Database::Access::ReadOnly);
        try {
            logIn(*db);
        } catch (const DbError&) {
            // The users cannot be read: the damage is what the check will report.
        }
        // After a swallowed login failure m_session stays empty, so a later session() refuses with
        // 请先登录 while the check can still read the database.
        m_db = std::move(db);
    }
    return *m_db;
}

const Clock& CliContext::clock() {
    if (!today) return Clock::system();
    // The fixed time is the --today date with the wall-clock time of the first call, and it stays
    // the same for the rest of the command.
    if (!m_clock) m_clock = std::make_unique<FixedClock>(QDateTime(*today, QTime::currentTime()));
    return *m_clock;
}

const Session& CliContext::session() {
    // Opening the database is what runs the login; after closeDb() this call reopens the database
    // and logs in again.
    db();
    if (!m_session) throw CliRefusal(Refusal::warning(QStringLiteral("请先登录")));
    return *m_session;
}

void CliContext::logIn(Database& db) {
    Users users(db);
    if (!userOption.isEmpty()) {
        m_session = take(users.login(userOption, passwordOption));
        return;
    }
    const QString admin = QStringLiteral("Admin");
    // Without --user, the Admin login goes ahead only when anyPassword() is false and
    // hasNoPassword("Admin") is true; otherwise the command is refused.
    if (users.anyPassword() || !users.hasNoPassword(admin))
        throw CliRefusal(Refusal::warning(
            QStringLiteral("请登录: --user 用户名, 密码由环境变量 DD_PASSWORD 或 --password-stdin "
                           "(从标准输入读一行) 给出")));
    m_session = take(users.login(admin, QString()));
}

void CliContext::print(const QString& plain, const QJsonValue& value) {
    if (json) {
        // QJsonDocument holds only an array or an object, so a scalar is wrapped: print("5", 5)
        // with --json writes {"value":5}.
        QJsonDocument doc = value.isArray()    ? QJsonDocument(value.toArray())
                            : value.isObject() ? QJsonDocument(value.toObject())
                                               : QJsonDocument(QJsonObject{{"value", value}});
        out() << QString::fromUtf8(doc.toJson(QJsonDocument::Compact)) << Qt::endl;
    } else {
        out() << plain << Qt::endl;
    }
}

QString takeOption(QStringList& args, const QString& name) {
    // Only the first occurrence is taken, so a repeated option stays in args for expectNoMore to
    // reject. For example, {"--payee","A","x"} gives "A" and leaves {"x"}.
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
            // Integer types are also sent as doubles, and any type not listed here is sent as its
            // text.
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

namespace {

bool isNumber(const QString& s) {
    bool ok = false;
    s.toDouble(&ok);
    return ok;
}

}  // namespace

LineArg parseLineArg(const QString& text, const QString& what) {
    QStringList parts = text.split(QLatin1Char(':'));
    LineArg l;
    // "A:B:3:4.5" gives price 4.5, quantity 3 and code "A:B", and "A:2" gives quantity 2. "A:3:4"
    // is read as quantity 3, price 4, and ":3" ends with an empty code, refused below.
    if (parts.size() >= 3 && isNumber(parts.last()) && isNumber(parts[parts.size() - 2])) {
        l.price = parts.takeLast();
        l.quantity = parts.takeLast();
    } else if (parts.size() >= 2 && isNumber(parts.last())) {
        l.quantity = parts.takeLast();
    } else {
        throw CliError(QStringLiteral("%1格式应为 商品编号:数量[:单价]: %2").arg(what, text));
    }
    l.code = parts.join(QLatin1Char(':'));
    if (l.code.isEmpty()) throw CliError(QStringLiteral("%1缺少商品编号: %2").arg(what, text));
    return l;
}

}  // namespace dd::cli
