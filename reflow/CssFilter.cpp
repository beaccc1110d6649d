#include "reflow/CssFilter.h"

namespace {

using Kind = CssTokenizer::Kind;

// Group rules nested deeper than this go: no book needs them, and a hostile
// sheet could nest them until the stack runs out.
constexpr int kMaxGroupDepth = 16;

bool IsSpace(Kind k)
{
    return k == Kind::Whitespace || k == Kind::Comment;
}

// The token that ends the block `k` opens; `k` itself when it opens none.
Kind CloserOf(Kind k)
{
    switch (k) {
    case Kind::Function:
    case Kind::OpenParen: return Kind::CloseParen;
    case Kind::OpenSquare: return Kind::CloseSquare;
    case Kind::OpenCurly: return Kind::CloseCurly;
    default: return k;
    }
}

bool Opens(Kind k)
{
    return CloserOf(k) != k;
}

bool Closes(Kind k)
{
    return k == Kind::CloseParen || k == Kind::CloseSquare || k == Kind::CloseCurly;
}

// A name in lower case without its vendor prefix ("-webkit-image-set" is
// "image-set"): what it means to some reader.
QString Plain(QStringView name)
{
    QString lower = name.toString();
    for (QChar& c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    if (lower.startsWith(u'-') && !lower.startsWith(u"--")) {
        const qsizetype dash = lower.indexOf(u'-', 1);
        bool letters = dash > 1;
        for (qsizetype i = 1; letters && i < dash; ++i)
            letters = lower[i] >= u'a' && lower[i] <= u'z';
        if (letters)
            lower.remove(0, dash + 1);
    }
    return lower;
}

// Functions whose strings are addresses of pictures.
bool IsPictureFunction(const QString& plain)
{
    return plain == u"image" || plain == u"image-set" || plain == u"cross-fade";
}

bool IsReferenceFunction(const QString& plain)
{
    return plain == u"url" || plain == u"src" || IsPictureFunction(plain);
}

// What may stand inside a picture function besides strings and urls: a
// variable or an attribute there would make an address out of any text.
bool AllowedInPicture(const QString& plain)
{
    return IsReferenceFunction(plain) || plain == u"type" || plain == u"calc" || plain == u"rgb" || plain == u"rgba"
        || plain == u"hsl" || plain == u"hsla" || plain.endsWith(u"gradient");
}

// A file name as a CSS string.
QString Quoted(const QString& name)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : name) {
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\%1 ").arg(c.unicode(), 0, 16);
        else
            out += c;
    }
    return out + u'"';
}

} // namespace

CssFilter::CssFilter(FileFor fileFor)
    : fileFor(std::move(fileFor))
{
}

QString CssFilter::Sheet(QStringView css)
{
    Load(css);
    return Rules(0, tokens.size(), 0);
}

QStringList CssFilter::Declarations(QStringView style)
{
    Load(style);
    QStringList kept;
    for (const Piece& piece : DeclarationList(0, tokens.size(), Use::Picture)) {
        if (!piece.kept || !piece.declaration)
            continue;
        kept << piece.core;
        for (const QString& file : piece.references)
            files.insert(file);
    }
    return kept;
}

void CssFilter::Load(QStringView css)
{
    text = css;
    tokens = CssTokenizer::Tokenize(css);
}

QStringView CssFilter::Text(size_t from, size_t to) const
{
    if (from >= to)
        return {};
    return text.mid(tokens[from].begin, tokens[to - 1].end - tokens[from].begin);
}

// A list of rules, the sheet's or a group's: white space and comments
// between them stay as they are.
QString CssFilter::Rules(size_t from, size_t to, int depth)
{
    QString out;
    for (size_t i = from; i < to;) {
        const Token& token = tokens[i];
        switch (token.kind) {
        case Kind::Whitespace:
        case Kind::Comment:
            if (token.closed)
                out += Text(i, i + 1);
            ++i;
            break;
        case Kind::Cdo: // the markup that hid a style element's text from old browsers
        case Kind::Cdc:
        case Kind::CloseCurly: // the end of a block that never began
        case Kind::Semicolon: ++i; break;
        default: i = Statement(i, to, depth, out);
        }
    }
    return out;
}

