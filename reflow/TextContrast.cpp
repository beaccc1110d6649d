/*
 * Darkens CSS text colours that would be too faint on a white page. MakeTextColoursReadable walks
 * the trees once to collect elements with a style attribute. If any sheet or style attribute names
 * a background, it leaves everything as it is; otherwise it passes each sheet and style attribute
 * through ReadableOnWhite. ReadableOnWhite tokenizes with CssTokenizer, finds each color
 * declaration and reads its value with ColourOf (hex, named or rgb()). Darkened then blends that
 * colour over white and scales it down until its luminance is at most kMaxLuminance, and only the
 * value's text is replaced.
 */
#include "reflow/TextContrast.h"

#include "reflow/CssTokenizer.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using Kind = CssTokenizer::Kind;
using Token = CssTokenizer::Token;

// WCAG's contrast asked of text: 4.5:1, a relative luminance of at most
// 1.05 / 4.5 - 0.05 against white.
constexpr double kMaxLuminance = 1.05 / 4.5 - 0.05;

// Channels are unrounded doubles and alpha runs 0..1; the default makes named colours and 3- or
// 6-digit hex colours opaque.
struct Colour {
    double red, green, blue; // 0..255
    double alpha = 1;
};

// Built once on first call. Keys are lower case, so callers lowercase the name first; a keyword
// missing here gives no colour, and its declaration stays.
const QHash<QString, quint32>& NamedColours()
{
    static const QHash<QString, quint32> names = {
        {u"aliceblue"_qs, 0xf0f8ff},
        {u"antiquewhite"_qs, 0xfaebd7},
        {u"aqua"_qs, 0x00ffff},
        {u"aquamarine"_qs, 0x7fffd4},
        {u"azure"_qs, 0xf0ffff},
        {u"beige"_qs, 0xf5f5dc},
        {u"bisque"_qs, 0xffe4c4},
        {u"black"_qs, 0x000000},
        {u"blanchedalmond"_qs, 0xffebcd},
        {u"blue"_qs, 0x0000ff},
        {u"blueviolet"_qs, 0x8a2be2},
        {u"brown"_qs, 0xa52a2a},
        {u"burlywood"_qs, 0xdeb887},
        {u"cadetblue"_qs, 0x5f9ea0},
        {u"chartreuse"_qs, 0x7fff00},
        {u"chocolate"_qs, 0xd2691e},
        {u"coral"_qs, 0xff7f50},
        {u"cornflowerblue"_qs, 0x6495ed},
        {u"cornsilk"_qs, 0xfff8dc},
        {u"crimson"_qs, 0xdc143c},
        {u"cyan"_qs, 0x00ffff},
        {u"darkblue"_qs, 0x00008b},
        {u"darkcyan"_qs, 0x008b8b},
        {u"darkgoldenrod"_qs, 0xb8860b},
        {u"darkgray"_qs, 0xa9a9a9},
        {u"darkgreen"_qs, 0x006400},
        {u"darkgrey"_qs, 0xa9a9a9},
        {u"darkkhaki"_qs, 0xbdb76b},
        {u"darkmagenta"_qs, 0x8b008b},
        {u"darkolivegreen"_qs, 0x556b2f},
        {u"darkorange"_qs, 0xff8c00},
        {u"darkorchid"_qs, 0x9932cc},
        {u"darkred"_qs, 0x8b0000},
        {u"darksalmon"_qs, 0xe9967a},
        {u"darkseagreen"_qs, 0x8fbc8f},
        {u"darkslateblue"_qs, 0x483d8b},
        {u"darkslategray"_qs, 0x2f4f4f},
        {u"darkslategrey"_qs, 0x2f4f4f},
        {u"darkturquoise"_qs, 0x00ced1},
        {u"darkviolet"_qs, 0x9400d3},
        {u"deeppink"_qs, 0xff1493},
        {u"deepskyblue"_qs, 0x00bfff},
        {u"dimgray"_qs, 0x696969},
        {u"dimgrey"_qs, 0x696969},
        {u"dodgerblue"_qs, 0x1e90ff},
        {u"firebrick"_qs, 0xb22222},
        {u"floralwhite"_qs, 0xfffaf0},
        {u"forestgreen"_qs, 0x228b22},
        {u"fuchsia"_qs, 0xff00ff},
        {u"gainsboro"_qs, 0xdcdcdc},
        {u"ghostwhite"_qs, 0xf8f8ff},
        {u"gold"_qs, 0xffd700},
        {u"goldenrod"_qs, 0xdaa520},
        {u"gray"_qs, 0x808080},
        {u"green"_qs, 0x008000},
        {u"greenyellow"_qs, 0xadff2f},
        {u"grey"_qs, 0x808080},
        {u"honeydew"_qs, 0xf0fff0},
        {u"hotpink"_qs, 0xff69b4},
        {u"indianred"_qs, 0xcd5c5c},
        {u"indigo"_qs, 0x4b0082},
        {u"ivory"_qs, 0xfffff0},
        {u"khaki"_qs, 0xf0e68c},
        {u"lavender"_qs, 0xe6e6fa},
        {u"lavenderblush"_qs, 0xfff0f5},
        {u"lawngreen"_qs, 0x7cfc00},
        {u"lemonchiffon"_qs, 0xfffacd},
        {u"lightblue"_qs, 0xadd8e6},
        {u"lightcoral"_qs, 0xf08080},
        {u"lightcyan"_qs, 0xe0ffff},
        {u"lightgoldenrodyellow"_qs, 0xfafad2},
        {u"lightgray"_qs, 0xd3d3d3},
        {u"lightgreen"_qs, 0x90ee90},
        {u"lightgrey"_qs, 0xd3d3d3},
        {u"lightpink"_qs, 0xffb6c1},
        {u"lightsalmon"_qs, 0xffa07a},
        {u"lightseagreen"_qs, 0x20b2aa},
        {u"lightskyblue"_qs, 0x87cefa},
        {u"lightslategray"_qs, 0x778899},
        {u"lightslategrey"_qs, 0x778899},
        {u"lightsteelblue"_qs, 0xb0c4de},
        {u"lightyellow"_qs, 0xffffe0},
        {u"lime"_qs, 0x00ff00},
        {u"limegreen"_qs, 0x32cd32},
        {u"linen"_qs, 0xfaf0e6},
        {u"magenta"_qs, 0xff00ff},
        {u"maroon"_qs, 0x800000},
        {u"mediumaquamarine"_qs, 0x66cdaa},
        {u"mediumblue"_qs, 0x0000cd},
        {u"mediumorchid"_qs, 0xba55d3},
        {u"mediumpurple"_qs, 0x9370db},
        {u"mediumseagreen"_qs, 0x3cb371},
        {u"mediumslateblue"_qs, 0x7b68ee},
        {u"mediumspringgreen"_qs, 0x00fa9a},
        {u"mediumturquoise"_qs, 0x48d1cc},
        {u"mediumvioletred"_qs, 0xc71585},
        {u"midnightblue"_qs, 0x191970},
        {u"mintcream"_qs, 0xf5fffa},
        {u"mistyrose"_qs, 0xffe4e1},
        {u"moccasin"_qs, 0xffe4b5},
        {u"navajowhite"_qs, 0xffdead},
        {u"navy"_qs, 0x000080},
        {u"oldlace"_qs, 0xfdf5e6},
        {u"olive"_qs, 0x808000},
        {u"olivedrab"_qs, 0x6b8e23},
        {u"orange"_qs, 0xffa500},
        {u"orangered"_qs, 0xff4500},
        {u"orchid"_qs, 0xda70d6},
        {u"palegoldenrod"_qs, 0xeee8aa},
        {u"palegreen"_qs, 0x98fb98},
        {u"paleturquoise"_qs, 0xafeeee},
        {u"palevioletred"_qs, 0xdb7093},
        {u"papayawhip"_qs, 0xffefd5},
        {u"peachpuff"_qs, 0xffdab9},
        {u"peru"_qs, 0xcd853f},
        {u"pink"_qs, 0xffc0cb},
        {u"plum"_qs, 0xdda0dd},
        {u"powderblue"_qs, 0xb0e0e6},
        {u"purple"_qs, 0x800080},
        {u"rebeccapurple"_qs, 0x663399},
        {u"red"_qs, 0xff0000},
        {u"rosybrown"_qs, 0xbc8f8f},
        {u"royalblue"_qs, 0x4169e1},
        {u"saddlebrown"_qs, 0x8b4513},
        {u"salmon"_qs, 0xfa8072},
        {u"sandybrown"_qs, 0xf4a460},
        {u"seagreen"_qs, 0x2e8b57},
        {u"seashell"_qs, 0xfff5ee},
        {u"sienna"_qs, 0xa0522d},
        {u"silver"_qs, 0xc0c0c0},
        {u"skyblue"_qs, 0x87ceeb},
        {u"slateblue"_qs, 0x6a5acd},
        {u"slategray"_qs, 0x708090},
        {u"slategrey"_qs, 0x708090},
        {u"snow"_qs, 0xfffafa},
        {u"springgreen"_qs, 0x00ff7f},
        {u"steelblue"_qs, 0x4682b4},
        {u"tan"_qs, 0xd2b48c},
        {u"teal"_qs, 0x008080},
        {u"thistle"_qs, 0xd8bfd8},
        {u"tomato"_qs, 0xff6347},
        {u"turquoise"_qs, 0x40e0d0},
        {u"violet"_qs, 0xee82ee},
        {u"wheat"_qs, 0xf5deb3},
        {u"white"_qs, 0xffffff},
        {u"whitesmoke"_qs, 0xf5f5f5},
        {u"yellow"_qs, 0xffff00},
        {u"yellowgreen"_qs, 0x9acd32},
    };
    return names;
}

