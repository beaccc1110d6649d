#include "reflow/ReflowSplitter.h"

#include "base/Paths.h"
#include "epub/MetaValues.h"
#include "epub/NavigationDocuments.h"
#include "reflow/CssFilter.h"
#include "reflow/HtmlTreeBuilder.h"
#include "reflow/TextContrast.h"
#include "reflow/XhtmlSerializer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

const QString ReflowSplitter::kDefaultStyleSheet = QStringLiteral("defaults.css");
const QString ReflowSplitter::kStyleSheet = QStringLiteral("book.css");
const QString ReflowSplitter::kOwnStyleSheet = QStringLiteral("tavistel.css");

namespace {

// Linked before the book's rules, so that any of them wins: long words break
// (hyphenated in the language the parts name) rather than run past a small
// screen, and code wraps.
const char kDefaultRules[] = "body { overflow-wrap: break-word; word-wrap: break-word; -webkit-hyphens: auto; "
                             "-epub-hyphens: auto; hyphens: auto; }\n"
                             "pre { white-space: pre-wrap; }\n";
// A fixed-layout page is laid out for its viewport from its top left corner,
// as an e-reader shows it; the book's words break where the book has them.
const char kFixedLayoutDefaultRules[] = "html, body { margin: 0; padding: 0; }\n";

// "600x800", both sides 1..16384 pixels; invalid otherwise.
QSize PageSize(const QString& text)
{
    const QStringList sides = text.trimmed().split(u'x');
    if (sides.size() != 2)
        return {};
    bool wide = false, high = false;
    const int width = sides[0].toInt(&wide), height = sides[1].toInt(&high);
    constexpr int kMaxSide = 16384;
    if (!wide || !high || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return {};
    return QSize(width, height);
}

bool HasClass(const HtmlNode& node, QStringView cls)
{
    if (node.kind != HtmlNode::Kind::Element)
        return false;
    const QString classes = node.Attribute(u"class");
    if (!classes.contains(cls))
        return false;
    for (const QStringView c : QStringView(classes).split(u' '))
        if (c == cls)
            return true;
    return false;
}

// The anchor mobi2html writes at each page of a fixed-layout book.
bool IsPageAnchor(const HtmlNode& node)
{
    return node.IsElement(u"a") && HasClass(node, u"m2h-page");
}

bool IsBlank(const HtmlNode& node)
{
    return node.IsText() && node.text.trimmed().isEmpty();
}

bool IsRightToLeftLanguage(const QString& tag)
{
    static const QSet<QString> rtl = {u"ar"_qs, u"he"_qs, u"iw"_qs, u"fa"_qs, u"ur"_qs, u"yi"_qs,
                                      u"ji"_qs, u"ps"_qs, u"sd"_qs, u"ug"_qs, u"dv"_qs, u"ckb"_qs};
    return rtl.contains(tag.section(u'-', 0, 0).section(u'_', 0, 0).toLower());
}

// Containers a part may be cut inside of (each piece keeps a copy of them):
// blocks between their children, lists between items, tables between rows.
bool IsCuttable(const HtmlNode& node)
{
    static const QSet<QString> c = {u"div"_qs,   u"section"_qs, u"article"_qs, u"blockquote"_qs, u"main"_qs,
                                    u"aside"_qs, u"body"_qs,    u"header"_qs,  u"footer"_qs,     u"nav"_qs,
                                    u"ol"_qs,    u"ul"_qs,      u"dl"_qs,      u"table"_qs,      u"tbody"_qs};
    return node.kind == HtmlNode::Kind::Element && c.contains(node.name) && node.children.size() > 1;
}

// What stands before a table's rows: its caption, columns and head.
bool IsTableHeader(const HtmlNode& node)
{
    return node.IsElement(u"caption") || node.IsElement(u"colgroup") || node.IsElement(u"thead");
}

// Whether a piece of `container` may begin at its child `i`: a list between
// its items, a table before a row (or group of rows), a definition list
// before a term that follows a description (a term stays with its
// descriptions); other blocks between any two children.
bool MayCutBefore(const HtmlNode& container, size_t i)
{
    const HtmlNode& child = *container.children[i];
    const QString& n = container.name;
    if (n == u"ol" || n == u"ul")
        return child.IsElement(u"li");
    if (n == u"table")
        return child.kind == HtmlNode::Kind::Element && !IsTableHeader(child);
    if (n == u"tbody")
        return child.IsElement(u"tr");
    if (n == u"dl") {
        if (child.IsElement(u"div"))
            return true;
        if (!child.IsElement(u"dt"))
            return false;
        for (size_t k = i; k-- > 0;) {
            if (container.children[k]->kind == HtmlNode::Kind::Element)
                return !container.children[k]->IsElement(u"dt");
        }
        return true;
    }
    return true;
}

std::unique_ptr<HtmlNode> ShallowCopy(const HtmlNode& node, bool keepId)
{
    auto copy = HtmlNode::Element(node.name);
    copy->attributes = node.attributes;
    if (!keepId)
        copy->RemoveAttribute(u"id");
    return copy;
}

// A whole copy whose ids are dropped (the element keeps them where it stands).
std::unique_ptr<HtmlNode> CopyWithoutIds(const HtmlNode& node)
{
    auto copy = std::make_unique<HtmlNode>();
    copy->kind = node.kind;
    copy->name = node.name;
    copy->text = node.text;
    copy->attributes = node.attributes;
    copy->RemoveAttribute(u"id");
    for (const auto& child : node.children)
        copy->Append(CopyWithoutIds(*child));
    return copy;
}

// The pieces of a cut numbered list go on counting where the one before
// ended: each later piece starts at the number of its first item.
void ContinueNumbering(const HtmlNode& list, std::vector<std::unique_ptr<HtmlNode>>& pieces)
{
    bool ok = false;
    int number = list.Attribute(u"start").toInt(&ok);
    if (!ok)
        number = 1;
    for (size_t k = 0; k < pieces.size(); ++k) {
        bool first = true;
        for (const auto& item : pieces[k]->children) {
            if (!item->IsElement(u"li"))
                continue;
            if (const int value = item->Attribute(u"value").toInt(&ok); ok)
                number = value;
            if (first && k > 0)
                pieces[k]->SetAttribute(QStringLiteral("start"), QString::number(number));
            first = false;
            ++number;
        }
    }
}

void CollectPictures(const HtmlNode& node, QSet<QString>& out)
{
    if (node.IsElement(u"img"))
        out.insert(node.Attribute(u"src"));
    for (const auto& child : node.children)
        CollectPictures(*child, out);
}

void MapNodes(HtmlNode& node, QHash<QString, HtmlNode*>& byId)
{
    if (node.kind != HtmlNode::Kind::Element)
        return;
    const QString id = node.Attribute(u"id");
    if (!id.isEmpty() && !byId.contains(id))
        byId.insert(id, &node);
    for (auto& child : node.children)
        MapNodes(*child, byId);
}

bool IsBareAnchor(const HtmlNode& node)
{
    return node.IsElement(u"a") && !node.HasContent();
}

// The element a bare anchor stands for: the next element beside it (other bare anchors passed).
HtmlNode* NextElement(HtmlNode& node)
{
    HtmlNode* parent = node.parent;
    if (!parent)
        return nullptr;
    bool after = false;
    for (auto& sibling : parent->children) {
        if (sibling.get() == &node) {
            after = true;
            continue;
        }
        if (!after || IsBlank(*sibling) || IsBareAnchor(*sibling))
            continue;
        return sibling->kind == HtmlNode::Kind::Element ? sibling.get() : nullptr;
    }
    return nullptr;
}

void CollectHeadings(HtmlNode& node, std::vector<HtmlNode*>& out)
{
    if (node.kind != HtmlNode::Kind::Element)
        return;
    if (node.IsHeading()) {
        out.push_back(&node);
        return;
    }
    for (auto& child : node.children)
        CollectHeadings(*child, out);
}

} // namespace

bool ReflowSplitter::PictureExists(const QString& name) const
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
        return false;
    return QFileInfo(htmlFolder + u'/' + name).isFile();
}

