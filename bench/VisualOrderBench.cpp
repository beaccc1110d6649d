// LogicalOrder on one page of 1 MB, in MB/s: an ordinary page whose every
// line holds a Hebrew phrase, and hostile pages that would make a look-ahead
// per character cost the whole page (Arabic-Indic digits, brackets, signs or
// numbers that never reach a right-to-left letter, after one that does).
#include "pages/VisualOrder.h"

#include <QString>
#include <benchmark/benchmark.h>

namespace {

QString Repeated(const QString& start, const QString& piece, qsizetype size)
{
    QString page = start;
    while (page.size() < size)
        page += piece;
    return page;
}

void Run(benchmark::State& state, const QString& page)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LogicalOrder(page));
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
}

void BM_MixedLines(benchmark::State& state)
{
    Run(state,
        Repeated({}, QString::fromUtf8("He said “ןוירוג-ןב דוד” in ץראב 1948-1973 תונש, 50% ok.<br/>"), 1 << 19));
}

void BM_HostilePage(benchmark::State& state)
{
    const char* const pieces[] = {"\u0661 ", "(1) ", "% ", "1 "};
    Run(state, Repeated(QString::fromUtf8("\u05D0 "), QString::fromUtf8(pieces[state.range(0)]), 1 << 19));
}

} // namespace

BENCHMARK(BM_MixedLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostilePage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
