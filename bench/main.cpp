// deliverydesk-bench: measures the program's hot paths on a large firm's database and prints each
// figure as a ratio against a baseline measured in the same run.
//
//   deliverydesk-bench [--db FILE | --database postgresql://…] [--scale F | --growth F,F,…]
//                      [--regenerate] [--only NAME[,NAME…]]
//
// The database is generated on first use (scale 1.0: 2,000 customers, 20,000 products, 300,000
// notes with 3,000,000 lines) and reused by later runs: a SQLite file, or on a PostgreSQL server a
// schema of its own. A growth run measures at several scales and prints the figures side by side.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include "Bench.h"
#include "Generator.h"

namespace dd::bench {

// The registry is returned by reference. main sorts it in place by name before listing or running,
// so every scale runs the benchmarks in the same order.
std::vector<BenchEntry>& registry() {
    static std::vector<BenchEntry> entries;
    return entries;
}

// The database is opened lazily on first use and then cached. Every benchmark in one run shares
// this connection, and MustExist makes opening fail rather than create an empty database.
Database& BenchContext::db() {
    if (!m_db) m_db = Database::open(m_url, Database::OpenMode::MustExist);
    return *m_db;
}

// Each call opens a fresh, separate connection that the caller owns. Benchmarks use it for raw
// baselines so they do not share the model's connection.
std::unique_ptr<Database> BenchContext::openAnother() const {
    return Database::open(m_url, Database::OpenMode::MustExist);
}

void BenchContext::report(const QString& name, double measured, double baseline,
                          const QString& baselineLabel) {
    QTextStream out(stdout);
    // A baseline of zero or less gives ratio 0 instead of dividing by zero. For example, measured
    // 0.002 s against baseline 0.008 s gives ratio 0.25, printed as "(4.0x faster)".
    const double ratio = baseline > 0 ? measured / baseline : 0;
    // Below 1 the measured path beats its baseline; say by how much as well.
    const QString faster = ratio > 0 && ratio < 1
                               ? QStringLiteral(" (%1x faster)").arg(1 / ratio, 0, 'f', 1)
                               : QString();
    // Every reported figure is also kept so the growth table can line the scales up afterwards.
    m_figures.push_back({name, measured, baseline});
    out << QStringLiteral("%1: %2 ms; baseline (%3) %4 ms; ratio %5%6")
               .arg(name)
               .arg(measured * 1000, 0, 'f', 3)
               .arg(baselineLabel)
               .arg(baseline * 1000, 0, 'f', 3)
               .arg(ratio, 0, 'g', 3)
               .arg(faster)
        << Qt::endl;
}

void BenchContext::note(const QString& name, double seconds, const QString& what) {
    // A note is stored with baseline 0. The growth table reads that as "no ratio" and prints only
    // the milliseconds.
    m_figures.push_back({name, seconds, 0});
    QTextStream out(stdout);
    out << QStringLiteral("%1: %2 ms%3")
               .arg(name)
               .arg(seconds * 1000, 0, 'f', 3)
               .arg(what.isEmpty() ? QString() : QStringLiteral(" (") + what + QLatin1Char(')'))
        << Qt::endl;
}

}  // namespace dd::bench

namespace {

using dd::bench::BenchContext;

// main and Target share one stream, and each line ends with Qt::endl, which flushes it.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Four significant digits in 'g' form: 0.25 gives "0.25" and 1.0 gives "1". The same text appears
// in file names, schema names and table headers, so they match.
QString scaleText(double scale) {
    return QString::number(scale, 'g', 4);
}

// Where one scale's firm lives: a SQLite file, or a schema on a PostgreSQL server. Scales other
// than 1.0 get a name of their own, so a growth run keeps every size it generated.
class Target {
public:
    // With scale 1.0 the file is used as given. Otherwise bench-data/large.db at scale 0.5 becomes
    // bench-data/large-x0.5.db beside it.
    Target(const QString& file, const QString& serverUrl, double scale) : m_scale(scale) {
        if (serverUrl.isEmpty()) {
            QFileInfo f(file);
            m_file = scale == 1.0 ? f.absoluteFilePath()
                                  : f.absoluteDir().filePath(
                                        f.completeBaseName() +
                                        QStringLiteral("-x%1.").arg(scaleText(scale)) + f.suffix());
            return;
        }
        QUrl u(serverUrl);
        QUrlQuery query(u);
        QString schema = query.queryItemValue(QStringLiteral("schema"));
        // Without ?schema= the name defaults to dd_bench. At scale 0.25 it becomes dd_bench_x0_25,
        // with the dot replaced by an underscore.
        if (schema.isEmpty()) schema = QStringLiteral("dd_bench");
        if (scale != 1.0)
            schema +=
                QStringLiteral("_x") + scaleText(scale).replace(QLatin1Char('.'), QLatin1Char('_'));
        // The server URL is kept without any schema, so withSchema can attach either the final
        // schema or the temporary _part schema.
        query.removeAllQueryItems(QStringLiteral("schema"));
        u.setQuery(query);
        m_server = u.toString();
        // The name is lowered because the DROP and ALTER statements use it unquoted, which
        // PostgreSQL folds to lower case. exists() compares nspname against this same lowered
        // name.
        m_schema = schema.toLower();
    }

