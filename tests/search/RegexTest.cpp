/*
 * Tests the searcher's own pattern dialect in two ways. Table-driven cases go through FirstMatch
 * and CollectMatches, which report positions and lengths. Other tests call Regex::Parse and
 * Regex::Match directly, checking error codes, group offsets, the end offset and the overflow
 * flag. Further tests cover how CollectMatches handles duplicates, empty matches and failures, the
 * page-header patterns that ConversionOptions carries, and texts long or tangled enough to test
 * the matcher's limits. Each table converts UTF-16 literals to QString and puts the pattern and
 * text in its failure message.
 */
#include "search/Regex.h"
#include "base/ConversionOptions.h"
#include "search/CollectMatches.h"

#include <gtest/gtest.h>

namespace {

// One row of the match table; length is compared only when position is 0 or more.
struct MatchCase {
    const char16_t* pattern;
    const char16_t* text;
    bool caseSensitive;
    int position; // -1: no match
    int length;
};

// First match of pattern in text, as the searcher sees it.
std::pair<int, int> FirstMatch(const QString& pattern, const QString& text, bool caseSensitive)
{
    // CollectMatches fills three parallel lists, so the first entry of positions and lengths
    // belongs to the same match as the first text.
    QStringList texts;
    QList<int> positions, lengths;
    // A false return (an unparsable pattern) and an empty result both become {-1, 0}, so these
    // rows cannot tell a compile error from a miss.
    if (!CollectMatches(pattern, text, true, caseSensitive, texts, positions, lengths) || texts.isEmpty())
        return {-1, 0};
    return {positions.first(), lengths.first()};
}

} // namespace

TEST(Regex, FindsTheDocumentedMatches)
{
    // Worked example: "ab|cd" on "abd" gives position 0 and length 3. So "|" picks between b and
    // c, accepting abd or acd, and plain "cd" does not match.
    const MatchCase cases[] = {
        // "|" binds to the single atoms around it.
        {u"ab|cd", u"abd", true, 0, 3},
        {u"ab|cd", u"acd", true, 0, 3},
        {u"ab|cd", u"cd", true, -1, 0},
        {u"(ab)|(cd)", u"xcd", true, 1, 2},
        {u"ab|", u"xab", true, 1, 1}, // nothing after "|": the alternation is dropped
        {u"|a", u"x|a", true, 1, 2},  // "|" with nothing before is a character
        {u"<(.|\n)*?>", u"x<b>y", true, 1, 3},
        {u"<A HREF=", u"x<a href=y", false, 1, 8},
        {u"<A HREF=", u"x<a href=y", true, -1, 0},
        {u"[A-Z]+", u"12abc3", false, 2, 3},
        {u"\\d+", u"x42y", true, 1, 2},
        {u"\\q", u"say \"hi\" now", true, 4, 4},
        {u"\\q", u"say 'hi' now", true, -1, 0},
        {u"\\w", u"12 abc!", true, 3, 3},
        {u"\\z", u"ab 0123 c", true, 3, 4},
        {u"\\h\\h", u"xx0F", true, 2, 2},
        {u"\\a\\c", u"--9z", true, 2, 2},
        {u"x\\by", u"x\ty", true, 0, 3},
        {u"a\\nb", u"a\r\nb", true, 0, 4},
        {u"a\\nb", u"a\rb", true, 0, 3},
        {u"a\\nb", u"a\nb", true, 0, 3},
        {u"\\D", u"xd5", false, 2, 1}, // ignoring case, \D reads as \d
        {u"\\t", u"a t", true, 2, 1},  // outside a set \t is the letter
        {u"[\\t]", u"a\tb", true, 1, 1},
        {u"\\.", u"ab.c", true, 2, 1},
        {u"[\\]]", u"a]b", true, 1, 1},
        {u"abc)def", u"xabcdef", true, 1, 3},
        // Lazy repetition resumes where the continuation's partial match stopped.
        {u"a.*?bc", u"abbc", true, -1, 0},
        {u"a.*?bc", u"abbc abc", true, 0, 8},
        {u"a.*?c", u"xabcbc", true, 1, 3},
        {u"a.*c", u"xabcbc", true, 1, 5},
        {u"a**", u"aa*", true, 0, 3},
        {u"a+?", u"aaa", true, 0, 1},
        {u"ba??", u"baa", true, 0, 1},
        {u"ba?", u"baa", true, 0, 2},
        {u"(ab)??c", u"abc", true, 0, 3},
        {u"[^<]*?<", u"ab<", true, 0, 3},
        {u"a!bc", u"abc ac", true, 4, 2},
        {u"{a+}-\\0", u"aa-aa", true, 0, 5},
        {u"{a+}-\\0", u"aa-a", true, 1, 3},
        {u"{ab}\\0", u"xabAB", false, 1, 4},
        {u"ab$", u"abxab", true, 3, 2},
        {u"ab$", u"abx", true, -1, 0},
        {u"a$b", u"a$b", true, 0, 3}, // "$" not at the end is a character
        {u"^ab", u"xab", true, -1, 0},
        {u"^ab", u"abx", true, 0, 2},
        {u"x^", u"ax^", true, 1, 2},
    };
    for (const MatchCase& c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        const QString text = QString::fromUtf16(c.text);
        const auto [position, length] = FirstMatch(pattern, text, c.caseSensitive);
        EXPECT_EQ(position, c.position) << pattern.toStdString() << " in " << text.toStdString();
        // A miss leaves length 0, so only expected matches have their length checked.
        if (c.position >= 0) {
            EXPECT_EQ(length, c.length) << pattern.toStdString() << " in " << text.toStdString();
        }
    }
}