// Whitespace and comments are skipped wherever the code looks for the next meaningful token.
bool Significant(const Token& t)
{
    return t.kind != Kind::Whitespace && t.kind != Kind::Comment;
}

// The whole text is parsed as base 16, so any non-hex character fails the parse and gives nothing;
// eight digits still fit in a uint.
std::optional<Colour> FromHex(const QString& hex)
{
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    auto digit = [&](int i, int width) {
        // Digit i counts from the left. For "ff8800" with width 2, i = 1 shifts by (3 - 1 - 1) * 8
        // = 8 and masks 0xff, giving 0x88 = 136.
        const uint v = (value >> ((hex.size() / width - 1 - i) * 4 * width)) & ((1u << (4 * width)) - 1);
        // A single digit stands for itself repeated: 0xa * 17 = 0xaa = 170.
        return width == 1 ? double(v * 17) : double(v);
    };
    switch (hex.size()) {
    case 3:
    case 4: {
        Colour c{digit(0, 1), digit(1, 1), digit(2, 1)};
        if (hex.size() == 4)
            c.alpha = digit(3, 1) / 255;
        return c;
    }
    case 6:
    case 8: {
        Colour c{digit(0, 2), digit(1, 2), digit(2, 2)};
        if (hex.size() == 8)
            c.alpha = digit(3, 2) / 255;
        return c;
    }
    // Lengths 5, 7 or over 8 give nothing.
    default: return std::nullopt;
    }
}

