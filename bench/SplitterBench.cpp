// Splits generated page files shaped like poppler's pdftohtml output:
//   BM_SplitPopplerBook: 20 MB, 3,000 pages and an outline;
//   BM_SplitNoSeparator: 10 MB without a single "<hr" (one endless page);
//   BM_SplitMixedDirectionBook: 20 MB, 3,000 pages whose every line holds a
//     Hebrew phrase, turned into reading order and checked against the
//     renderer's list of the book's lines.
// Reports MB/s (bytes_per_second) and the process's peak resident memory.
#include "base/ConversionOptions.h"
#include "pages/HtmlSplitter.h"
#include "pages/ReadingOrderCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

// One page: the anchor, a bold title, lines of text with no-break spaces,
// now and then a picture and internal links, as pdftohtml writes them.
QByteArray Page(int n, int pages, int bytes)
{
    QByteArray page = "<a name=" + QByteArray::number(n) + "></a>";
    if (n % 10 == 1)
        page += "<img src=\"books-" + QByteArray::number(n) + "_1.jpg\"/><br/>\n";
    page += "<b>Chapter&#160;" + QByteArray::number(n) + "</b><br/>\n";
    int line = 0;
    while (page.size() < bytes) {
        if (++line % 7 == 0)
            page += "See&#160;<a href=\"books.html#" + QByteArray::number((n * 7 + line) % pages + 1) + "\">page&#160;"
                + QByteArray::number(line) + "</a>.<br/>\n";
        page += "The&#160;quick brown fox jumps over the&#160;lazy dog, caf\xC3\xA9 cr\xC3\xA8me &amp; more<br/>\n";
    }
    return page;
}

QString WritePopplerBook(const QString& folder, qint64 size, int pages)
{
    const QString path = folder + "/books.html";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<!DOCTYPE html><html>\n<head>\n<title></title>\n</head>\n<body>\n");
    const int pageBytes = int(size / pages);
    for (int n = 1; n <= pages; ++n)
        file.write(Page(n, pages, pageBytes) + "<hr/>\n");
    file.write("<a name=\"outline\"></a><h1>Document Outline</h1>\n<ul>\n");
    for (int n = 1; n <= pages; n += 10)
        file.write("<li><a href=\"books.html#" + QByteArray::number(n) + "\">Chapter " + QByteArray::number(n)
                   + "</a></li>\n");
    file.write("</ul>\n<hr/>\n</body>\n</html>\n");
    return path;
}

// Lines of English with a Hebrew phrase as the page shows it, numbered so
// that each phrase is one of its own; `book` gets the lines as the book has
// them, as html2pdf lists them.
QString WriteMixedDirectionBook(const QString& folder, qint64 size, int pages, const QString& book)
{
    const QString path = folder + "/books.html";
    QFile file(path), list(book);
    if (!file.open(QIODevice::WriteOnly) || !list.open(QIODevice::WriteOnly))
        return {};
    file.write("<!DOCTYPE html><html>\n<head>\n<title></title>\n</head>\n<body>\n");
    const qint64 pageBytes = size / pages;
    int line = 0;
    for (int n = 1; n <= pages; ++n) {
        QByteArray page = "<a name=" + QByteArray::number(n) + "></a>";
        while (page.size() < pageBytes) {
            const QByteArray number = QByteArray::number(++line);
            page += "He&#160;said \xE2\x80\x9C\xD7\x9F\xD7\x95\xD7\x99\xD7\xA8\xD7\x95\xD7\x92-\xD7\x9F\xD7\x91 "
                    "\xD7\x93\xD7\x95\xD7\x93\xE2\x80\x9D in \xD7\xA5\xD7\xA8\xD7\x90\xD7\x91 "
                + number + " \xD7\xAA\xD7\x95\xD7\xA0\xD7\xA9 and left.<br/>\n";
            list.write("He said \xE2\x80\x9C\xD7\x93\xD7\x95\xD7\x93 \xD7\x91\xD7\x9F-\xD7\x92\xD7\x95\xD7\xA8"
                       "\xD7\x99\xD7\x95\xD7\x9F\xE2\x80\x9D in \xD7\xA9\xD7\xA0\xD7\x95\xD7\xAA "
                       + number + " \xD7\x91\xD7\x90\xD7\xA8\xD7\xA5 and left.\n");
        }
        file.write(page + "<hr/>\n");
    }
    file.write("</body>\n</html>\n");
    return path;
}

QString WriteWithoutSeparator(const QString& folder, qint64 size)
{
    const QString path = folder + "/nohr.html";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<html><body>\n");
    const QByteArray line = "The&#160;quick brown fox jumps over the&#160;lazy dog<br/>\n";
    for (qint64 written = 0; written < size; written += line.size())
        file.write(line);
    return path;
}

void RunSplit(benchmark::State& state, const QString& path, const QString& bookLines = {})
{
    if (path.isEmpty()) {
        state.SkipWithError("cannot write the page file");
        return;
    }
    const qint64 bytes = QFileInfo(path).size();
    for (auto _ : state) {
        ConversionOptions options("book.azw", "book.epub");
        options.htmlPath = path;
        HtmlSplitter splitter;
        splitter.SetBookInfo("Title", "Author", "urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427");
        ReadingOrderCheck check;
        if (!bookLines.isEmpty()) {
            check.ReadBookLines(bookLines);
            splitter.SetReadingOrderCheck(&check);
        }
        splitter.Split(options);
        benchmark::DoNotOptimize(splitter.PartCount());
        if (!check.Lost().isEmpty())
            state.SkipWithError("a passage came back in another order");
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["peak_rss_MB"] = PeakRssMb();
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_SplitPopplerBook(benchmark::State& state)
{
    static const QString path = WritePopplerBook(Folder().path(), 20 * 1000 * 1000, 3000);
    RunSplit(state, path);
}

void BM_SplitNoSeparator(benchmark::State& state)
{
    static const QString path = [] {
        QDir().mkpath(Folder().filePath("nohr"));
        return WriteWithoutSeparator(Folder().filePath("nohr"), 10 * 1000 * 1000);
    }();
    RunSplit(state, path);
}

void BM_SplitMixedDirectionBook(benchmark::State& state)
{
    static const QString lines = Folder().filePath("mixed/lines.txt");
    static const QString path = [] {
        QDir().mkpath(Folder().filePath("mixed"));
        return WriteMixedDirectionBook(Folder().filePath("mixed"), 20 * 1000 * 1000, 3000, lines);
    }();
    RunSplit(state, path, state.range(0) ? lines : QString());
}

} // namespace

BENCHMARK(BM_SplitPopplerBook)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SplitNoSeparator)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SplitMixedDirectionBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
