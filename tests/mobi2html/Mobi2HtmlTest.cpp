// Runs the real mobi2html tool on the fixture books and checks the HTML it writes.
#include "../support/Captures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Fixture folder fixed at build time; every book path below starts from it.
const QString kData = QStringLiteral(TAVISTEL_TEST_DATA);

// Result of one run. crashed covers both a timeout and an abnormal exit, and exitCode stays -1
// after a timeout.
struct RunResult {
    int exitCode = -1;
    bool crashed = false;
    QString stdErr;
};

// Passes the book and output folder as the tool's only two arguments and waits up to 60 seconds.
// On timeout the process is killed and waited for again before returning, so no child outlives the
// test, and the result reports a crash. The environment argument lets the sanitizer test pass its
// options; other callers inherit the test's own environment.
RunResult RunTool(const QString& tool, const QString& book, const QString& folder,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(tool, {book, folder});
    RunResult r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.crashed = true;
        return r;
    }
    // After a signal or abort the exit code does not describe the run, so callers assert on
    // crashed before they look at exitCode.
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.stdErr = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString Tool()
{
    return QStringLiteral(TAVISTEL_TOOL_DIR "/mobi2html");
}

// Returns an empty array when the file cannot be opened, so a missing output shows up as a failed
// comparison rather than an error.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One fixture book and what its HTML must hold. The title, author, date and language are matched
// as exact head elements built from these UTF-8 strings.
struct BookCase {
    const char* file;
    const char* title;
    const char* author;
    const char* date;
    const char* lang;
    bool cover;
    QStringList headings;   // texts of <h1>/<h2> in order
    QStringList extensions; // picture extensions that must appear
};

// ctest and a failure name the book, not the bytes of the case.
void PrintTo(const BookCase& c, std::ostream* os)
{
    *os << c.file;
}

class ConvertBook : public testing::TestWithParam<BookCase> { };

