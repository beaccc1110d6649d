/*
 * Tests the HTML pattern search in two parts. The first is the free functions, which turn a
 * template with named captures such as (?<href>.*?) into a regex, split it into fields with their
 * literal text, and find one or all matches in a string along with their named values. The second
 * is PatternSearcher, which reads a file and hands out each piece between matches. Calls to
 * FindNext on one searcher go on from where the previous call stopped. After the end is reached,
 * FindNext keeps reporting the end with the same leftover text.
 */
#include "search/PatternSearch.h"
#include "search/PatternSearcher.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// kHrTemplate matches an hr tag whose attributes may run over several lines, since (.|\n) also
// takes line feeds.
const QString kLinkTemplate = QStringLiteral("<A href=(?<href>.*?)>(?<title>.*?)</A>");
const QString kHrTemplate = QStringLiteral("<hr(.|\n)*?>");

} // namespace

// Each complete named capture becomes (.|\n)*?. A template without one, or with an unclosed
// "(?<x>" as in the last case, comes back as it was.
TEST(TemplateToRegex, TurnsNamedCapturesIntoLazyAnything)
{
    const struct {
        QString in, out;
    } cases[] = {
        {kLinkTemplate, QStringLiteral("<A href=(.|\n)*?>(.|\n)*?</A>")},
        {QStringLiteral("<a name=(?<href>.*?)>"), QStringLiteral("<a name=(.|\n)*?>")},
        {QStringLiteral("<body(.|\n)*?>"), QStringLiteral("<body(.|\n)*?>")},
        {QStringLiteral("a(?<x>b"), QStringLiteral("a(?<x>b")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TemplateToRegex(c.in), c.out) << c.in.toStdString();
}

// A field's prefix is the literal text since the previous capture, so title's prefix is ">" and
// not the whole start. In the title template, ".*?" is dropped, leaving "<title>".
TEST(ParseNamedFields, TakesLiteralTextAroundEachCapture)
{
    const QList<NamedField> link = ParseNamedFields(kLinkTemplate);
    ASSERT_EQ(link.size(), 2);
    EXPECT_EQ(link[0].name, QStringLiteral("href"));
    EXPECT_EQ(link[0].prefix, QStringLiteral("<A href="));
    EXPECT_EQ(link[0].suffix, QStringLiteral(">"));
    EXPECT_EQ(link[1].name, QStringLiteral("title"));
    EXPECT_EQ(link[1].prefix, QStringLiteral(">"));
    EXPECT_EQ(link[1].suffix, QStringLiteral("</A>"));

    const QList<NamedField> info = ParseNamedFields(QStringLiteral("<title.*?>(?<info>.*?)</title>"));
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0].prefix, QStringLiteral("<title>"));
    EXPECT_EQ(info[0].suffix, QStringLiteral("</title>"));
    EXPECT_TRUE(ParseNamedFields(QStringLiteral("<hr(.|\n)*?>")).isEmpty());
}

