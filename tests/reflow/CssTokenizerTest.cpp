// CSS as a CSS parser cuts it: escapes undone, url tokens, functions,
// strings and comments, and the tokens covering the text without a gap.
#include "reflow/CssTokenizer.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using Kind = CssTokenizer::Kind;

// "Kind:value" for each token, white space as " ", unended ones marked "!".
QStringList Read(const QString& css)
{
    // Indexed by the token kind cast to int, so these names must keep the order of
    // CssTokenizer::Kind; a kind inserted there shifts every name after it.
    static const char* names[]
        = {" ",       "comment", "ident",  "function", "at",  "hash", "string", "bad-string", "url",
           "bad-url", "delim",   "number", "%",        "dim", "cdo",  "cdc",    ":",          ";",
           ",",       "[",       "]",      "(",        ")",   "{",    "}"};
    QStringList out;
    // Where the previous token ended. Each token must begin exactly there, so a gap or overlap
    // between tokens fails. After the loop this must equal css.size(), which catches trailing text
    // that no token took.
    qsizetype at = 0;
    for (const CssTokenizer::Token& token : CssTokenizer::Tokenize(css)) {
        EXPECT_EQ(token.begin, at) << css.toStdString();
        at = token.end;
        QString item = QString::fromLatin1(names[static_cast<int>(token.kind)]);
        // A token with an empty value reads bare, as "number" does for "-.5e3" and the white space
        // token does.
        if (!token.value.isEmpty())
            item += u':' + token.value;
        if (!token.closed)
            item += u'!';
        out << item;
    }
    EXPECT_EQ(at, css.size()) << css.toStdString();
    return out;
}

TEST(CssTokenizer, ReadsWhatACssParserReads)
{
    // Each input is paired with the tokens it must read as. "u\72 l(" and "\75 rl(" must give the
    // same url token as a plain "url(". A comment between the letters splits them into an ident
    // and a function.
    const std::pair<const char*, QStringList> cases[] = {
        {"url(a.png)", {"url:a.png"}},
        {"u\\72 l(a.png)", {"url:a.png"}},
        {"\\75 rl( a.png )", {"url:a.png"}},
        {"URL(a\\).png)", {"url:a).png"}},
        {"url(http\\3a //x)", {"url:http://x"}},
        {"url( \"a.png\")", {"function:url", " ", "string:a.png", ")"}},
        {"url(a b)", {"bad-url"}},
        {"url(a\"b) x", {"bad-url", " ", "ident:x"}},
        {"url(a", {"url:a!"}},
        {"u/**/rl(a)", {"ident:u", "comment", "function:rl", "ident:a", ")"}},
        {"e\\78 pression(",
         {
             "function:expression",
         }},
        {"@\\69mport 'a'", {"at:import", " ", "string:a"}},
        {"\"a\\\"b\\\nc\"", {"string:a\"bc"}},
        {"'a\nb'", {"bad-string:a", " ", "ident:b", "string!"}},
        {"\"open", {"string:open!"}},
        {"/* open", {"comment!"}},
        {"#\\31 0 #-a", {"hash:10", " ", "hash:-a"}},
        {"12px 50% -.5e3 +1 1e", {"dim:px", " ", "%", " ", "number", " ", "number", " ", "dim:e"}},
        {"<!-- a -->", {"cdo", " ", "ident:a", " ", "cdc"}},
        {"--x:a;b,c", {"ident:--x", ":", "ident:a", ";", "ident:b", ",", "ident:c"}},
        {"\\0 \\110000 \\d800 ", {"ident:\uFFFD\uFFFD\uFFFD"}},
        {"\\1F600 x", {"ident:\U0001F600x"}},
        {"a\\\nb", {"ident:a", "delim:\\", " ", "ident:b"}},
        {"[{()}]", {"[", "{", "(", ")", "}", "]"}},
    };
    for (const auto& [css, tokens] : cases)
        EXPECT_EQ(Read(QString::fromUtf8(css)), tokens) << css;
}

TEST(CssTokenizer, ComparesNamesInAsciiLettersOnly)
{
    // Names match when they differ only in ASCII case; a prefix such as "ur" is no match.
    EXPECT_TRUE(CssTokenizer::NameIs(u"URL", u"url"));
    EXPECT_FALSE(CssTokenizer::NameIs(u"ur", u"url"));
    // The Kelvin sign lower-cases to "k" in Unicode, not in CSS.
    EXPECT_FALSE(CssTokenizer::NameIs(u"\u212Aey", u"key"));
}

} // namespace