TEST_P(ConvertBook, WritesHtmlWithMetadataPicturesAndLinks)
{
    const BookCase& c = GetParam();
    QTemporaryDir tmp;
    // Two folder levels that do not exist yet, so each run also checks that the tool creates its
    // output folder along with its parents.
    const QString folder = tmp.path() + "/out/html";
    const RunResult r = RunTool(Tool(), kData + "/" + c.file, folder);
    ASSERT_FALSE(r.crashed);
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    // A successful run must also write nothing to standard error.
    EXPECT_TRUE(r.stdErr.isEmpty()) << r.stdErr.toStdString();

    // completeBaseName drops only the last suffix, so basic.azw gives basic.html.
    const QString htmlName = QFileInfo(c.file).completeBaseName() + ".html";
    const QByteArray bytes = ReadAll(folder + "/" + htmlName);
    ASSERT_FALSE(bytes.isEmpty());
    // A QStringDecoder is used rather than fromUtf8 because it reports invalid sequences through
    // hasError, which the next assertion checks.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString html = decoder(bytes);
    ASSERT_FALSE(decoder.hasError()) << "not valid UTF-8";
    EXPECT_TRUE(html.contains("<meta charset=\"utf-8\"/>"));

    EXPECT_TRUE(html.contains("<title>" + QString::fromUtf8(c.title) + "</title>"));
    EXPECT_TRUE(html.contains("<meta name=\"author\" content=\"" + QString::fromUtf8(c.author) + "\"/>"));
    EXPECT_TRUE(html.contains("<meta name=\"dcterms.created\" content=\"" + QString::fromUtf8(c.date) + "\"/>"));
    EXPECT_TRUE(html.contains("<html lang=\"" + QString::fromUtf8(c.lang) + "\">"));

    // Starting at <body> keeps the title and head elements out of the heading, picture and link
    // checks below.
    const QString body = html.mid(html.indexOf("<body>"));
    QStringList headings = Captures(body, "<h[12][^>]*>(.*?)</h[12]>");
    // Strips markup inside a heading, so <h1><a id="c1"></a>Chapter One</h1> compares as Chapter
    // One.
    headings.replaceInStrings(QRegularExpression("<[^>]*>"), QString());
    // The lists are joined with " | ", so a failure prints both in full; order and count both
    // matter.
    EXPECT_EQ(headings.join(" | ").toStdString(), c.headings.join(" | ").toStdString());

    // Every picture referenced exists, every picture written is referenced.
    const QStringList sources = Captures(body, "<img[^>]* src=\"([^\"]+)\"");
    // Every file the tool wrote except the HTML itself.
    QSet<QString> written;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files))
        if (fi.fileName() != htmlName)
            written.insert(fi.fileName());
    for (const QString& src : sources) {
        // A slash would mean the picture is looked up outside the HTML's own folder.
        EXPECT_FALSE(src.contains('/')) << src.toStdString();
        EXPECT_TRUE(written.contains(src)) << src.toStdString();
    }
    // As sets, a picture referenced twice counts once. The check fails on any written file that no
    // <img> names and on any name that was not written.
    EXPECT_EQ(QSet<QString>(sources.begin(), sources.end()), written);
    // For example, gif.azw must produce at least one file ending in .gif.
    for (const QString& ext : c.extensions) {
        const bool found
            = std::any_of(written.begin(), written.end(), [&](const QString& f) { return f.endsWith("." + ext); });
        EXPECT_TRUE(found) << ext.toStdString();
    }
    if (c.cover) {
        ASSERT_FALSE(sources.isEmpty());
        // The cover is the first thing in the body and has its page.
        const int firstImg = body.indexOf("<img");
        EXPECT_TRUE(body.left(firstImg).contains("m2h-picture"));
        // A '>' followed by a character that is neither '<' nor whitespace would be text, so
        // nothing readable may come before the cover.
        EXPECT_FALSE(body.left(firstImg).contains(QRegularExpression(">[^<\\s]")));
    }

    // Internal links point at anchors of this one file.
    const QStringList ids = Captures(html, " id=\"([^\"]+)\"");
    // Every link must be a fragment naming an id found anywhere in the file; an external or
    // relative href stops the test.
    for (const QString& href : Captures(body, " href=\"([^\"]*)\"")) {
        ASSERT_TRUE(href.startsWith('#')) << href.toStdString();
        EXPECT_TRUE(ids.contains(href.mid(1))) << href.toStdString();
    }
    // The first five are source markup that must not survive into the body, compared without
    // regard to case.
    for (const char* leftover : {"kindle:", "mbp:", "filepos", "recindex", "data-AmznPageBreak", "part0000"}) {
        // part0000 is not searched for literally: any ".html" in the body counts as a link into
        // another part file.
        if (QString(leftover) == "part0000")
            EXPECT_FALSE(body.contains(".html")) << "link into another part";
        else
            EXPECT_FALSE(body.contains(leftover, Qt::CaseInsensitive)) << leftover;
    }
}

// Five fixtures hold the same text in different encodings or formats, so they share these
// headings.
const QStringList kBasicHeadings = {"Chapter One: The Harbour", "The Keeper's Log", "Chapter Two: The Storm"};

// The toc, toc_mobi7 and western books expect no h1 or h2 at all. cp1252 and nonlatin expect no
// cover and list no picture extensions.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ConvertBook,
    testing::Values(
        BookCase{"basic.azw", "The Lantern Keeper", "Ada Whitlock", "2011-03-14", "en", true, kBasicHeadings, {"jpg"}},
        BookCase{"huff.azw", "The Lantern Keeper", "Ada Whitlock", "2011-03-14", "en", true, kBasicHeadings, {"jpg"}},
        BookCase{"gif.azw", "The Lantern Keeper", "Ada Whitlock", "2011-03-14", "en", true, kBasicHeadings, {"gif"}},
        BookCase{
            "kf8only.azw", "The Lantern Keeper", "Ada Whitlock", "2011-03-14", "en", true, kBasicHeadings, {"jpg"}},
        BookCase{"mobi7.azw", "The Lantern Keeper", "Ada Whitlock", "2011-03-14", "en", true, kBasicHeadings, {"jpg"}},
        BookCase{"toc.azw", "Café Notes: A Guide", "Renée Marchand", "2009-06", "fr", true, {}, {"jpg"}},
        BookCase{"toc_mobi7.azw", "Café Notes: A Guide", "Renée Marchand", "2009-06", "fr", true, {}, {"jpg"}},
        BookCase{"western.azw", "Café Notes: A Guide", "Renée Marchand", "2009-06", "fr", true, {}, {"jpg"}},
        BookCase{"cp1252.azw",
                 "Café “Noir”",
                 "Renée Marchand",
                 "2010-02-01",
                 "fr",
                 false,
                 {"Café “Noir”", "Second part"},
                 {}},
        BookCase{"nonlatin.azw", "Ὀδύσσεια と 物語", "Ὅμηρος", "2015-11-02", "el", false, {"Ραψωδία α", "第一章"}, {}}),
    [](const testing::TestParamInfo<BookCase>& info) {
        // Names each instance after its book, so basic.azw runs as
        // Fixtures/ConvertBook.WritesHtmlWithMetadataPicturesAndLinks/basic.
        return QFileInfo(info.param.file).completeBaseName().toStdString();
    });

