#pragma once

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "data/Database.h"

namespace dd::bench {

// What a benchmark gets: the large database (generated once and reused) and the way to report a
// figure as a ratio against a baseline measured in the same run.
class BenchContext {
public:
    explicit BenchContext(QString url) : m_url(std::move(url)) {}

    QString url() const { return m_url; }
    // The shared connection to the large database.
    Database& db();
    // A connection of its own (for baselines that must not share caches or transactions).
    std::unique_ptr<Database> openAnother() const;

    // Median seconds of `reps` runs of f.
    template <typename F>
    static double time(F&& f, int reps = 5) {
        std::vector<double> runs;
        for (int i = 0; i < reps; ++i) {
            QElapsedTimer t;
            t.start();
            f();
            runs.push_back(t.nsecsElapsed() / 1e9);
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }

    // Prints "name: measured X ms, baseline Y ms, ratio Z" (ratio = measured / baseline).
    void report(const QString& name, double measuredSeconds, double baselineSeconds,
                const QString& baselineLabel);
    // Prints a plain measured figure that has no baseline (e.g. time to first screenful).
    void note(const QString& name, double seconds, const QString& what = {});

    // Every figure printed so far, for the side-by-side table of a growth run.
    struct Figure {
        QString name;
        double measured = 0;
        double baseline = 0;  // 0: none
    };
    const std::vector<Figure>& figures() const { return m_figures; }

private:
    QString m_url;
    std::unique_ptr<Database> m_db;
    std::vector<Figure> m_figures;
};

using BenchFn = std::function<void(BenchContext&)>;

struct BenchEntry {
    QString name;
    BenchFn run;
};
std::vector<BenchEntry>& registry();

struct BenchRegistrar {
    BenchRegistrar(const char* name, BenchFn fn) {
        registry().push_back({QString::fromUtf8(name), std::move(fn)});
    }
};

}  // namespace dd::bench

// Defines a benchmark: DD_BENCH(number_generation) { ... ctx.report(...); }
#define DD_BENCH(name)                                                      \
    static void bench_##name(dd::bench::BenchContext& ctx);                 \
    static dd::bench::BenchRegistrar registrar_##name(#name, bench_##name); \
    static void bench_##name(dd::bench::BenchContext& ctx)
