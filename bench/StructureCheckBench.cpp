// The structure check of an unpacked book before it is zipped:
//   BM_CheckBook/N: N parts of about 40 KB of reflowed XHTML (paragraphs,
//     footnotes linked both ways across parts, a table, a list and a
//     definition list each), with their package, navigation document and
//     NCX; 256 parts are 10 MB of XHTML, which should check in well under a
//     second. The complexity line says whether the cost grows with the
//     book's size alone (it should read O(N)).
// Reports MB/s (bytes_per_second) of XHTML checked.
#include "BenchText.h"
#include "epub/EpubStructureCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Pads the number to four digits, so n = 7 gives "part0007.xhtml"; a number above 9999 keeps all
// its digits, and the names then no longer sort in spine order.
QByteArray PartName(int n)
{
    return "part" + QByteArray::number(n).rightJustified(4, '0') + ".xhtml";
}

// Builds the whole XHTML of part n out of `parts`. Part n links forward to notes in the next part,
// and the notes at its end link back to the part before, so every part holds links out and targets
// in.
QByteArray Part(int n, int parts)
{
    const QByteArray c = QByteArray::number(n);
    QByteArray body = "<h1 id=\"c" + c + "\">Chapter " + c + "</h1>\n";
    for (int p = 0; p < 150; ++p) {
        body += "<p class=\"text\" id=\"p" + c + "_" + QByteArray::number(p) + "\">" + Sentence(n * 1000 + p);
        // p = 7, 37, 67, 97 and 127 give five note references per part. The target part wraps:
        // with 32 parts, part 31 points into part 0.
        if (p % 30 == 7) // a note at the end of the next part, and back
            body += "<a id=\"r" + c + "_" + QByteArray::number(p) + "\" href=\"" + PartName((n + 1) % parts) + "#n"
                + QByteArray::number((n + 1) % parts) + "_" + QByteArray::number(p) + "\"><sup>" + QByteArray::number(p)
                + "</sup></a>";
        body += " <i>" + Sentence(p) + "</i></p>\n";
    }
    body += "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>"
            "<ul><li>one</li><li>two</li></ul><dl><dt>term</dt><dd>description</dd></dl>\n";
    // Adding `parts` before the subtraction keeps the index from going negative. With 32 parts, n
    // = 0 gives from = 31. The ids n<c>_<p> written here are the ones the previous part's
    // references name, and each back link names that part's r<from>_<p> anchor.
    const int from = (n + parts - 1) % parts;
    for (int p = 7; p < 150; p += 30)
        body += "<p id=\"n" + c + "_" + QByteArray::number(p) + "\"><a href=\"" + PartName(from) + "#r"
            + QByteArray::number(from) + "_" + QByteArray::number(p) + "\">back</a> " + Sentence(p) + "</p>\n";
    // The declaration, namespace and lang attributes surround the body, so each part is a
    // standalone XHTML document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "lang=\"en\" xml:lang=\"en\">\n<head><title>Bench</title></head>\n<body>\n"
        + body + "</body>\n</html>\n";
}

// True only when the file opens and every byte is written. The file closes when `file` goes out of
// scope.
bool Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Writes the book into `folder`; gives the bytes of its XHTML.
qint64 WriteBook(const QString& folder, int parts)
{
    // Lays out the container file under META-INF, which names OEBPS/content.opf. All parts and the
    // package files go under OEBPS.
    QDir().mkpath(folder + "/META-INF");
    QDir().mkpath(folder + "/OEBPS");
    // The manifest, spine, navigation list and NCX entries are built in the same loop as the
    // parts, so all four list the parts in the same order.
    QByteArray manifest, spine, nav, ncx;
    qint64 bytes = 0;
    for (int n = 0; n < parts; ++n) {
        const QByteArray name = PartName(n);
        const QByteArray text = Part(n, parts);
        // Only the parts' XHTML is counted. The package, navigation and NCX files are left out of
        // the throughput figure.
        bytes += text.size();
        if (!Write(folder + "/OEBPS/" + name, text))
            return -1;
        const QByteArray id = "p" + QByteArray::number(n);
        manifest += "<item id=\"" + id + "\" href=\"" + name + "\" media-type=\"application/xhtml+xml\"/>\n";
        spine += "<itemref idref=\"" + id + "\"/>\n";
        nav += "<li><a href=\"" + name + "#c" + QByteArray::number(n) + "\">Chapter</a></li>\n";
        // playOrder starts at 1, so part n gets n + 1.
        ncx += "<navPoint id=\"n" + QByteArray::number(n) + "\" playOrder=\"" + QByteArray::number(n + 1)
            + "\"><navLabel><text>Chapter</text></navLabel><content src=\"" + name + "#c" + QByteArray::number(n)
            + "\"/></navPoint>\n";
    }
    // The && stops at the first write that fails; the function then gives -1 without writing the
    // remaining files.
    const bool written
        = Write(
              folder + "/META-INF/container.xml",
              "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
              "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
              "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>")
        && Write(folder + "/OEBPS/content.opf",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
                 "version=\"3.0\" unique-identifier=\"uid\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                 "<dc:identifier id=\"uid\">urn:x</dc:identifier><dc:title>Bench</dc:title>"
                 "<dc:language>en</dc:language></metadata><manifest>\n"
                     + manifest
                     + "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
                       "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/></manifest>"
                       "<spine toc=\"ncx\">"
                     + spine + "</spine></package>\n")
        && Write(folder + "/OEBPS/nav.xhtml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                 "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>Bench</title></head><body>"
                 "<nav epub:type=\"toc\"><ol>\n"
                     + nav + "</ol></nav></body></html>\n")
        && Write(folder + "/OEBPS/toc.ncx",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                 "version=\"2005-1\"><head/><docTitle><text>Bench</text></docTitle><navMap>\n"
                     + ncx + "</navMap></ncx>\n");
    return written ? bytes : -1;
}

// The book is written once, before the timed loop, so only EpubStructureCheck::Check is measured.
// A new check object is made in each round so that no state carries over.
void BM_CheckBook(benchmark::State& state)
{
    QTemporaryDir dir;
    const qint64 bytes = WriteBook(dir.path(), int(state.range(0)));
    if (bytes < 0) {
        state.SkipWithError("cannot write the book");
        return;
    }
    for (auto _ : state) {
        EpubStructureCheck check;
        if (!check.Check(dir.path())) {
            state.SkipWithError(("the check refused the book: " + check.Problem()).toStdString().c_str());
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    // The complexity is fitted against the XHTML bytes, not the part count. This is why the O(N)
    // line measures cost per byte of book.
    state.SetComplexityN(bytes);
}

} // namespace

// A multiplier of 2 from 32 to 256 runs 32, 64, 128 and 256 parts.
BENCHMARK(BM_CheckBook)->RangeMultiplier(2)->Range(32, 256)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK_MAIN();
