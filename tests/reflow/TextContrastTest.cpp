// Text colours too faint on the reader's white page are darkened, hue kept,
// to the contrast WCAG asks of text; nothing else of the CSS changes.
#include "reflow/TextContrast.h"

#include <gtest/gtest.h>

namespace {

// Each case gives CSS, a flag and the exact text expected back. The flag is set where the input is
// a bare declaration list, as in a style attribute, and clear where it is a sheet with selectors.
// As a traced example, rgba(0, 0, 0, 0.3) over white comes to about 179 in each channel, too faint
// to read, and comes out #767676. #999, silver and #fff all land on that same grey.
TEST(TextContrast, FaintColoursOnWhiteAreDarkenedToReadable)
{
    const struct {
        const char* name;
        const char* in;
        bool declarations;
        const char* out;
    } cases[] = {
        {"a named colour, in any case", "p { color: Red }", false, "p { color: #ee0000 }"},
        {"a grey in short hex", "p.n{color:#999;margin:0}", false, "p.n{color:#767676;margin:0}"},
        {"a colour that reads stays", "p { color: #336 } h1 { color: black }", false,
         "p { color: #336 } h1 { color: black }"},
        {"important stays important", "color: yellow !important; font-style: italic", true,
         "color: #7a7a00 !important; font-style: italic"},
        {"a translucent black is seen over white", "color: rgba(0, 0, 0, 0.3)", true, "color: #767676"},
        {"rgb in percentages, spaces and a slash", "color: rgb(100% 0% 0% / 1)", true, "color: #ee0000"},
        {"hex with alpha", "color: #0000ff40", true, "color: #73739b"},
        {"comments around the value", "p { color: /* x */ silver /* y */; }", false,
         "p { color: /* x */ #767676 /* y */; }"},
        {"other properties with colours stay", "p { border-color: red; outline-color: red }", false,
         "p { border-color: red; outline-color: red }"},
        {"what is no plain colour stays", "p { color: inherit } q { color: var(--c) } b { color: hsl(0 100% 50%) }",
         false, "p { color: inherit } q { color: var(--c) } b { color: hsl(0 100% 50%) }"},
        {"a selector is no declaration", "color:hover { margin: 0 }", false, "color:hover { margin: 0 }"},
        {"inside a media block", "@media screen { p { color: #fff } }", false,
         "@media screen { p { color: #767676 } }"},
    };
    // SCOPED_TRACE puts the case's name into any failure message, so a broken case can be told
    // apart inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is on the whole string, so spacing, comments and every untouched
        // declaration must come back unchanged.
        EXPECT_EQ(ReadableOnWhite(QString::fromUtf8(c.in), c.declarations).toStdString(), c.out);
    }
}

// The colours of a book with a background of its own (dark pages, say) are
// its own: none changes when a sheet or any style attribute names one.
TEST(TextContrast, ABackgroundAnywhereKeepsEveryColour)
{
    // Builds a div owning one p whose style attribute holds the given text, so a case can name a
    // colour outside any sheet.
    auto tree = [](const QString& style) {
        auto root = std::make_unique<HtmlNode>();
        root->name = QStringLiteral("div");
        auto child = std::make_unique<HtmlNode>();
        child->name = QStringLiteral("p");
        child->attributes = {{QStringLiteral("style"), style}};
        root->Append(std::move(child));
        return root;
    };
    // changed is true only where both the sheet and the attribute are expected to be rewritten.
    const struct {
        const char* name;
        QString sheet, style;
        bool changed;
    } cases[] = {
        {"no background", "p { color: white }", "color: yellow", true},
        {"a background in the sheet", "body { background: #000 } p { color: white }", "color: yellow", false},
        {"a background colour in a style attribute", "p { color: white }", "color: yellow; background-color: navy",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString sheet = c.sheet;
        auto root = tree(c.style);
        // The sheet and the tree are passed by pointer and rewritten in place, which is why the
        // test compares them with copies kept before the call.
        MakeTextColoursReadable({&sheet}, {root.get()});
        // A background named in either the sheet or an attribute leaves both untouched, as the
        // last two cases show.
        EXPECT_EQ(sheet != c.sheet, c.changed) << sheet.toStdString();
        EXPECT_EQ(root->children[0]->Attribute(u"style") != c.style, c.changed);
    }
}

TEST(TextContrast, TreesNestedThousandsDeepAreWalked)
{
    auto root = std::make_unique<HtmlNode>();
    root->name = QStringLiteral("div");
    HtmlNode* node = root.get();
    for (int i = 0; i < 100000; ++i) {
        auto child = std::make_unique<HtmlNode>();
        child->name = QStringLiteral("span");
        // Append returns the child it adopted, so node ends at the deepest of the 100000 spans.
        node = node->Append(std::move(child));
    }
    node->attributes = {{QStringLiteral("style"), QStringLiteral("color: silver")}};
    // With no sheets at all, only the style attribute on the deepest span can change.
    MakeTextColoursReadable({}, {root.get()});
    EXPECT_EQ(node->Attribute(u"style"), "color: #767676");
}

} // namespace
