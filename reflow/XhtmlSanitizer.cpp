#include "reflow/XhtmlSanitizer.h"

#include "epub/EpubStructureCheck.h"
#include "epub/MetaValues.h"
#include "reflow/AriaRoles.h"
#include "reflow/CssFilter.h"

#include <QRegularExpression>

namespace {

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
    static const QSet<QString> d
        = {u"script"_qs,   u"style"_qs,    u"head"_qs,     u"title"_qs, u"meta"_qs,     u"link"_qs,   u"noscript"_qs,
           u"iframe"_qs,   u"object"_qs,   u"embed"_qs,    u"param"_qs, u"input"_qs,    u"button"_qs, u"select"_qs,
           u"option"_qs,   u"textarea"_qs, u"canvas"_qs,   u"math"_qs,  u"audio"_qs,    u"video"_qs,  u"source"_qs,
           u"track"_qs,    u"base"_qs,     u"basefont"_qs, u"frame"_qs, u"frameset"_qs, u"map"_qs,    u"area"_qs,
           u"template"_qs, u"guide"_qs,    u"reference"_qs};
    return d;
}

// Elements whose width and height are their size in MOBI 6 markup too.
bool KeepsItsSize(const QString& name)
{
    return name == u"table" || name == u"tr" || name == u"td" || name == u"th" || name == u"col" || name == u"colgroup"
        || name == u"hr";
}

const QSet<QString>& VoidElements()
{
    static const QSet<QString> v = {u"br"_qs, u"hr"_qs, u"img"_qs, u"wbr"_qs, u"col"_qs};
    return v;
}