QString ReflowSplitter::PictureFor(const QString& name) const
{
    if (const auto it = pictureRenames.constFind(name); it != pictureRenames.constEnd())
        return it.value();
    return PictureExists(name) ? name : QString();
}

bool ReflowSplitter::Load(const QString& htmlPath)
{
    QFile file(htmlPath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the book's HTML: %1").arg(file.errorString());
        return false;
    }
    htmlFolder = QFileInfo(htmlPath).absolutePath();
    document = HtmlTreeBuilder::Parse(QString::fromUtf8(file.readAll()));
    HtmlNode* html = HtmlTreeBuilder::Find(*document, u"html");
    HtmlNode* head = HtmlTreeBuilder::Find(*document, u"head");
    HtmlNode* body = HtmlTreeBuilder::Find(*document, u"body");
    if (!body) {
        error = QStringLiteral("the book's HTML has no body");
        return false;
    }
    if (html) {
        language = LanguageTag(html->Attribute(u"lang"));
        if (language.isEmpty())
            language = LanguageTag(html->Attribute(u"xml:lang"));
        direction = html->Attribute(u"dir").toLower();
    }
    if (head)
        ReadHead(*head);
    if (direction.isEmpty())
        direction = body->Attribute(u"dir").toLower();
    if (direction.isEmpty() && IsRightToLeftLanguage(language))
        direction = QStringLiteral("rtl");
    bookCss = CleanCss(css);
    if (pageDirection.isEmpty() && (direction == u"rtl" || bookCss.contains(u"vertical-rl")))
        pageDirection = QStringLiteral("rtl");

    TakeToc(*body);
    if (viewport.isValid())
        ReadPageSpreads(*body); // before the cleaning drops the anchors' data
    else
        TakeCover(*body);
    Unwrap(*body, u"m2h-picture");
    sanitizer = std::make_unique<XhtmlSanitizer>([this](const QString& name) { return PictureFor(name); });
    sanitizer->SetMobi6(mobi6);
    sanitizer->Clean(*body);
    body->RemoveAttribute(u"id");
    bodyAttributes = body->attributes;

    const bool ownToc = !rawToc.isEmpty();
    if (!ownToc)
        TocFromHeadings(*body);
    ResolveToc(*body, ownToc);
    if (viewport.isValid())
        SplitPages(*body);
    else
        Split(*body);
    PlaceToc();
    return true;
}

