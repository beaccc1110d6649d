/*
 * Splits CSS text into tokens the way a CSS parser reads it. Reader walks the text once with a
 * single position. Each token records its begin and end offsets in the original text, so callers
 * can copy spans verbatim. Its value holds the name, string or url with escapes already decoded.
 * closed marks a comment, string or url that ran into the end of input. Every ConsumeToken call
 * advances by at least one character, so Run always ends.
 */
#include "reflow/CssTokenizer.h"

namespace {

using Kind = CssTokenizer::Kind;
using Token = CssTokenizer::Token;

// Returned by At past the end; never equal to a character, which At yields as 0 to 0xFFFF.
constexpr int kEnd = -1;
constexpr char32_t kReplacement = 0xFFFD;

bool IsNewline(int c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

bool IsWhitespace(int c)
{
    return IsNewline(c) || c == ' ' || c == '\t';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char32_t HexValue(int c)
{
    // OR-ing 0x20 lower-cases A-F: 'B' (0x42) becomes 'b' (0x62), giving 0x62 - 'a' + 10 = 11.
    return static_cast<char32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
}

bool IsNameStart(int c)
{
    // Any code unit from 0x80 up counts, surrogate halves included, so a character outside the BMP
    // passes as two name units.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || c == '_';
}

bool IsName(int c)
{
    return IsNameStart(c) || IsDigit(c) || c == '-';
}

bool IsNonPrintable(int c)
{
    return (c >= 0 && c <= 8) || c == 0xB || (c >= 0xE && c <= 0x1F) || c == 0x7F;
}

void Append(QString& out, char32_t c)
{
    // Only decoded escapes can exceed 0xFFFF; raw characters arrive as single code units.
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(static_cast<char16_t>(c));
    }
}

// One pass over the text; each Consume... starts at `pos` and leaves it
// after what it read.
class Reader {
public:
    explicit Reader(QStringView css)
        : css(css)
    {
    }

    std::vector<Token> Run()
    {
        std::vector<Token> tokens;
        // A size hint only; the vector grows as needed.
        tokens.reserve(static_cast<size_t>(css.size() / 3));
        while (pos < css.size()) {
            Token token;
            token.begin = pos;
            ConsumeToken(token);
            token.end = pos;
            tokens.push_back(std::move(token));
        }
        return tokens;
    }

private:
    // A NUL reads as U+FFFD, as the parser's preprocessing has it.
    int At(qsizetype i) const
    {
        if (i >= css.size())
            return kEnd;
        const char16_t c = css[i].unicode();
        return c == 0 ? 0xFFFD : c;
    }

    // A backslash before a line end is no escape; at the end of input At(i + 1) is kEnd, so the
    // escape is valid and decodes to U+FFFD.
    bool ValidEscape(qsizetype i) const { return At(i) == '\\' && !IsNewline(At(i + 1)); }

    bool StartsIdent(qsizetype i) const
    {
        const int c = At(i);
        // "-a", "--x" and "-\41" start identifiers; "-5" does not, and is read as a number because
        // StartsNumber is tried first.
        if (c == '-')
            return IsNameStart(At(i + 1)) || At(i + 1) == '-' || ValidEscape(i + 1);
        return IsNameStart(c) || ValidEscape(i);
    }

    bool StartsNumber(qsizetype i) const
    {
        const int c = At(i);
        // "+.5" starts a number; "+." alone does not.
        if (c == '+' || c == '-')
            return IsDigit(At(i + 1)) || (At(i + 1) == '.' && IsDigit(At(i + 2)));
        if (c == '.')
            return IsDigit(At(i + 1));
        return IsDigit(c);
    }

    // CRLF counts as one line end.
    void SkipNewline() { pos += At(pos) == '\r' && At(pos + 1) == '\n' ? 2 : 1; }

    // After the backslash.
    char32_t ConsumeEscape()
    {
        const int c = At(pos);
        if (c == kEnd)
            return kReplacement;
        // A non-hex character stands for itself: "\:" gives ':'.
        if (!IsHexDigit(c)) {
            ++pos;
            return static_cast<char32_t>(c);
        }
        char32_t value = 0;
        // At most six hex digits: "\41 B" reads 0x41 ('A'), swallows the one space, and leaves "B"
        // as the next name character.
        for (int n = 0; n < 6 && IsHexDigit(At(pos)); ++n, ++pos)
            value = value * 16 + HexValue(At(pos));
        if (IsWhitespace(At(pos)))
            SkipNewline();
        // Zero, surrogate values and anything past U+10FFFF become U+FFFD.
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return kReplacement;
        return value;
    }

    QString ConsumeName()
    {
        QString name;
        for (;;) {
            if (IsName(At(pos))) {
                Append(name, static_cast<char32_t>(At(pos++)));
            } else if (ValidEscape(pos)) {
                ++pos;
                Append(name, ConsumeEscape());
            } else {
                return name;
            }
        }
    }

    void ConsumeDigits()
    {
        while (IsDigit(At(pos)))
            ++pos;
    }

    void ConsumeNumeric(Token& token)
    {
        if (At(pos) == '+' || At(pos) == '-')
            ++pos;
        ConsumeDigits();
        // The point belongs to the number only when a digit follows: "1." gives the number "1",
        // then a '.' Delim.
        if (At(pos) == '.' && IsDigit(At(pos + 1))) {
            ++pos;
            ConsumeDigits();
        }
        // An exponent needs a digit, optionally after a sign: "1e3" and "1e+3" are numbers, while
        // "1em" reaches the unit check as a Dimension.
        if ((At(pos) == 'e' || At(pos) == 'E')
            && (IsDigit(At(pos + 1)) || ((At(pos + 1) == '+' || At(pos + 1) == '-') && IsDigit(At(pos + 2))))) {
            pos += IsDigit(At(pos + 1)) ? 1 : 2;
            ConsumeDigits();
        }
        // Only a Dimension gets a value (its unit); the digits themselves stay in the text span
        // alone.
        if (StartsIdent(pos)) {
            token.kind = Kind::Dimension;
            token.value = ConsumeName();
        } else if (At(pos) == '%') {
            ++pos;
            token.kind = Kind::Percentage;
        } else {
            token.kind = Kind::Number;
        }
    }

    void ConsumeIdentLike(Token& token)
    {
        token.value = ConsumeName();
        if (At(pos) != '(') {
            token.kind = Kind::Ident;
            return;
        }
        ++pos;
        token.kind = Kind::Function;
        // NameIs ignores ASCII case, so "URL(" is treated the same way.
        if (!CssTokenizer::NameIs(token.value, u"url"))
            return;
        // "url(" with a quote after it is a function; without, one url token.
        while (IsWhitespace(At(pos)) && IsWhitespace(At(pos + 1)))
            ++pos;
        const qsizetype first = IsWhitespace(At(pos)) ? pos + 1 : pos;
        if (At(first) == '"' || At(first) == '\'')
            return;
        ConsumeUrl(token);
    }

    void ConsumeUrl(Token& token)
    {
        // Cleared because the value still holds the name "url".
        token.kind = Kind::Url;
        token.value.clear();
        while (IsWhitespace(At(pos)))
            ++pos;
        for (;;) {
            const int c = At(pos);
            if (c == ')') {
                ++pos;
                return;
            }
            if (c == kEnd) {
                token.closed = false;
                return;
            }
            // Whitespace is allowed only before ')' or the end: "url(a b)" turns into a BadUrl.
            if (IsWhitespace(c)) {
                while (IsWhitespace(At(pos)))
                    ++pos;
                if (At(pos) == ')' || At(pos) == kEnd)
                    continue;
            } else if (c == '\\' && ValidEscape(pos)) {
                ++pos;
                Append(token.value, ConsumeEscape());
                continue;
            } else if (c != '"' && c != '\'' && c != '(' && c != '\\' && !IsNonPrintable(c)) {
                Append(token.value, static_cast<char32_t>(c));
                ++pos;
                continue;
            }
            ConsumeBadUrlRemnants(token);
            return;
        }
    }

    // Skips to the ')' that ends the url. Escapes are stepped over, so "\)" does not end it. No
    // value is kept.
    void ConsumeBadUrlRemnants(Token& token)
    {
        token.kind = Kind::BadUrl;
        token.value.clear();
        for (;;) {
            if (At(pos) == kEnd) {
                token.closed = false;
                return;
            }
            if (At(pos) == ')') {
                ++pos;
                return;
            }
            if (ValidEscape(pos)) {
                ++pos;
                ConsumeEscape();
            } else {
                ++pos;
            }
        }
    }

    void ConsumeString(Token& token)
    {
        // Only the opening quote ends the string; the other quote kind inside is plain text.
        const int quote = At(pos++);
        token.kind = Kind::String;
        for (;;) {
            const int c = At(pos);
            if (c == quote) {
                ++pos;
                return;
            }
            if (c == kEnd) {
                token.closed = false;
                return;
            }
            // pos stays on the line end, so it becomes the next whitespace token, and closed stays
            // true.
            if (IsNewline(c)) {
                token.kind = Kind::BadString; // the line end is not part of it
                return;
            }
            ++pos;
            if (c != '\\') {
                Append(token.value, static_cast<char32_t>(c));
            } else if (IsNewline(At(pos))) {
                SkipNewline(); // an escaped line end continues the string
            } else if (At(pos) != kEnd) {
                Append(token.value, ConsumeEscape());
            }
        }
    }

    void ConsumeToken(Token& token)
    {
        const int c = At(pos);
        // An unended comment runs to the end of the text, with closed set to false.
        if (c == '/' && At(pos + 1) == '*') {
            token.kind = Kind::Comment;
            const qsizetype end = css.indexOf(u"*/", pos + 2);
            token.closed = end >= 0;
            pos = end >= 0 ? end + 2 : css.size();
            return;
        }
        if (IsWhitespace(c)) {
            token.kind = Kind::Whitespace;
            while (IsWhitespace(At(pos)))
                ++pos;
            return;
        }
        if (c == '"' || c == '\'')
            return ConsumeString(token);
        // Digits may follow '#' ("#1a"), unlike the start of an identifier.
        if (c == '#' && (IsName(At(pos + 1)) || ValidEscape(pos + 1))) {
            ++pos;
            token.kind = Kind::Hash;
            token.value = ConsumeName();
            return;
        }
        // Must come before the CDC and identifier checks: "-5" is a number, and "-->" is tested
        // before StartsIdent would read it as an identifier "--".
        if (StartsNumber(pos))
            return ConsumeNumeric(token);
        if (c == '-' && At(pos + 1) == '-' && At(pos + 2) == '>') {
            token.kind = Kind::Cdc;
            pos += 3;
            return;
        }
        if (c == '<' && At(pos + 1) == '!' && At(pos + 2) == '-' && At(pos + 3) == '-') {
            token.kind = Kind::Cdo;
            pos += 4;
            return;
        }
        if (StartsIdent(pos))
            return ConsumeIdentLike(token);
        if (c == '@' && StartsIdent(pos + 1)) {
            ++pos;
            token.kind = Kind::AtKeyword;
            token.value = ConsumeName();
            return;
        }
        ++pos;
        switch (c) {
        case '(': token.kind = Kind::OpenParen; return;
        case ')': token.kind = Kind::CloseParen; return;
        case '[': token.kind = Kind::OpenSquare; return;
        case ']': token.kind = Kind::CloseSquare; return;
        case '{': token.kind = Kind::OpenCurly; return;
        case '}': token.kind = Kind::CloseCurly; return;
        case ',': token.kind = Kind::Comma; return;
        case ':': token.kind = Kind::Colon; return;
        case ';': token.kind = Kind::Semicolon; return;
        default: break;
        }
        // Any other single character becomes a Delim holding that character.
        token.kind = Kind::Delim;
        Append(token.value, static_cast<char32_t>(c));
    }

    // A view only; the text must stay alive while Run reads it. Tokens copy what they keep.
    QStringView css;
    qsizetype pos = 0;
};

} // namespace

// Folds ASCII letters only, so `lower` must already be lower case; other characters must match
// exactly.
bool CssTokenizer::NameIs(QStringView name, QStringView lower)
{
    if (name.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != lower[i].unicode())
            return false;
    }
    return true;
}

std::vector<Token> CssTokenizer::Tokenize(QStringView css)
{
    return Reader(css).Run();
}