// A CSS length: "1em", "-3pt", "50%", "12" (pixels).
QString CssLength(const QString& value)
{
    static const QRegularExpression length(
        QStringLiteral("^\\s*(-?[0-9]*\\.?[0-9]+)\\s*(em|ex|pt|px|%|in|cm|mm|pc|rem)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = length.match(value);
    if (!m.hasMatch())
        return {};
    const QString number = m.captured(1);
    const QString unit = m.captured(2).toLower();
    if (unit.isEmpty())
        return number.toDouble() == 0 ? QStringLiteral("0") : number + QStringLiteral("px");
    return number + unit;
}

QString CssColor(const QString& value)
{
    static const QRegularExpression color(QStringLiteral("^\\s*(#[0-9a-fA-F]{3,8}|[a-zA-Z]+)\\s*$"));
    const QRegularExpressionMatch m = color.match(value);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString FontSize(const QString& value)
{
    const QString v = value.trimmed();
    if (v.startsWith(u'+'))
        return QStringLiteral("larger");
    if (v.startsWith(u'-'))
        return QStringLiteral("smaller");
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
        const QString lower = declaration.toLower();
        if (!lower.contains(u"kindle") && !lower.contains(u"-amzn"))
            kept << declaration;
    }
    return kept.join(QStringLiteral("; "));
}

const HtmlNode* FindImage(const HtmlNode& node)
{
    if (node.IsElement(u"image") || node.IsElement(u"img"))
        return &node;
    for (const auto& child : node.children)
        if (const HtmlNode* found = FindImage(*child))
            return found;
    return nullptr;
}

bool IsBlank(const HtmlNode& node)
{
    return node.IsText() && node.text.trimmed().isEmpty();
}

bool HasAncestor(const HtmlNode& node, std::initializer_list<QStringView> names)
{
    for (const HtmlNode* up = &node; up; up = up->parent)
        for (const QStringView name : names)
            if (up->name == name)
                return true;
    return false;
}

// An element where its kind may not stand (a table part outside its table, a
// caption outside its figure, a header inside a header) becomes a plain block
// (a definition inside a definition a span); false for a column outside its
// table, which holds nothing to keep.
bool PlaceElement(const HtmlNode& parent, HtmlNode& child)
{
    const QString& p = parent.name;
    QString& n = child.name;
    const bool inTable = p == u"table" || p == u"thead" || p == u"tbody" || p == u"tfoot";
    bool misplaced = false;
    if (n == u"td" || n == u"th")
        misplaced = !inTable && p != u"tr";
    else if (n == u"tr")
        misplaced = !inTable;
    else if (n == u"caption" || n == u"colgroup" || n == u"thead" || n == u"tbody" || n == u"tfoot")
        misplaced = p != u"table";
    else if (n == u"col")
        return p == u"table" || p == u"colgroup";
    else if (n == u"figcaption")
        misplaced = p != u"figure";
    else if (n == u"summary")
        misplaced = p != u"details";
    else if (n == u"header" || n == u"footer")
        misplaced = HasAncestor(parent, {u"header", u"footer"});
    else if (n == u"address")
        misplaced = HasAncestor(parent, {u"address"});
    else if (n == u"dfn" && HasAncestor(parent, {u"dfn"}))
        n = QStringLiteral("span");
    if (misplaced)
        n = QStringLiteral("div");
    return true;
}

} // namespace

XhtmlSanitizer::XhtmlSanitizer(std::function<QString(const QString&)> pictureFor)
    : pictureFor(std::move(pictureFor))
{
}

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

QString XhtmlSanitizer::UniqueId(const QString& wanted)
{
    QString id = wanted;
    if (!EpubStructureCheck::IsXmlId(id)) {
        // Each character an XML name may not hold becomes "_".
        QString fixed;
        for (qsizetype i = 0; i < id.size(); ++i) {
            const qsizetype n = id.at(i).isHighSurrogate() && i + 1 < id.size() ? 2 : 1;
            const QStringView c = QStringView(id).mid(i, n);
            fixed += EpubStructureCheck::IsXmlId(QString(u'_' + c.toString())) ? c.toString() : QStringLiteral("_");
            i += n - 1;
        }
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

QString XhtmlSanitizer::EnsureId(HtmlNode& node, const QString& stem)
{
    QString id = node.Attribute(u"id");
    if (!id.isEmpty())
        return id;
    id = UniqueId(stem + QString::number(++idCounter));
    node.SetAttribute(QStringLiteral("id"), id);
    return id;
}

void XhtmlSanitizer::Clean(HtmlNode& body)
{
    CleanAttributes(body);
    CleanChildren(body, false);
}

// Renames obsolete elements to their modern form; false when the element is
// not one we write at all (its content is then kept in its place).
bool XhtmlSanitizer::RenameElement(HtmlNode& node)
{
    QString& n = node.name;
    QStringList declarations;
    if (n == u"font") {
        if (const QString size = FontSize(node.Attribute(u"size")); !size.isEmpty())
            declarations << QStringLiteral("font-size: ") + size;
        if (const QString color = CssColor(node.Attribute(u"color")); !color.isEmpty())
            declarations << QStringLiteral("color: ") + color;
        QString face = node.Attribute(u"face");
        // Nothing that ends the string or the rule early: quotes, a backslash
        // (it would escape the closing quote), line ends.
        face.remove(u'"').remove(u'\'').remove(u';').remove(u'{').remove(u'}').remove(u'\\');
        for (QChar& c : face)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = u' ';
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
    if (!declarations.isEmpty())
        node.AddClass(ClassFor(declarations.join(QStringLiteral("; ")) + u';'));
    return PhrasingElements().contains(n) || FlowElements().contains(n);
}

void XhtmlSanitizer::CleanAttributes(HtmlNode& node)
{
    const QString& n = node.name;
    QStringList declarations;
    QList<QPair<QString, QString>> kept;
    QString name;
    for (const auto& [key, raw] : node.attributes) {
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
            name = value;
        } else if ((key == u"href" && n == u"a") || (key == u"src" && n == u"img") || (key == u"alt" && n == u"img")) {
            kept.append({key, key == u"alt" ? raw : value});
        } else if ((key == u"colspan" || key == u"rowspan") && (n == u"td" || n == u"th")) {
            bool ok = false;
            if (value.toInt(&ok) > 0 && ok)
                kept.append({key, QString::number(value.toInt())});
        } else if (key == u"span" && (n == u"col" || n == u"colgroup")) {
            bool ok = false;
            if (value.toInt(&ok) > 0 && ok)
                kept.append({key, QString::number(value.toInt())});
        } else if (key == u"start" && n == u"ol") {
            bool ok = false;
            value.toInt(&ok);
            if (ok)
                kept.append({key, value});
        } else if (key == u"type" && n == u"ol") {
            if (value == u"1" || value == u"a" || value == u"A" || value == u"i" || value == u"I")
                kept.append({key, value});
        } else if (key == u"value" && n == u"li") {
            bool ok = false;
            value.toInt(&ok);
            if (ok && node.parent && node.parent->name == u"ol")
                kept.append({key, value});
        } else if (key == u"cite" && (n == u"blockquote" || n == u"q")) {
            // A citation address is no text; it is dropped rather than checked.
        } else if ((key == u"width" || key == u"height") && n == u"img") {
            bool ok = false;
            const int v = value.toInt(&ok);
            if (ok && v > 0)
                kept.append({key, QString::number(v)});
            else if (const QString length = CssLength(value); !length.isEmpty())
                declarations << key + QStringLiteral(": ") + length;
        } else if ((key == u"width" || key == u"height") && mobi6 && !KeepsItsSize(n)) {
            // MOBI 6: the first line's indent and the space above, on any block; an empty one is a spacer.
            if (const QString length = CssLength(value); !length.isEmpty() && n != u"a" && n != u"span")
                declarations << (key == u"width"         ? QStringLiteral("text-indent: ")
                                     : node.HasContent() ? QStringLiteral("margin-top: ")
                                                         : QStringLiteral("height: "))
                        + length;
        } else if (key == u"width" || key == u"height") {
            if (const QString length = CssLength(value); !length.isEmpty() && n != u"a" && n != u"span")
                declarations << key + QStringLiteral(": ") + length;
        } else if (key == u"align") {
            const QString a = value.toLower();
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
    node.attributes = std::move(kept);
    if (!name.isEmpty() && !node.HasAttribute(u"id"))
        node.attributes.append({QStringLiteral("id"), name});
    if (!declarations.isEmpty())
        node.AddClass(ClassFor(declarations.join(QStringLiteral("; ")) + u';'));

    // Ids: unique XML names, the first holder of a source id keeps its links.
    const QString id = node.Attribute(u"id");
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
    if (n == u"img" && !node.HasAttribute(u"alt"))
        node.SetAttribute(QStringLiteral("alt"), QString());
    // Assistive technology reads roles, not epub:type.
    const QString types = node.Attribute(u"epub:type");
    if (const QString role = AriaRoleFor(types, n, n == u"a" && node.HasAttribute(u"href")); !role.isEmpty())
        node.SetAttribute(QStringLiteral("role"), role);
}

void XhtmlSanitizer::CleanChildren(HtmlNode& node, bool phrasing)
{
    const bool childPhrasing = phrasing || PhrasingParents().contains(node.name);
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
                continue; // cleaned on the next turn
            }
            node.children.erase(node.children.begin() + i);
            continue;
        }
        const bool known = RenameElement(child);
        if (!known) {
            // Unknown element: its content takes its place.
            node.ReplaceWithChildren(i);
            continue;
        }
        CleanAttributes(child);
        if (child.name == u"a") {
            // Links do not nest: an inner one keeps its id on a span.
            bool insideLink = false;
            for (HtmlNode* up = &node; up && !insideLink; up = up->parent)
                insideLink = up->name == u"a";
            if (insideLink) {
                child.name = QStringLiteral("span");
                child.RemoveAttribute(u"href");
            }
        }
        if (child.name == u"img") {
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
                ++i;
                continue;
            }
        }
        if (childPhrasing && !PhrasingElements().contains(child.name)) {
            // A block where only text may stand: a span that shows as a block.
            child.AddClass(QStringLiteral("m2h-block"));
            child.name = QStringLiteral("span");
        }
        if (!PlaceElement(node, child)) {
            node.children.erase(node.children.begin() + i);
            continue;
        }
        if (VoidElements().contains(child.name))
            child.children.clear();
        const bool transparent = child.name == u"a" || child.name == u"ins" || child.name == u"del";
        CleanChildren(child, transparent && childPhrasing);
        FixContentModel(child);
        ++i;
    }
    WrapLooseItems(node);
}

namespace {

using NodeList = std::vector<std::unique_ptr<HtmlNode>>;

bool IsRowGroup(const QString& name)
{
    return name == u"thead" || name == u"tbody" || name == u"tfoot";
}

bool IsTerm(const HtmlNode& node)
{
    return node.IsElement(u"dt") || node.IsElement(u"dd");
}

std::unique_ptr<HtmlNode> ElementIn(HtmlNode& parent, const QString& name)
{
    auto element = HtmlNode::Element(name);
    element->parent = &parent;
    return element;
}

// Keeps the children of `node` named in `allowed`; every run of others goes
// into one `wrapper` (dropped without one), blank text goes.
void WrapStrays(HtmlNode& node, const QStringList& allowed, const QString& wrapper)
{
    NodeList fixed;
    HtmlNode* open = nullptr; // the wrapper collecting strays
    for (auto& child : node.children) {
        if (IsBlank(*child))
            continue;
        if (!child->IsText() && allowed.contains(child->name)) {
            fixed.push_back(std::move(child));
            open = nullptr;
            continue;
        }
        if (wrapper.isEmpty())
            continue;
        if (!open) {
            fixed.push_back(ElementIn(node, wrapper));
            open = fixed.back().get();
        }
        open->Append(std::move(child));
    }
    node.children = std::move(fixed);
}

// Every id in `node` (its own first) on an empty anchor of its own: the
// places links and the contents land on in something that is left out.
void TakeAnchors(const HtmlNode& node, NodeList& out)
{
    if (node.IsText())
        return;
    if (const QString id = node.Attribute(u"id"); !id.isEmpty()) {
        out.push_back(HtmlNode::Element(QStringLiteral("a")));
        out.back()->SetAttribute(QStringLiteral("id"), id);
    }
    for (const auto& child : node.children)
        TakeAnchors(*child, out);
}

// What a list holds that shows nothing (an item of anchors or a spacer, a
// stray anchor) is left out; its ids go to the start of the next item that
// shows something, after the last one to the end of that item, and a list of
// nothing else becomes a block of them. A numbered list keeps the numbers
// its items had.
void DropEmptyItems(HtmlNode& list)
{
    // Moves the anchors into `into` at `at`, as children of `parent`.
    NodeList anchors;
    const auto place = [&anchors](HtmlNode& parent, NodeList& into, NodeList::iterator at) {
        for (auto& anchor : anchors)
            anchor->parent = &parent;
        into.insert(at, std::make_move_iterator(anchors.begin()), std::make_move_iterator(anchors.end()));
        anchors.clear();
    };
    bool ok = false;
    int number = list.Attribute(u"start").toInt(&ok);
    if (!ok)
        number = 1;
    bool renumber = false;
    NodeList kept;
    for (auto& child : list.children) {
        const bool item = child->IsElement(u"li");
        if (const int value = child->Attribute(u"value").toInt(&ok); item && ok)
            number = value;
        if (!child->HasContent()) {
            TakeAnchors(*child, anchors);
            renumber = renumber || item;
            number += item ? 1 : 0;
            continue;
        }
        if (item) {
            if (renumber && list.name == u"ol" && !child->HasAttribute(u"value"))
                child->SetAttribute(QStringLiteral("value"), QString::number(number));
            renumber = false;
            ++number;
            place(*child, child->children, child->children.begin());
        } else {
            place(list, kept, kept.end()); // into the stray's item
        }
        kept.push_back(std::move(child));
    }
    if (kept.empty() && !anchors.empty())
        list.name = QStringLiteral("div");
    if (!kept.empty() && kept.back()->IsElement(u"li"))
        place(*kept.back(), kept.back()->children, kept.back()->children.end());
    else
        place(list, kept, kept.end());
    list.children = std::move(kept);
}

// Table content that is no row goes into rows: cells side by side into one
// row, anything else into a cell of its own.
struct RowFiller {
    HtmlNode& parent;
    NodeList& out;
    HtmlNode* row = nullptr;
    HtmlNode* cell = nullptr;

    void Add(std::unique_ptr<HtmlNode> child)
    {
        if (!row) {
            out.push_back(ElementIn(parent, QStringLiteral("tr")));
            row = out.back().get();
        }
        if (child->IsElement(u"td") || child->IsElement(u"th")) {
            row->Append(std::move(child));
            cell = nullptr;
            return;
        }
        if (!cell)
            cell = row->Append(HtmlNode::Element(QStringLiteral("td")));
        cell->Append(std::move(child));
    }
    void End() { row = cell = nullptr; }
};

void FixRowGroup(HtmlNode& group)
{
    NodeList fixed;
    RowFiller rows{group, fixed};
    for (auto& child : group.children) {
        if (IsBlank(*child))
            continue;
        if (child->IsElement(u"tr")) {
            rows.End();
            fixed.push_back(std::move(child));
            continue;
        }
        rows.Add(std::move(child));
    }
    group.children = std::move(fixed);
}

// A table in its order: one caption, the column groups, one head, the rows
// or row groups (never both), one foot. Further captions become rows, further
// heads and feet row groups, loose columns a group and loose cells a row.
void FixTable(HtmlNode& table)
{
    std::unique_ptr<HtmlNode> caption, head, foot;
    NodeList columns, body;
    RowFiller rows{table, body};
    HtmlNode* looseColumns = nullptr;
    for (auto& child : table.children) {
        if (IsBlank(*child))
            continue;
        const QString& n = child->IsText() ? QString() : child->name;
        if (n != u"col")
            looseColumns = nullptr;
        if (n == u"caption" && !caption) {
            caption = std::move(child);
        } else if (n == u"caption") {
            child->name = QStringLiteral("td");
            rows.End();
            rows.Add(std::move(child));
            rows.End();
        } else if (n == u"colgroup") {
            columns.push_back(std::move(child));
        } else if (n == u"col") {
            if (!looseColumns) {
                columns.push_back(ElementIn(table, QStringLiteral("colgroup")));
                looseColumns = columns.back().get();
            }
            looseColumns->Append(std::move(child));
        } else if (n == u"thead" && !head) {
            head = std::move(child);
        } else if (n == u"tfoot" && !foot) {
            foot = std::move(child);
        } else if (IsRowGroup(n) || n == u"tr") {
            if (n != u"tr")
                child->name = QStringLiteral("tbody");
            rows.End();
            body.push_back(std::move(child));
        } else {
            rows.Add(std::move(child));
        }
    }
    // Rows directly in the table and in row groups do not mix.
    bool loose = false, groups = head || foot;
    for (const auto& c : body) {
        loose = loose || c->name == u"tr";
        groups = groups || c->name == u"tbody";
    }
    NodeList fixed;
    if (caption)
        fixed.push_back(std::move(caption));
    for (auto& c : columns)
        fixed.push_back(std::move(c));
    if (head)
        fixed.push_back(std::move(head));
    HtmlNode* group = nullptr;
    for (auto& c : body) {
        if (!(loose && groups) || c->name != u"tr") {
            fixed.push_back(std::move(c));
            group = nullptr;
            continue;
        }
        if (!group) {
            fixed.push_back(ElementIn(table, QStringLiteral("tbody")));
            group = fixed.back().get();
        }
        group->Append(std::move(c));
    }
    if (foot)
        fixed.push_back(std::move(foot));
    table.children = std::move(fixed);
}

// A term whose text is followed by blocks (a paragraph, a block) holds its
// description: the blocks go into a description of their own after it.
void DescribeTerms(HtmlNode& parent)
{
    for (size_t i = 0; i < parent.children.size(); ++i) {
        HtmlNode& term = *parent.children[i];
        if (!term.IsElement(u"dt"))
            continue;
        bool content = false;
        size_t block = 0;
        for (; block < term.children.size(); ++block) {
            const HtmlNode& c = *term.children[block];
            if (content && !c.IsText() && !PhrasingElements().contains(c.name))
                break;
            content = content || c.HasContent();
        }
        if (block == term.children.size())
            continue;
        auto description = ElementIn(parent, QStringLiteral("dd"));
        for (size_t k = block; k < term.children.size(); ++k)
            description->Append(std::move(term.children[k]));
        term.children.resize(block);
        parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(description));
    }
}

// Terms come before their descriptions: a description that opens the list
// gets an empty term, a term that ends it an empty description.
void PairTerms(HtmlNode& list)
{
    if (list.children.empty())
        return;
    if (list.children.front()->IsElement(u"dd"))
        list.children.insert(list.children.begin(), ElementIn(list, QStringLiteral("dt")));
    if (list.children.back()->IsElement(u"dt"))
        list.children.push_back(ElementIn(list, QStringLiteral("dd")));
}

// A definition list holds terms and descriptions, or groups (divs) of them,
// never both; anything else goes into a description.
void FixTerms(HtmlNode& list)
{
    DescribeTerms(list);
    WrapStrays(list, {QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("div")}, QStringLiteral("dd"));
    bool groups = false, loose = false;
    for (const auto& c : list.children) {
        groups = groups || c->IsElement(u"div");
        loose = loose || IsTerm(*c);
    }
    if (!groups) {
        PairTerms(list);
        return;
    }
    NodeList fixed;
    HtmlNode* group = nullptr;
    for (auto& c : list.children) {
        if (c->IsElement(u"div")) {
            fixed.push_back(std::move(c));
            group = nullptr;
            continue;
        }
        if (!group) {
            fixed.push_back(ElementIn(list, QStringLiteral("div")));
            group = fixed.back().get();
        }
        group->Append(std::move(c));
    }
    std::erase_if(fixed, [](std::unique_ptr<HtmlNode>& g) {
        DescribeTerms(*g);
        WrapStrays(*g, {QStringLiteral("dt"), QStringLiteral("dd")}, QStringLiteral("dd"));
        PairTerms(*g);
        return g->children.empty(); // an empty group is no group
    });
    list.children = std::move(fixed);
}

// A figure's caption is its first or its last child, and it has one; a
// caption elsewhere is a block of the figure.
void FixFigure(HtmlNode& figure)
{
    std::vector<HtmlNode*> elements;
    for (auto& c : figure.children)
        if (!c->IsText())
            elements.push_back(c.get());
    bool kept = false;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]->IsElement(u"figcaption"))
            continue;
        if (!kept && (i == 0 || i + 1 == elements.size()))
            kept = true;
        else
            elements[i]->name = QStringLiteral("div");
    }
}