// The file is decoded as UTF-8 here, so the euro sign, dashes, accents and ½ match only if the
// tool wrote them in UTF-8.
TEST(Mobi2Html, Windows1252TextBecomesUtf8)
{
    QTemporaryDir tmp;
    ASSERT_EQ(RunTool(Tool(), kData + "/cp1252.azw", tmp.path()).exitCode, 0);
    const QString html = QString::fromUtf8(ReadAll(tmp.path() + "/cp1252.html"));
    EXPECT_TRUE(html.contains("The crème costs 3 € — naïve prices, ½price on Sunday."));
    EXPECT_TRUE(html.contains("‘Fin’"));
}

TEST(Mobi2Html, TocEntriesThatAreNotHeadingsBecomeNestedBookmarks)
{
    // SCOPED_TRACE adds the book's name to any failure inside the loop.
    for (const char* file : {"toc.azw", "toc_mobi7.azw"}) {
        SCOPED_TRACE(file);
        QTemporaryDir tmp;
        ASSERT_EQ(RunTool(Tool(), kData + "/" + file, tmp.path()).exitCode, 0);
        const QString html
            = QString::fromUtf8(ReadAll(tmp.path() + "/" + QFileInfo(file).completeBaseName() + ".html"));
        const struct {
            int level;
            const char* label;
        } entries[]
            = {{1, "Part One — Beans"}, {2, "Arabica"}, {2, "Robusta"}, {1, "Part Two — Water"}, {2, "Temperature"}};
        for (const auto& e : entries) {
            // For level 2 and "Arabica", this matches [id="x"] { ... bookmark-level: 2;
            // bookmark-label: "Arabica"; } and captures x. The label is escaped because labels
            // such as "Part One — Beans" are matched as literal text.
            const QRegularExpression rule(
                QString("\\[id=\"([^\"]+)\"\\] \\{[^}]*bookmark-level: %1; bookmark-label: \"%2\"; \\}")
                    .arg(e.level)
                    .arg(QRegularExpression::escape(QString::fromUtf8(e.label))));
            const QRegularExpressionMatch m = rule.match(html);
            ASSERT_TRUE(m.hasMatch()) << e.label;
            // The rule names an element that exists and comes before the entry's text.
            const int at = html.indexOf(" id=\"" + m.captured(1) + "\"");
            ASSERT_GT(at, html.indexOf("<body>"));
            EXPECT_GT(html.indexOf(QString::fromUtf8(e.label), at), at);
        }
    }
}