// One rule from `at`, appended to `out` when it is kept; returns where the
// next one starts.
size_t CssFilter::Statement(size_t at, size_t to, int depth, QString& out)
{
    size_t stop = at;
    while (stop < to) {
        const Kind k = tokens[stop].kind;
        if (k == Kind::OpenCurly || k == Kind::Semicolon || k == Kind::CloseCurly)
            break;
        bool closed = true;
        stop = ComponentEnd(stop, to, closed);
        if (!closed)
            return to; // a bracket that never closes holds the rest, as in any CSS parser
    }
    if (stop >= to)
        return to; // text that never becomes a rule
    if (tokens[stop].kind == Kind::CloseCurly)
        return stop + 1;
    if (tokens[stop].kind == Kind::Semicolon) {
        if (tokens[at].kind == Kind::AtKeyword && KeepAtStatement(at, stop))
            out += Text(at, stop + 1);
        return stop + 1;
    }
    bool closed = true;
    const size_t end = ComponentEnd(stop, to, closed);
    if (!closed)
        return to; // a block that never closes
    KeepBlock(at, stop, end - 1, depth, out);
    return end;
}

// An at-rule without a block, from its name to its ';'.
bool CssFilter::KeepAtStatement(size_t at, size_t to) const
{
    if (!Sound(at, to) || CssTokenizer::NameIs(tokens[at].value, u"import"))
        return false;
    if (CssTokenizer::NameIs(tokens[at].value, u"namespace"))
        return KnownNamespace(at + 1, to);
    return !NamesAnything(at + 1, to);
}

// A rule with a block: the prelude from `at`, the block between `open` and
// `close`. A group's rules are filtered in turn; a block of declarations
// keeps its sound ones.
bool CssFilter::KeepBlock(size_t at, size_t open, size_t close, int depth, QString& out)
{
    if (open == at || !Sound(at, open) || NamesAnything(at, open))
        return false; // no selector, a garbled one, or one that names an address
    const bool atRule = tokens[at].kind == Kind::AtKeyword;
    const QString name = atRule ? Plain(tokens[at].value) : QString();
    if (name == u"media") {
        const size_t query = Significant(at + 1, open);
        const QString medium = query < open && tokens[query].kind == Kind::Ident ? Plain(tokens[query].value) : "";
        if (medium.startsWith(u"amzn-mobi"))
            return false;
        if (medium.startsWith(u"amzn-kf8") && depth < kMaxGroupDepth) {
            out += Rules(open + 1, close, depth + 1);
            return true;
        }
    }
    if (name == u"media" || name == u"supports" || name == u"document" || name == u"keyframes" || name == u"layer"
        || name == u"container") {
        if (depth >= kMaxGroupDepth)
            return false;
        out += Text(at, open + 1);
        out += Rules(open + 1, close, depth + 1);
        out += Text(close, close + 1);
        return true;
    }

    const Use use = name == u"font-face" ? Use::Font : Use::Picture;
    QString body;
    QStringList references;
    bool changed = false, declarations = false, fontSource = false;
    for (const Piece& piece : DeclarationList(open + 1, close, use)) {
        if (!piece.kept) {
            changed = true;
            continue;
        }
        changed = changed || piece.renamed;
        declarations = declarations || piece.declaration;
        fontSource = fontSource || (CssTokenizer::NameIs(piece.name, u"src") && !piece.references.isEmpty());
        body += piece.text + piece.end;
        references += piece.references;
    }
    // A rule that lost every declaration goes; a font face without a font of the book is of no use.
    if ((changed && !declarations) || (use == Use::Font && !fontSource))
        return false;
    out += Text(at, open + 1);
    out += body;
    out += Text(close, close + 1);
    for (const QString& file : references)
        files.insert(file);
    return true;
}

