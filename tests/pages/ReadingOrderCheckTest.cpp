/*
 * Tests ReadingOrderCheck, which compares the renderer's lines of the book with the page text in
 * reading order. Lost then reports the passages the page did not give back as the book has them.
 * Each case adds the book lines, then the page, then asks Lost for the exact list expected.
 */
#include "pages/ReadingOrderCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The renderer's line against the page in reading order (as the splitter
// hands it over: the tool's tags, references, a break after each line).
TEST(ReadingOrderCheckTest, NamesWhatThePagesDidNotGiveBack)
{
    // lost is the exact list Lost must return, in order; an empty list means the page kept every
    // passage.
    struct Case {
        const char* name;
        const char* book;
        const char* page;
        QStringList lost;
    };
    // Cases show what the check tolerates: tags, character references, direction marks and the
    // order of combining points. They also show how a passage is named: as the book has it (an
    // override as the reader sees it), once even when it recurs, and cut short with an ellipsis
    // when long.
    const Case cases[] = {
        {"the same line", "He said “דוד בן-גוריון” and left.", "He said “דוד בן-גוריון” and left.<br/>", {}},
        {"tags and references on the page",
         "He said \"שלום\" & left.",
         "<b>He said</b> &#34;<i>שלום</i>&#34; &amp; left.<br/>",
         {}},
        {"punctuation at the edges is not named",
         "Arabic: «مرحبا، بالعالم!» end.",
         "Arabic: «بالعالم! مرحبا،» end.<br/>",
         {"«مرحبا، بالعالم!»"}},
        {"a number on the other side", "In דוד 1948 he spoke.", "In 1948 דוד he spoke.<br/>", {"דוד 1948"}},
        {"words of one phrase swapped", "He said שלום עולם today.", "He said עולם שלום today.<br/>", {"שלום עולם"}},
        {"a bracket on the other side", "x (שלום) עולם y", "x עולם (שלום) y<br/>", {"(שלום) עולם"}},
        {"marks are not compared", "He said שלום\u200F! ok", "He said שלום! ok<br/>", {}},
        {"points in another order", "and \u05E9\u05C1\u05B8 and", "and \u05E9\u05B8\u05C1 and<br/>", {}},
        {"an override is named as it is seen",
         "A sign read \u202Dsongs to love\u202C backwards.",
         "A sign read songs to love backwards.<br/>",
         {"songs to love"}},
        {"an override to the line's end", "Then \u202Eשלום", "Then שלום<br/>", {"שלום"}},
        {"a passage named once",
         "In דוד 1948 he. In דוד 1948 she.",
         "In 1948 דוד he. In 1948 דוד she.<br/>",
         {"דוד 1948"}},
        {"a long passage is shortened",
         "x שלום עולם שלום עולם שלום עולם שלום עולם שלום עולם שלום עולם 1 y",
         "x 1 שלום עולם שלום עולם שלום עולם שלום עולם שלום עולם שלום עולם y<br/>",
         {"שלום עולם שלום עולם שלום עולם שלום עולם שלום עולם שלום עולם…"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh checker, so lines from one case never reach the next.
        ReadingOrderCheck check;
        check.AddBookLine(QString::fromUtf8(c.book));
        check.AddPage(QString::fromUtf8(c.page));
        EXPECT_EQ(check.Lost(), c.lost) << c.name;
    }
}

TEST(ReadingOrderCheckTest, ReadsTheRenderersList)
{
    QTemporaryDir dir;
    QFile list(dir.path() + "/lines.txt");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("In \xD7\x93\xD7\x95\xD7\x93 1948 he spoke.\nHe said \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.\n");
    list.close();
    ReadingOrderCheck check;
    // ReadBookLines takes one book line per line of the file, here two lines each ending in a line
    // feed.
    ASSERT_TRUE(check.ReadBookLines(list.fileName()));
    // The page gives back both list lines, each closed by <br/> as the splitter hands it over.
    check.AddPage(QString::fromUtf8("In 1948 דוד he spoke.<br/>He said שלום.<br/>"));
    EXPECT_EQ(check.Lost(), QStringList{QString::fromUtf8("דוד 1948")});
    // A file that cannot be read makes ReadBookLines return false.
    EXPECT_FALSE(ReadingOrderCheck().ReadBookLines(dir.path() + "/missing.txt"));
}

} // namespace
