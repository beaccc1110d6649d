/*
 * Table-driven tests for free text helpers that work on page markup. Each case pairs an input with
 * the exact string or list expected, and the streamed message names the input that failed. The
 * XHTML repair test judges well-formedness and a few substrings rather than exact output, except
 * for input that is already well formed.
 */
#include "pages/SegmentText.h"
#include "pages/XhtmlRepair.h"

#include <gtest/gtest.h>

namespace {

TEST(SegmentTextTest, AddImageAltStaysInsideTheTag)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // An alt attribute is added only where it is missing, and the added one comes with a closing "
    // />" even when the tag was left open. An img tag cut off before its ">" and text with a lone
    // slash pass unchanged.
    const Case cases[] = {
        {"<img src=\"x.jpg\"/>", "<img src=\"x.jpg\" alt=\"\" />"},
        {"<img src=\"x.jpg\">", "<img src=\"x.jpg\" alt=\"\" />"},
        {"<img src=\"x.jpg\">Text<br/>", "<img src=\"x.jpg\" alt=\"\" />Text<br/>"},
        {"<img src=\"pics/x.jpg\">", "<img src=\"pics/x.jpg\" alt=\"\" />"},
        {"<img src=\"pics/x.jpg\"/>", "<img src=\"pics/x.jpg\" alt=\"\" />"},
        {"a<img src=\"a.png\"/><img src=\"b/c.png\">z",
         "a<img src=\"a.png\" alt=\"\" /><img src=\"b/c.png\" alt=\"\" />z"},
        {"<img src=\"x.jpg\" alt=\"cat\"/>", "<img src=\"x.jpg\" alt=\"cat\"/>"},
        {"<img src=\"x.jpg\"", "<img src=\"x.jpg\""},
        {"no picture/", "no picture/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddImageAlt(c.in), QString(c.out)) << c.in;
}

TEST(SegmentTextTest, SplitTextAndTrailingBreak)
{
    struct Case {
        const char* in;
        QStringList pieces;
        const char* ensured;
    };
    // SplitText keeps a leading empty piece ("<br/>abc" gives "" and "abc") but gives no trailing
    // empty one after a final break. Text with no break gives no pieces, yet EnsureTrailingBreak
    // still appends one, keeping a blank page; empty text stays empty.
    const Case cases[] = {
        {"a<br/>b", {"a", "b"}, "a<br/>b<br/>"},
        {"a<br/>", {"a"}, "a<br/>"},
        {"a<br/><br/>", {"a", "<br/>"}, "a<br/><br/><br/>"},
        {"<br/>abc", {"", "abc"}, "<br/>abc<br/>"},
        {"x<br/>y<br/>z<br/>", {"x", "y", "z"}, "x<br/>y<br/>z<br/>"},
        // No break at all: no pieces, but the page is kept (a blank page).
        {"<a id=\"p5\"></a>", {}, "<a id=\"p5\"></a><br/>"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitText(c.in, "<br/>"), c.pieces) << c.in;
        EXPECT_EQ(EnsureTrailingBreak(c.in), QString(c.ensured)) << c.in;
    }
    // RemoveLineFeeds drops CR and LF whether paired or alone. SplitText also splits a link into
    // its file and its fragment.
    EXPECT_EQ(RemoveLineFeeds("a\r\nb\nc\r"), "abc");
    EXPECT_EQ(SplitText("books.html#5", "#"), QStringList({"books.html", "5"}));
}

TEST(SegmentTextTest, IsTextTitleCountsLettersOfAnyScript)
{
    struct Case {
        QString title;
        bool text;
    };
    // Letters of any script count, including those outside the BMP, and they must be more than
    // half. "Ελλάδα 1821–1830" has six letters against eight digits, so it is not text; "Ā1" is
    // one of two, not more than half; a title with no letters at all is never text.
    const Case cases[] = {
        {"1234", false},
        {"***", false},
        {"", false},
        {"Chapter 1", true},
        {"azAZ", true},
        {"1.1 A section", true},
        {QString::fromUtf8("Κεφάλαιο 2"), true},
        {QString::fromUtf8("Глава 3"), true},
        {QString::fromUtf8("第四章 日本"), true},
        {QString::fromUtf8("Ελλάδα 1821–1830"), false}, // digits outweigh the letters
        {QString::fromUtf8("§§§ 12"), false},
        {QString::fromUtf8("Ā1"), false},   // one of two: not more than half
        {QString::fromUtf8("𝒜𝒜𝒜 1"), true}, // letters outside the BMP
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTextTitle(c.title), c.text) << c.title.toStdString();
}

TEST(SegmentTextTest, PlainLabelDecodesReferencesAndDropsTags)
{
    struct Case {
        QString in;
        QString out;
    };
    // Only well-formed references are decoded, decimal, hex or the named ones shown; an unknown
    // name or bad hex digits stay as written. &#160; comes out as an ordinary blank, and runs of
    // whitespace collapse with the ends trimmed.
    const Case cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"<b>One</b>&#160;<i>two</i>", "One two"},
        {"&lt;tag&gt; &quot;q&quot; &#x41;&#66;", "<tag> \"q\" AB"},
        {"AT&T; &bogus; &#xZZ;", "AT&T; &bogus; &#xZZ;"},
        {"  a \t b  ", "a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainLabel(c.in), c.out) << c.in.toStdString();
    // AnchorId prefixes "p" and turns blanks and quotes into underscores, so "a b\"c" becomes
    // "pa_b_c".
    EXPECT_EQ(AnchorId("5"), "p5");
    EXPECT_EQ(AnchorId("a b\"c"), "pa_b_c");
}

TEST(XhtmlRepairTest, RepairsPopplerTagSoup)
{
    // Each input is first checked to be ill-formed, so a case that stopped being soup fails
    // instead of passing trivially.
    const QString cases[] = {
        // Overlapping link and bold, as poppler writes them.
        "<b><a href=\"part0.html#p2\"><i>x</i></b><b> </b></a>y<br/>",
        // A bare ampersand in a link.
        "<a href=\"https://example.com/?a=1&b=2\">web</a><br/>",
        // Unquoted attribute, unclosed picture, named entity.
        "<a id=p5></a><img src=\"x.png\">caf&eacute;&nbsp;<br>",
    };
    for (const QString& soup : cases) {
        ASSERT_FALSE(IsWellFormedFragment(soup)) << soup.toStdString();
        const QString repaired = RepairXhtml(soup);
        EXPECT_TRUE(IsWellFormedFragment(repaired)) << repaired.toStdString();
        // The repair returns a fragment, not a whole document with a body.
        EXPECT_FALSE(repaired.contains("<body")) << repaired.toStdString();
    }
    EXPECT_TRUE(RepairXhtml(cases[1]).contains("a=1&amp;b=2"));
    const QString fixed = RepairXhtml(cases[2]);
    // The unquoted id gets quotes, no name attribute is added, and &eacute; becomes the literal
    // letter, since XML predefines no such entity.
    EXPECT_TRUE(fixed.contains("id=\"p5\"")) << fixed.toStdString();
    EXPECT_FALSE(fixed.contains("name=")) << fixed.toStdString();
    EXPECT_TRUE(fixed.contains(QString::fromUtf8("café"))) << fixed.toStdString();

    // Well-formed pages pass untouched.
    const QString clean = "<a id=\"p1\"></a><b>Title</b><br/>Text &amp; more<br/>";
    // Well-formed input comes back identical, character for character.
    EXPECT_EQ(RepairXhtml(clean), clean);
}

} // namespace