// The head holds every field the book does (each author apart), for the converter to read back.
TEST(Mobi2Html, HeadCarriesEveryMetadataField)
{
    QTemporaryDir tmp;
    ASSERT_EQ(RunTool(Tool(), kData + "/mixed.azw", tmp.path()).exitCode, 0);
    const QString html = QString::fromUtf8(ReadAll(tmp.path() + "/mixed.html"));
    // left returns the whole string when </head> is not found (indexOf gives -1), so the checks
    // then search the entire file.
    const QString head = html.left(html.indexOf("</head>"));
    // Each string is matched whole. The pairs joined by \n therefore also require both authors and
    // both subjects as adjacent lines in this order, and & must appear escaped as &amp;.
    const char* const fields[] = {
        "<title>𠮷野家の歴史 😀 Whales &amp; Words</title>",
        "<meta name=\"author\" content=\"山田 花子\"/>\n<meta name=\"author\" content=\"John O'Hara\"/>",
        "<meta name=\"publisher\" content=\"Harrowgate &amp; Sons\"/>",
        "<meta name=\"description\" content=\"A short book of whales, words and scripts.\"/>",
        "<meta name=\"subject\" content=\"Fiction\"/>\n<meta name=\"subject\" content=\"Whales\"/>",
        "<meta name=\"rights\" content=\"Public domain\"/>",
        "<meta name=\"source\" content=\"Tavistel test text\"/>",
        "<meta name=\"isbn\" content=\"9780141439518\"/>",
        "<meta name=\"date\" content=\"1898\"/>",
        "<meta name=\"cover\" content=\"image00000.jpg\"/>",
    };
    for (const char* field : fields)
        EXPECT_TRUE(head.contains(QString::fromUtf8(field))) << field;
    // The book id must be digits only; its value is not fixed by the test.
    EXPECT_TRUE(head.contains(QRegularExpression("<meta name=\"book-id\" content=\"[0-9]+\"/>")));

    // A book without these fields gets no element for them.
    QTemporaryDir bare;
    ASSERT_EQ(RunTool(Tool(), kData + "/bare.azw", bare.path()).exitCode, 0);
    const QString plain = QString::fromUtf8(ReadAll(bare.path() + "/bare.html"));
    // Absence is checked over the whole file, not only the head.
    for (const char* name : {"author", "date", "cover", "publisher", "isbn"})
        EXPECT_FALSE(plain.contains(QString("<meta name=\"%1\"").arg(name))) << name;
}

// With a table of contents of its own, the book's entries alone make the outline: headings make
// none (a chapter wrapped in a block would otherwise be listed twice). Without one, headings do.
TEST(Mobi2Html, OutlineComesFromTheBooksTableOfContentsOnly)
{
    QTemporaryDir tmp;
    ASSERT_EQ(RunTool(Tool(), kData + "/mixed.azw", tmp.path()).exitCode, 0);
    const QString html = QString::fromUtf8(ReadAll(tmp.path() + "/mixed.html"));
    // This rule turns off the outline entries that headings would otherwise make.
    EXPECT_TRUE(html.contains("h1, h2, h3, h4, h5, h6 { bookmark-level: none; }"));
    for (const char* rule : {"[id=\"ch1\"] { bookmark-level: 2; bookmark-label: \"Chapter 1. Loomings\"; }",
                             "[id=\"ch3\"] { bookmark-level: 2; bookmark-label: \"Chapter 3. Words from Afar\"; }",
                             "[id=\"part2\"] { bookmark-level: 1; bookmark-label: \"Part Two\"; }"})
        EXPECT_TRUE(html.contains(rule)) << rule;

    QTemporaryDir bare;
    ASSERT_EQ(RunTool(Tool(), kData + "/bare.azw", bare.path()).exitCode, 0);
    // bare.azw has no table of contents of its own, so its headings must still make the outline.
    EXPECT_FALSE(QString::fromUtf8(ReadAll(bare.path() + "/bare.html")).contains("bookmark-level: none"));
}

TEST(Mobi2Html, PageBreaksAndBlockPicturesGetPagesOfTheirOwn)
{
    for (const char* file : {"toc.azw", "toc_mobi7.azw"}) {
        QTemporaryDir tmp;
        ASSERT_EQ(RunTool(Tool(), kData + "/" + file, tmp.path()).exitCode, 0);
        const QString html
            = QString::fromUtf8(ReadAll(tmp.path() + "/" + QFileInfo(file).completeBaseName() + ".html"));
        // Exactly two page-break elements are expected in each book.
        EXPECT_EQ(html.count("<div class=\"m2h-pagebreak\"></div>"), 2) << file; // the trailing one is dropped
        EXPECT_TRUE(html.contains(QRegularExpression("\\.m2h-pagebreak \\{[^}]*page-break-before: always")));
    }
    QTemporaryDir tmp;
    ASSERT_EQ(RunTool(Tool(), kData + "/basic.azw", tmp.path()).exitCode, 0);
    const QString html = QString::fromUtf8(ReadAll(tmp.path() + "/basic.html"));
    // Cover, the picture of chapter one and the one of chapter two.
    EXPECT_EQ(html.count(QRegularExpression("<div class=\"m2h-picture[^\"]*\">(<p>|<div>)?<img")), 3);
    EXPECT_TRUE(html.contains(
        QRegularExpression("\\.m2h-picture \\{[^}]*page-break-before: always; page-break-after: always")));
    EXPECT_TRUE(html.contains("max-width: 100%"));
    // The book's own CSS flow is inlined.
    EXPECT_TRUE(html.contains("p.note { font-style: italic;"));
}