// Flags 0 and the meaningless 0x02 both match case-sensitively, so "<A href=" misses "HREF". Value
// lookups are case-sensitive too: "HREF" gives an empty string. "<title lang=...>" still matches
// all 29 characters, but info comes back empty, because its prefix "<title>" is not in that text.
// The meta template needs `">`, which "/>" lacks. Offset 3 skips the first <b>, yet position 8
// counts from the start of the text. An empty pattern, empty text and the invalid "[x" all give no
// match.
TEST(FindFirst, FindsMatchesAndTheirNamedValues)
{
    const QString meta = QStringLiteral("<META name=\"author\" content=\"(?<content>.*?)\">");
    const QString title = QStringLiteral("<title.*?>(?<info>.*?)</title>");
    const struct {
        QString text;
        SearchPattern pattern;
        int offset;
        int position; // -1: not found
        int length;
        const char* name;
        QString value;
    } cases[] = {
        {QStringLiteral("x<A HREF=a.html#c1>One</A>"),
         {kLinkTemplate, PatternIgnoreCase},
         0,
         1,
         25,
         "href",
         QStringLiteral("a.html#c1")},
        {QStringLiteral("x<A HREF=a.html#c1>One</A>"),
         {kLinkTemplate, PatternIgnoreCase},
         0,
         1,
         25,
         "title",
         QStringLiteral("One")},
        {QStringLiteral("x<A HREF=a.html#c1>One</A>"), {kLinkTemplate, PatternIgnoreCase}, 0, 1, 25, "HREF", QString()},
        {QStringLiteral("<a href=\"b.html#5\">Two</a>"),
         {kLinkTemplate, PatternIgnoreCase},
         0,
         0,
         26,
         "href",
         QStringLiteral("\"b.html#5\"")},
        {QStringLiteral("x<A HREF=a.html#c1>One</A>"), {kLinkTemplate, 0}, 0, -1, 0, "", {}},
        {QStringLiteral("x<A HREF=a.html#c1>One</A>"), {kLinkTemplate, 0x02 /* no meaning */}, 0, -1, 0, "", {}},
        {QStringLiteral("<title lang=\"en\">Book</title>"), {title, PatternIgnoreCase}, 0, 0, 29, "info", QString()},
        {QStringLiteral("<head><TITLE>Book &amp; Co</TITLE>"),
         {title, PatternIgnoreCase},
         0,
         6,
         28,
         "info",
         QStringLiteral("Book &amp; Co")},
        {QStringLiteral("<meta name=\"author\" content=\"Jane\"/>"), {meta, PatternIgnoreCase}, 0, -1, 0, "", {}},
        {QStringLiteral("<meta name=\"author\" content=\"Jane\">"),
         {meta, PatternIgnoreCase},
         0,
         0,
         35,
         "content",
         QStringLiteral("Jane")},
        {QStringLiteral("<b>1</b><b>2</b>"),
         {QStringLiteral("<b>(?<n>.*?)</b>"), 0},
         3,
         8,
         8,
         "n",
         QStringLiteral("2")},
        // Line feeds dropped: positions count the text without them.
        {QStringLiteral("x\ny<a\nname=1></a>"),
         {QStringLiteral("<a.*?></a>"), PatternIgnoreCase | PatternDropLineFeeds},
         0,
         2,
         13,
         "",
         {}},
        {QStringLiteral("x"), {QString(), PatternIgnoreCase}, 0, -1, 0, "", {}},
        {QString(), {kHrTemplate, PatternIgnoreCase}, 0, -1, 0, "", {}},
        {QStringLiteral("x"), {QStringLiteral("[x"), PatternIgnoreCase}, 0, -1, 0, "", {}},
    };
    for (const auto& c : cases) {
        const MatchResult r = FindFirst(c.text, c.pattern, c.offset);
        SCOPED_TRACE(c.text.toStdString() + " / " + c.pattern.text.toStdString());
        // A miss leaves the result wholly empty: position 0, no text and no fields.
        if (c.position < 0) {
            EXPECT_FALSE(r.found);
            EXPECT_EQ(r.position, 0);
            EXPECT_TRUE(r.text.isEmpty());
            EXPECT_TRUE(r.fields.isEmpty());
            continue;
        }
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.position, c.position);
        EXPECT_EQ(r.length, c.length);
        // With PatternDropLineFeeds, position and length refer to the text with line feeds
        // removed. For example, "x\ny<a\nname=1></a>" becomes "xy<aname=1></a>", where the tag
        // starts at 2 and is 13 long.
        QString searched = c.text;
        if (c.pattern.flags & PatternDropLineFeeds)
            searched.remove(QLatin1Char('\n'));
        EXPECT_EQ(r.text, searched.mid(c.position, c.length));
        // An empty name means only position and length are checked.
        if (*c.name) {
            EXPECT_EQ(r.Value(QString::fromLatin1(c.name)), c.value);
        }
    }
}

