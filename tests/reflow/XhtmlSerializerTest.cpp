// What the XHTML writer does with each character of text and attribute
// values: escapes markup, leaves out what XML cannot hold, keeps the rest.
#include "reflow/XhtmlSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QString Units(std::initializer_list<char16_t> units)
{
    QString s;
    for (const char16_t u : units)
        s += QChar(u);
    return s;
}

struct CharacterCase {
    std::string name;
    QString in;
    QString out;
};

std::vector<CharacterCase> CharacterCases()
{
    std::vector<CharacterCase> cases = {
        {"markup escaped", u"a&b<c>d\"e'f"_qs, u"a&amp;b&lt;c&gt;d&quot;e'f"_qs},
        // Written as they are; in an attribute a reader takes each as a space.
        {"tab, line feed and carriage return kept", u"a\tb\nc\rd"_qs, u"a\tb\nc\rd"_qs},
        {"NUL left out", Units({u'a', 0x0, u'b'}), u"ab"_qs},
        {"U+FFFE and U+FFFF left out", Units({u'a', 0xFFFE, u'b', 0xFFFF, u'c'}), u"abc"_qs},
        {"U+FFFD and U+FFFC kept", Units({0xFFFD, 0xFFFC}), Units({0xFFFD, 0xFFFC})},
        {"DEL and C1 controls kept", Units({0x7F, 0x80, 0x85, 0x9F}), Units({0x7F, 0x80, 0x85, 0x9F})},
        {"a pair kept", u"\U0001F600"_qs, u"\U0001F600"_qs},
        {"U+10FFFF kept", Units({0xDBFF, 0xDFFF}), Units({0xDBFF, 0xDFFF})},
        {"lone high surrogate left out", Units({u'a', 0xD800, u'b'}), u"ab"_qs},
        {"lone high surrogate at the end left out", Units({u'a', 0xDBFF}), u"a"_qs},
        {"lone low surrogate left out", Units({u'a', 0xDC00, u'b'}), u"ab"_qs},
        {"two high surrogates, then a pair", Units({0xD800, 0xD83D, 0xDE00}), u"\U0001F600"_qs},
        {"a pair in the wrong order left out", Units({0xDE00, 0xD83D}), QString()},
        {"character references stay text", u"&#xD800;"_qs, u"&amp;#xD800;"_qs},
    };
    // Every C0 control but tab, line feed and carriage return.
    for (char16_t c = 0x01; c < 0x20; ++c) {
        if (c != u'\t' && c != u'\n' && c != u'\r')
            cases.push_back({"C0 control " + std::to_string(c) + " left out", Units({u'x', c, u'y'}), u"xy"_qs});
    }
    return cases;
}

} // namespace

TEST(XhtmlSerializer, KeepsWhatXmlHoldsInTextAndAttributes)
{
    for (const CharacterCase& c : CharacterCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XhtmlSerializer::Escape(c.in), c.out);
        auto p = HtmlNode::Element(u"p"_qs);
        p->SetAttribute(u"title"_qs, c.in);
        p->Append(HtmlNode::Text(c.in));
        auto img = p->Append(HtmlNode::Element(u"img"_qs));
        img->SetAttribute(u"alt"_qs, c.in);
        QString out;
        XhtmlSerializer::Write(*p, out, nullptr);
        EXPECT_EQ(out, "<p title=\"" + c.out + "\">" + c.out + "<img alt=\"" + c.out + "\"/></p>");
    }
}
