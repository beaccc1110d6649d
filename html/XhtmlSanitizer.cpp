/*
 * Cleans a parsed HTML body tree into XHTML that an EPUB reader accepts. Clean walks the tree.
 * CleanAttributes keeps an allowed set of attributes for each element and turns presentational
 * ones into CSS declarations, which ClassFor gathers into generated classes. CleanChildren drops,
 * renames or unwraps elements, turns SVG picture pages into img, resolves picture sources through
 * the pictureFor callback and turns blocks inside phrasing parents into spans. FixContentModel
 * then wraps stray children of lists, tables and rows. The id set, idMap, the class table and
 * idCounter persist across Clean calls, so GeneratedCss gives every class only after all bodies
 * are cleaned.
 */
#include "html/XhtmlSanitizer.h"

#include "epub/MetaValues.h"
#include "html/CssFilter.h"

#include <QRegularExpression>

namespace {

// Elements treated as phrasing content: RenameElement keeps an element only when its new name is
// here or in FlowElements, and under a phrasing parent anything not in this set becomes a block
// span.
const QSet<QString>& PhrasingElements()
{
    static const QSet<QString> p
        = {u"a"_qs,    u"abbr"_qs,   u"b"_qs,    u"bdi"_qs, u"bdo"_qs,  u"br"_qs,  u"cite"_qs, u"code"_qs,
           u"data"_qs, u"del"_qs,    u"dfn"_qs,  u"em"_qs,  u"i"_qs,    u"img"_qs, u"ins"_qs,  u"kbd"_qs,
           u"mark"_qs, u"q"_qs,      u"ruby"_qs, u"rt"_qs,  u"rp"_qs,   u"s"_qs,   u"samp"_qs, u"small"_qs,
           u"span"_qs, u"strong"_qs, u"sub"_qs,  u"sup"_qs, u"time"_qs, u"u"_qs,   u"var"_qs,  u"wbr"_qs};
    return p;
}

// Elements whose content may only be phrasing content.
const QSet<QString>& PhrasingParents()
{
    // Several names, such as p, pre and the headings, are also in FlowElements: they are written
    // as they are, but their children are held to phrasing content.
    static const QSet<QString> p
        = {u"p"_qs,     u"h1"_qs,   u"h2"_qs,      u"h3"_qs,     u"h4"_qs,     u"h5"_qs,   u"h6"_qs,   u"pre"_qs,
           u"abbr"_qs,  u"b"_qs,    u"bdi"_qs,     u"bdo"_qs,    u"cite"_qs,   u"code"_qs, u"data"_qs, u"dfn"_qs,
           u"em"_qs,    u"i"_qs,    u"kbd"_qs,     u"mark"_qs,   u"q"_qs,      u"ruby"_qs, u"s"_qs,    u"samp"_qs,
           u"small"_qs, u"span"_qs, u"strong"_qs,  u"sub"_qs,    u"sup"_qs,    u"time"_qs, u"u"_qs,    u"var"_qs,
           u"rt"_qs,    u"rp"_qs,   u"summary"_qs, u"legend"_qs, u"caption"_qs};
    return p;
}

// Every element we write as it is (besides the phrasing ones).
const QSet<QString>& FlowElements()
{
    static const QSet<QString> f = {
        u"address"_qs, u"article"_qs,  u"aside"_qs,      u"blockquote"_qs, u"div"_qs,     u"dl"_qs,      u"dt"_qs,
        u"dd"_qs,      u"figure"_qs,   u"figcaption"_qs, u"footer"_qs,     u"header"_qs,  u"h1"_qs,      u"h2"_qs,
        u"h3"_qs,      u"h4"_qs,       u"h5"_qs,         u"h6"_qs,         u"hr"_qs,      u"main"_qs,    u"nav"_qs,
        u"ol"_qs,      u"ul"_qs,       u"li"_qs,         u"p"_qs,          u"pre"_qs,     u"section"_qs, u"table"_qs,
        u"caption"_qs, u"colgroup"_qs, u"col"_qs,        u"thead"_qs,      u"tbody"_qs,   u"tfoot"_qs,   u"tr"_qs,
        u"td"_qs,      u"th"_qs,       u"rt"_qs,         u"rp"_qs,         u"details"_qs, u"summary"_qs, u"hgroup"_qs};
    return f;
}

// Elements with nothing for a reader: dropped with their content.
const QSet<QString>& DroppedElements()
{
    // CleanChildren checks this set before any renaming, so these elements go with their whole
    // subtree, text included.
    static const QSet<QString> d
        = {u"script"_qs,   u"style"_qs,    u"head"_qs,     u"title"_qs, u"meta"_qs,     u"link"_qs,   u"noscript"_qs,
           u"iframe"_qs,   u"object"_qs,   u"embed"_qs,    u"param"_qs, u"input"_qs,    u"button"_qs, u"select"_qs,
           u"option"_qs,   u"textarea"_qs, u"canvas"_qs,   u"math"_qs,  u"audio"_qs,    u"video"_qs,  u"source"_qs,
           u"track"_qs,    u"base"_qs,     u"basefont"_qs, u"frame"_qs, u"frameset"_qs, u"map"_qs,    u"area"_qs,
           u"template"_qs, u"guide"_qs,    u"reference"_qs};
    return d;
}

// CleanChildren empties these after renaming, so whatever a loose parser put inside a br or img is
// lost.
const QSet<QString>& VoidElements()
{
    static const QSet<QString> v = {u"br"_qs, u"hr"_qs, u"img"_qs, u"wbr"_qs, u"col"_qs};
    return v;
}

// The first character must be a letter or '_'; the rest may also be digits, '-', '.' or
// non-spacing marks. "_a.b" passes; "2b" and "a:b" fail.
bool IsNcName(const QString& id)
{
    if (id.isEmpty())
        return false;
    const QChar first = id.at(0);
    if (!(first.isLetter() || first == u'_'))
        return false;
    for (const QChar c : id)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' || c.category() == QChar::Mark_NonSpacing))
            return false;
    return true;
}

// A CSS length: "1em", "-3pt", "50%", "12" (pixels).
QString CssLength(const QString& value)
{
    // A digit is needed after a dot: "-.5em" matches, "12." does not. The unit is matched without
    // regard to case and written in lower case.
    static const QRegularExpression length(
        QStringLiteral("^\\s*(-?[0-9]*\\.?[0-9]+)\\s*(em|ex|pt|px|%|in|cm|mm|pc|rem)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = length.match(value);
    if (!m.hasMatch())
        return {};
    const QString number = m.captured(1);
    const QString unit = m.captured(2).toLower();
    // A bare number means pixels, but zero stays unitless: "12" gives "12px", "0.0" gives "0",
    // "3EM" gives "3em".
    if (unit.isEmpty())
        return number.toDouble() == 0 ? QStringLiteral("0") : number + QStringLiteral("px");
    return number + unit;
}

QString CssColor(const QString& value)
{
    // A hex value of 3 to 8 digits or one word of letters; the word is not checked against the
    // color names, but it holds no character that could end the declaration.
    static const QRegularExpression color(QStringLiteral("^\\s*(#[0-9a-fA-F]{3,8}|[a-zA-Z]+)\\s*$"));
    const QRegularExpressionMatch m = color.match(value);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Maps the legacy size attribute: any signed value, "+1" or "-3" alike, becomes larger or smaller;
// 1 to 7 become keywords; anything else goes to CssLength, so "8" gives "8px" and "12pt" stays
// "12pt".
QString FontSize(const QString& value)
{
    const QString v = value.trimmed();
    if (v.startsWith(u'+'))
        return QStringLiteral("larger");
    if (v.startsWith(u'-'))
        return QStringLiteral("smaller");
    // Indexed by n - 1; sizes 6 and 7 both map to xx-large.
    static const char* sizes[] = {"x-small", "small", "medium", "large", "x-large", "xx-large", "xx-large"};
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok && n >= 1 && n <= 7)
        return QString::fromLatin1(sizes[n - 1]);
    return CssLength(v);
}

// A style attribute's sound declarations without what only Kindle readers
// understand. It names no file: the text's pictures are its img elements.
QString CleanStyle(const QString& style)
{
    CssFilter filter([](const QString&, CssFilter::Use) { return QString(); });
    QStringList kept;
    for (const QString& declaration : filter.Declarations(style)) {
        // Lowering once makes the test case-insensitive; a declaration naming "kindle" or "-amzn"
        // anywhere, in its property or its value, is dropped.
        const QString lower = declaration.toLower();
        if (!lower.contains(u"kindle") && !lower.contains(u"-amzn"))
            kept << declaration;
    }
    // Joined with "; " and no final semicolon; an empty result makes CleanAttributes drop the
    // style attribute.
    return kept.join(QStringLiteral("; "));
}

// Depth-first, the node itself first: the first SVG image or HTML img in document order.
const HtmlNode* FindImage(const HtmlNode& node)
{
    if (node.IsElement(u"image") || node.IsElement(u"img"))
        return &node;
    for (const auto& child : node.children)
        if (const HtmlNode* found = FindImage(*child))
            return found;
    return nullptr;
}

// Only text nodes of white space count; FixContentModel drops them.
bool IsBlank(const HtmlNode& node)
{
    return node.IsText() && node.text.trimmed().isEmpty();
}

} // namespace

// pictureFor maps a source src to the name to write; an empty answer means the picture is missing,
// and CleanChildren then puts the alt text in its place or drops the image.
XhtmlSanitizer::XhtmlSanitizer(std::function<QString(const QString&)> pictureFor)
    : pictureFor(std::move(pictureFor))
{
}

// One class for each distinct declaration text. Equal texts share a name, and names are numbered
// by first use ("m2h-s1", "m2h-s2"). Matching is by exact text, so "color: red;" and "color:red;"
// get two classes. classOrder keeps creation order, since QHash iteration order is unspecified.
QString XhtmlSanitizer::ClassFor(const QString& declarations)
{
    auto it = classes.constFind(declarations);
    if (it != classes.constEnd())
        return it.value();
    const QString name = QStringLiteral("m2h-s%1").arg(classes.size() + 1);
    classes.insert(declarations, name);
    classOrder << declarations;
    return name;
}

QString XhtmlSanitizer::GeneratedCss() const
{
    // The fixed classes that RenameElement and CleanChildren add come first, then one rule for
    // each generated class in creation order.
    QString css = QStringLiteral(".m2h-block { display: block; }\n"
                                 ".m2h-center { text-align: center; }\n"
                                 ".m2h-indent { margin: 0 0 0 2em; }\n"
                                 ".m2h-tt { font-family: monospace; }\n"
                                 ".m2h-big { font-size: larger; }\n"
                                 ".m2h-pagebreak { page-break-after: always; break-after: page; }\n");
    for (const QString& declarations : classOrder)
        css += u'.' + classes.value(declarations) + QStringLiteral(" { ") + declarations + QStringLiteral(" }\n");
    return css;
}

// An invalid id has each character other than a letter, digit, '_', '-' or '.' replaced by '_' and
// is prefixed with "id": "1 a" becomes "id1_a". A taken id gets the lowest free suffix from 2, as
// in "x", "x-2", "x-3". The result is recorded so that later calls avoid it.
QString XhtmlSanitizer::UniqueId(const QString& wanted)
{
    QString id = wanted;
    if (!IsNcName(id)) {
        QString fixed;
        for (const QChar c : id)
            fixed += (c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.') ? c : QChar(u'_');
        id = QStringLiteral("id") + fixed;
    }
    if (ids.contains(id)) {
        int n = 2;
        while (ids.contains(id + u'-' + QString::number(n)))
            ++n;
        id += u'-' + QString::number(n);
    }
    ids.insert(id);
    return id;
}

// An existing id is returned as it stands. Otherwise stem plus a counter that only grows goes
// through UniqueId, so it cannot collide with ids from the source.
QString XhtmlSanitizer::EnsureId(HtmlNode& node, const QString& stem)
{
    QString id = node.Attribute(u"id");
    if (!id.isEmpty())
        return id;
    id = UniqueId(stem + QString::number(++idCounter));
    node.SetAttribute(QStringLiteral("id"), id);
    return id;
}

// The body's attributes are cleaned first, then its subtree. The body itself is neither renamed
// nor checked against a content model, and its children start outside phrasing context.
void XhtmlSanitizer::Clean(HtmlNode& body)
{
    CleanAttributes(body);
    CleanChildren(body, false);
}

// Renames obsolete elements to their modern form; false when the element is
// not one we write at all (its content is then kept in its place).
bool XhtmlSanitizer::RenameElement(HtmlNode& node)
{
    // n refers to node.name, so each assignment below renames the node in place.
    QString& n = node.name;
    QStringList declarations;
    // The size, color and face of a font become declarations in one generated class; its other
    // attributes remain for CleanAttributes to judge.
    if (n == u"font") {
        if (const QString size = FontSize(node.Attribute(u"size")); !size.isEmpty())
            declarations << QStringLiteral("font-size: ") + size;
        if (const QString color = CssColor(node.Attribute(u"color")); !color.isEmpty())
            declarations << QStringLiteral("color: ") + color;
        QString face = node.Attribute(u"face");
        // Nothing that ends the string or the rule early: quotes, a backslash
        // (it would escape the closing quote), line ends.
        face.remove(u'"').remove(u'\'').remove(u';').remove(u'{').remove(u'}').remove(u'\\');
        // Controls become spaces so that simplified() folds them with the other white space.
        for (QChar& c : face)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = u' ';
        // face="'Times New Roman', serif" becomes font-family: "Times New Roman, serif", a single
        // quoted string once the quotes are removed.
        if (face = face.simplified(); !face.isEmpty())
            declarations << QStringLiteral("font-family: \"") + face + u'"';
        n = QStringLiteral("span");
    } else if (n == u"center") {
        n = QStringLiteral("div");
        node.AddClass(QStringLiteral("m2h-center"));
    } else if (n == u"big") {
        n = QStringLiteral("span");
        node.AddClass(QStringLiteral("m2h-big"));
    } else if (n == u"tt") {
        n = QStringLiteral("span");
        node.AddClass(QStringLiteral("m2h-tt"));
    } else if (n == u"strike") {
        n = QStringLiteral("s");
    } else if (n == u"acronym") {
        n = QStringLiteral("abbr");
    } else if (n == u"listing" || n == u"xmp" || n == u"plaintext") {
        n = QStringLiteral("pre");
    } else if (n == u"dir" || n == u"menu") {
        n = QStringLiteral("ul");
    } else if (n == u"image") {
        n = QStringLiteral("img");
    } else if (n == u"blockquote" && mobi6) {
        n = QStringLiteral("div");
        node.AddClass(QStringLiteral("m2h-indent"));
    } else if (n == u"nobr" || n == u"blink" || n == u"marquee" || n == u"label" || n == u"font") {
        n = QStringLiteral("span");
    }
    // The trailing ';' gives the same key shape as CleanAttributes uses, so equal declarations
    // share one class.
    if (!declarations.isEmpty())
        node.AddClass(ClassFor(declarations.join(QStringLiteral("; ")) + u';'));
    // Returns false for a name in neither set, such as "foo"; "section" and "u" are known.
    return PhrasingElements().contains(n) || FlowElements().contains(n);
}

// Keeps attributes by an allowed list for each element and drops the rest. Presentational
// attributes become declarations that go into a generated class, not into a style attribute.
void XhtmlSanitizer::CleanAttributes(HtmlNode& node)
{
    const QString& n = node.name;
    QStringList declarations;
    QList<QPair<QString, QString>> kept;
    QString name;
    for (const auto& [key, raw] : node.attributes) {
        // Values are trimmed for every test; only an img alt is written untrimmed.
        const QString value = raw.trimmed();
        if (key == u"id" || key == u"class" || key == u"title" || key == u"epub:type") {
            if (!value.isEmpty())
                kept.append({key, key == u"class" ? value.simplified() : value});
        } else if (key == u"lang" || key == u"xml:lang") {
            // A language that is no well-formed tag says nothing: it goes.
            if (const QString tag = LanguageTag(value); !tag.isEmpty())
                kept.append({key, tag});
        } else if (key == u"dir") {
            const QString d = value.toLower();
            if (d == u"ltr" || d == u"rtl" || d == u"auto")
                kept.append({key, d});
        } else if (key == u"style") {
            if (const QString style = CleanStyle(value); !style.isEmpty())
                kept.append({key, style});
        } else if (key == u"name" && n == u"a") {
            // A link's name is only remembered; it becomes the id after the loop when no id
            // attribute was kept.
            name = value;
        } else if ((key == u"href" && n == u"a") || (key == u"src" && n == u"img") || (key == u"alt" && n == u"img")) {
            kept.append({key, key == u"alt" ? raw : value});
        } else if ((key == u"colspan" || key == u"rowspan") && (n == u"td" || n == u"th")) {
            bool ok = false;
            // Only positive integers: "3" and "03" give "3"; "0", "-1" and "x" are dropped.
            if (value.toInt(&ok) > 0 && ok)
                kept.append({key, QString::number(value.toInt())});
        } else if (key == u"span" && (n == u"col" || n == u"colgroup")) {
            bool ok = false;
            if (value.toInt(&ok) > 0 && ok)
                kept.append({key, QString::number(value.toInt())});
        } else if (key == u"start" && n == u"ol") {
            bool ok = false;
            // Any integer start is kept, zero and negative included, written as given.
            value.toInt(&ok);
            if (ok)
                kept.append({key, value});
        } else if (key == u"type" && n == u"ol") {
            if (value == u"1" || value == u"a" || value == u"A" || value == u"i" || value == u"I")
                kept.append({key, value});
        } else if (key == u"value" && n == u"li") {
            bool ok = false;
            value.toInt(&ok);
            // Depends on the parent link already being set; a value on an li outside an ol is
            // dropped.
            if (ok && node.parent && node.parent->name == u"ol")
                kept.append({key, value});
        } else if (key == u"cite" && (n == u"blockquote" || n == u"q")) {
            // A citation address is no text; it is dropped rather than checked.
        } else if ((key == u"width" || key == u"height") && n == u"img") {
            // A positive integer stays an attribute; anything else that CssLength accepts becomes
            // CSS. "50%" gives "width: 50%", and "0" gives "width: 0".
            bool ok = false;
            const int v = value.toInt(&ok);
            if (ok && v > 0)
                kept.append({key, QString::number(v)});
            else if (const QString length = CssLength(value); !length.isEmpty())
                declarations << key + QStringLiteral(": ") + length;
        } else if ((key == u"width" || key == u"height") && n == u"p" && mobi6) {
            // MOBI 6: the first line's indent and the space above.
            if (const QString length = CssLength(value); !length.isEmpty())
                declarations << (key == u"width" ? QStringLiteral("text-indent: ") : QStringLiteral("margin-top: "))
                        + length;
        } else if (key == u"width" || key == u"height") {
            // On other elements width and height become CSS, except on a and span, which lose
            // them.
            if (const QString length = CssLength(value); !length.isEmpty() && n != u"a" && n != u"span")
                declarations << key + QStringLiteral(": ") + length;
        } else if (key == u"align") {
            const QString a = value.toLower();
            // On an img, left and right mean floating; elsewhere these words mean text alignment.
            if (n == u"img" && (a == u"left" || a == u"right"))
                declarations << QStringLiteral("float: ") + a;
            else if (a == u"left" || a == u"right" || a == u"center" || a == u"justify")
                declarations << QStringLiteral("text-align: ") + a;
        } else if (key == u"valign") {
            const QString a = value.toLower();
            if (a == u"top" || a == u"middle" || a == u"bottom" || a == u"baseline")
                declarations << QStringLiteral("vertical-align: ") + a;
        } else if (key == u"bgcolor") {
            if (const QString color = CssColor(value); !color.isEmpty())
                declarations << QStringLiteral("background-color: ") + color;
        }
        // Everything else (aid, filepos, event handlers, data-*) has no place here.
    }
    // The kept list replaces all attributes, so anything not appended above is gone.
    node.attributes = std::move(kept);
    if (!name.isEmpty() && !node.HasAttribute(u"id"))
        node.attributes.append({QStringLiteral("id"), name});
    if (!declarations.isEmpty())
        node.AddClass(ClassFor(declarations.join(QStringLiteral("; ")) + u';'));

    // Ids: unique XML names, the first holder of a source id keeps its links.
    const QString id = node.Attribute(u"id");
    // Every id, including one made from a name, goes through UniqueId. idMap keeps the first fresh
    // name for a source id: two "n1" become "n1" and "n1-2", and links to n1 still reach the
    // first.
    if (!id.isEmpty()) {
        const QString fresh = UniqueId(id);
        if (!idMap.contains(id))
            idMap.insert(id, fresh);
        node.SetAttribute(QStringLiteral("id"), fresh);
    }
    // Both spellings of the language: HTML readers take one, XML the other.
    const QString lang = node.Attribute(u"lang");
    const QString xmlLang = node.Attribute(u"xml:lang");
    if (!lang.isEmpty() && xmlLang.isEmpty())
        node.SetAttribute(QStringLiteral("xml:lang"), lang);
    else if (lang.isEmpty() && !xmlLang.isEmpty())
        node.SetAttribute(QStringLiteral("lang"), xmlLang);
    // Every img ends with an alt, empty when none was given.
    if (n == u"img" && !node.HasAttribute(u"alt"))
        node.SetAttribute(QStringLiteral("alt"), QString());
}

void XhtmlSanitizer::CleanChildren(HtmlNode& node, bool phrasing)
{
    // Content is phrasing-only when the context already was or this element requires it.
    const bool childPhrasing = phrasing || PhrasingParents().contains(node.name);
    // An index loop, because children are erased, replaced or spliced during the walk; i only
    // advances past a finished node.
    for (size_t i = 0; i < node.children.size();) {
        HtmlNode& child = *node.children[i];
        if (child.IsText()) {
            ++i;
            continue;
        }
        if (DroppedElements().contains(child.name)) {
            node.children.erase(node.children.begin() + i);
            continue;
        }
        // The svg is replaced by an img whose only attribute is src, taking xlink:href before
        // href. Without an image, the svg is dropped.
        if (child.name == u"svg") {
            // A picture page drawn as SVG: its picture as an img.
            const HtmlNode* image = FindImage(child);
            if (image) {
                auto img = HtmlNode::Element(QStringLiteral("img"));
                img->attributes = {{QStringLiteral("src"),
                                    image->Attribute(u"xlink:href").isEmpty() ? image->Attribute(u"href")
                                                                              : image->Attribute(u"xlink:href")}};
                img->parent = &node;
                node.children[i] = std::move(img);
                // The same slot is visited again, so the new img goes through renaming, attribute
                // cleaning and picture lookup.
                continue; // cleaned on the next turn
            }
            node.children.erase(node.children.begin() + i);
            continue;
        }
        // Renaming comes before attribute cleaning because the allowed attributes depend on the
        // new name; an "image" keeps its src only as img.
        const bool known = RenameElement(child);
        if (!known) {
            // Unknown element: its content takes its place.
            node.ReplaceWithChildren(i);
            // i is not advanced, so the promoted content is checked in its turn.
            continue;
        }
        CleanAttributes(child);
        if (child.name == u"a") {
            // Links do not nest: an inner one keeps its id on a span.
            bool insideLink = false;
            // Walks up through parent links from this node; any a ancestor makes the link an inner
            // one.
            for (HtmlNode* up = &node; up && !insideLink; up = up->parent)
                insideLink = up->name == u"a";
            if (insideLink) {
                child.name = QStringLiteral("span");
                child.RemoveAttribute(u"href");
            }
        }
        if (child.name == u"img") {
            // pictureFor sees the cleaned src. An empty answer replaces the image with its alt
            // text, or drops it when the alt is blank.
            const QString src = pictureFor(child.Attribute(u"src"));
            if (!src.isEmpty())
                child.SetAttribute(QStringLiteral("src"), src);
            if (src.isEmpty()) {
                const QString alt = child.Attribute(u"alt");
                if (alt.trimmed().isEmpty()) {
                    node.children.erase(node.children.begin() + i);
                    continue;
                }
                node.children[i] = HtmlNode::Text(alt);
                node.children[i]->parent = &node;
                // The new text node needs no cleaning, so the walk moves past it.
                ++i;
                continue;
            }
        }
        // For example, a div inside a p becomes a span with the class m2h-block.
        if (childPhrasing && !PhrasingElements().contains(child.name)) {
            // A block where only text may stand: a span that shows as a block.
            child.AddClass(QStringLiteral("m2h-block"));
            child.name = QStringLiteral("span");
        }
        if (VoidElements().contains(child.name))
            child.children.clear();
        // a, ins and del take their parent's content model: they pass phrasing-only context on
        // when they are in it, so an a inside a div may hold blocks.
        const bool transparent = child.name == u"a" || child.name == u"ins" || child.name == u"del";
        CleanChildren(child, transparent && childPhrasing);
        // Runs after the children are cleaned, so it sees their final names.
        FixContentModel(child);
        ++i;
    }
}

// Rebuilds the children of lists, tables, row groups, rows, dl and colgroup. Allowed elements stay
// in order, blank text goes, and each run of other nodes is wrapped in one new wrapper: ul(li,
// "x", b, li) becomes ul(li, li("x", b), li).
void XhtmlSanitizer::FixContentModel(HtmlNode& node)
{
    // What a list, a table or a row may hold; anything else is wrapped.
    QString allowed, wrapper;
    const QString& n = node.name;
    if (n == u"ul" || n == u"ol")
        allowed = QStringLiteral("li"), wrapper = QStringLiteral("li");
    else if (n == u"tr")
        allowed = QStringLiteral("td th"), wrapper = QStringLiteral("td");
    else if (n == u"thead" || n == u"tbody" || n == u"tfoot")
        allowed = QStringLiteral("tr"), wrapper = QStringLiteral("tr");
    else if (n == u"table")
        allowed = QStringLiteral("caption colgroup thead tbody tfoot tr"), wrapper = QStringLiteral("tr");
    else if (n == u"dl")
        allowed = QStringLiteral("dt dd div"), wrapper = QStringLiteral("dd");
    else if (n == u"colgroup")
        allowed = QStringLiteral("col");
    else
        return;
    const QStringList names = allowed.split(u' ');
    std::vector<std::unique_ptr<HtmlNode>> fixed;
    HtmlNode* open = nullptr; // the wrapper collecting strays
    for (auto& child : node.children) {
        if (IsBlank(*child)) {
            continue;
        }
        if (child->kind == HtmlNode::Kind::Element && names.contains(child->name)) {
            fixed.push_back(std::move(child));
            // An allowed element closes the open wrapper, so the strays after it get a new one.
            open = nullptr;
            continue;
        }
        // colgroup has no wrapper: its strays, text included, are discarded.
        if (wrapper.isEmpty())
            continue;
        if (!open) {
            auto w = HtmlNode::Element(wrapper);
            w->parent = &node;
            open = w.get();
            // For a tr wrapper, open points at the new cell, so the strays go into the td rather
            // than into the row.
            if (wrapper == u"tr") {
                // A row needs a cell for its content.
                auto cell = HtmlNode::Element(QStringLiteral("td"));
                open = w->Append(std::move(cell));
            }
            fixed.push_back(std::move(w));
        }
        open->Append(std::move(child));
    }
    // Tables: rows directly in the table and in row groups do not mix.
    if (n == u"table") {
        // Each run of loose rows gets its own tbody, and any other element ends the run: caption,
        // tr, tbody, tr becomes caption, tbody(tr), tbody, tbody(tr).
        bool rows = false, groups = false;
        for (auto& c : fixed) {
            rows = rows || c->name == u"tr";
            groups = groups || c->name == u"tbody" || c->name == u"thead" || c->name == u"tfoot";
        }
        if (rows && groups) {
            std::vector<std::unique_ptr<HtmlNode>> regrouped;
            HtmlNode* body = nullptr;
            for (auto& c : fixed) {
                if (c->name != u"tr") {
                    regrouped.push_back(std::move(c));
                    body = nullptr;
                    continue;
                }
                if (!body) {
                    auto b = HtmlNode::Element(QStringLiteral("tbody"));
                    b->parent = &node;
                    body = b.get();
                    regrouped.push_back(std::move(b));
                }
                body->Append(std::move(c));
            }
            fixed = std::move(regrouped);
        }
    }
    node.children = std::move(fixed);
}