// A heading group holds headings alone; otherwise it is a plain block.
void FixHeadingGroup(HtmlNode& group)
{
    bool headings = false, other = false;
    for (const auto& c : group.children) {
        headings = headings || c->IsHeading();
        other = other || (!c->IsHeading() && !IsBlank(*c));
    }
    if (!headings || other)
        group.name = QStringLiteral("div");
}

// Disclosed content begins with its summary (and has one); otherwise it is
// a plain block, its summaries blocks too.
void FixDetails(HtmlNode& details)
{
    bool first = true;
    bool summarised = false;
    for (auto& c : details.children) {
        if (IsBlank(*c))
            continue;
        if (c->IsElement(u"summary")) {
            if (first)
                summarised = true;
            else
                c->name = QStringLiteral("div");
        }
        first = false;
    }
    if (summarised)
        return;
    details.name = QStringLiteral("div");
    for (auto& c : details.children)
        if (c->IsElement(u"summary"))
            c->name = QStringLiteral("div");
}

} // namespace

void XhtmlSanitizer::FixContentModel(HtmlNode& node)
{
    const QString& n = node.name;
    if (n == u"ul" || n == u"ol") {
        DropEmptyItems(node);
        if (node.name != u"div")
            WrapStrays(node, {QStringLiteral("li")}, QStringLiteral("li"));
    } else if (n == u"tr")
        WrapStrays(node, {QStringLiteral("td"), QStringLiteral("th")}, QStringLiteral("td"));
    else if (IsRowGroup(n))
        FixRowGroup(node);
    else if (n == u"table")
        FixTable(node);
    else if (n == u"dl")
        FixTerms(node);
    else if (n == u"colgroup") {
        WrapStrays(node, {QStringLiteral("col")}, {});
        if (!node.children.empty())
            node.RemoveAttribute(u"span"); // a group has a span or columns
    } else if (n == u"figure")
        FixFigure(node);
    else if (n == u"hgroup")
        FixHeadingGroup(node);
    else if (n == u"details")
        FixDetails(node);
}

void XhtmlSanitizer::WrapLooseItems(HtmlNode& node)
{
    // List items outside a list, and terms outside a definition list, go
    // into one of their own.
    const bool inList = node.name == u"ul" || node.name == u"ol";
    const bool inTerms = node.name == u"dl" || (node.name == u"div" && node.parent && node.parent->name == u"dl");
    for (size_t i = 0; i < node.children.size(); ++i) {
        const HtmlNode& first = *node.children[i];
        const bool items = !inList && first.IsElement(u"li");
        if (!items && (inTerms || !IsTerm(first)))
            continue;
        size_t last = i;
        for (size_t k = i + 1; k < node.children.size(); ++k) {
            const HtmlNode& c = *node.children[k];
            if (items ? c.IsElement(u"li") : IsTerm(c))
                last = k;
            else if (!IsBlank(c))
                break;
        }
        auto list = ElementIn(node, items ? QStringLiteral("ul") : QStringLiteral("dl"));
        for (size_t k = i; k <= last; ++k)
            list->Append(std::move(node.children[k]));
        node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            node.children.begin() + static_cast<std::ptrdiff_t>(last + 1));
        FixContentModel(*list);
        node.children[i] = std::move(list);
    }
}