void ReflowSplitter::ReadHead(HtmlNode& head)
{
    QStringList styles;
    for (auto& child : head.children) {
        if (child->IsElement(u"title")) {
            title = PlainText(child->InnerText());
        } else if (child->IsElement(u"meta")) {
            const QString name = child->Attribute(u"name");
            if (!name.isEmpty())
                metas.append({name, child->Attribute(u"content")});
        } else if (child->IsElement(u"style")) {
            const QString text = child->InnerText();
            // Rules mobi2html adds for the page route's print layout are not the book's.
            if (!text.contains(u".m2h-pagebreak"))
                styles << text;
        }
    }
    css = styles.join(u'\n');
    bool fixedLayout = false;
    QSize pageSize;
    for (const auto& [name, content] : metas) {
        if (name == u"fixed-layout")
            fixedLayout = content == u"true";
        else if (name == u"original-resolution")
            pageSize = PageSize(content);
        else if (name == u"orientation-lock" && (content == u"portrait" || content == u"landscape"))
            orientation = content;
        else if (name == u"cover" && cover.isEmpty())
            cover = PictureFor(content);
        else if (name == u"page-progression-direction")
            pageDirection = content.toLower() == u"rtl" ? QStringLiteral("rtl") : QString();
        else if (name == u"mobi-format")
            mobi6 = content == u"6";
    }
    // Pages without a size cannot be laid out as pages: such a book is read as reflowable text.
    if (fixedLayout)
        viewport = pageSize;
    else
        orientation.clear();
}