// rgb() and rgba() with numbers or percentages, commas or spaces, and an
// alpha after a comma or "/"; `args` the significant tokens inside.
std::optional<Colour> FromRgb(QStringView css, const std::vector<Token>& args)
{
    // Separators are skipped, so "rgb(1,2,3)" and "rgb(1 2 3 / 50%)" both give their numbers in
    // order; mixed separators are accepted too.
    QList<double> values;
    for (size_t i = 0; i < args.size(); ++i) {
        const Token& t = args[i];
        if (t.kind == Kind::Comma || (t.kind == Kind::Delim && t.value == u"/"))
            continue;
        if (t.kind != Kind::Number && t.kind != Kind::Percentage)
            return std::nullopt;
        QStringView text = css.mid(t.begin, t.end - t.begin);
        bool ok = false;
        // A percentage token's text ends in "%", which is chopped before parsing.
        double v = (t.kind == Kind::Percentage ? text.chopped(1) : text).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        if (t.kind == Kind::Percentage)
            v = values.size() < 3 ? v * 2.55 : v / 100;
        values << v;
    }
    // Two values, or five, give no colour.
    if (values.size() != 3 && values.size() != 4)
        return std::nullopt;
    // Out-of-range numbers are clamped, so rgb(300, -5, 0) reads as 255, 0, 0.
    Colour c{std::clamp(values[0], 0.0, 255.0), std::clamp(values[1], 0.0, 255.0), std::clamp(values[2], 0.0, 255.0)};
    if (values.size() == 4)
        c.alpha = std::clamp(values[3], 0.0, 1.0);
    return c;
}

