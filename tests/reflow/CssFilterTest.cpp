// A book's CSS loses only what no CSS parser reads (garbled rules,
// declarations without a colon, unended strings, stray text) and whatever
// names something outside the book, however it is spelt; the rest comes back
// byte for byte.
#include "reflow/CssFilter.h"

#include <gtest/gtest.h>

namespace {

// The book holds a picture, a font and a GIF stored as PNG.
QString FileFor(const QString& reference, CssFilter::Use use)
{
    // The font name is checked before the use, so font00000.ttf is a file of the book whatever
    // reads it, whether as a font or as a picture.
    if (reference == "font00000.ttf")
        return reference;
    // For a font, every other name counts as outside the book, so a picture named in an @font-face
    // src is refused.
    if (use == CssFilter::Use::Font)
        return {};
    // Pictures kept under their own name map to themselves.
    if (reference == "image00001.jpg" || reference == "cover.png")
        return reference;
    // cover.gif is stored as cover.png, so the filter must write the new name into the reference;
    // any other name gets an empty string, which marks it as outside the book.
    return reference == "cover.gif" ? QStringLiteral("cover.png") : QString();
}

// A new CssFilter is built for each call, so the files counted by one sheet never carry over into
// the next.
QString Filtered(const QString& css)
{
    return CssFilter(FileFor).Sheet(css);
}

// One sheet with the exact text the filter must give back; name is only printed when a check
// fails.
struct Case {
    const char* name;
    const char* css;
    const char* kept;
};

// Checks the exact output, then filters that output again and expects it unchanged, which catches
// a removal whose leftover pieces join into a rule or reference that was not there before.
void Check(const Case& c)
{
    const QString kept = Filtered(QString::fromUtf8(c.css));
    EXPECT_EQ(kept, QString::fromUtf8(c.kept)) << c.name;
    // What is kept reads the same once more: nothing removed left pieces
    // that join into something new.
    EXPECT_EQ(Filtered(kept), kept) << c.name;
}

TEST(CssFilter, KeepsSoundRulesAsWrittenAndDropsWhatCannotBeRead)
{
    // A dropped rule takes only its own text and leaves the whitespace around it, so "} h1 {
    // margin: 0 }" comes back as " h1 { margin: 0 }" with the space in front still there.
    const Case cases[] = {
        {"a sound sheet",
         "/* book */ @charset \"UTF-8\";\np.a, a[href$=\".x\"] > b { font-family: \"A \\\"B\\\"\"; margin: 0 "
         "!important; }\n"
         "@media screen { h1 { text-align: center } }\n@font-face { src: url(font00000.ttf); }\n"
         "p { /* a note */ color: red; background: url(image00001.jpg) }\n@page { margin: 1em }\n",
         "/* book */ @charset \"UTF-8\";\np.a, a[href$=\".x\"] > b { font-family: \"A \\\"B\\\"\"; margin: 0 "
         "!important; }\n"
         "@media screen { h1 { text-align: center } }\n@font-face { src: url(font00000.ttf); }\n"
         "p { /* a note */ color: red; background: url(image00001.jpg) }\n@page { margin: 1em }\n"},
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
        {"a block without a selector", "{ color: red } h1 { margin: 0 }", " h1 { margin: 0 }"},
        {"a stray backslash", "p { color: red\\\n; margin: 0 }", "p { margin: 0 }"},
        {"a nested rule", "p { color: red; a { color: blue } }", "p { color: red;}"},
        {"an at-rule inside a block ends with its block", "@page { @top-center { content: \"x\" } margin: 1em }",
         "@page { margin: 1em }"},
        {"the markup around a style element's text", "<!-- p { color: red } -->", " p { color: red } "},
        {"rules only older Kindle readers use", "@media amzn-mobi { p { color: red } }\nh1 { margin: 0 }",
         "\nh1 { margin: 0 }"},
        {"rules for newer Kindle readers stay, without their block", "@media amzn-kf8 { h1 { margin: 0 } }",
         " h1 { margin: 0 } "},
    };
    // Each case runs on its own, so a failure names its case and the loop goes on to the next.
    for (const Case& c : cases)
        Check(c);
}

TEST(CssFilter, KeepsNothingThatNamesSomethingOutsideTheBook)
{
    // An empty expected text means the whole rule went, since no declaration was left in it; a
    // dropped declaration takes its text up to the closing brace, as "p { color: red;}" shows, and
    // a reference that is kept but renamed comes back quoted.
    const Case cases[] = {
        // Imports go, whatever they name and however they are written.
        {"an import by string", "@import \"http://evil.example/a.css\";\np { color: red }", "\np { color: red }"},
        {"an import of a file of the book", "@IMPORT url(image00001.jpg);", ""},
        {"an escaped import", "@\\69mport 'a.css';", ""},
        {"an import in a group", "@media screen { @import url(a.css); p { color: red } }",
         "@media screen {  p { color: red } }"},
        // References: every spelling a parser reads as one.
        {"a picture of the book", "p { background: url(image00001.jpg) }", "p { background: url(image00001.jpg) }"},
        {"an escaped url of the book", "p { background: u\\72 l(image00001.jpg) }",
         "p { background: u\\72 l(image00001.jpg) }"},
        {"a picture stored under another name", "p { background: url(cover.gif) }",
         "p { background: url(\"cover.png\") }"},
        {"a remote url", "p { color: red; background: url(http://evil.example/a.png) }", "p { color: red;}"},
        {"in capitals", "p { background: URL(http://evil.example/a.png) }", ""},
        {"quoted, with spaces", "p { background: url( \"http://evil.example/a.png\" ) }", ""},
        {"an escaped letter", "p { background: u\\72 l(http://evil.example/a.png) }", ""},
        {"an escaped first letter", "p { background: \\75 rl(http://evil.example/a.png) }", ""},
        {"escapes inside the url", "p { background: url(http\\3a //evil.example/a.png) }", ""},
        {"a comment inside the name", "p { background: u/**/rl(http://evil.example/a.png) }", ""},
        {"a comment before the bracket", "p { background: url/**/(http://evil.example/a.png) }", ""},
        {"a fragment", "p { background: url(image00001.jpg#x) }", ""},
        {"src()", "p { background: src(\"http://evil.example/a.png\") }", ""},
        {"src() of a variable", "p { background: src(var(--u)) }", ""},
        {"image()", "p { background: image(\"http://evil.example/a.png\") }", ""},
        {"a picture set", "p { background: image-set(\"image00001.jpg\" 1x, \"http://evil.example/a.png\" 2x) }", ""},
        {"a picture set of the book", "p { background: image-set(\"image00001.jpg\" 1x, \"cover.gif\" 2x) }",
         "p { background: image-set(\"image00001.jpg\" 1x, \"cover.png\" 2x) }"},
        {"a picture set's type is no address", "p { background: image-set(\"image00001.jpg\" type(\"image/jpeg\")) }",
         "p { background: image-set(\"image00001.jpg\" type(\"image/jpeg\")) }"},
        {"a prefixed picture set", "p { background: -webkit-image-set(url(http://evil.example/a.png) 1x) }", ""},
        {"a picture set of a variable", "p { background: image-set(var(--u) 1x) }", ""},
        {"cross-fade()", "p { background: cross-fade(url(image00001.jpg), \"http://evil.example/a.png\", 50%) }", ""},
        {"an attribute read as an address", "a { background: attr(href url) }", ""},
        {"a custom property holding a url", "p { --u: url(http://evil.example/a.png); color: red }",
         "p { color: red }"},
        // A string is text until something reads it as an address, and
        // nothing that could is kept with a variable in it.
        {"a custom property holding text", "p { --u: \"http://evil.example/a.png\" }",
         "p { --u: \"http://evil.example/a.png\" }"},
        // Scripts and bindings go even when they name a file of the book.
        {"a script", "p { width: expression(alert(1)); color: red }", "p { color: red }"},
        {"an escaped script", "p { width: e\\78 pression(alert(1)) }", ""},
        {"a script split by a comment", "p { width: expr/**/ession(alert(1)) }", ""},
        {"a behaviour", "p { behavior: url(image00001.jpg) }", ""},
        {"a prefixed behaviour", "p { -ms-behavior: url(image00001.jpg) }", ""},
        {"a binding with an escape", "p { -moz-b\\69nding: url(image00001.jpg) }", ""},
        // Fonts: the book's own, as a font.
        {"a font source beside a local one", "@font-face { font-family: F; src: local(F), url(font00000.ttf) }",
         "@font-face { font-family: F; src: local(F), url(font00000.ttf) }"},
        {"a remote font source",
         "@font-face { font-family: F; src: url(http://evil.example/f.ttf), url(font00000.ttf) }", ""},
        {"a remote source before the book's",
         "@font-face { font-family: F; src: url(http://evil.example/f.woff); src: url(font00000.ttf) }",
         "@font-face { font-family: F; src: url(font00000.ttf) }"},
        {"only a local font", "@font-face { font-family: F; src: local(F) }", ""},
        {"a picture is no font", "@font-face { font-family: F; src: url(image00001.jpg) }", ""},
        // Preludes.
        {"the XHTML namespace", "@namespace url(http://www.w3.org/1999/xhtml);",
         "@namespace url(http://www.w3.org/1999/xhtml);"},
        {"the SVG namespace with a prefix", "@namespace svg \"http://www.w3.org/2000/svg\";",
         "@namespace svg \"http://www.w3.org/2000/svg\";"},
        {"another namespace", "@namespace e \"http://evil.example/ns\";", ""},
        {"a condition with an address", "@supports (background: url(http://evil.example/a.png)) { p { color: red } }",
         ""},
        {"a rule for a web site", "@-moz-document url(http://evil.example/) { p { color: red } }", ""},
        {"a page rule", "@page { margin: 1em; background: url(http://evil.example/a.png) }", "@page { margin: 1em;}"},
    };
    // The same two checks as the sound sheets: the exact text, then no change on a second pass.
    for (const Case& c : cases)
        Check(c);
}

// A rule as a reader applies it: the group it stands in, its selector (or
// the statement) and its declarations.
struct Rule {
    // group holds the @media prelude the rule stands in, or is empty at the top level; selector
    // holds the text before the brace, or a whole statement such as @charset or @import.
    QString group, selector;
    QStringList declarations;
    // Defaulted equality compares all three fields, group first.
    bool operator==(const Rule&) const = default;
};

// The rules of a sheet with no braces or semicolons in strings or comments.
QList<Rule> RulesOf(const QString& css)
{
    // start marks where the current piece begins; group is set by an @media brace and cleared by
    // the next brace found outside a rule.
    QList<Rule> rules;
    QString group;
    qsizetype start = 0;
    for (qsizetype i = 0; i < css.size(); ++i) {
        // The piece is taken again at every character, its whitespace squeezed, so the selector or
        // statement is ready whichever character ends it.
        const QString piece = css.mid(start, i - start).simplified();
        // A top-level semicolon ends a statement, which gets no declarations.
        if (css[i] == ';') { // a statement
            rules.append({group, piece, {}});
            start = i + 1;
        } else if (css[i] == '{' && piece.startsWith("@media")) {
            group = piece;
            start = i + 1;
        } else if (css[i] == '{') {
            // The declarations run up to the next closing brace, which is why the sheet must have
            // no nested blocks except @media.
            const qsizetype close = css.indexOf('}', i);
            // For example "p { a: 1; b: 2 }" splits into " a: 1", " b: 2 ", which simplify to "a:
            // 1" and "b: 2".
            QStringList declarations = css.mid(i + 1, close - i - 1).split(';');
            for (QString& d : declarations)
                d = d.simplified();
            // A trailing semicolon leaves an empty piece, which is removed so "a: 1;" and "a: 1"
            // read alike.
            declarations.removeAll(QString());
            rules.append({group, piece, declarations});
            // i moves onto the closing brace so the loop's increment steps past it, and start is
            // then set to the character after it.
            start = i = close;
            ++start;
        } else if (css[i] == '}') {
            // A brace met outside a rule can only end the @media group, since no other group is
            // read.
            group.clear();
            start = i + 1;
        }
    }
    // Text after the last semicolon or brace is in no rule and does not appear.
    return rules;
}

TEST(CssFilter, APublishersSheetLosesOnlyWhatItMustLose)
{
    // A novel's sheet: drop caps, indents, justification, a chapter box,
    // rules for newer and older Kindle readers, an embedded font. Every rule
    // comes through with its declarations but the flow import and the rules
    // for older Kindle readers; those for newer ones leave their group.
    const QString sheet
        = "@charset \"UTF-8\";\n"
          "@import url(kindle:flow:0002?mime=text/css);\n"
          "@font-face { font-family: \"Garamond\"; font-style: italic; src: url(font00000.ttf) }\n"
          "body { margin: 0; text-align: justify; widows: 2; orphans: 2 }\n"
          "p { text-indent: 1.2em; margin: 0; line-height: 1.3 }\n"
          "p.first, p.noindent { text-indent: 0 }\n"
          "p.first::first-letter, .dropcap { float: left; font-size: 3.2em; line-height: 0.8; "
          "margin: 0.05em 0.1em 0 0; font-family: \"Garamond\", serif }\n"
          "div.chapter { border: 1px solid #444; padding: 1em; margin: 2em 0 1em; "
          "page-break-before: always }\n"
          "h1.chapter-title { font-variant: small-caps; text-align: center; letter-spacing: 0.1em }\n"
          "@import url(kindle:flow:0003?mime=text/css);\n"
          ".scene-break { text-align: center; margin: 1em 0 }\n"
          "blockquote.letter { font-style: italic; margin: 1em 2em }\n"
          "@media amzn-kf8 { p.first::first-letter { font-size: 4em } .chapter { border-radius: 0.5em } }\n"
          "@media amzn-mobi { .dropcap { font-size: 2em; float: none } div.chapter { border: none } }\n"
          "@media screen and (max-width: 600px) { div.chapter { padding: 0.5em } }\n"
          "a { color: inherit; text-decoration: none }\n";
    // The expected rules come from the sheet as written: 18 items read, less the two imports and
    // the two rules for older Kindle readers, leaves 14.
    QList<Rule> expected;
    for (Rule rule : RulesOf(sheet)) {
        // Both flow imports go, and so does everything inside the amzn-mobi group.
        if (rule.selector.startsWith("@import") || rule.group.startsWith("@media amzn-mobi"))
            continue;
        // The amzn-kf8 block loses its braces in the output, so its two rules are expected at the
        // top level, in the place they held.
        if (rule.group.startsWith("@media amzn-kf8"))
            rule.group.clear();
        expected.append(rule);
    }
    ASSERT_EQ(expected.size(), 14);
    // The output is read by the same reader, so the check is rule by rule, in order, without
    // depending on the whitespace left around dropped rules.
    const QList<Rule> kept = RulesOf(Filtered(sheet));
    ASSERT_EQ(kept.size(), expected.size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
        // The message gives the index for a group or selector, and the selector for declarations,
        // so the failing rule can be found.
        EXPECT_EQ(kept[i].group, expected[i].group) << i;
        EXPECT_EQ(kept[i].selector, expected[i].selector) << i;
        EXPECT_EQ(kept[i].declarations, expected[i].declarations) << kept[i].selector.toStdString();
    }
}

TEST(CssFilter, CountsOnlyTheFilesOfWhatItKeeps)
{
    // One filter reads the whole sheet, so Files gathers what every kept reference named, under
    // the name the book stores it by.
    CssFilter filter(FileFor);
    filter.Sheet(u"p { background: url(cover.gif) } @font-face { src: url(font00000.ttf) }"
                 u" h1 { background: image-set(\"image00001.jpg\" 1x, url(http://evil.example/a.png) 2x) }"
                 u" @media amzn-mobi { h2 { background: url(image00001.jpg) } }");
    // cover.gif is counted as cover.png; image00001.jpg is not counted at all, since the h1 rule
    // goes for its remote address and the amzn-mobi rule goes with its group.
    EXPECT_EQ(filter.Files(), (QSet<QString>{"cover.png", "font00000.ttf"}));
}

TEST(CssFilter, DeeplyNestedGroupsEndWithoutRunningTheStackOut)
{
    // 100000 nested groups, deep enough that reading them by recursion would run out of stack.
    const int depth = 100000;
    const QString css = QString("@media screen { ").repeated(depth) + "p { color: red }" + QString(" }").repeated(depth)
        + "\nh1 { margin: 0 }";
    // The filter must come back at all, and the rule after the nesting must still be read as a
    // top-level rule.
    const QString kept = Filtered(css);
    // The rule at the bottom of the nesting does not come through.
    EXPECT_FALSE(kept.contains("color")) << "the innermost groups go";
    EXPECT_TRUE(kept.endsWith("\nh1 { margin: 0 }"));
    // A declaration opening 100000 functions and never closing one, with no brace to end the
    // block, leaves nothing.
    EXPECT_EQ(Filtered(QString("p { color: ") + QString("f(").repeated(depth)), "");
}

TEST(CssFilter, StyleAttributesKeepTheirSoundDeclarations)
{
    // Each style attribute value pairs with the declarations kept, trimmed at both ends, with any
    // space inside a declaration kept as written, as "margin : 0" shows.
    const std::pair<const char*, QStringList> cases[] = {
        {"color: red; background: url(http://evil.example/a.png)", {"color: red"}},
        {"color: red; background: url(image00001.jpg)", {"color: red", "background: url(image00001.jpg)"}},
        {"font-family: \"a;b\"; color: red", {"font-family: \"a;b\"", "color: red"}},
        {"  margin : 0 ;;color:blue  ", {"margin : 0", "color:blue"}},
        {"color: red; margin: 0 /* open", {"color: red"}},
        {"color red; width: 1em", {"width: 1em"}},
        // The escape keeps the space that ends it.
        {"content: a\\41  ; color: red", {"content: a\\41 ", "color: red"}},
        {"color: red; width: e\\78 pression(alert(1)); -moz-binding: url(image00001.jpg)", {"color: red"}},
    };
    // For "content: a\41  ", the escape takes the first space as its end and only the second is
    // trimmed, leaving "a\41 "; a semicolon inside a string does not split a declaration, and ";;"
    // gives no empty one.
    for (const auto& [style, kept] : cases)
        EXPECT_EQ(CssFilter(FileFor).Declarations(QString::fromUtf8(style)), kept) << style;
}

} // namespace