void ReflowSplitter::TakeCover(HtmlNode& body)
{
    // The page route's cover block, or the book opening with the cover picture:
    // the cover is its own page in the EPUB and not repeated in the text.
    for (size_t i = 0; i < body.children.size(); ++i) {
        HtmlNode& child = *body.children[i];
        if (IsBlank(child) || IsBareAnchor(child))
            continue;
        if (HasClass(child, u"m2h-cover")) {
            QSet<QString> pictures;
            CollectPictures(child, pictures);
            if (cover.isEmpty() && pictures.size() == 1)
                cover = PictureFor(*pictures.begin());
            body.children.erase(body.children.begin() + i);
            return;
        }
        if (!cover.isEmpty() && !child.HasContent())
            continue;
        QSet<QString> pictures;
        CollectPictures(child, pictures);
        if (!cover.isEmpty() && pictures.size() == 1 && PictureFor(*pictures.begin()) == cover
            && child.InnerText().trimmed().isEmpty())
            body.children.erase(body.children.begin() + i);
        return;
    }
}

void ReflowSplitter::Unwrap(HtmlNode& node, QStringView cls)
{
    for (size_t i = 0; i < node.children.size();) {
        HtmlNode& child = *node.children[i];
        Unwrap(child, cls);
        if (HasClass(child, cls))
            i += node.ReplaceWithChildren(i); // its children are unwrapped already
        else
            ++i;
    }
}

void ReflowSplitter::TakeToc(HtmlNode& body)
{
    for (size_t i = 0; i < body.children.size(); ++i) {
        HtmlNode& child = *body.children[i];
        if (!(child.IsElement(u"nav") && HasClass(child, u"m2h-toc")))
            continue;
        for (const auto& list : child.children)
            if (list->IsElement(u"ol") || list->IsElement(u"ul"))
                ReadTocList(*list, 1);
        body.children.erase(body.children.begin() + i);
        return;
    }
}

void ReflowSplitter::ReadTocList(const HtmlNode& list, int level)
{
    for (const auto& item : list.children) {
        if (!item->IsElement(u"li"))
            continue;
        for (const auto& part : item->children) {
            if (part->IsElement(u"a")) {
                QString target = part->Attribute(u"href");
                if (target.startsWith(u'#'))
                    target = target.mid(1);
                rawToc.append({level, PlainText(part->InnerText()), target});
            } else if (part->IsElement(u"ol") || part->IsElement(u"ul")) {
                ReadTocList(*part, level + 1);
            }
        }
    }
}

void ReflowSplitter::TocFromHeadings(HtmlNode& body)
{
    std::vector<HtmlNode*> headings;
    CollectHeadings(body, headings);
    for (HtmlNode* h : headings) {
        const QString label = PlainText(h->InnerText());
        if (label.isEmpty())
            continue;
        const QString id = sanitizer->EnsureId(*h, QStringLiteral("toc"));
        rawToc.append({h->name.at(1).digitValue(), label, QString()});
        rawToc.back().target = u'=' + id; // already a written id
    }
}

void ReflowSplitter::PromoteTitle(HtmlNode& target, int level, QSet<const HtmlNode*>& titled)
{
    // MOBI 6 books mark chapter titles only by the table of contents: a short
    // paragraph it points at becomes a heading of the entry's level, and a
    // heading it points at takes that level (such books often make every
    // heading an h1).
    HtmlNode* block = &target;
    if (IsBareAnchor(target)) {
        block = NextElement(target);
        if (!block && target.parent && (target.parent->IsElement(u"p") || target.parent->IsHeading()))
            block = target.parent;
    }
    // The first entry at a block gives it its level.
    if (!block || titled.contains(block))
        return;
    if (block->IsHeading()) {
        titled.insert(block);
        block->name = QStringLiteral("h") + QString::number(std::clamp(level, 1, 6));
        return;
    }
    if (!(block->IsElement(u"p") || block->IsElement(u"div")))
        return;
    const QString text = block->InnerText().simplified();
    if (text.isEmpty() || text.size() > 200)
        return;
    for (const auto& child : block->children)
        if (child->kind == HtmlNode::Kind::Element && !child->IsElement(u"a") && !child->IsElement(u"span")
            && !child->IsElement(u"b") && !child->IsElement(u"i") && !child->IsElement(u"em")
            && !child->IsElement(u"strong") && !child->IsElement(u"br"))
            return;
    titled.insert(block);
    block->name = QStringLiteral("h") + QString::number(std::clamp(level, 1, 6));
}

