// Turns generated reflowable-book HTML (as mobi2html writes it) into XHTML
// parts, from reading the HTML to the written part files:
//   BM_ReflowNovel/N: N chapters of about 40 KB (a part each), footnotes
//     linked both ways, a table, a list and a nested table of contents;
//     the complexity line says whether the cost grows with the book's size
//     alone (it should read O(N));
//   BM_ReflowLongList/N, BM_ReflowLongTable/N: a single list or table of N
//     items, far above the part limit, cut between items or rows;
//   BM_ReflowLoneAmpersands/N: a paragraph of N "&" that start no
//     reference (a book's own text, not escaped); it should read O(N) too.
// Reports MB/s (bytes_per_second) of HTML read.
#include "BenchText.h"
#include "reflow/ReflowSplitter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QByteArray Novel(int chapters)
{
    QByteArray body;
    QByteArray toc = "<nav class=\"m2h-toc\"><ol>";
    for (int c = 1; c <= chapters; ++c) {
        if (c > 1)
            body += "<div class=\"m2h-pagebreak\"></div>";
        body += "<a id=\"part" + QByteArray::number(c) + "\"></a><h1 id=\"c" + QByteArray::number(c) + "\">Chapter "
            + QByteArray::number(c) + "</h1>";
        for (int p = 0; p < 150; ++p) {
            body += "<p class=\"text\">" + Sentence(c * 1000 + p);
            if (p % 30 == 7)
                body += "<a id=\"r" + QByteArray::number(c) + "_" + QByteArray::number(p) + "\" href=\"#n"
                    + QByteArray::number(c) + "_" + QByteArray::number(p) + "\"><sup>" + QByteArray::number(p)
                    + "</sup></a>";
            body += " <i>" + Sentence(p) + "</i></p>\n";
        }
        body += "<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table>"
                "<ul><li>one</li><li>two</li></ul>";
        for (int p = 7; p < 150; p += 30)
            body += "<p id=\"n" + QByteArray::number(c) + "_" + QByteArray::number(p) + "\"><a href=\"#r"
                + QByteArray::number(c) + "_" + QByteArray::number(p) + "\">back</a> " + Sentence(p) + "</p>";
        toc += "<li><a href=\"#c" + QByteArray::number(c) + "\">Chapter " + QByteArray::number(c) + "</a>";
        if (c % 5 == 0)
            toc += "<ol><li><a href=\"#n" + QByteArray::number(c) + "_7\">Note</a></li></ol>";
        toc += "</li>";
    }
    return body + toc + "</ol></nav>";
}

QByteArray LongList(int items)
{
    QByteArray body = "<ol id=\"list\">";
    for (int i = 0; i < items; ++i)
        body += "<li id=\"i" + QByteArray::number(i) + "\">" + Sentence(i) + "</li>\n";
    return body + "</ol><p><a href=\"#i" + QByteArray::number(items - 1) + "\">last</a></p>";
}

QByteArray LongTable(int rows)
{
    QByteArray body = "<table id=\"t\"><thead><tr><th>n</th><th>text</th></tr></thead><tbody>";
    for (int i = 0; i < rows; ++i)
        body += "<tr id=\"r" + QByteArray::number(i) + "\"><td>" + QByteArray::number(i) + "</td><td>" + Sentence(i)
            + "</td></tr>\n";
    return body + "</tbody></table>";
}

QByteArray LoneAmpersands(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "& ";
    return "<p>" + text + "</p>";
}

void Convert(benchmark::State& state, const QByteArray& body)
{
    QTemporaryDir dir;
    const QString html = dir.path() + "/html";
    QDir().mkpath(html);
    QFile file(html + "/book.html");
    if (!file.open(QIODevice::WriteOnly)) {
        state.SkipWithError("cannot write the HTML");
        return;
    }
    const QByteArray document = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/><title>Bench</title>"
                                "<style>p.text { text-indent: 1em; }</style></head><body>"
        + body + "</body></html>";
    file.write(document);
    file.close();
    int round = 0;
    for (auto _ : state) {
        const QString out = dir.path() + "/out" + QString::number(round++);
        QDir().mkpath(out);
        ReflowSplitter splitter;
        if (!splitter.Load(html + "/book.html") || !splitter.WriteParts(out)) {
            state.SkipWithError("the splitter failed");
            return;
        }
        benchmark::DoNotOptimize(splitter.PartFiles().size());
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * document.size());
    state.SetComplexityN(document.size());
}

void BM_ReflowNovel(benchmark::State& state)
{
    Convert(state, Novel(int(state.range(0))));
}

void BM_ReflowLongList(benchmark::State& state)
{
    Convert(state, LongList(int(state.range(0))));
}

void BM_ReflowLongTable(benchmark::State& state)
{
    Convert(state, LongTable(int(state.range(0))));
}

void BM_ReflowLoneAmpersands(benchmark::State& state)
{
    Convert(state, LoneAmpersands(int(state.range(0))));
}

} // namespace

BENCHMARK(BM_ReflowNovel)->RangeMultiplier(2)->Range(16, 128)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReflowLongList)->RangeMultiplier(4)->Range(2500, 40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReflowLongTable)->RangeMultiplier(4)->Range(2500, 40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReflowLoneAmpersands)
    ->RangeMultiplier(4)
    ->Range(25000, 400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_MAIN();