// What the PDF-to-HTML step would otherwise reorder or lose: a picture with its caption in one
// block, list markers, ruby readings, vertical writing.
TEST(Mobi2Html, CaptionedPicturesListsRubyAndVerticalWritingKeepTheirOrder)
{
    // The styles book holds a captioned map, a paragraph with an inline GIF icon, ruby text and
    // vertical writing.
    QTemporaryDir tmp;
    ASSERT_EQ(RunTool(Tool(), kData + "/styles.azw", tmp.path()).exitCode, 0);
    const QString html = QString::fromUtf8(ReadAll(tmp.path() + "/styles.html"));
    // The captioned map starts a page; the paragraph with an icon in its text does not.
    EXPECT_TRUE(html.contains(
        QRegularExpression("<div class=\"m2h-pagebreak\"></div><blockquote[^>]*><img src=\"image\\d+\\.jpg\"")));
    // The paragraph that carries the icon must not be given a page of its own.
    EXPECT_FALSE(html.contains(QRegularExpression("m2h-pagebreak\"></div><p[^>]*>A paragraph with a small")));
    // The GIF icon must not be wrapped as a block picture.
    EXPECT_FALSE(html.contains(QRegularExpression("m2h-picture\"><[^>]*><img src=\"image\\d+\\.gif\"")));
    EXPECT_TRUE(html.contains(QString::fromUtf8("<rt>かんじ</rt>")));
    // Our rules come after the book's own vertical writing.
    const int own = html.indexOf("list-style-position: inside !important");
    EXPECT_GT(own, html.indexOf("writing-mode: vertical-rl"));
    // Searching from own requires each override to sit in the same later block as the list rule,
    // so it follows the book's own styles.
    for (const char* rule :
         {"writing-mode: horizontal-tb !important", "rp { display: none", "rt::before { content: \"(\""})
        EXPECT_GT(html.indexOf(rule, own), own) << rule;
}

TEST(Mobi2Html, OutputNameFollowsTheBookNameWhateverItHolds)
{
    QTemporaryDir tmp;
    // Quotes, $() and an extra dot test that the name is used as given. completeBaseName drops
    // only .mobi, so the output is "My 'odd' $(book) \"v2\".copy.html".
    const QString name = "My 'odd' $(book) \"v2\".copy.mobi";
    ASSERT_TRUE(QFile::copy(kData + "/basic.azw", tmp.path() + "/" + name));
    const RunResult r = RunTool(Tool(), tmp.path() + "/" + name, tmp.path() + "/out");
    ASSERT_EQ(r.exitCode, 0) << r.stdErr.toStdString();
    EXPECT_TRUE(QFile::exists(tmp.path() + "/out/My 'odd' $(book) \"v2\".copy.html"));
}

// The language as the book gives it (the converter makes the tag of it), and an empty title for a
// book without one: the converter names it after its own file, which the tool never sees.
TEST(Mobi2Html, LanguageStaysAsGivenAndAnUntitledBookHasAnEmptyTitle)
{
    QTemporaryDir tmp;
    ASSERT_EQ(RunTool(Tool(), kData + "/hostile_text.azw", tmp.path()).exitCode, 0);
    const QString html = QString::fromUtf8(ReadAll(tmp.path() + "/hostile_text.html"));
    // en_US is kept with its underscore, in both the html lang attribute and the language meta
    // element.
    EXPECT_TRUE(html.contains("<html lang=\"en_US\">"));
    EXPECT_TRUE(html.contains("<meta name=\"language\" content=\"en_US\"/>"));

    QByteArray book = ReadAll(kData + "/kf8only.azw");
    ASSERT_TRUE(book.contains("The Lantern Keeper"));
    // The 18 spaces are the same length as the title, so every later byte of the book keeps its
    // offset.
    book.replace("The Lantern Keeper", QByteArray(18, ' '));
    QFile untitled(tmp.path() + "/Untitled Notes.azw");
    ASSERT_TRUE(untitled.open(QIODevice::WriteOnly));
    untitled.write(book);
    untitled.close();
    ASSERT_EQ(RunTool(Tool(), untitled.fileName(), tmp.path() + "/out").exitCode, 0);
    // The output is named after the copied file, not after the original fixture.
    const QString plain = QString::fromUtf8(ReadAll(tmp.path() + "/out/Untitled Notes.html"));
    EXPECT_TRUE(plain.contains("<title></title>")) << plain.left(300).toStdString();
}