// Two identical "<a name=x>" matches give one result. In the second text, "<A NAME=z>" at 12 is
// skipped by the case-sensitive 0x02 flags, so y is found at 22, right after that tag's ten
// characters.
TEST(FindAll, CollectsDistinctMatchesInTextOrder)
{
    const SearchPattern anchors{QStringLiteral("<a name=(?<href>.*?)>"), 0x02};
    const QList<MatchResult> same = FindAll(QStringLiteral("<a name=x>a<a name=x>b"), anchors);
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same[0].Value(QStringLiteral("href")), QStringLiteral("x"));

    const QList<MatchResult> two = FindAll(QStringLiteral("p<a name=x>a<A NAME=z><a name=y>b"), anchors);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].position, 1);
    EXPECT_EQ(two[0].Value(QStringLiteral("href")), QStringLiteral("x"));
    EXPECT_EQ(two[1].position, 22);
    EXPECT_EQ(two[1].Value(QStringLiteral("href")), QStringLiteral("y"));

    const QString outline
        = QStringLiteral("<li><a href=\"b.html#1\">One</a></li><li><a href=\"b.html#2\">Two</a></li>");
    const QList<MatchResult> links = FindAll(outline, {kLinkTemplate, PatternIgnoreCase});
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[1].Value(QStringLiteral("href")), QStringLiteral("\"b.html#2\""));
    EXPECT_EQ(links[1].Value(QStringLiteral("title")), QStringLiteral("Two"));
    // Flags 0 match case-sensitively, so the upper-case "<A href=" finds none of the lower-case
    // links.
    EXPECT_TRUE(FindAll(outline, {kLinkTemplate, 0}).isEmpty());
    EXPECT_TRUE(FindAll(QString(), anchors).isEmpty());
}

namespace {

// Runs FindNext over the bytes until atEnd; returns (before, matched) pairs,
// the final rest last with an empty match.
QList<std::pair<QString, QString>> Scan(const QByteArray& bytes, const QString& templ)
{
    // The bytes are written to a temporary file and read back through a fresh QFile, so the
    // searcher reads from a real file stream.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    QFile in(path);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    PatternSearcher searcher(&in);
    QList<std::pair<QString, QString>> parts;
    for (;;) {
        const ScanResult r = searcher.FindNext(templ);
        parts.append({r.before, r.matched});
        if (r.atEnd) {
            // One more call after the end must repeat the same leftover text with an empty match.
            const ScanResult again = searcher.FindNext(templ);
            EXPECT_TRUE(again.atEnd);
            EXPECT_EQ(again.before, r.before);
            EXPECT_TRUE(again.matched.isEmpty());
            break;
        }
    }
    return parts;
}

using Parts = QList<std::pair<QString, QString>>;

} // namespace

