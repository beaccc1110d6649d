// The reflow route's CSS filter on generated book CSS:
//   BM_CssSheet/N: a style sheet of N rules as books have them (classes with
//     a few declarations, pictures, media blocks, an embedded font); the
//     complexity line says whether the cost grows with the sheet alone (it
//     should read O(N)); reports MB/s of CSS;
//   BM_CssStyleAttributes: style attributes of three declarations, one at a
//     time as the XHTML cleaning filters them; reports attributes per second.
#include "reflow/CssFilter.h"

#include <benchmark/benchmark.h>

namespace {

QString FileFor(const QString& reference, CssFilter::Use use)
{
    if (use == CssFilter::Use::Font)
        return reference == u"font00000.ttf" ? reference : QString();
    return reference.startsWith(u"image") ? reference : QString();
}

QString Sheet(int rules)
{
    QString css
        = QStringLiteral("@charset \"UTF-8\";\n@font-face { font-family: \"Book\"; src: url(font00000.ttf); }\n");
    for (int i = 0; i < rules; ++i) {
        if (i % 50 == 0)
            css += QStringLiteral("@media amzn-kf8 {\n");
        css += QStringLiteral(".calibre%1, p.c%1 > span { margin: 0 0 %2em; text-indent: 1.2em; "
                              "font-family: \"Book\", serif; color: #%3 }\n")
                   .arg(i)
                   .arg(i % 3)
                   .arg(i % 999, 3, 10, QLatin1Char('0'));
        if (i % 10 == 0)
            css += QStringLiteral("div.f%1 { background: url(image%1.jpg) no-repeat; /* a picture */ }\n").arg(i);
        if (i % 50 == 49)
            css += QStringLiteral("}\n");
    }
    return css;
}

void BM_CssSheet(benchmark::State& state)
{
    const QString css = Sheet(int(state.range(0)));
    for (auto _ : state) {
        CssFilter filter(FileFor);
        benchmark::DoNotOptimize(filter.Sheet(css).size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * css.toUtf8().size());
    state.SetComplexityN(css.size());
}

void BM_CssStyleAttributes(benchmark::State& state)
{
    const QString style = QStringLiteral("text-indent: 1em; margin-top: 0.5em; font-family: \"Book\", serif");
    for (auto _ : state) {
        CssFilter filter(FileFor);
        benchmark::DoNotOptimize(filter.Declarations(style).size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_CssSheet)->RangeMultiplier(4)->Range(250, 16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_CssStyleAttributes);
BENCHMARK_MAIN();