// The declarations from `from` to `to`, each with its verdict. An at-rule
// inside ends with its block, as a CSS parser reads it.
std::vector<CssFilter::Piece> CssFilter::DeclarationList(size_t from, size_t to, Use use)
{
    std::vector<Piece> pieces;
    for (size_t start = from; start < to;) {
        const size_t first = Significant(start, to);
        const bool atRule = first < to && tokens[first].kind == Kind::AtKeyword;
        size_t end = start;
        while (end < to && tokens[end].kind != Kind::Semicolon) {
            const Kind k = tokens[end].kind;
            bool closed = true;
            end = ComponentEnd(end, to, closed);
            if (atRule && k == Kind::OpenCurly)
                break;
        }
        Piece piece = JudgeDeclaration(start, end, use);
        if (end < to && tokens[end].kind == Kind::Semicolon) {
            piece.end = QStringLiteral(";");
            ++end;
        }
        pieces.push_back(std::move(piece));
        start = end;
    }
    return pieces;
}

// One declaration: kept when it is sound and names nothing outside the book.
CssFilter::Piece CssFilter::JudgeDeclaration(size_t from, size_t to, Use use)
{
    Piece piece;
    const size_t name = Significant(from, to);
    if (name == to) {
        // Only white space and comments.
        piece.kept = Sound(from, to);
        piece.text = Text(from, to).toString();
        return piece;
    }
    if (tokens[name].kind != Kind::Ident || !Sound(from, to))
        return piece;
    const size_t colon = Significant(name + 1, to);
    if (colon == to || tokens[colon].kind != Kind::Colon)
        return piece;
    const size_t value = Significant(colon + 1, to);
    if (value == to)
        return piece;
    piece.name = tokens[name].value;
    const QString property = Plain(piece.name);
    if (property == u"behavior" || property == u"binding")
        return piece;

    // Every reference of the value: url tokens, the string of url() and
    // src(), the strings right inside a picture function.
    std::vector<size_t> references;
    std::vector<QString> functions; // those the token is inside, innermost last ("" for a bracket)
    int pictureFunctions = 0;
    size_t last = value;
    for (size_t i = value; i < to; ++i) {
        const Token& token = tokens[i];
        if (token.kind != Kind::Whitespace)
            last = i;
        if (token.kind == Kind::Comment && Glues(i, from, to))
            return piece;
        if (token.kind == Kind::OpenCurly && functions.empty())
            return piece; // a block is no value
        if (token.kind == Kind::Url) {
            references.push_back(i);
        } else if (token.kind == Kind::String && !functions.empty() && IsPictureFunction(functions.back())) {
            references.push_back(i);
        } else if (token.kind == Kind::Function) {
            const QString f = Plain(token.value);
            if (f == u"expression" || (pictureFunctions > 0 && !AllowedInPicture(f)))
                return piece;
            if (f == u"url" || f == u"src") {
                const size_t string = Significant(i + 1, to);
                if (string == to || tokens[string].kind != Kind::String)
                    return piece;
                references.push_back(string);
            }
            if (f == u"attr") {
                // attr() that reads an attribute as an address.
                bool closed = true;
                const size_t end = ComponentEnd(i, to, closed);
                for (size_t k = i + 1; k < end; ++k)
                    if (tokens[k].kind == Kind::Ident && CssTokenizer::NameIs(tokens[k].value, u"url"))
                        return piece;
            }
            functions.push_back(f);
            pictureFunctions += IsPictureFunction(f);
        } else if (Opens(token.kind)) {
            functions.emplace_back();
        } else if (Closes(token.kind)) {
            pictureFunctions -= IsPictureFunction(functions.back());
            functions.pop_back();
        }
    }

    std::vector<std::pair<size_t, QString>> renames;
    for (const size_t i : references) {
        const QString stored = fileFor ? fileFor(tokens[i].value, use) : QString();
        if (stored.isEmpty())
            return piece;
        piece.references << stored;
        if (stored != tokens[i].value)
            renames.emplace_back(
                i, tokens[i].kind == Kind::Url ? QStringLiteral("url(%1)").arg(Quoted(stored)) : Quoted(stored));
    }
    // The text from `begin` to `end` token, with the renames inside it.
    const auto written = [&](size_t begin, size_t end) {
        QString out;
        qsizetype at = tokens[begin].begin;
        for (const auto& [i, replacement] : renames) {
            if (i < begin || i >= end)
                continue;
            out += text.mid(at, tokens[i].begin - at);
            out += replacement;
            at = tokens[i].end;
        }
        out += text.mid(at, tokens[end - 1].end - at);
        return out;
    };
    piece.text = written(from, to);
    piece.core = written(name, last + 1);
    piece.renamed = !renames.empty();
    piece.kept = true;
    piece.declaration = true;
    return piece;
}

