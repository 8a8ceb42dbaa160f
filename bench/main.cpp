// deliverydesk-bench: measures the program's hot paths on a large firm's database and prints each
// figure as a ratio against a baseline measured in the same run.
//
//   deliverydesk-bench [--db FILE] [--scale F] [--regenerate] [--only NAME[,NAME…]]
//
// The database is generated on first use (scale 1.0: 2,000 customers, 20,000 products, 300,000
// notes with 3,000,000 lines) and reused by later runs.
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include "Bench.h"
#include "Generator.h"

namespace dd::bench {

std::vector<BenchEntry>& registry() {
    static std::vector<BenchEntry> entries;
    return entries;
}

Database& BenchContext::db() {
    if (!m_db) m_db = Database::open(m_url, Database::OpenMode::MustExist);
    return *m_db;
}

std::unique_ptr<Database> BenchContext::openAnother() const {
    return Database::open(m_url, Database::OpenMode::MustExist);
}

void BenchContext::report(const QString& name, double measured, double baseline,
                          const QString& baselineLabel) {
    QTextStream out(stdout);
    const double ratio = baseline > 0 ? measured / baseline : 0;
    // Below 1 the measured path beats its baseline; say by how much as well.
    const QString faster = ratio > 0 && ratio < 1
                               ? QStringLiteral(" (%1x faster)").arg(1 / ratio, 0, 'f', 1)
                               : QString();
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
    QTextStream out(stdout);
    out << QStringLiteral("%1: %2 ms%3")
               .arg(name)
               .arg(seconds * 1000, 0, 'f', 3)
               .arg(what.isEmpty() ? QString() : QStringLiteral(" (") + what + QLatin1Char(')'))
        << Qt::endl;
}

}  // namespace dd::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("db"), QStringLiteral("large database file"),
                      QStringLiteral("FILE"),
                      QDir::current().filePath(QStringLiteral("bench-data/large.db"))});
    parser.addOption({QStringLiteral("scale"),
                      QStringLiteral("size of the generated firm (1.0 = 300,000 notes)"),
                      QStringLiteral("F"), QStringLiteral("1.0")});
    parser.addOption({QStringLiteral("regenerate"), QStringLiteral("generate the database again")});
    parser.addOption({QStringLiteral("only"), QStringLiteral("run only these benchmarks"),
                      QStringLiteral("NAMES")});
    parser.addOption({QStringLiteral("list"), QStringLiteral("list the benchmarks")});
    parser.process(app);
    QTextStream out(stdout);

    auto& entries = dd::bench::registry();
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    if (parser.isSet(QStringLiteral("list"))) {
        for (const auto& e : entries)
            out << e.name << Qt::endl;
        return 0;
    }

    const QString file = QFileInfo(parser.value(QStringLiteral("db"))).absoluteFilePath();
    try {
        if (parser.isSet(QStringLiteral("regenerate"))) {
            QFile::remove(file);
            QFile::remove(file + QStringLiteral("-wal"));
            QFile::remove(file + QStringLiteral("-shm"));
        }
        if (!QFileInfo::exists(file)) {
            const auto scale =
                dd::bench::GeneratorScale::scaled(parser.value(QStringLiteral("scale")).toDouble());
            out << QStringLiteral("generating %1 (%2 customers, %3 products, %4 notes)…")
                       .arg(file)
                       .arg(scale.customers)
                       .arg(scale.products)
                       .arg(scale.notes)
                << Qt::endl;
            QElapsedTimer t;
            t.start();
            auto db = dd::Database::open(QStringLiteral("sqlite:") + file,
                                         dd::Database::OpenMode::CreateIfMissing);
            dd::bench::generateLargeFirm(*db, scale, [&](const QString& step) {
                out << QStringLiteral("  %1 (%2 s)").arg(step).arg(t.elapsed() / 1000.0, 0, 'f', 1)
                    << Qt::endl;
            });
            out << QStringLiteral("generated in %1 s").arg(t.elapsed() / 1000.0, 0, 'f', 1)
                << Qt::endl;
        }
        dd::bench::BenchContext ctx(QStringLiteral("sqlite:") + file);
        const QStringList only =
            parser.value(QStringLiteral("only")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const auto& e : entries) {
            if (!only.isEmpty() && !only.contains(e.name)) continue;
            e.run(ctx);
        }
    } catch (const dd::DbError& e) {
        QTextStream(stderr) << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
