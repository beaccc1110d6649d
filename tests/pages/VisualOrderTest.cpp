/*
 * Tests LogicalOrder, which takes a line as the PDF-to-HTML tool wrote it and returns it in the
 * order the book reads. In the tool's line, right-to-left runs stand in page order. Each case
 * pairs the page line with the book line. The first test covers purely right-to-left runs; the
 * second covers mixed-direction lines, where edge punctuation stays put while the inside of a
 * phrase turns round.
 */
#include "pages/VisualOrder.h"

#include <gtest/gtest.h>

namespace {

// Left: a line as the PDF-to-HTML tool wrote it (characters in the order they
// stand on the page); right: the line as the book has it.
TEST(VisualOrderTest, RightToLeftRunsComeBackInReadingOrder)
{
    struct Case {
        const char* name;
        const char* page;
        const char* book;
    };
    // Turning a run round keeps each letter's combining points after it in their order. It mirrors
    // brackets inside the run, keeps a number's digits in order and stops at tags. A character
    // reference moves as one unit, so "&amp;" keeps its spelling while the letters on either side
    // swap.
    const Case cases[] = {
        {"latin only", "He bowed his ear.<br/>", "He bowed his ear.<br/>"},
        {"hebrew word", "He said םולש to his friend", "He said שלום to his friend"},
        {"words, hyphen and blank", "ןוירוג-ןב דוד was here.", "דוד בן-גוריון was here."},
        {"comma after the word", "ןח, Hebrew.<br/>", "חן, Hebrew.<br/>"},
        {"arabic with a lam-alef ligature", "and مالس to another, ال", "and سلام to another, لا"},
        {"points keep their letter and order", "and םֹולָׁש and", "and שָׁלוֹם and"},
        {"brackets inside a run are mirrored", "x (םלוע) םולש y", "x שלום (עולם) y"},
        {"brackets around a run stay", "here, (םולש) ok.", "here, (שלום) ok."},
        {"numbers keep their digits", "בתכמ 1948 רפסמ", "מספר 1948 מכתב"},
        {"tags end a run", "<b>םולש</b> <i>ןח</i>", "<b>שלום</b> <i>חן</i>"},
        {"references keep their spelling", "ב&amp;א", "א&amp;ב"},
    };
    // The result goes through toStdString, i.e. UTF-8, and is compared with the raw UTF-8 literal.
    for (const Case& c : cases)
        EXPECT_EQ(LogicalOrder(QString::fromUtf8(c.page)).toStdString(), c.book) << c.name;
}

// Lines as WeasyPrint lays out a left-to-right paragraph and the PDF-to-HTML
// tool writes it: quotes, blanks and full stops at a phrase's edges stay
// where they are, the punctuation and numbers inside it turn round with it,
// a number keeps its digits.
TEST(VisualOrderTest, MixedDirectionLinesReadAsTheBookHasThem)
{
    struct Case {
        const char* name;
        const char* page;
        const char* book;
    };
    // Numbers move as units inside a phrase. The bracketed "1973–1886" comes back as "1886–1973"
    // once the phrase turns round, and the Hebrew "1948-1973" stays joined. In Arabic the hyphen
    // joins no numbers, so "2-1" reads "1-2". A number before the phrase stays where it stood. The
    // emoji stays one character rather than splitting its surrogate pair.
    const Case cases[] = {
        {"quoted name", "He said “ןוירוג-ןב דוד” and left.", "He said “דוד בן-גוריון” and left."},
        {"quoted name opening the line", "“ןוירוג-ןב דוד” opened the line.", "“דוד בן-גוריון” opened the line."},
        {"hyphenated names apart", "The families ןוירוג-ןב and ןשוש-ןבא met.",
         "The families בן-גוריון and אבן-שושן met."},
        {"name with its years in brackets", "(1973–1886) ןוירוג-ןב דוד led the state.",
         "דוד בן-גוריון (1886–1973) led the state."},
        {"number inside a name", "She read לוקב 23 םיליהת aloud.", "She read תהילים 23 בקול aloud."},
        {"range with a hyphen", "The years ץראב 1948-1973 תונש passed.", "The years שנות 1948-1973 בארץ passed."},
        {"percent and time", "A sale םויה 50% החנה at רקובב 10:30 העשב", "A sale הנחה 50% היום at בשעה 10:30 בבוקר"},
        {"phrase at the start", "ןוירוג-ןב דוד, the leader, spoke.", "דוד בן-גוריון, the leader, spoke."},
        {"phrase at the end", "The leader was ןוירוג-ןב דוד.", "The leader was דוד בן-גוריון."},
        {"quoted phrase at the end", "He wrote “םלוע םולש”", "He wrote “שלום עולם”"},
        {"number before a phrase stays", "In 1948 ןוירוג-ןב דוד spoke.", "In 1948 דוד בן-גוריון spoke."},
        {"brackets around a word", "The word (םולש) means peace.", "The word (שלום) means peace."},
        {"arabic with comma and guillemets", "Arabic: «ملاعلاب ،ابحرم!» end.", "Arabic: «مرحبا، بالعالم!» end."},
        {"arabic question mark", "He asked ؟ابحرم and left.", "He asked مرحبا؟ and left."},
        {"arabic-indic numbers at both edges", "Arabic مالس ١٢ and ١٢ مالس here.", "Arabic ١٢ سلام and سلام ١٢ here."},
        {"arabic-indic number opening the line", "١٢ مالس x", "سلام ١٢ x"},
        {"european number in arabic", "Verse ةيآ 2 ةروس here.", "Verse سورة 2 آية here."},
        {"a hyphen joins no numbers in arabic", "Page نم 2-1 ةحفص here.", "Page صفحة 1-2 من here."},
        {"character beyond the BMP stays whole", "Faces םלוע 😀 םולש here.", "Faces שלום 😀 עולם here."},
    };
    // These cases compare QStrings, so any difference in UTF-16 code units fails.
    for (const Case& c : cases)
        EXPECT_EQ(LogicalOrder(QString::fromUtf8(c.page)), QString::fromUtf8(c.book)) << c.name;
}

} // namespace