// Every token ended, every bracket matched, nothing a style sheet never
// holds: a broken string or url, a stray backslash, a control character or
// '<' (HTML that slipped in).
bool CssFilter::Sound(size_t from, size_t to) const
{
    std::vector<Kind> open;
    for (size_t i = from; i < to; ++i) {
        const Token& token = tokens[i];
        if (!token.closed)
            return false;
        switch (token.kind) {
        case Kind::BadString:
        case Kind::BadUrl:
        case Kind::Cdo:
        case Kind::Cdc: return false;
        case Kind::Delim: {
            const char16_t c = token.value.front().unicode();
            if (c < 0x20 || c == 0x7f || c == u'<' || c == u'\\')
                return false;
            break;
        }
        default: break;
        }
        if (Opens(token.kind)) {
            open.push_back(CloserOf(token.kind));
        } else if (Closes(token.kind)) {
            if (open.empty() || open.back() != token.kind)
                return false;
            open.pop_back();
        }
    }
    return open.empty();
}

// Whether a prelude names anything a reader could fetch.
bool CssFilter::NamesAnything(size_t from, size_t to) const
{
    for (size_t i = from; i < to; ++i) {
        const Kind k = tokens[i].kind;
        if (k == Kind::Url || k == Kind::BadUrl)
            return true;
        if (k == Kind::Function) {
            const QString f = Plain(tokens[i].value);
            if (IsReferenceFunction(f) || f == u"expression")
                return true;
        }
    }
    return false;
}

// "[prefix] <name>" of @namespace, where the name is one of the XML
// namespaces a book's documents use: a name, never fetched.
bool CssFilter::KnownNamespace(size_t from, size_t to) const
{
    size_t i = Significant(from, to);
    if (i < to && tokens[i].kind == Kind::Ident)
        i = Significant(i + 1, to);
    if (i == to || (tokens[i].kind != Kind::String && tokens[i].kind != Kind::Url) || Significant(i + 1, to) != to)
        return false;
    const QString& name = tokens[i].value;
    return name == u"http://www.w3.org/1999/xhtml" || name == u"http://www.w3.org/2000/svg"
        || name == u"http://www.w3.org/1998/Math/MathML" || name == u"http://www.w3.org/1999/xlink"
        || name == u"http://www.idpf.org/2007/ops";
}

// A comment between two pieces of one word ("u/**/rl(", "expr/**/ession"):
// a CSS parser reads two tokens, a careless one the word. Such a value is
// dropped rather than guessed at.
bool CssFilter::Glues(size_t comment, size_t from, size_t to) const
{
    if (comment == from || comment + 1 >= to)
        return false;
    const auto word = [](Kind k) {
        return k == Kind::Ident || k == Kind::Number || k == Kind::Dimension || k == Kind::Percentage || k == Kind::Hash
            || k == Kind::Delim || k == Kind::AtKeyword;
    };
    const Kind before = tokens[comment - 1].kind;
    const Kind after = tokens[comment + 1].kind;
    return word(before) && (word(after) || after == Kind::Function || after == Kind::Url || after == Kind::OpenParen);
}

// The index after the component that starts at `at`: a token, or a block or
// function with everything up to its closing token (other closing tokens
// inside are part of it). `closed` is false when the block runs to `to`.
size_t CssFilter::ComponentEnd(size_t at, size_t to, bool& closed) const
{
    std::vector<Kind> expected;
    size_t i = at;
    do {
        const Kind k = tokens[i].kind;
        if (!expected.empty() && k == expected.back())
            expected.pop_back();
        else if (Opens(k))
            expected.push_back(CloserOf(k));
        ++i;
    } while (!expected.empty() && i < to);
    closed = expected.empty();
    return i;
}

// The first token from `at` that is neither white space nor a comment, or `to`.
size_t CssFilter::Significant(size_t at, size_t to) const
{
    while (at < to && IsSpace(tokens[at].kind))
        ++at;
    return at;
}
