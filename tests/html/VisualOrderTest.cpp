#include "html/VisualOrder.h"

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
    for (const Case& c : cases)
        EXPECT_EQ(LogicalOrder(QString::fromUtf8(c.page)).toStdString(), c.book) << c.name;
}

} // namespace