void ReflowSplitter::ResolveToc(HtmlNode& body, bool ownToc)
{
    QHash<QString, HtmlNode*> byId;
    MapNodes(body, byId);
    int top = 99;
    for (const RawTocEntry& e : rawToc)
        top = std::min(top, e.level);
    int previous = 0;
    QSet<QString> seen;
    QSet<const HtmlNode*> titled;
    QList<RawTocEntry> resolved;
    for (const RawTocEntry& e : rawToc) {
        QString id = e.target.startsWith(u'=') ? e.target.mid(1) : sanitizer->NewId(e.target);
        HtmlNode* node = byId.value(id);
        if (!node || e.label.isEmpty())
            continue; // an entry the text does not hold leads nowhere
        // Nesting never jumps a level; a repeated entry is listed once.
        const int level = std::clamp(e.level - top + 1, 1, previous + 1);
        if (seen.contains(e.label + u'\n' + id))
            continue;
        seen.insert(e.label + u'\n' + id);
        // Contents made from the headings say nothing about their levels.
        if (mobi6 && ownToc)
            PromoteTitle(*node, level, titled);
        resolved.append({level, e.label, id});
        previous = level;
    }
    rawToc = resolved;
}

void ReflowSplitter::PlaceToc()
{
    for (const RawTocEntry& e : rawToc)
        toc.append({e.level, e.label, partFiles.value(idPart.value(e.target)) + u'#' + e.target});
}

qsizetype ReflowSplitter::SizeOf(const HtmlNode& node) const
{
    return XhtmlSerializer::Size(node);
}

ReflowSplitter::NodeList ReflowSplitter::SplitUnit(std::unique_ptr<HtmlNode> unit)
{
    NodeList out;
    if (!IsCuttable(*unit) || SizeOf(*unit) <= partLimit) {
        out.push_back(std::move(unit));
        return out;
    }
    // Pieces of at most the limit, each in a copy of the container (the
    // first copy keeps the id); a table's later pieces repeat its columns
    // and head.
    const bool table = unit->IsElement(u"table");
    std::vector<bool> cutBefore(unit->children.size());
    std::vector<const HtmlNode*> header;
    for (size_t i = 0; i < unit->children.size(); ++i) {
        cutBefore[i] = MayCutBefore(*unit, i);
        const HtmlNode& child = *unit->children[i];
        if (table && (child.IsElement(u"colgroup") || child.IsElement(u"thead")))
            header.push_back(&child);
    }
    std::unique_ptr<HtmlNode> piece = ShallowCopy(*unit, true);
    qsizetype pieceSize = 0;
    bool holdsBody = false; // more than a table's repeated head
    for (size_t i = 0; i < unit->children.size(); ++i) {
        NodeList pieces = SplitUnit(std::move(unit->children[i]));
        for (size_t j = 0; j < pieces.size(); ++j) {
            std::unique_ptr<HtmlNode>& p = pieces[j];
            const qsizetype size = SizeOf(*p);
            if ((j > 0 || cutBefore[i]) && holdsBody && pieceSize + size > partLimit) {
                out.push_back(std::move(piece));
                piece = ShallowCopy(*unit, false);
                pieceSize = 0;
                for (const HtmlNode* h : header) {
                    pieceSize += SizeOf(*h);
                    piece->Append(CopyWithoutIds(*h));
                }
                holdsBody = false;
            }
            holdsBody = holdsBody || !(table && IsTableHeader(*p));
            piece->Append(std::move(p));
            pieceSize += size;
        }
    }
    out.push_back(std::move(piece));
    if (unit->IsElement(u"ol"))
        ContinueNumbering(*unit, out);
    return out;
}

