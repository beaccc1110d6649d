// The tool's text helpers, compiled into the test directly (the tool is a separate program).
#include "../../tools/mobi2html/TextUtil.cpp"

#include <gtest/gtest.h>

namespace {

// Each case pairs an input with the W3CDTF text expected. ISO dates, full or partial, pass through
// unchanged, and a month name with a year is reordered: "March 14, 2011" gives "2011-03-14". An
// impossible month and day keep only the year, so "2011-13-40" gives "2011". Input with no year,
// such as "12/25", gives an empty result.
TEST(Mobi2HtmlText, PublishingDatesBecomeW3cdtf)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"2011-03-14", "2011-03-14"},
        {"2011-03-14T08:00:00+00:00", "2011-03-14T08:00:00+00:00"},
        {"2009-06", "2009-06"},
        {"2011", "2011"},
        {"March 2011", "2011-03"},
        {"14 March 2011", "2011-03-14"},
        {"March 14, 2011", "2011-03-14"},
        {"2011-13-40", "2011"},
        {"sometime", ""},
        {"", ""},
        {"12/25", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m2h::ToW3cDate(c.in), c.out) << c.in;
}

// Each rejected input is run through RepairUtf8 and then checked with the same IsValidUtf8, so the
// repair is tested against the validator and not against a fixed string.
TEST(Mobi2HtmlText, Utf8CheckAndRepair)
{
    EXPECT_TRUE(m2h::IsValidUtf8("Café 物語 \xEF\xBF\xBD"));
    for (const char* bad : {"\xC3", "caf\xE9", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80", "ab\xE2\x82"}) {
        EXPECT_FALSE(m2h::IsValidUtf8(bad)) << bad;
        EXPECT_TRUE(m2h::IsValidUtf8(m2h::RepairUtf8(bad))) << bad;
    }
    EXPECT_EQ(m2h::Cp1252ToUtf8("\x80 \x93q\x94 caf\xE9 \x81"), "€ “q” café \xEF\xBF\xBD");
}

TEST(Mobi2HtmlText, EscapingForHtmlAndCss)
{
    // The control character becomes a space rather than an entity.
    EXPECT_EQ(m2h::EscapeHtml("a<b>&\"c\x01"), "a&lt;b&gt;&amp;&quot;c ");
    // The result is wrapped in double quotes. Quotes, backslash, < and > become CSS hex escapes,
    // so "</style>" cannot close a style element. Each escape ends with a space so that a
    // following hex letter is not read into it.
    EXPECT_EQ(m2h::CssString("say \"hi\"\\</style>"), "\"say \\22 hi\\22 \\5c \\3c /style\\3e \"");
}

// Contents labels are stored as the book's NCX held them: their references are decoded once.
TEST(Mobi2HtmlText, ReferencesAreDecodedOnce)
{
    // Only one layer of references is decoded, so "AT&amp;amp;T" yields "AT&amp;T". Unknown,
    // empty, zero, surrogate and out-of-range references, and a bare ampersand, stay exactly as
    // written.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"Ada&#x27;s notes", "Ada's notes"},
        {"AT&amp;T", "AT&T"},
        {"AT&amp;amp;T", "AT&amp;T"},
        {"&amp;#x27;", "&#x27;"},
        {"caf&#233; &#xE9;t&#XE9;", "café été"},
        {"&lt;Ctrl&gt; &quot;Alt&quot; &apos;", "<Ctrl> \"Alt\" '"},
        {"a&nbsp;b&rsquo;", "a\u00A0b\u2019"},
        {"Tom & Jerry", "Tom & Jerry"},
        {"&amp b;", "&amp b;"},
        {"&unknown; &; &#; &#x; &#0; &#xD800; &#x110000; &#99999999999;",
         "&unknown; &; &#; &#x; &#0; &#xD800; &#x110000; &#99999999999;"},
        {"&", "&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m2h::DecodeReferences(c.in), c.out) << c.in;
}

TEST(Mobi2HtmlText, UnusableLinksAndScriptTextAreFound)
{
    // Script schemes are caught regardless of case and of whitespace inside them, and so are a
    // drive path and an unknown scheme.
    for (const char* href : {"javascript:alert(1)", "JavaScript:void(0)", " java\tscript:x", "javascript\n:x",
                             "kindlepos:fidw:000:offw:00", "c:\\books\\a.html", "x-app:open"})
        EXPECT_TRUE(m2h::IsUnusableLink(href)) << href;
    // A colon after a slash or after "#" does not make a scheme, and "javascript" without a colon
    // is not flagged.
    for (const char* href : {"#chapter1", "part0002.html#x", "https://example.org/", "HTTP://example.org/",
                             "mailto:a@example.org", "javascript", "notes.html", "a/b:c.html", "#x:y"})
        EXPECT_FALSE(m2h::IsUnusableLink(href)) << href;

    const struct {
        std::string_view text;
        // Each end is the offset just past the element's closing tag. For "a</scripts></script>b",
        // "</scripts>" does not count, which gives 20. Unclosed text gives its own length, 12.
        size_t end; // from 0, for "script"
    } cases[] = {
        {"var a = 1;</script><p>", 19},
        {"if (a</b) x();</SCRIPT >after", 24},
        {"a</scripts></script>b", 20},
        {"never closed", 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m2h::EndOfElementText(c.text, 0, "script"), c.end) << c.text;
}

} // namespace

// The PDF step loses direction overrides: the characters come out as a reader sees them, marked
// as laid out by a left-to-right override.
TEST(Mobi2HtmlText, DirectionOverridesAreLaidOutInTheText)
{
    // Latin text under a right-to-left override is reversed and re-marked as left-to-right, so
    // "abc def" becomes "fed cba". An open override is closed at the end of the text, and
    // references and combining marks move as whole units.
    const struct {
        const char* name;
        const char* in;
        const char* out;
    } cases[] = {
        {"no override", "plain text", "plain text"},
        {"right-to-left override", "After \u202Eabc def\u202C normal.", "After \u202Dfed cba\u202C normal."},
        {"to the end of the text", "x \u202Eab", "x \u202Dba\u202C"},
        {"references and marks stay whole", "\u202Ea&amp;e\u0301(b)\u202C", "\u202D(b)e\u0301&amp;a\u202C"},
        {"left-to-right override loses its controls", "\u202Dabc\u202C!", "abc!"},
        {"right-to-left letters keep their override", "\u202E\u05E9\u05DC\u202C", "\u202E\u05E9\u05DC\u202C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m2h::ResolveOverrides(c.in), c.out) << c.name;
}