    bool postgres() const { return !m_server.isEmpty(); }
    QString url() const {
        return postgres() ? withSchema(m_schema) : QStringLiteral("sqlite:") + m_file;
    }
    QString where() const {
        return postgres()
                   ? QStringLiteral("PostgreSQL %1, schema %2").arg(QUrl(m_server).host(), m_schema)
                   : QStringLiteral("SQLite %1").arg(QDir::toNativeSeparators(m_file));
    }

    void remove() {
        if (postgres()) {
            auto admin = dd::Database::connect(m_server);
            admin->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
            return;
        }
        // SQLite's -wal and -shm companion files are removed along with the database file.
        for (const QString& f :
             {m_file, m_file + QStringLiteral("-wal"), m_file + QStringLiteral("-shm")})
            QFile::remove(f);
    }

    bool exists() const {
        // For PostgreSQL, the schema counts as existing when pg_namespace has a row with its name.
        if (!postgres()) return QFileInfo::exists(m_file);
        auto admin = dd::Database::connect(m_server);
        return admin
                   ->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_namespace WHERE nspname = :s"),
                            {{QStringLiteral("s"), m_schema}})
                   .toInt() > 0;
    }

    // Generates the firm under a temporary name and moves it into place when it is complete, so
    // an interrupted run never leaves a half-generated firm to be measured later.
    void generate() {
        const auto scale = dd::bench::GeneratorScale::scaled(m_scale);
        out() << QStringLiteral("generating %1 (%2 customers, %3 products, %4 notes)…")
                     .arg(where())
                     .arg(scale.customers)
                     .arg(scale.products)
                     .arg(scale.notes)
              << Qt::endl;
        QElapsedTimer t;
        t.start();
        const QString part =
            postgres() ? m_schema + QStringLiteral("_part") : m_file + QStringLiteral(".part");
        const QString partUrl = postgres() ? withSchema(part) : QStringLiteral("sqlite:") + part;
        auto dropPart = [&] {
            if (postgres()) {
                dd::Database::connect(m_server)->exec(
                    QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(part));
            } else {
                for (const QString& f :
                     {part, part + QStringLiteral("-wal"), part + QStringLiteral("-shm")})
                    QFile::remove(f);
            }
        };
        // Leftovers from an earlier interrupted generation are dropped before starting again.
        dropPart();
        {
            // The inner scope closes this connection before the rename or schema move below.
            auto db = dd::Database::open(partUrl, dd::Database::OpenMode::CreateIfMissing);
            dd::bench::generateLargeFirm(*db, scale, [&](const QString& step) {
                out()
                    << QStringLiteral("  %1 (%2 s)").arg(step).arg(t.elapsed() / 1000.0, 0, 'f', 1)
                    << Qt::endl;
            });
        }
        // The old firm is removed only after the new one is complete, so a failed generation keeps
        // the previous firm.
        remove();
        if (postgres()) {
            dd::Database::connect(m_server)->exec(
                QStringLiteral("ALTER SCHEMA %1 RENAME TO %2").arg(part, m_schema));
        } else {
            // The directory is created first because the default path, bench-data/, may not exist
            // yet.
            QDir().mkpath(QFileInfo(m_file).absolutePath());
            // A failed rename throws DbError. main catches it and exits with code 1.
            if (!QFile::rename(part, m_file))
                throw dd::DbError(QStringLiteral("cannot move %1 to %2").arg(part, m_file));
        }
        out() << QStringLiteral("generated in %1 s").arg(t.elapsed() / 1000.0, 0, 'f', 1)
              << Qt::endl;
    }

private:
    QString withSchema(const QString& schema) const {
        QUrl u(m_server);
        QUrlQuery query(u);
        query.addQueryItem(QStringLiteral("schema"), schema);
        u.setQuery(query);
        return u.toString();
    }

    double m_scale;
    QString m_file;
    QString m_server;
    QString m_schema;
};