void ReflowSplitter::Split(HtmlNode& body)
{
    // The book's parts and page breaks first, then the size limit.
    std::vector<NodeList> pieces(1);
    std::vector<bool> forced(1, true);
    for (auto& child : body.children) {
        if (HasClass(*child, u"m2h-pagebreak") && !child->HasContent()) {
            pieces.emplace_back();
            forced.push_back(true);
            continue;
        }
        pieces.back().push_back(std::move(child));
    }
    body.children.clear();
    // A piece without anything to see (the anchors at a part's start) goes
    // with the next.
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        bool content = false;
        for (const auto& n : pieces[i])
            content = content || n->HasContent();
        if (content)
            continue;
        NodeList merged = std::move(pieces[i]);
        for (auto& n : pieces[i + 1])
            merged.push_back(std::move(n));
        pieces[i + 1] = std::move(merged);
        pieces[i].clear();
    }
    for (NodeList& piece : pieces) {
        if (piece.empty())
            continue;
        NodeList current;
        qsizetype size = 0;
        for (auto& unit : piece) {
            for (auto& p : SplitUnit(std::move(unit))) {
                const qsizetype s = SizeOf(*p);
                if (size > 0 && size + s > partLimit && p->HasContent()) {
                    parts.push_back(std::move(current));
                    current = NodeList();
                    size = 0;
                }
                current.push_back(std::move(p));
                size += s;
            }
        }
        parts.push_back(std::move(current));
    }
    NameParts();
}

void ReflowSplitter::ReadPageSpreads(const HtmlNode& body)
{
    for (const auto& child : body.children)
        if (IsPageAnchor(*child))
            pageSpreads << child->Attribute(u"data-m2h-spread");
}

void ReflowSplitter::SplitPages(HtmlNode& body)
{
    // A part for each page anchor, whatever its size; the page breaks
    // between the pages (and any the book puts inside a page) cut nothing on
    // a page of fixed size.
    qsizetype page = 0;
    for (auto& child : body.children) {
        if (HasClass(*child, u"m2h-pagebreak") && !child->HasContent())
            continue;
        const bool anchor = IsPageAnchor(*child);
        // Blank text before the first anchor goes with its page; an empty page stays one.
        const bool blankSoFar = !parts.empty()
            && std::all_of(parts.back().begin(), parts.back().end(), [](const auto& n) { return IsBlank(*n); });
        if (parts.empty() || (anchor && !blankSoFar)) {
            parts.emplace_back();
            partSpreads << QString();
        }
        if (anchor) {
            const QString side = pageSpreads.value(page++);
            partSpreads.back() = side == u"left" || side == u"right" ? side : QString();
            child->RemoveAttribute(u"class");
        }
        parts.back().push_back(std::move(child));
    }
    body.children.clear();
    NameParts();
}

void ReflowSplitter::NameParts()
{
    if (parts.empty())
        parts.emplace_back();
    for (size_t i = 0; i < parts.size(); ++i) {
        partFiles << QStringLiteral("part%1.xhtml").arg(i, 4, 10, QLatin1Char('0'));
        for (const auto& node : parts[i])
            MapIds(*node, static_cast<int>(i));
    }
}

void ReflowSplitter::MapIds(const HtmlNode& node, int part)
{
    if (node.kind != HtmlNode::Kind::Element)
        return;
    const QString id = node.Attribute(u"id");
    if (!id.isEmpty() && !idPart.contains(id))
        idPart.insert(id, part);
    for (const auto& child : node.children)
        MapIds(*child, part);
}

QString ReflowSplitter::ResolveLink(const QString& href, bool keepUnknown) const
{
    const QString lower = href.trimmed().toLower();
    if (lower.startsWith(u"http:") || lower.startsWith(u"https:") || lower.startsWith(u"mailto:")
        || lower.startsWith(u"ftp:"))
        return href.trimmed();
    // "#id", or the form of a part's file ("part00003.html#id", "part00003.html").
    QString target;
    const qsizetype hash = href.indexOf(u'#');
    if (hash >= 0)
        target = href.mid(hash + 1);
    else if (href.startsWith(u"part") && href.endsWith(u".html"))
        target = href.left(href.size() - 5);
    if (target.isEmpty())
        return keepUnknown ? href : QString();
    QString id = sanitizer->NewId(target);
    if (id.isEmpty() && idPart.contains(target))
        id = target;
    if (id.isEmpty() || !idPart.contains(id))
        return QString();
    return partFiles.value(idPart.value(id)) + u'#' + id;
}

QString ReflowSplitter::CleanCss(const QString& source)
{
    // A reference names a picture of the book, or for a font the TrueType
    // or OpenType file mobi2html wrote beside the HTML.
    CssFilter filter([this](const QString& reference, CssFilter::Use use) {
        const QString file = PictureFor(reference);
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (use == CssFilter::Use::Font && suffix != u"ttf" && suffix != u"otf")
            return QString();
        return file;
    });
    QString css = filter.Sheet(source);
    cssPictures.unite(filter.Files());
    return css;
}