// sRGB decoding: a channel of 0..255 becomes a linear light value of 0..1.
double Linear(double channel)
{
    const double c = channel / 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Encoded(double linear)
{
    // The inverse of Linear. The result is clamped but not rounded; Darkened truncates it with
    // int().
    const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return std::clamp(c * 255, 0.0, 255.0);
}

double Luminance(double r, double g, double b)
{
    // Relative luminance: 0 for black, 1 for white.
    return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b);
}

// "#rrggbb" of the colour (over white) darkened to the contrast asked, or
// nothing when it has it already.
std::optional<QString> Darkened(Colour c)
{
    // What shows through a translucent colour is the white page.
    const double r = c.red * c.alpha + 255 * (1 - c.alpha);
    const double g = c.green * c.alpha + 255 * (1 - c.alpha);
    const double b = c.blue * c.alpha + 255 * (1 - c.alpha);
    // kMaxLuminance is about 0.183, so that 1.05 / (L + 0.05) >= 4.5. Gray 128 has a luminance of
    // about 0.216, so it gets darkened.
    const double luminance = Luminance(r, g, b);
    if (luminance <= kMaxLuminance)
        return std::nullopt;
    // Scaling the linear channels keeps the hue; the rounding is taken down
    // until the contrast holds.
    const double scale = kMaxLuminance / luminance;
    int channels[3]
        = {int(Encoded(Linear(r) * scale)), int(Encoded(Linear(g) * scale)), int(Encoded(Linear(b) * scale))};
    // Truncation can still leave the colour a hair above the limit. Each pass lowers all three
    // channels by one, never below 0, and black's luminance of 0 ends the loop.
    while (Luminance(channels[0], channels[1], channels[2]) > kMaxLuminance)
        for (int& channel : channels)
            channel = std::max(0, channel - 1);
    // The result is always opaque, six lowercase hex digits, since the blend over white already
    // took alpha into account.
    return QStringLiteral("#%1%2%3")
        .arg(channels[0], 2, 16, QChar(u'0'))
        .arg(channels[1], 2, 16, QChar(u'0'))
        .arg(channels[2], 2, 16, QChar(u'0'));
}

// The colour of a declaration's value (its significant tokens, "!important"
// aside), or nothing when it is no plain colour.
std::optional<Colour> ColourOf(QStringView css, const std::vector<Token>& value)
{
    // "color:;" or a value that is only "!important" arrives here empty.
    if (value.empty())
        return std::nullopt;
    const Token& first = value.front();
    if (value.size() == 1 && first.kind == Kind::Hash)
        return FromHex(first.value);
    if (value.size() == 1 && first.kind == Kind::Ident) {
        const auto named = NamedColours().constFind(first.value.toLower());
        if (named == NamedColours().constEnd())
            return std::nullopt;
        // Unpacks 0xRRGGBB into its three channels.
        return Colour{double(*named >> 16), double((*named >> 8) & 0xFF), double(*named & 0xFF)};
    }
    // Only a function token named rgb or rgba that is closed by the value's last token counts; the
    // tokens between the parentheses go to FromRgb. Anything else, such as var() or two words,
    // gives nothing.
    if (first.kind == Kind::Function
        && (CssTokenizer::NameIs(first.value, u"rgb") || CssTokenizer::NameIs(first.value, u"rgba"))
        && value.back().kind == Kind::CloseParen)
        return FromRgb(css, std::vector<Token>(value.begin() + 1, value.end() - 1));
    return std::nullopt;
}