// Each pattern gets a fresh Regex parsed case-sensitively. The exact code is compared, ErrNone
// included, for patterns such as "a**" and "abc)def" that look odd but compile.
TEST(Regex, ReportsCompileErrors)
{
    const struct {
        const char16_t* pattern;
        RegexError error;
    } cases[] = {
        {u"[a-]", ErrMissingBracket},
        {u"[abc", ErrMissingBracket},
        {u"[", ErrMissingBracket},
        {u"[]", ErrEmptyClass},
        {u"[^]", ErrEmptyClass},
        {u"[z-a]", ErrBadRange},
        {u"(a*)*", ErrEmptyRepeat},
        {u"(a?)+", ErrEmptyRepeat},
        {u"!a*", ErrEmptyRepeat},
        {u"(ab", ErrMissingParen},
        {u"(ab}", ErrMissingParen},
        {u"{ab", ErrMissingBrace},
        {u"\\1", ErrBadBackReference},
        {u"{a}\\1", ErrBadBackReference},
        {u"a**", ErrNone},
        {u"(a*)?", ErrNone},
        {u"{a}\\0", ErrNone},
        {u"abc)def", ErrNone},
    };
    for (const auto& c : cases) {
        Regex regex;
        EXPECT_EQ(regex.Parse(QString::fromUtf16(c.pattern), true), c.error)
            << QString::fromUtf16(c.pattern).toStdString();
    }
    // A null QString has its own code, apart from every syntax error in the table.
    Regex regex;
    EXPECT_EQ(regex.Parse(QString(), true), ErrNullPattern);
}

TEST(Regex, ReportsMatchedTextAndGroupsInTheCallersCase)
{
    Regex regex;
    // Parsed with case ignored, so the lowercase pattern must match "<A HREF>".
    ASSERT_EQ(regex.Parse(QStringLiteral("<a {[a-z]+}>"), false), ErrNone);
    RegexMatchContext context;
    int end = 0;
    const QString text = QStringLiteral("x<A HREF>y");
    // Match reports the start in context.matchStart and writes the end through the pointer; here
    // "<A HREF>" spans 1 to 9, eight characters.
    ASSERT_TRUE(regex.Match(text, context, &end));
    EXPECT_EQ(context.matchStart, 1);
    EXPECT_EQ(end, 9);
    // The one brace group yields a start and an end offset. Slicing the original text with them
    // gives "HREF" in capitals, so the offsets index the caller's text as given.
    ASSERT_EQ(context.groups.size(), 2u);
    EXPECT_EQ(text.mid(context.groups[0], context.groups[1] - context.groups[0]), QStringLiteral("HREF"));
}

TEST(CollectMatches, SkipsRepeatedTextsUnderTheSearchCaseRule)
{
    // "<b>" occurs at 0 and 4. Case-sensitively "<B>" at 8 never matches; ignoring case it matches
    // but counts as a repeat of "<b>". So both runs keep one text at position 0.
    for (const bool caseSensitive : {true, false}) {
        QStringList texts;
        QList<int> positions, lengths;
        ASSERT_TRUE(CollectMatches(QStringLiteral("<b>"), QStringLiteral("<b>x<b>y<B>"), false, caseSensitive, texts,
                                   positions, lengths));
        EXPECT_EQ(texts, QStringList{QStringLiteral("<b>")});
        EXPECT_EQ(positions, QList<int>{0});
    }

    // Starts non-empty to show that the output lists are cleared even when CollectMatches returns
    // false.
    QStringList texts{QStringLiteral("stale")};
    QList<int> positions, lengths;
    EXPECT_FALSE(CollectMatches(QString(), QStringLiteral("x"), false, true, texts, positions, lengths));
    EXPECT_TRUE(texts.isEmpty());
    // A null text and an unparsable pattern both make CollectMatches return false.
    EXPECT_FALSE(CollectMatches(QStringLiteral("x"), QString(), false, true, texts, positions, lengths));
    EXPECT_FALSE(CollectMatches(QStringLiteral("[x"), QStringLiteral("x"), false, true, texts, positions, lengths));
    // A valid pattern that finds nothing still returns true, with empty lists: success here means
    // the search ran, not that it found anything.
    EXPECT_TRUE(CollectMatches(QStringLiteral("y"), QStringLiteral("x"), false, true, texts, positions, lengths));
    EXPECT_TRUE(texts.isEmpty());
}

