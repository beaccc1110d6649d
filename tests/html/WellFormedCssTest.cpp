// A book's style sheet loses only what no CSS parser reads (garbled rules,
// declarations without a colon, unended strings, stray text), and a sound
// sheet comes back byte for byte.
#include "html/WellFormedCss.h"

#include <gtest/gtest.h>

// A bad declaration goes alone and its rule stays. A rule whose declarations are all bad goes
// whole, and a bad rule inside @media leaves the block. Removed text takes its trailing space but
// not the text after it, which is why lone newlines or double spaces remain.
TEST(WellFormedCss, KeepsSoundRulesAsWrittenAndDropsWhatCannotBeRead)
{
    const struct {
        const char* name;
        const char* css;
        // kept is the exact string expected back, an empty string when nothing survives.
        const char* kept;
    } cases[] = {
        {"a sound sheet",
         "/* book */ @charset \"UTF-8\";\np.a, a[href$=\".x\"] > b { font-family: \"A \\\"B\\\"\"; margin: 0 "
         "!important; }\n"
         "@media amzn-kf8 { h1 { text-align: center } }\n@font-face { src: url(font00000.ttf); }\n",
         "/* book */ @charset \"UTF-8\";\np.a, a[href$=\".x\"] > b { font-family: \"A \\\"B\\\"\"; margin: 0 "
         "!important; }\n"
         "@media amzn-kf8 { h1 { text-align: center } }\n@font-face { src: url(font00000.ttf); }\n"},
        {"a declaration without its colon", "p { text-align center; margin: 1em }", "p { margin: 1em }"},
        {"a string over a line end", "p { font-family: \"A\nB; color: red }\nh1 { margin: 0 }",
         "p { color: red }\nh1 { margin: 0 }"},
        {"HTML in a selector", "<p> p { color: red }\nh1 { margin: 0 }", "\nh1 { margin: 0 }"},
        {"a stray end of a block", "} h1 { margin: 0 }", " h1 { margin: 0 }"},
        {"a block that never closes", "h1 { margin: 0 }\np { color: red", "h1 { margin: 0 }\n"},
        {"every declaration bad", "h1 { margin 0 }\np { color: red }", "\np { color: red }"},
        {"a bad rule inside a media block", "@media print { p { margin 0 } h1 { margin: 0 } }",
         "@media print {  h1 { margin: 0 } }"},
        {"a bracket that never closes (it holds the rest, as in any CSS parser)",
         "a[href { color: red }\nh1 { margin: 0 }", ""},
    };
    // Both sides are decoded from UTF-8; the case name marks which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(KeepWellFormedCss(QString::fromUtf8(c.css)), QString::fromUtf8(c.kept)) << c.name;
}