TEST(Mobi2Html, APathTooLongSaysSoNotDiskFull)
{
    // The folder itself fits the system's limit; the book's file in it does not.
    QTemporaryDir tmp;
    // Appends 201-character pieces ("/" plus 200 letters) until the length reaches 3889, then one
    // last piece that brings it to exactly 4090. With a 20-character temp path, twenty pieces
    // reach 4040 and the last piece has 49 letters. The HTML's name inside it then pushes the full
    // path over the limit.
    QString folder = tmp.path();
    while (folder.size() < 4090 - 201)
        folder += "/" + QString(200, 'd');
    folder += "/" + QString(4090 - folder.size() - 1, 'e');
    ASSERT_TRUE(QDir().mkpath(folder));
    const RunResult r = RunTool(Tool(), kData + "/basic.azw", folder);
    EXPECT_NE(r.exitCode, 0);
    // The error line must give the system's reason, not a full-disk message.
    EXPECT_TRUE(r.stdErr.contains("File name too long")) << r.stdErr.toStdString();
    EXPECT_FALSE(r.stdErr.contains("disk full"));
}

// Decodes the first line of an 8-bit RGB PNG without filtering, as the tool writes it.
TEST(Mobi2Html, TransparentPngIsFlattenedOntoWhite)
{
    QTemporaryDir tmp;
    ASSERT_EQ(RunTool(Tool(), kData + "/png.azw", tmp.path()).exitCode, 0);
    const QString html = QString::fromUtf8(ReadAll(tmp.path() + "/png.html"));
    // The tool must keep the PNG format for this picture.
    ASSERT_TRUE(html.contains("src=\"image00001.png\"")); // a PNG stays a PNG
    const QByteArray png = ReadAll(tmp.path() + "/image00001.png");
    // The PNG signature, followed by the IHDR chunk type at offset 12 and the width as a
    // big-endian 32-bit value at offset 16.
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    ASSERT_EQ(png.mid(12, 4), "IHDR");
    const quint32 width = qFromBigEndian<quint32>(png.constData() + 16);
    // Byte 24 of the file is the bit depth and byte 25 the colour type; 2 is RGB without alpha.
    EXPECT_EQ(png[16 + 8], 8);
    EXPECT_EQ(png[16 + 9], 2) << "still has an alpha channel";
    const int idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    // A chunk's length is the big-endian word just before its type. Only the first IDAT chunk is
    // read.
    const quint32 len = qFromBigEndian<quint32>(png.constData() + idat - 4);
    // qUncompress expects a 4-byte big-endian size ahead of the zlib data. Each row is one filter
    // byte plus three bytes per pixel, and the size allows 120 rows: a width of 100 gives 301 ×
    // 120 = 36120.
    QByteArray zipped(4, '\0');
    qToBigEndian<quint32>((width * 3 + 1) * 120, zipped.data());
    const QByteArray pixels = qUncompress(zipped + png.mid(idat + 4, len));
    ASSERT_GE(pixels.size(), int(width * 3 + 1));
    // A filter byte of 0 means the first row is stored raw, so bytes 1 to 3 are the corner pixel's
    // red, green and blue.
    EXPECT_EQ(pixels[0], 0);
    // The corner was fully transparent: now white, not black.
    EXPECT_EQ(pixels.mid(1, 3), QByteArray(3, char(255)));
}