TEST(CollectMatches, MovesOnAfterEmptyMatches)
{
    QStringList texts;
    QList<int> positions, lengths;
    ASSERT_TRUE(CollectMatches(QStringLiteral("a*"), QStringLiteral("baab"), false, true, texts, positions, lengths));
    // The empty text at 0, then "aa" at 1; later empty matches repeat the first text.
    EXPECT_EQ(texts, (QStringList{QString(), QStringLiteral("aa")}));
    // One position per kept text: 0 for the empty match and 1 for "aa".
    EXPECT_EQ(positions, (QList<int>{0, 1}));
}

TEST(Regex, PageHeaderPatternsOfTheOptions)
{
    // The patterns come from options built for an .azw to .epub pair and pass through
    // UnescapeControls before they are matched.
    ConversionOptions options(QStringLiteral("a.azw"), QStringLiteral("a.epub"));
    const QString number = UnescapeControls(options.numberPattern->pattern);
    const QString heading = UnescapeControls(options.headingPattern->pattern);
    // Worked length: "<b>3</b><br>\r\n" is 14 characters and "The Storm<br>\r\n" is 15, so 29
    // covers both lines in either order. The same texts with bare "\n" must not match.
    const struct {
        const QString& pattern;
        const char16_t* text;
        int length; // -1: no match at 0
    } cases[] = {
        {number, u"<b>XIV</b><br>", 14},
        {number, u"<b></b><br>", 11},
        {number, u"<b>14</b><br>", 13},
        {number, u"<b>14a</b><br>", -1},
        {heading, u"<b>3</b><br>\r\nThe Storm<br>\r\n", 29},
        {heading, u"The Storm<br>\r\n<b>3</b><br>\r\n", 29},
        {heading, u"<b>3</b><br>\nThe Storm<br>\n", -1},
        {heading, u"The Storm<br>\n<b>3</b><br>\n", -1},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto [position, length] = FirstMatch(c.pattern, text, false);
        // A negative length requires no match anywhere, not just none at position 0.
        if (c.length < 0) {
            EXPECT_EQ(position, -1) << text.toStdString();
        } else {
            EXPECT_EQ(position, 0) << text.toStdString();
            EXPECT_EQ(length, c.length) << text.toStdString();
        }
    }
}

TEST(Regex, LongTextsNeedNoDeepRecursion)
{
    // n is 10,485,760 characters.
    const int n = 10 * 1024 * 1024;
    QString open = QStringLiteral("<hr") + QString(n, QLatin1Char('x'));
    // Without a closing ">", the lazy loop has to walk every one of the x's before the match
    // fails.
    EXPECT_EQ(FirstMatch(QStringLiteral("<hr(.|\n)*?>"), open, false).first, -1);

    open.append(QLatin1Char('>'));
    // Once ">" is appended, the match is the whole string: 3 + n + 1 characters.
    const auto [position, length] = FirstMatch(QStringLiteral("<hr(.|\n)*?>"), open, false);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(length, open.size());

    const QString plain(n, QLatin1Char('y'));
    // No "<hr" at all: no start position gets past the first character.
    EXPECT_EQ(FirstMatch(QStringLiteral("<hr(.|\n)*?>"), plain, false).first, -1);
    // Each of the 4096 start positions lets "[^<]*?" stretch to the end before failing for want of
    // a "z".
    EXPECT_EQ(FirstMatch(QStringLiteral("y[^<]*?z"), plain.left(4096), true).first, -1);
}

TEST(Regex, RunawayBacktrackingGivesUpInsteadOfHanging)
{
    // Each line feed doubles the work of a failing "(.|\n)*?" attempt.
    QString text = QStringLiteral("<hr");
    // Worked numbers: 200 "x\n" pairs mean about 2^200 paths, far beyond any budget.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("x\n");
    Regex regex;
    ASSERT_EQ(regex.Parse(QStringLiteral("<hr(.|\n)*?>"), false), ErrNone);
    RegexMatchContext context;
    int end = 0;
    // Giving up is reported as no match with context.overflow set, so a caller can tell it from a
    // real miss.
    EXPECT_FALSE(regex.Match(text, context, &end));
    EXPECT_TRUE(context.overflow);

    // A few line feeds are explored in full and the answer stays exact.
    const QString few = QStringLiteral("<hr\n\n\nx");
    // Reusing the context shows that a later Match clears overflow. Three line feeds mean about
    // 2^3 paths, explored in full.
    EXPECT_FALSE(regex.Match(few, context, &end));
    EXPECT_FALSE(context.overflow);
    EXPECT_TRUE(regex.Match(few + QStringLiteral(">"), context, &end));
    // "<hr\n\n\nx>" is 8 characters: few.size() is 7, plus the ">".
    EXPECT_EQ(end, few.size() + 1);
}