// One scale: generate when needed, then run the chosen figures.
std::vector<BenchContext::Figure> runAt(Target& target, bool regenerate, const QStringList& only) {
    // Removing first makes exists() false, so --regenerate always leads to a fresh generate().
    if (regenerate) target.remove();
    if (!target.exists()) target.generate();
    BenchContext ctx(target.url());
    dd::Database& db = ctx.db();
    out() << QStringLiteral("== %1: %2 notes, %3 lines")
                 .arg(target.where())
                 .arg(db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toLongLong())
                 .arg(db.scalar(QStringLiteral("SELECT COUNT(*) FROM shdsp")).toLongLong())
          << Qt::endl;
    for (const auto& e : dd::bench::registry()) {
        // An empty --only list runs everything. Otherwise names must match a registered benchmark
        // exactly.
        if (!only.isEmpty() && !only.contains(e.name)) continue;
        e.run(ctx);
    }
    return ctx.figures();
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set before QApplication is built, so windows can be created and
    // painted without a display.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("large database file"),
                      QStringLiteral("FILE"),
                      QDir::current().filePath(QStringLiteral("bench-data/large.db"))});
    parser.addOption({QStringLiteral("database"),
                      QStringLiteral("measure on a PostgreSQL server instead "
                                     "(postgresql://user:pw@host:port/name; the firm gets a schema "
                                     "of its own, dd_bench unless ?schema= names one)"),
                      QStringLiteral("URL")});
    parser.addOption({QStringLiteral("scale"),
                      QStringLiteral("size of the generated firm (1.0 = 300,000 notes)"),
                      QStringLiteral("F"), QStringLiteral("1.0")});
    parser.addOption({QStringLiteral("growth"),
                      QStringLiteral("measure at each of these scales and print the figures side "
                                     "by side (e.g. 0.25,0.5,1.0)"),
                      QStringLiteral("F,F,…")});
    parser.addOption({QStringLiteral("regenerate"), QStringLiteral("generate the database again")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("run only these benchmarks"),
                      QStringLiteral("NAMES")});
    parser.addOption({QStringLiteral("list"), QStringLiteral("list the benchmarks")});
    parser.process(app);

    auto& entries = dd::bench::registry();
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    if (parser.isSet(QStringLiteral("list"))) {
        for (const auto& e : entries)
            out() << e.name << Qt::endl;
        return 0;
    }

    std::vector<double> scales;
    const QString growth = parser.value(QStringLiteral("growth"));
    // --growth overrides --scale. Empty items are skipped, so "0.25,,1" yields the scales 0.25 and
    // 1.
    for (const QString& s : (growth.isEmpty() ? parser.value(QStringLiteral("scale")) : growth)
                                .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double scale = s.trimmed().toDouble(&ok);
        // Text that is not a number, zero or a negative value stops the program with exit code 2
        // before anything is generated.
        if (!ok || scale <= 0) {
            QTextStream(stderr) << "invalid scale: " << s << Qt::endl;
            return 2;
        }
        scales.push_back(scale);
    }
    const QStringList only =
        parser.value(QStringLiteral("only")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    try {
        std::vector<std::vector<BenchContext::Figure>> runs;
        for (const double scale : scales) {
            // Each scale gets its own Target, so each scale is a separate file or schema.
            Target target(parser.value(QStringLiteral("db")),
                          parser.value(QStringLiteral("database")), scale);
            runs.push_back(runAt(target, parser.isSet(QStringLiteral("regenerate")), only));
        }
        if (scales.size() > 1) {
            // Side by side: a figure that a keystroke triggers should not grow with the data.
            out() << Qt::endl << QStringLiteral("growth (ms, ratio to its baseline in brackets)");
            for (const double scale : scales)
                out() << QStringLiteral(" | x%1").arg(scaleText(scale));
            out() << Qt::endl;
            // Rows follow the first run's figures and are matched by position. This relies on
            // every scale producing the same figures in the same order, and a shorter run simply
            // leaves its cell out.
            for (size_t i = 0; i < runs.front().size(); ++i) {
                out() << runs.front()[i].name;
                for (const auto& run : runs) {
                    if (i >= run.size()) continue;
                    const auto& f = run[i];
                    out() << QStringLiteral(" | %1").arg(f.measured * 1000, 0, 'f', 1);
                    // Notes carry baseline 0, so they get no ratio in brackets.
                    if (f.baseline > 0)
                        out() << QStringLiteral(" (%1)").arg(f.measured / f.baseline, 0, 'g', 3);
                }
                out() << Qt::endl;
            }
        }
    } catch (const dd::DbError& e) {
        // A database error at any scale ends the whole run with exit code 1. Tables for scales
        // already measured are not printed.
        QTextStream(stderr) << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