// A print replica's text is its PDF: written beside the HTML byte for byte, the
// HTML naming it, with the header's metadata and cover (not the PDF's own
// title and author), whatever the book's language.
TEST(Mobi2Html, PrintReplicaGivesItsPdfAsItIsWithTheHeadersMetadataAndCover)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/html";
    // Both the default mode and --reflow must give the same result.
    for (const QString& mode : {QString(), QStringLiteral("--reflow")}) {
        SCOPED_TRACE(mode.toStdString());
        QProcess p;
        p.start(Tool(),
                (mode.isEmpty() ? QStringList() : QStringList{mode}) + QStringList{kData + "/replica.azw4", folder});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        EXPECT_EQ(ReadAll(folder + "/printed.pdf"), ReadAll(kData + "/sources/replica/printed.pdf"));
        const QString html = QString::fromUtf8(ReadAll(folder + "/replica.html"));
        EXPECT_TRUE(html.contains("<meta name=\"print-replica\" content=\"printed.pdf\"/>"));
        EXPECT_TRUE(html.contains("<title>Garden Birds</title>"));
        EXPECT_TRUE(html.contains("<meta name=\"author\" content=\"Hester Wren\"/>"));
        // This text must not appear in the HTML, which shows the PDF's own metadata is not used.
        EXPECT_FALSE(html.contains("Print Shop"));
        const QRegularExpressionMatch cover
            = QRegularExpression("<meta name=\"cover\" content=\"([^\"]+)\"").match(html);
        ASSERT_TRUE(cover.hasMatch()) << html.toStdString();
        EXPECT_EQ(ReadAll(folder + "/" + cover.captured(1)), ReadAll(kData + "/sources/replica/cover.png"));
        // Emptying the folder between modes keeps files from the first run from satisfying the
        // second run's checks.
        QDir(folder).removeRecursively();
    }
}

// One input the tool must refuse. content is used only when fixture is null, and reason is the
// phrase the error line must contain.
struct BadCase {
    const char* name;
    QByteArray content; // written to a file unless `fixture` is set
    const char* fixture;
    const char* reason;
};

// Names a case with its reason when gtest prints the parameter.
void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.reason << ")";
}

class RefuseBook : public testing::TestWithParam<BadCase> { };

// The first size bytes of basic.azw; the rows use 70, 1000 and 20000.
QByteArray Truncated(int size)
{
    return ReadAll(kData + "/basic.azw").left(size);
}

// The print replica with its PDF's header changed, or cut inside its PDF.
QByteArray BrokenReplica(bool cut)
{
    // cut keeps only 5000 bytes after the start of the embedded PDF. Otherwise every "%PDF-" is
    // replaced by "%XDF-", so the PDF header is no longer recognised.
    const QByteArray book = ReadAll(kData + "/replica.azw4");
    return cut ? book.left(book.indexOf("%PDF-") + 5000) : QByteArray(book).replace("%PDF-", "%XDF-");
}

TEST_P(RefuseBook, FailsWithOneLineAndLeavesNothing)
{
    const BadCase& c = GetParam();
    QTemporaryDir tmp;
    QString book = c.fixture ? kData + "/" + c.fixture : tmp.path() + "/" + c.name;
    // missing.azw is never written, so opening it fails. empty.azw is created with nothing written
    // to it. The block closes the file before the tool reads it.
    if (!c.fixture && QString(c.name) != "missing.azw") {
        QFile f(book);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
    }
    const QString folder = tmp.path() + "/out";
    const RunResult r = RunTool(Tool(), book, folder);
    ASSERT_FALSE(r.crashed);
    EXPECT_NE(r.exitCode, 0);
    // Exactly one line of error output, which must contain the case's reason.
    EXPECT_EQ(r.stdErr.count('\n'), 1) << r.stdErr.toStdString();
    EXPECT_TRUE(r.stdErr.contains(c.reason)) << r.stdErr.toStdString();
    // After a refusal the output folder must not exist, whether the tool removed it or never
    // created it.
    EXPECT_FALSE(QFileInfo::exists(folder)) << "output folder left behind";
}

