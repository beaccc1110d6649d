#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// Cuts CSS into the tokens a CSS parser reads (CSS Syntax Level 3): escapes
// are undone in names, strings and urls, "url(" without quotes is one url
// token, a name before "(" a function. Comments are tokens too, so that the
// tokens cover every character of the text and a filter can keep the text as
// written around what it removes.
class CssTokenizer {
public:
    enum class Kind {
        Whitespace,
        Comment,
        Ident,
        Function, // the name and its "("
        AtKeyword,
        Hash,
        String,
        BadString, // cut by a line end
        Url,
        BadUrl,
        Delim,
        Number,
        Percentage,
        Dimension,
        Cdo, // <!--
        Cdc, // -->
        Colon,
        Semicolon,
        Comma,
        OpenSquare,
        CloseSquare,
        OpenParen,
        CloseParen,
        OpenCurly,
        CloseCurly,
    };
    struct Token {
        Kind kind;
        qsizetype begin; // where it is in the text
        qsizetype end;
        // Unescaped: the name of an ident, function, at-keyword or hash, the
        // text of a string or url, the character of a delim.
        QString value;
        bool closed = true; // false: a comment, string or url the end of the text cut off
    };

    static std::vector<Token> Tokenize(QStringView css);
    // Whether `name` is `lower` in ASCII letters of either case, as CSS
    // compares names ("URL" is "url", a look-alike letter is not).
    static bool NameIs(QStringView name, QStringView lower);
};
