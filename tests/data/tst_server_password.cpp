// The server password need not stand in the database URL: like every PostgreSQL program, the
// connection takes it from PGPASSWORD or the password file (~/.pgpass, or the file PGPASSFILE
// names), and a password in the URL wins over both.
#include <libpq-fe.h>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "TempDatabase.h"

using namespace dd;

namespace {

// The password libpq connected with.
QString passwordOf(Database& db) {
    const QVariant handle = db.handle().driver()->handle();
    const QByteArray type = handle.typeName();
    if (type != "PGconn*" && type != "pg_conn*") return QStringLiteral("<%1>").arg(type);
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    return QString::fromUtf8(PQpass(conn));
}

}  // namespace

class TestServerPassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        if (!dd::test::usingPostgres()) QSKIP("PostgreSQL only");
    }

    void passwordFromTheStandardSources() {
        QUrl full(qEnvironmentVariable("DD_TEST_PG_URL"));
        QUrl bare = full;
        bare.setPassword(QString());
        QVERIFY(!bare.toString().contains(QLatin1Char('@') + full.password()));
        const QString url = bare.toString();

        qunsetenv("PGPASSFILE");
        qputenv("PGPASSWORD", "aus-der-umgebung");
        QCOMPARE(passwordOf(*Database::connect(url)), QStringLiteral("aus-der-umgebung"));

        qunsetenv("PGPASSWORD");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pgpass"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("%1:%2:%3:%4:aus-der-datei\n")
                        .arg(bare.host())
                        .arg(bare.port(5432))
                        .arg(bare.path().mid(1), bare.userName())
                        .toUtf8());
        }
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        qputenv("PGPASSFILE", file.toLocal8Bit());
        QCOMPARE(passwordOf(*Database::connect(url)), QStringLiteral("aus-der-datei"));

        qputenv("PGPASSWORD", "aus-der-umgebung");
        QCOMPARE(passwordOf(*Database::connect(full.toString())), full.password());
        qunsetenv("PGPASSWORD");
        qunsetenv("PGPASSFILE");
    }
};

QTEST_GUILESS_MAIN(TestServerPassword)
#include "tst_server_password.moc"