// Every fixture and every bad input through the AddressSanitizer/UBSan build of the tool.
TEST(Mobi2Html, RunsCleanUnderAddressSanitizer)
{
    // A separate build of the tool; the test is skipped when that build is absent.
    const QString asan = QStringLiteral(TAVISTEL_BIN_DIR "/../tests/mobi2html_asan");
    if (!QFileInfo::exists(asan))
        GTEST_SKIP() << "mobi2html_asan not built";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The sanitizers exit with 86 or 87 on a report and leaks are checked, so any finding breaks
    // the exit-code check below even when no report text is matched.
    env.insert("ASAN_OPTIONS", "exitcode=86:detect_leaks=1");
    env.insert("UBSAN_OPTIONS", "halt_on_error=1:exitcode=87:print_stacktrace=1");
    QTemporaryDir tmp;
    QStringList books;
    // Takes every MOBI-family fixture, including print replicas, and adds the cut copies below.
    for (const QFileInfo& fi : QDir(kData).entryInfoList({"*.azw", "*.azw3", "*.azw4"}, QDir::Files))
        books << fi.filePath();
    // Truncations at many lengths reach the loader's and parser's error paths.
    const QByteArray whole = ReadAll(kData + "/basic.azw");
    // Lengths from an empty file up to 40000 bytes; each copy gets its own file name.
    for (int size : {0, 10, 77, 78, 100, 300, 1000, 4096, 10000, 20000, 30000, 40000}) {
        const QString path = tmp.path() + QString("/cut%1.azw").arg(size);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(size));
        books << path;
    }
    for (const QString& book : books) {
        SCOPED_TRACE(book.toStdString());
        // Each book writes to its own folder, named after its base name, so runs do not share
        // output.
        const RunResult r = RunTool(asan, book, tmp.path() + "/out/" + QFileInfo(book).completeBaseName(), env);
        ASSERT_FALSE(r.crashed);
        // Only 0 (converted) and 1 (refused) are accepted, so a timeout, a crash or a sanitizer
        // exit code fails.
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode;
        EXPECT_FALSE(r.stdErr.contains("Sanitizer") || r.stdErr.contains("runtime error")) << r.stdErr.toStdString();
    }
}

// A 30-byte header followed by the text of an EPUB's mimetype entry, enough for the tool to name
// the format in its refusal.
QByteArray Epub()
{
    return QByteArray("PK\x03\x04\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                      "\x00\x08\x00\x00\x00",
                      30)
        + "mimetypeapplication/epub+zip";
}

// Each row pairs an input with the phrase its one-line error must contain. drm and rtl are stored
// fixtures; the others are written for each run, or not at all for missing.azw.
INSTANTIATE_TEST_SUITE_P(BadInput, RefuseBook,
                         testing::Values(BadCase{"drm", {}, "drm.azw", "the book is DRM-protected"},
                                         BadCase{"rtl", {}, "rtl.azw", "right to left (Hebrew)"},
                                         BadCase{"empty.azw", {}, nullptr, "the file is empty"},
                                         BadCase{"missing.azw", {}, nullptr, "cannot be opened"},
                                         BadCase{"text.azw", QByteArray(200, 'x'), nullptr, "not a MOBI book"},
                                         BadCase{"book.epub", Epub(), nullptr, "EPUB book"},
                                         BadCase{"doc.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n", nullptr,
                                                 "PDF document"},
                                         BadCase{"book.kfx",
                                                 "\xea"
                                                 "DRMION\xee"
                                                     + QByteArray(100, '\0'),
                                                 nullptr, "KFX book"},
                                         BadCase{"book.tpz", "TPZ0" + QByteArray(100, '\0'), nullptr, "Topaz book"},
                                         BadCase{"header.azw", Truncated(70), nullptr, "too short"},
                                         BadCase{"records.azw", Truncated(1000), nullptr, "damaged or truncated"},
                                         BadCase{"half.azw", Truncated(20000), nullptr, "damaged or truncated"},
                                         BadCase{"nopdf.azw4", BrokenReplica(false), nullptr,
                                                 "the book is a print replica whose PDF is damaged or missing"},
                                         BadCase{"cut.azw4", BrokenReplica(true), nullptr, "damaged or truncated"}),
                         [](const testing::TestParamInfo<BadCase>& info) {
                             // gtest accepts only letters, digits and underscores in names, so
                             // empty.azw becomes empty_azw.
                             return QString(info.param.name).replace('.', '_').toStdString();
                         });

} // namespace