QStringList ReflowSplitter::StyleSheets() const
{
    QStringList sheets = {kDefaultStyleSheet};
    if (!bookCss.trimmed().isEmpty())
        sheets << kStyleSheet;
    return sheets << kOwnStyleSheet;
}

QStringList ReflowSplitter::Pictures() const
{
    QSet<QString> all = cssPictures;
    for (const auto& part : parts)
        for (const auto& node : part)
            CollectPictures(*node, all);
    if (!cover.isEmpty())
        all.insert(cover);
    QStringList list(all.begin(), all.end());
    list.sort();
    return list;
}

bool ReflowSplitter::FirstPartShowsCover() const
{
    QSet<QString> shown;
    if (!parts.empty())
        for (const auto& node : parts.front())
            CollectPictures(*node, shown);
    return !cover.isEmpty() && shown.contains(cover);
}

bool ReflowSplitter::WriteParts(const QString& folder)
{
    const QString lang = PackageLanguage(language);
    QString htmlOpen = QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                                      "xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"%1\" xml:lang=\"%1\"")
                           .arg(XhtmlSerializer::Escape(lang));
    if (direction == u"rtl")
        htmlOpen += QStringLiteral(" dir=\"rtl\"");
    htmlOpen += u'>';
    HtmlNode bodyTemplate;
    bodyTemplate.name = QStringLiteral("body");
    bodyTemplate.attributes = bodyAttributes;
    QString generatedCss = sanitizer->GeneratedCss();
    std::vector<HtmlNode*> trees{&bodyTemplate};
    for (const auto& part : parts)
        for (const auto& node : part)
            trees.push_back(node.get());
    // Words on a fixed-layout page stand on its pictures, not on a white page.
    if (!viewport.isValid())
        MakeTextColoursReadable({&bookCss, &generatedCss}, trees);
    QString bodyOpen;
    XhtmlSerializer::Write(bodyTemplate, bodyOpen, {});
    bodyOpen.chop(QStringLiteral("</body>").size());

    QString links;
    for (const QString& sheet : StyleSheets())
        links += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"/>\n").arg(sheet);
    const QString pageTitle = XhtmlSerializer::Escape(title.isEmpty() ? QStringLiteral("Book") : title);
    const auto resolve = [this](const QString& href) { return ResolveLink(href); };

    auto writeFile = [this](const QString& path, const QString& text) {
        QString why;
        if (!WriteWorkFile(path, text.toUtf8(), &why)) {
            error = QStringLiteral("cannot write %1: %2").arg(QFileInfo(path).fileName(), why);
            return false;
        }
        return true;
    };
    const QString viewportMeta = viewport.isValid() ? QStringLiteral("<meta name=\"viewport\" content=\"%1\"/>\n")
                                                          .arg(NavigationDocuments::ViewportContent(viewport))
                                                    : QString();
    for (size_t i = 0; i < parts.size(); ++i) {
        QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n");
        text += htmlOpen;
        text += QStringLiteral("\n<head>\n<meta charset=\"UTF-8\"/>\n<title>") + pageTitle
            + QStringLiteral("</title>\n") + viewportMeta + links + QStringLiteral("</head>\n") + bodyOpen + u'\n';
        for (const auto& node : parts[i])
            XhtmlSerializer::Write(*node, text, resolve);
        text += QStringLiteral("\n</body>\n</html>\n");
        if (!writeFile(folder + u'/' + partFiles.at(static_cast<qsizetype>(i)), text))
            return false;
    }
    if (!writeFile(folder + u'/' + kDefaultStyleSheet,
                   QString::fromLatin1(viewport.isValid() ? kFixedLayoutDefaultRules : kDefaultRules)))
        return false;
    if (!bookCss.trimmed().isEmpty() && !writeFile(folder + u'/' + kStyleSheet, bookCss))
        return false;
    return writeFile(folder + u'/' + kOwnStyleSheet, generatedCss);
}