// Runs of 8189 to 8191 bytes of 'a' put the tag, the repeated "<h" or the two-byte é across byte
// 8192. The unclosed "<hr" stretches lazily to the next ">", so its match takes in all 20000 line
// feeds, then "b<hr>". Without any later ">", no match is found, and everything comes back as
// leftover text.
TEST(PatternSearcher, HandsOutTheTextBetweenMatches)
{
    const QString euros(4000, QChar(0x20AC)); // 12000 bytes without any ASCII byte
    const struct {
        const char* what;
        QByteArray bytes;
        Parts parts;
    } cases[] = {
        {"small file", "one<hr>two<HR/>three", {{"one", "<hr>"}, {"two", "<HR/>"}, {"three", ""}}},
        {"no match", "just text", {{"just text", ""}}},
        {"empty file", "", {{"", ""}}},
        {"match straddles the first chunk",
         QByteArray(8190, 'a') + "<hr\nclass=x>b",
         {{QString(8190, QLatin1Char('a')), "<hr\nclass=x>"}, {"b", ""}}},
        {"tag opening repeated across chunks",
         QByteArray(8189, 'a') + "<h<hr>b",
         {{QString(8189, QLatin1Char('a')) + "<h", "<hr>"}, {"b", ""}}},
        {"two-byte character cut by the chunk end",
         QByteArray(8191, 'a') + "\xC3\xA9<hr>z",
         {{QString(8191, QLatin1Char('a')) + QChar(0xE9), "<hr>"}, {"z", ""}}},
        {"chunk without ASCII", euros.toUtf8() + "<hr>end", {{euros, "<hr>"}, {"end", ""}}},
        {"unclosed separator over many lines",
         "a<hr" + QByteArray(20000, '\n') + "b<hr>c",
         {{"a", "<hr" + QString(20000, QLatin1Char('\n')) + "b<hr>"}, {"c", ""}}},
        {"unclosed separator to the end",
         "a<hr" + QByteArray(20000, '\n'),
         {{"a<hr" + QString(20000, QLatin1Char('\n')), ""}}},
        {"many chunks, match at the end",
         QByteArray(50000, 'x') + "<hr/>",
         {{QString(50000, QLatin1Char('x')), "<hr/>"}, {"", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Scan(c.bytes, kHrTemplate), c.parts);
    }
}

// The first call finds the body tag and skips the head. The calls after it cut at each hr. The
// "\n</body></html>" after the last hr only arrives with the end result, so it is not in pages.
TEST(PatternSearcher, SkipsTheHeadThenCutsAtSeparators)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.html"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<html><head><title>T</title></head>\n<BODY bgcolor=\"#A0A0A0\"\nvlink=\"blue\">\n"
              "<a name=1></a>P1<br/>\n<hr/>\n<a name=2></a>P2<br/>\n<hr/>\n</body></html>");
    out.close();
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    {
        // The searcher lives in an inner block, so it is gone before the isOpen check below.
        PatternSearcher searcher(&in);
        const ScanResult head = searcher.FindNext(QStringLiteral("<body(.|\n)*?>"));
        EXPECT_EQ(head.before, QStringLiteral("<html><head><title>T</title></head>\n"));
        EXPECT_EQ(head.matched, QStringLiteral("<BODY bgcolor=\"#A0A0A0\"\nvlink=\"blue\">"));
        QStringList pages;
        for (ScanResult r = searcher.FindNext(kHrTemplate); !r.atEnd; r = searcher.FindNext(kHrTemplate))
            pages.append(r.before);
        EXPECT_EQ(
            pages,
            (QStringList{QStringLiteral("\n<a name=1></a>P1<br/>\n"), QStringLiteral("\n<a name=2></a>P2<br/>\n")}));
    }
    EXPECT_FALSE(in.isOpen()); // the searcher closes its stream
}

// A file that failed to open, and a null stream, both report the end at once with no text.
TEST(PatternSearcher, UnreadableStreamReadsAsEmpty)
{
    QFile missing(QStringLiteral("/nonexistent/tavistel/page.html"));
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    PatternSearcher searcher(&missing);
    const ScanResult r = searcher.FindNext(kHrTemplate);
    EXPECT_TRUE(r.atEnd);
    EXPECT_TRUE(r.before.isEmpty());

    PatternSearcher none(nullptr);
    EXPECT_TRUE(none.FindNext(kHrTemplate).atEnd);
}

TEST(PatternSearcher, StreamsTenMegabytesWithoutASeparator)
{
    QByteArray bytes;
    const QByteArray line("<b>Line</b> of text &#160; <i>x</i><br/>\n");
    while (bytes.size() < 10 * 1024 * 1024)
        bytes += line;
    const Parts parts = Scan(bytes + "<hr>tail", kHrTemplate);
    ASSERT_EQ(parts.size(), 2);
    // Every byte is ASCII, so the character count of the leftover text equals the byte count of
    // the input.
    EXPECT_EQ(parts[0].first.size(), bytes.size());
    EXPECT_EQ(parts[0].second, QStringLiteral("<hr>"));
    EXPECT_EQ(parts[1].first, QStringLiteral("tail"));
}