// Walks the trees without recursion: a book may nest thousands deep.
template <typename Visit> void ForEachElement(const std::vector<HtmlNode*>& roots, Visit visit)
{
    // A stack seeded with the roots reversed, and fed each node's children reversed, visits
    // elements in document order, parents before children. Text nodes are never visited, and roots
    // must not be null.
    std::vector<HtmlNode*> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        HtmlNode* node = pending.back();
        pending.pop_back();
        if (node->IsText())
            continue;
        visit(*node);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
            pending.push_back(child->get());
    }
}

} // namespace

bool NamesBackground(QStringView css)
{
    const std::vector<Token> tokens = CssTokenizer::Tokenize(css);
    // Any identifier beginning with "background" counts, case aside, wherever it stands. A
    // property name counts, and so does an identifier in a selector or value, such as a class
    // named background.
    return std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
        return t.kind == Kind::Ident && t.value.toLower().startsWith(QLatin1String("background"));
    });
}

QString ReadableOnWhite(QStringView css, bool declarations)
{
    const std::vector<Token> tokens = CssTokenizer::Tokenize(css);
    QString out;
    // The offset in `css` up to which text has already gone into `out`.
    qsizetype done = 0;
    // In a sheet, a declaration begins only after "{" or ";". A style attribute's text also begins
    // with one.
    bool atStart = declarations; // where a declaration may begin
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (!Significant(t))
            continue;
        const bool start = atStart;
        // Set for the next significant token, so "color" counts only directly after "{", ";" or
        // the start of a style attribute.
        atStart = t.kind == Kind::Semicolon || t.kind == Kind::OpenCurly;
        if (!start || t.kind != Kind::Ident || !CssTokenizer::NameIs(t.value, u"color"))
            continue;
        size_t at = i + 1;
        while (at < tokens.size() && !Significant(tokens[at]))
            ++at;
        // A "color" that is not followed by a colon is no declaration.
        if (at >= tokens.size() || tokens[at].kind != Kind::Colon)
            continue;
        // The value runs to the declaration's end; "!important" stays.
        std::vector<Token> value;
        size_t end = at + 1;
        for (; end < tokens.size(); ++end) {
            const Kind kind = tokens[end].kind;
            if (kind == Kind::Semicolon || kind == Kind::CloseCurly)
                break;
            // The value stops at "!", which leaves "!important" in the copied text after the new
            // colour.
            if (kind == Kind::Delim && tokens[end].value == u"!")
                break;
            if (Significant(tokens[end]))
                value.push_back(tokens[end]);
        }
        // The loop's ++i lands on the token that ended the value, so a ";" there marks the next
        // declaration's start. After "!", the following ";" does it instead.
        i = end - 1;
        const std::optional<Colour> colour = ColourOf(css, value);
        const std::optional<QString> darker = colour ? Darkened(*colour) : std::nullopt;
        if (!darker)
            continue;
        // Copies everything up to the value (including "color:"), then the darker colour, and
        // skips the original value through its last token. Comments between value tokens go with
        // it.
        out += css.mid(done, value.front().begin - done);
        out += *darker;
        done = value.back().end;
    }
    // A changed value always ends past offset 0, because "color:" comes before it, so 0 here means
    // nothing changed.
    if (done == 0)
        return css.toString();
    out += css.mid(done);
    return out;
}

void MakeTextColoursReadable(const std::vector<QString*>& sheets, const std::vector<HtmlNode*>& roots)
{
    // Collected first, so the one walk serves both the background check and the rewrite.
    std::vector<HtmlNode*> styled;
    ForEachElement(roots, [&styled](HtmlNode& node) {
        if (node.HasAttribute(u"style"))
            styled.push_back(&node);
    });
    // On a background of the book's own, its colours are its own business.
    for (const QString* sheet : sheets)
        if (NamesBackground(*sheet))
            return;
    for (const HtmlNode* node : styled)
        if (NamesBackground(node->Attribute(u"style")))
            return;
    for (QString* sheet : sheets)
        *sheet = ReadableOnWhite(*sheet, false);
    for (HtmlNode* node : styled)
        node->SetAttribute(QStringLiteral("style"), ReadableOnWhite(node->Attribute(u"style"), true));
}
