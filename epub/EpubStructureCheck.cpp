/*
 * Checks the structure of an unpacked EPUB book folder and reports the first problem found as one
 * message naming the file and, where known, the line. Check reads the container to find the
 * package document, then reads the package for its ids, manifest, spine, toc and refines. It then
 * reads each XHTML and NCX file of the manifest with DocumentReader, which walks the elements with
 * a stack of Frames, fails on misplaced elements, bad ids and bad language tags, and collects
 * links. Links and guide references pile up in `references` and are checked only at the end, once
 * the ids of every document are known. CheckXhtml runs the same reader on one document alone and
 * checks only its links within itself.
 */
#include "epub/EpubStructureCheck.h"

#include "epub/MetaValues.h"
#include "epub/PackageNamespaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <vector>

namespace {

const QString kXhtmlNs = QStringLiteral("http://www.w3.org/1999/xhtml");
const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString kOpfNs = QString::fromUtf16(kOpfNamespace);
const QString kDcNs = QString::fromUtf16(kDcNamespace);
const QString kContainerNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:container");

// The elements whose place the check knows; the rest pass as text-level.
enum class Tag : quint8 {
    // Unknown elements and many known ones share Other; for those, the flags decide placement, not
    // the tag.
    Other,
    A,
    Address,
    Area,
    Caption,
    Cell,
    // td and th share this tag.
    Col,
    Colgroup,
    Dd,
    Details,
    Dfn,
    Div,
    Dl,
    Dt,
    Figcaption,
    Figure,
    Footer,
    Header,
    // h1 to h6 share this tag.
    Heading,
    Hgroup,
    Img,
    Li,
    Link,
    // ul, ol, menu and dir share this tag.
    List,
    Summary,
    Table,
    Tbody,
    Tfoot,
    Thead,
    Tr,
};

// Flags combine: span, for instance, is text-level and holds only text-level content, so it has
// both kPhrasing and kPhrasingOnly.
enum : quint8 {
    kPhrasing = 1,     // may stand where only text-level content may
    kPhrasingOnly = 2, // holds only text-level content
    kTransparent = 4,  // holds what its parent may hold
    kVoid = 8,         // holds nothing
};

// Name views a UTF-16 literal that lives as long as the program, so Frame.name and Frame.owner can
// keep it after the reader has moved on.
struct TagInfo {
    QStringView name;
    Tag tag;
    quint8 flags;
};

const TagInfo* FindTag(QStringView name)
{
    // The table is built and sorted on the first call, so the entries below need not be in order
    // for the binary search.
    static const std::vector<TagInfo> tags = [] {
        // text is text-level and holds only text-level content; clear is text-level and
        // transparent; empty is text-level and void.
        constexpr quint8 text = kPhrasing | kPhrasingOnly;
        constexpr quint8 clear = kPhrasing | kTransparent;
        constexpr quint8 empty = kPhrasing | kVoid;
        std::vector<TagInfo> v = {
            {u"a", Tag::A, clear},
            {u"abbr", Tag::Other, text},
            {u"acronym", Tag::Other, text},
            {u"address", Tag::Address, 0},
            {u"area", Tag::Area, empty},
            {u"article", Tag::Other, 0},
            {u"aside", Tag::Other, 0},
            {u"audio", Tag::Other, clear},
            {u"b", Tag::Other, text},
            {u"base", Tag::Other, empty},
            {u"bdi", Tag::Other, text},
            {u"bdo", Tag::Other, text},
            {u"big", Tag::Other, text},
            {u"blockquote", Tag::Other, 0},
            {u"br", Tag::Other, empty},
            {u"button", Tag::Other, text},
            {u"canvas", Tag::Other, clear},
            {u"caption", Tag::Caption, 0},
            {u"center", Tag::Other, 0},
            {u"cite", Tag::Other, text},
            {u"code", Tag::Other, text},
            {u"col", Tag::Col, kVoid},
            {u"colgroup", Tag::Colgroup, 0},
            {u"data", Tag::Other, text},
            {u"dd", Tag::Dd, 0},
            {u"del", Tag::Other, clear},
            {u"details", Tag::Details, 0},
            {u"dfn", Tag::Dfn, text},
            {u"dialog", Tag::Other, 0},
            {u"dir", Tag::List, 0},
            {u"div", Tag::Div, 0},
            {u"dl", Tag::Dl, 0},
            {u"dt", Tag::Dt, 0},
            {u"em", Tag::Other, text},
            {u"embed", Tag::Other, empty},
            {u"fieldset", Tag::Other, 0},
            {u"figcaption", Tag::Figcaption, 0},
            {u"figure", Tag::Figure, 0},
            {u"footer", Tag::Footer, 0},
            {u"form", Tag::Other, 0},
            {u"h1", Tag::Heading, kPhrasingOnly},
            {u"h2", Tag::Heading, kPhrasingOnly},
            {u"h3", Tag::Heading, kPhrasingOnly},
            {u"h4", Tag::Heading, kPhrasingOnly},
            {u"h5", Tag::Heading, kPhrasingOnly},
            {u"h6", Tag::Heading, kPhrasingOnly},
            {u"header", Tag::Header, 0},
            {u"hgroup", Tag::Hgroup, 0},
            {u"hr", Tag::Other, kVoid},
            {u"i", Tag::Other, text},
            {u"img", Tag::Img, empty},
            {u"input", Tag::Other, empty},
            {u"ins", Tag::Other, clear},
            {u"kbd", Tag::Other, text},
            {u"label", Tag::Other, text},
            {u"legend", Tag::Other, 0},
            {u"li", Tag::Li, 0},
            {u"link", Tag::Link, empty},
            {u"main", Tag::Other, 0},
            {u"map", Tag::Other, clear},
            {u"mark", Tag::Other, text},
            {u"menu", Tag::List, 0},
            {u"meta", Tag::Other, empty},
            {u"meter", Tag::Other, text},
            {u"nav", Tag::Other, 0},
            {u"object", Tag::Other, clear},
            {u"ol", Tag::List, 0},
            {u"output", Tag::Other, text},
            {u"p", Tag::Other, kPhrasingOnly},
            {u"param", Tag::Other, empty},
            {u"pre", Tag::Other, kPhrasingOnly},
            {u"progress", Tag::Other, text},
            {u"q", Tag::Other, text},
            {u"rp", Tag::Other, text},
            {u"rt", Tag::Other, text},
            {u"ruby", Tag::Other, text},
            {u"s", Tag::Other, text},
            {u"samp", Tag::Other, text},
            {u"section", Tag::Other, 0},
            {u"small", Tag::Other, text},
            {u"source", Tag::Other, empty},
            {u"span", Tag::Other, text},
            {u"strong", Tag::Other, text},
            {u"sub", Tag::Other, text},
            {u"summary", Tag::Summary, 0},
            {u"sup", Tag::Other, text},
            {u"table", Tag::Table, 0},
            {u"tbody", Tag::Tbody, 0},
            {u"td", Tag::Cell, 0},
            {u"tfoot", Tag::Tfoot, 0},
            {u"th", Tag::Cell, 0},
            {u"thead", Tag::Thead, 0},
            {u"time", Tag::Other, text},
            {u"tr", Tag::Tr, 0},
            {u"track", Tag::Other, empty},
            {u"tt", Tag::Other, text},
            {u"u", Tag::Other, text},
            {u"ul", Tag::List, 0},
            {u"var", Tag::Other, text},
            {u"video", Tag::Other, clear},
            {u"wbr", Tag::Other, empty},
        };
        std::sort(v.begin(), v.end(), [](const TagInfo& a, const TagInfo& b) { return a.name < b.name; });
        return v;
    }();
    // lower_bound finds the first entry not less than the name; only an exact match there is
    // returned, else null. Names compare case-sensitively, so "DIV" is not found and counts as
    // unknown.
    const auto it
        = std::lower_bound(tags.begin(), tags.end(), name, [](const TagInfo& t, QStringView n) { return t.name < n; });
    return it != tags.end() && it->name == name ? &*it : nullptr;
}

// Elements that may not stand inside one of their own kind.
enum : quint8 {
    // Bits of Frame.inside: each one marks an open ancestor of that kind.
    kInLink = 1,
    kInHeaderOrFooter = 2,
    kInAddress = 4,
    kInDfn = 8,
    kInCaption = 16,
};

// Header and footer share one bit, so a header inside a footer fails just like a header inside a
// header.
quint8 InsideBit(Tag tag)
{
    switch (tag) {
    case Tag::A: return kInLink;
    case Tag::Header:
    case Tag::Footer: return kInHeaderOrFooter;
    case Tag::Address: return kInAddress;
    case Tag::Dfn: return kInDfn;
    case Tag::Caption: return kInCaption;
    default: return 0;
    }
}

// Where a table stands in its order: caption, columns, head, body, foot.
enum TablePart { kStart, kCaption, kColumns, kHead, kBodies, kRows, kFoot };

// An open element of the document being read.
struct Frame {
    Tag tag = Tag::Other;
    quint8 flags = 0;
    QStringView name; // known elements only (a name of the tag table)
    // An element outside XHTML, or any element of an NCX. Its text and placement are not checked,
    // and XHTML children inside it start afresh, inheriting nothing.
    bool foreign = false;
    bool phrasing = false; // its content may only be text-level
    QStringView owner;     // the element that made it so
    // The InsideBit bits of this element and its ancestors, up to the nearest foreign one.
    quint8 inside = 0;
    bool termGroup = false; // a div grouping terms in a definition list
    bool spanned = false;   // a colgroup with a span
    int elements = 0;       // element children so far
    // For a dl, state 3 means it holds div groups of terms.
    int state = 0;          // table: its TablePart; list of terms: 1 after a term, 2 after a description
    // Set on a figure whose figcaption came after other elements; any element after that caption
    // then fails.
    bool captionLast = false;
    // Set on a figure that already has a figcaption.
    bool captioned = false;
};

QString Tagged(QStringView name)
{
    return u'<' + name.toString() + u'>';
}

bool HasScheme(QStringView href)
{
    for (qsizetype i = 0; i < href.size(); ++i) {
        const QChar c = href.at(i);
        if (c == u':')
            return i > 0;
        const bool ok
            = c.isLetter() ? c.unicode() < 0x80 : (i > 0 && (c.isDigit() || c == u'+' || c == u'-' || c == u'.'));
        if (!ok)
            return false;
    }
    return false;
}

// A file of the book a reference names, relative to the book folder: empty
// for the referring file itself; false for an address outside the book.
bool Resolve(const QString& fromFolder, const QString& href, QString* file, QString* fragment)
{
    const QString written = href.trimmed();
    if (HasScheme(written))
        return false;
    const qsizetype hash = written.indexOf(u'#');
    // The fragment is split first, so a "?" inside it stays part of the fragment.
    QString path = hash < 0 ? written : written.left(hash);
    *fragment = hash < 0 ? QString() : QUrl::fromPercentEncoding(written.mid(hash + 1).toUtf8());
    const qsizetype query = path.indexOf(u'?');
    if (query >= 0)
        path.truncate(query);
    // "#x" alone, or an empty href, refers to the referring document; the file is cleared.
    if (path.isEmpty()) {
        file->clear();
        return true;
    }
    path = QUrl::fromPercentEncoding(path.toUtf8());
    const QString joined = path.startsWith(u'/') ? path : fromFolder.isEmpty() ? path : fromFolder + u'/' + path;
    *file = QDir::cleanPath(joined);
    // A path that climbs above the book folder, or is absolute, becomes the marker "../".
    // ReadPackage and CheckReferences recognise that marker.
    if (file->startsWith(QLatin1String("../")) || *file == u".." || file->startsWith(u'/'))
        *file = QStringLiteral("../"); // above the book: never one of its files
    return true;
}

// "OEBPS/content.opf" gives "OEBPS"; a name without "/" gives empty.
QString FolderOf(const QString& file)
{
    const qsizetype slash = file.lastIndexOf(u'/');
    return slash < 0 ? QString() : file.left(slash);
}

struct Link {
    qint64 line = 0;
    QString written;
    QString file; // empty: the document itself
    QString fragment;
    // Set for a, area and NCX content links, whose fragments and reading order are checked. Not
    // set for img src or link href.
    bool hyperlink = false;
};

// Reads one XHTML document (or an NCX) and stops at its first fault.
class DocumentReader {
public:
    // `folder` is the document's folder relative to the book, for resolving its links. With `ncx`,
    // every element counts as foreign.
    DocumentReader(const QByteArray& text, const QString& folder, bool ncx)
        : reader(text)
        , folder(folder)
        , ncx(ncx)
    {
    }

    // Walks the token stream with a stack of open frames. Element starts are checked against the
    // top frame, ends check and pop it, and non-whitespace text and entity references are checked
    // as content of the top frame.
    bool Read()
    {
        std::vector<Frame> open;
        open.reserve(64);
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!Start(open))
                    return false;
                break;
            case QXmlStreamReader::EndElement:
                // End checks run on the frame being closed, before it is popped.
                if (!open.empty() && !End(open.back()))
                    return false;
                if (!open.empty())
                    open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Whitespace-only text passes everywhere, such as the line breaks between table
                // rows.
                if (!open.empty() && !reader.isWhitespace() && !Text(open.back()))
                    return false;
                break;
            case QXmlStreamReader::DTD:
                // A DOCTYPE with a PUBLIC identifier and no internal subset counts as external,
                // which lets named entity references pass below; one with an internal subset does
                // not.
                externalDtd = !reader.text().contains(u"[") && reader.text().contains(u"PUBLIC");
                break;
            case QXmlStreamReader::EntityReference:
                // Only a document type of XHTML 1.1 knows the named entities.
                if (!externalDtd)
                    return Fail(QStringLiteral("the entity &%1; is not declared").arg(reader.name()));
                if (!open.empty() && !Text(open.back()))
                    return false;
                break;
            default: break;
            }
        }
        // Errors of the XML reader itself, such as a mismatched end tag, surface here after the
        // loop.
        if (reader.hasError())
            return Fail(QStringLiteral("not well-formed XML (%1)").arg(reader.errorString()));
        return true;
    }

    // The message and line of the first fault; left empty and 0 when Read succeeds.
    QString problem;
    qint64 problemLine = 0;
    // Every unprefixed id of the document, on any element, foreign ones included.
    QSet<QString> ids;
    // Links in document order, with addresses that have a scheme already dropped.
    std::vector<Link> links;

private:
    QXmlStreamReader reader;
    QString folder;
    bool ncx;
    // False until a DOCTYPE is seen, so entity references in a document without one fail.
    bool externalDtd = false;

    // Returns false so that callers can return its result directly.
    bool Fail(const QString& what)
    {
        problem = what;
        problemLine = reader.lineNumber();
        return false;
    }

    bool Start(std::vector<Frame>& open)
    {
        // Attributes are checked before anything else, so ids and language tags of foreign
        // elements are checked too.
        if (!Attributes())
            return false;
        Frame frame;
        if (ncx || reader.namespaceUri() != kXhtmlNs) {
            frame.foreign = true;
            open.push_back(frame);
            return true;
        }
        const QStringView name = reader.name();
        if (const TagInfo* info = FindTag(name)) {
            frame.tag = info->tag;
            frame.flags = info->flags;
            frame.name = info->name;
        } else {
            frame.flags = kPhrasing;
        }
        // Placement is checked only under an XHTML parent. The root, and children of foreign
        // elements, inherit no context.
        if (!open.empty() && !open.back().foreign) {
            Frame& parent = open.back();
            if (!Placed(parent, frame, name))
                return false;
            ++parent.elements;
            frame.inside = parent.inside;
            // Text-only content passes down only through transparent elements. In <p><a><div>, the
            // a inherits the p's limit, and the div then fails naming <p>. In <p><x><div>, an
            // unknown x passes nothing on.
            frame.phrasing = parent.phrasing && (frame.flags & kTransparent);
            frame.owner = parent.owner;
            // A div directly in a dl is a group of terms, ordered by Term like the list itself.
            frame.termGroup = frame.tag == Tag::Div && parent.tag == Tag::Dl;
        }
        // The element's own bit is added only after Placed has compared it with its ancestors'
        // bits.
        frame.inside |= InsideBit(frame.tag);
        if (frame.flags & kPhrasingOnly) {
            frame.phrasing = true;
            // owner names the nearest element that imposed text-only content, for the message.
            frame.owner = frame.name;
        }
        frame.spanned = frame.tag == Tag::Colgroup && reader.attributes().hasAttribute(QStringLiteral("span"));
        // An img whose src is missing or blank fails at once.
        if (frame.tag == Tag::Img && reader.attributes().value(QStringLiteral("src")).trimmed().isEmpty())
            return Fail(QStringLiteral("<img> without a picture"));
        // img src and the href of a, area and link become links; only a and area count as
        // hyperlinks.
        if (frame.tag == Tag::A || frame.tag == Tag::Area || frame.tag == Tag::Link || frame.tag == Tag::Img)
            AddLink(frame.tag == Tag::Img ? u"src" : u"href", frame.tag == Tag::A || frame.tag == Tag::Area);
        open.push_back(frame);
        return true;
    }

    // Whether `child` may stand in `parent`; fails with the reason otherwise.
    bool Placed(Frame& parent, const Frame& child, QStringView name)
    {
        // A void parent, such as img or col, fails on any child element.
        if (parent.flags & kVoid)
            return Fail(QStringLiteral("%1 holds content").arg(Tagged(parent.name)));
        // Elements that need a parent of their own.
        switch (child.tag) {
        case Tag::Li:
            if (parent.tag != Tag::List)
                return Fail(QStringLiteral("a list item outside a list"));
            break;
        case Tag::Dt:
        case Tag::Dd:
            if (parent.tag != Tag::Dl && !parent.termGroup)
                return Fail(QStringLiteral("a term or description outside a definition list"));
            break;
        case Tag::Cell:
            // A cell inside a cell gets its own message before the general row check.
            if (parent.tag == Tag::Cell)
                return Fail(QStringLiteral("a table cell inside a table cell"));
            if (parent.tag != Tag::Tr)
                return Fail(QStringLiteral("a table cell outside a table row"));
            break;
        case Tag::Tr:
            if (parent.tag != Tag::Table && parent.tag != Tag::Thead && parent.tag != Tag::Tbody
                && parent.tag != Tag::Tfoot)
                return Fail(QStringLiteral("a table row outside a table"));
            break;
        case Tag::Caption:
        case Tag::Colgroup:
        case Tag::Thead:
        case Tag::Tbody:
        case Tag::Tfoot:
            if (parent.tag != Tag::Table)
                return Fail(QStringLiteral("%1 outside a table").arg(Tagged(name)));
            break;
        case Tag::Col:
            if (parent.tag != Tag::Colgroup)
                return Fail(QStringLiteral("<col> outside <colgroup>"));
            break;
        case Tag::Figcaption:
            if (parent.tag != Tag::Figure)
                return Fail(QStringLiteral("<figcaption> outside a figure"));
            break;
        case Tag::Summary:
            // elements counts only element children already seen, so summary must be the first
            // element child; text before it does not count.
            if (parent.tag != Tag::Details || parent.elements > 0)
                return Fail(QStringLiteral("<summary> that does not begin a <details>"));
            break;
        default: break;
        }
        // What a container may hold.
        switch (parent.tag) {
        case Tag::List:
            if (child.tag != Tag::Li)
                return Fail(QStringLiteral("%1 directly inside %2").arg(Tagged(name), Tagged(parent.name)));
            break;
        // Once a dl holds a div group, its state becomes 3. After that a loose dt or dd fails, and
        // a div after loose terms fails as well.
        case Tag::Dl:
            if (child.tag == Tag::Div) {
                if (parent.state != 0 && parent.state != 3)
                    return Fail(QStringLiteral("groups and loose terms mixed in one definition list"));
                parent.state = 3;
                break;
            }
            if (child.tag != Tag::Dt && child.tag != Tag::Dd)
                return Fail(QStringLiteral("%1 directly inside <dl>").arg(Tagged(name)));
            if (parent.state == 3)
                return Fail(QStringLiteral("groups and loose terms mixed in one definition list"));
            // Returns with Term's result, so the text-level and nesting checks below do not run
            // for dt and dd.
            return Term(parent, child);
        // TableOrder alone decides what a table may hold directly; the checks below do not run.
        case Tag::Table: return TableOrder(parent, child, name);
        case Tag::Thead:
        case Tag::Tbody:
        case Tag::Tfoot:
            if (child.tag != Tag::Tr)
                return Fail(QStringLiteral("%1 directly inside %2").arg(Tagged(name), Tagged(parent.name)));
            break;
        case Tag::Tr:
            if (child.tag != Tag::Cell)
                return Fail(QStringLiteral("%1 directly inside <tr>").arg(Tagged(name)));
            break;
        case Tag::Colgroup:
            if (child.tag != Tag::Col)
                return Fail(QStringLiteral("%1 directly inside <colgroup>").arg(Tagged(name)));
            if (parent.spanned)
                return Fail(QStringLiteral("<colgroup> with a span holds <col>"));
            break;
        case Tag::Hgroup:
            if (child.tag != Tag::Heading)
                return Fail(QStringLiteral("%1 inside <hgroup>").arg(Tagged(name)));
            break;
        case Tag::Figure:
            // A figcaption that is not the first element sets captionLast, and any element after
            // it then fails. So <figure><img><figcaption> passes, and <figure><img><figcaption><p>
            // fails.
            if (child.tag == Tag::Figcaption) {
                if (parent.captioned)
                    return Fail(QStringLiteral("a second <figcaption> in one figure"));
                parent.captioned = true;
                parent.captionLast = parent.elements > 0;
            } else if (parent.captionLast) {
                return Fail(QStringLiteral("<figcaption> in the middle of its figure"));
            }
            break;
        case Tag::Details:
            if (parent.elements == 0 && child.tag != Tag::Summary)
                return Fail(QStringLiteral("<details> that does not begin with <summary>"));
            break;
        default:
            // A group of terms holds only dt and dd, ordered like a dl.
            if (parent.termGroup) {
                if (child.tag != Tag::Dt && child.tag != Tag::Dd)
                    return Fail(QStringLiteral("%1 directly inside a group of terms").arg(Tagged(name)));
                return Term(parent, child);
            }
            break;
        }
        // Inside a text-only context, a child without kPhrasing fails. The message names the
        // element that set the limit.
        if (parent.phrasing && !(child.flags & kPhrasing))
            return Fail(
                QStringLiteral("%1 inside %2, where only text may stand").arg(Tagged(name), Tagged(parent.owner)));
        const quint8 bit = InsideBit(child.tag);
        // A link inside a link gets its own message. Other repeated bits use the general one, so a
        // header inside a footer reads "<header> inside another like it".
        if (bit & parent.inside & kInLink)
            return Fail(QStringLiteral("a link inside a link"));
        if (bit & parent.inside)
            return Fail(QStringLiteral("%1 inside another like it").arg(Tagged(name)));
        // A table anywhere under a caption fails, even though tables carry no bit of their own.
        if (child.tag == Tag::Table && (parent.inside & kInCaption))
            return Fail(QStringLiteral("a table inside a table caption"));
        return true;
    }

    // Terms and descriptions come in groups: terms first, then their descriptions.
    bool Term(Frame& list, const Frame& item)
    {
        if (item.tag == Tag::Dd && list.state == 0)
            return Fail(QStringLiteral("a description without a term in a definition list"));
        list.state = item.tag == Tag::Dt ? 1 : 2;
        return true;
    }

    // The table's state moves through the TablePart order, with set repeats allowed. A caption
    // comes only first. Colgroups may repeat before any head. Only one thead may come, before any
    // rows. Tbody may repeat, and tr may repeat. Tfoot comes once. So
    // <caption><colgroup><thead><tbody><tbody><tfoot> passes, and a tbody after the tfoot fails.
    bool TableOrder(Frame& table, const Frame& part, QStringView name)
    {
        int& at = table.state;
        switch (part.tag) {
        case Tag::Caption:
            if (at != kStart)
                return Fail(QStringLiteral("<caption> that is not the first part of its table"));
            at = kCaption;
            return true;
        case Tag::Colgroup:
            if (at > kColumns)
                return Fail(QStringLiteral("<colgroup> after the head or rows of its table"));
            at = kColumns;
            return true;
        case Tag::Thead:
            if (at == kHead)
                return Fail(QStringLiteral("a second <thead> in one table"));
            if (at > kHead)
                return Fail(QStringLiteral("<thead> after the rows of its table"));
            at = kHead;
            return true;
        case Tag::Tbody:
        case Tag::Tr:
            if (at == kFoot)
                return Fail(QStringLiteral("%1 after the foot of its table").arg(Tagged(name)));
            // A tr after row groups, or a tbody after bare rows, mixes the two. For a tbody that
            // follows a tbody, or a tr that follows a tr, the state stays the same.
            if (at == (part.tag == Tag::Tr ? kBodies : kRows))
                return Fail(QStringLiteral("rows and row groups mixed in one table"));
            at = part.tag == Tag::Tr ? kRows : kBodies;
            return true;
        case Tag::Tfoot:
            if (at == kFoot)
                return Fail(QStringLiteral("a second <tfoot> in one table"));
            at = kFoot;
            return true;
        default: return Fail(QStringLiteral("%1 directly inside <table>").arg(Tagged(name)));
        }
    }

    // Checks that need the whole content: a dl or group that ends after a dt with no dd, and empty
    // groups, empty hgroups and empty details.
    bool End(const Frame& frame)
    {
        if (frame.foreign)
            return true;
        if ((frame.tag == Tag::Dl || frame.termGroup) && frame.state == 1)
            return Fail(QStringLiteral("a term without a description in a definition list"));
        if (frame.termGroup && frame.elements == 0)
            return Fail(QStringLiteral("an empty group in a definition list"));
        if (frame.tag == Tag::Hgroup && frame.elements == 0)
            return Fail(QStringLiteral("an empty <hgroup>"));
        if (frame.tag == Tag::Details && frame.elements == 0)
            return Fail(QStringLiteral("<details> that does not begin with <summary>"));
        return true;
    }

    // Runs for non-whitespace text and for entity references. Containers whose children must be
    // elements fail on any such text.
    bool Text(const Frame& parent)
    {
        if (parent.foreign)
            return true;
        if (parent.flags & kVoid)
            return Fail(QStringLiteral("%1 holds content").arg(Tagged(parent.name)));
        switch (parent.tag) {
        case Tag::List:
        case Tag::Dl:
        case Tag::Table:
        case Tag::Thead:
        case Tag::Tbody:
        case Tag::Tfoot:
        case Tag::Tr:
        case Tag::Colgroup:
        case Tag::Hgroup: return Fail(QStringLiteral("text directly inside %1").arg(Tagged(parent.name)));
        default:
            if (parent.termGroup)
                return Fail(QStringLiteral("text directly inside a group of terms"));
            return true;
        }
    }

    // Checks the current element's id and language attributes and, in an NCX, records content src
    // links. lang and xml:lang must each be well formed or empty. When both are given they must
    // match ignoring case, so lang="" with xml:lang="en" fails.
    bool Attributes()
    {
        QString lang;
        QString xmlLang;
        bool hasLang = false;
        bool hasXmlLang = false;
        for (const QXmlStreamAttribute& a : reader.attributes()) {
            const QStringView ns = a.namespaceUri();
            const QStringView name = a.name();
            // Only an id without namespace counts; its uniqueness holds across the whole document.
            if (ns.isEmpty() && name == u"id") {
                const QString id = a.value().toString();
                if (!EpubStructureCheck::IsXmlId(id))
                    return Fail(QStringLiteral("the id \"%1\" is not an XML name").arg(id));
                if (ids.contains(id))
                    return Fail(QStringLiteral("the id \"%1\" is given twice").arg(id));
                ids.insert(id);
            } else if (name == u"lang" && (ns.isEmpty() || ns == kXmlNs)) {
                const QString value = a.value().toString();
                if (!value.isEmpty() && !IsWellFormedLanguageTag(value))
                    return Fail(QStringLiteral("the language tag \"%1\" is not well formed").arg(value));
                (ns.isEmpty() ? lang : xmlLang) = value;
                (ns.isEmpty() ? hasLang : hasXmlLang) = true;
            } else if (ncx && ns.isEmpty() && name == u"src" && reader.name() == u"content") {
                AddLink(u"src", true);
            }
        }
        if (hasLang && hasXmlLang && lang.compare(xmlLang, Qt::CaseInsensitive) != 0)
            return Fail(QStringLiteral("lang \"%1\" and xml:lang \"%2\" differ").arg(lang, xmlLang));
        return true;
    }

    // Nothing is recorded when the attribute is absent, or when its address has a scheme and so
    // lies outside the book.
    void AddLink(QStringView attribute, bool hyperlink)
    {
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(attribute.toString()))
            return;
        Link link;
        link.line = reader.lineNumber();
        link.written = attributes.value(attribute.toString()).toString();
        link.hyperlink = hyperlink;
        if (Resolve(folder, link.written, &link.file, &link.fragment))
            links.push_back(std::move(link));
    }
};

} // namespace

// Surrogate pairs are joined into one code point before the range tests, and a lone surrogate
// fails. Leaving the colon out makes an id a name without prefix.
bool EpubStructureCheck::IsXmlId(QStringView id)
{
    // The name characters of XML 1.0 (fifth edition), colon left out.
    const auto start = [](char32_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xC0 && c <= 0xD6)
            || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
            || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
            || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
            || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
    };
    const auto follow = [&start](char32_t c) {
        return start(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F)
            || (c >= 0x203F && c <= 0x2040);
    };
    if (id.isEmpty())
        return false;
    bool first = true;
    for (qsizetype i = 0; i < id.size(); ++i) {
        char32_t c = id.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < id.size() && QChar::isLowSurrogate(id.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(id.at(i).unicode(), id.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return false;
        }
        if (!(first ? start(c) : follow(c)))
            return false;
        first = false;
    }
    return true;
}

// With no folder, references to other files are collected but not checked here. Only same-document
// fragment links of a and area must name an id of this document. The message starts with the line
// where the fault was found.
QString EpubStructureCheck::CheckXhtml(const QByteArray& xhtml)
{
    DocumentReader reader(xhtml, QString(), false);
    if (!reader.Read())
        return QStringLiteral("line %1: %2").arg(reader.problemLine).arg(reader.problem);
    for (const Link& link : reader.links) {
        if (link.file.isEmpty() && link.hyperlink && !link.fragment.isEmpty() && !reader.ids.contains(link.fragment))
            return QStringLiteral("line %1: the link \"%2\" leads to no element").arg(link.line).arg(link.written);
    }
    return {};
}

// Paths inside the package folder are shown relative to it: with packageFolder "OEBPS",
// "OEBPS/text/a.html" shows as "text/a.html". Files outside it, like META-INF/container.xml, keep
// their full path. A line of 0 leaves the line out.
bool EpubStructureCheck::Fail(const QString& file, qint64 line, const QString& what)
{
    // Files of the content folder by their own names, as a reader sees them.
    QString shown = file;
    if (!packageFolder.isEmpty() && shown.startsWith(packageFolder + u'/'))
        shown = shown.mid(packageFolder.size() + 1);
    problem = line > 0 ? QStringLiteral("%1, line %2: %3").arg(shown).arg(line).arg(what)
                       : QStringLiteral("%1: %2").arg(shown, what);
    return false;
}

bool EpubStructureCheck::Check(const QString& bookFolder)
{
    // Everything a previous Check gathered is cleared first, so one object can check several books
    // in turn.
    folder = bookFolder;
    problem.clear();
    packageFolder.clear();
    manifest.clear();
    manifestOrder.clear();
    itemFiles.clear();
    spineFiles.clear();
    documentIds.clear();
    references.clear();
    QString packagePath;
    if (!ReadContainer(packagePath) || !ReadPackage(packagePath))
        return false;
    for (const QString& file : manifestOrder) {
        const QString type = manifest.value(file);
        // Only XHTML and NCX files are read. Files of other types are checked for presence by
        // ReadPackage, but their content is not read.
        if (type == u"application/xhtml+xml" || type == u"application/x-dtbncx+xml") {
            if (!ReadDocument(file, type != u"application/xhtml+xml"))
                return false;
        }
    }
    return CheckReferences();
}

// Only the first rootfile element in the container namespace counts, and its full-path is taken
// relative to the book folder.
bool EpubStructureCheck::ReadContainer(QString& packagePath)
{
    const QString container = QStringLiteral("META-INF/container.xml");
    QFile file(folder + u'/' + container);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(container, 0, QStringLiteral("missing"));
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.namespaceUri() == kContainerNs
            && reader.name() == u"rootfile" && packagePath.isEmpty())
            packagePath = reader.attributes().value(QStringLiteral("full-path")).toString();
    }
    if (reader.hasError())
        return Fail(container, reader.lineNumber(),
                    QStringLiteral("not well-formed XML (%1)").arg(reader.errorString()));
    if (packagePath.isEmpty())
        return Fail(container, 0, QStringLiteral("names no package document"));
    if (!QFileInfo(folder + u'/' + packagePath).isFile())
        return Fail(container, 0, QStringLiteral("names the package document %1, which is missing").arg(packagePath));
    return true;
}

// Collects everything in one pass and checks cross-references afterwards, since an itemref or a
// refines may name an id that appears later in the file.
bool EpubStructureCheck::ReadPackage(const QString& packagePath)
{
    packageFolder = FolderOf(packagePath);
    QFile file(folder + u'/' + packagePath);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(packagePath, 0, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    QXmlStreamReader reader(&file);
    QSet<QString> ids;
    QString toc;
    QList<std::pair<QString, qint64>> spine;    // idrefs
    QList<std::pair<QString, qint64>> refining; // ids metadata refines
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const qint64 line = reader.lineNumber();
        const QXmlStreamAttributes attributes = reader.attributes();
        // Every id in the package, on any element, must be an XML name and unique; refines are
        // later checked against this set.
        for (const QXmlStreamAttribute& a : attributes) {
            const QString value = a.value().toString();
            if (a.namespaceUri().isEmpty() && a.name() == u"id") {
                if (!IsXmlId(value))
                    return Fail(packagePath, line, QStringLiteral("the id \"%1\" is not an XML name").arg(value));
                if (ids.contains(value))
                    return Fail(packagePath, line, QStringLiteral("the id \"%1\" is given twice").arg(value));
                ids.insert(value);
            } else if (a.namespaceUri() == kXmlNs && a.name() == u"lang" && !value.isEmpty()
                       && !IsWellFormedLanguageTag(value)) {
                return Fail(packagePath, line, QStringLiteral("the language tag \"%1\" is not well formed").arg(value));
            }
        }
        const QStringView name = reader.name();
        if (reader.namespaceUri() == kDcNs && name == u"language") {
            // readElementText reads to the end of dc:language, and continue then skips the OPF
            // handling below.
            const QString tag = reader.readElementText().trimmed();
            if (!IsWellFormedLanguageTag(tag))
                return Fail(packagePath, line, QStringLiteral("the language tag \"%1\" is not well formed").arg(tag));
            continue;
        }
        if (reader.namespaceUri() != kOpfNs)
            continue;
        if (name == u"item") {
            const QString href = attributes.value(QStringLiteral("href")).toString();
            QString target, fragment;
            // An item with a scheme lies outside the book and is skipped. Any other item must name
            // an existing file inside the book folder.
            if (!Resolve(packageFolder, href, &target, &fragment))
                continue; // a resource outside the book
            if (target.isEmpty() || target.startsWith(QLatin1String("../"))
                || !QFileInfo(folder + u'/' + target).isFile())
                return Fail(packagePath, line,
                            QStringLiteral("the package lists \"%1\", which is not in the book").arg(href));
            // A file listed twice keeps its first place in manifestOrder but the media type of its
            // last listing.
            if (!manifest.contains(target))
                manifestOrder << target;
            manifest.insert(target, attributes.value(QStringLiteral("media-type")).toString());
            // Maps item id to file; an item without an id is stored under the empty string.
            itemFiles.insert(attributes.value(QStringLiteral("id")).toString(), target);
        } else if (name == u"spine") {
            toc = attributes.value(QStringLiteral("toc")).toString();
        } else if (name == u"itemref") {
            spine.append({attributes.value(QStringLiteral("idref")).toString(), line});
        } else if (name == u"reference") {
            Reference r;
            r.from = packagePath;
            r.line = line;
            r.written = attributes.value(QStringLiteral("href")).toString();
            // Guide references are checked at the end with the other links, as non-hyperlinks.
            if (Resolve(packageFolder, r.written, &r.file, &r.fragment))
                references.append(r);
        } else if (name == u"meta" && attributes.hasAttribute(QStringLiteral("refines"))) {
            refining.append({attributes.value(QStringLiteral("refines")).toString(), line});
        }
    }
    if (reader.hasError())
        return Fail(packagePath, reader.lineNumber(),
                    QStringLiteral("not well-formed XML (%1)").arg(reader.errorString()));
    // Each itemref must name a listed item; the files it names make up the reading order used by
    // CheckReferences.
    for (const auto& [idref, line] : spine) {
        if (!itemFiles.contains(idref))
            return Fail(packagePath, line,
                        QStringLiteral("the reading order names \"%1\", which the package does not list").arg(idref));
        spineFiles.insert(itemFiles.value(idref));
    }
    // A toc that is given must name a manifest item id.
    if (!toc.isEmpty() && !itemFiles.contains(toc))
        return Fail(packagePath, 0, QStringLiteral("the spine's NCX \"%1\" is not listed in the package").arg(toc));
    for (const auto& [refines, line] : refining) {
        // A refines must be "#" plus an id of this package: "#creator1" passes if creator1 exists,
        // while "creator1" without "#" fails.
        if (!refines.startsWith(u'#') || !ids.contains(refines.mid(1)))
            return Fail(packagePath, line,
                        QStringLiteral("metadata refines \"%1\", which is no id of the package").arg(refines));
    }
    return true;
}

// Links into the document itself get its own path as their file, so CheckReferences handles them
// like any other link. Only hyperlinks outside an NCX must stay inside the reading order.
bool EpubStructureCheck::ReadDocument(const QString& file, bool ncx)
{
    QFile in(folder + u'/' + file);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(file, 0, QStringLiteral("cannot be read: %1").arg(in.errorString()));
    DocumentReader reader(in.readAll(), FolderOf(file), ncx);
    if (!reader.Read())
        return Fail(file, reader.problemLine, reader.problem);
    documentIds.insert(file, reader.ids);
    for (Link& link : reader.links) {
        Reference r;
        r.from = file;
        r.line = link.line;
        r.written = std::move(link.written);
        r.file = link.file.isEmpty() ? file : std::move(link.file);
        r.fragment = std::move(link.fragment);
        r.hyperlink = link.hyperlink;
        r.readingOrder = link.hyperlink && !ncx;
        references.append(std::move(r));
    }
    return true;
}

// Runs after every listed document has been read, so the ids of any document are known. A target
// must be in the manifest; the message says whether the file exists unlisted or is not there at
// all. A fragment is checked only for hyperlinks, and only when the target file was read as a
// document; a fragment into a picture passes.
bool EpubStructureCheck::CheckReferences()
{
    for (const Reference& r : references) {
        if (!manifest.contains(r.file)) {
            // The "../" marker from Resolve never counts as an existing file.
            const bool exists = !r.file.startsWith(QLatin1String("../")) && QFileInfo(folder + u'/' + r.file).isFile();
            return Fail(r.from, r.line,
                        exists ? QStringLiteral("\"%1\" leads to a file the package does not list").arg(r.written)
                               : QStringLiteral("\"%1\" leads to no file of the book").arg(r.written));
        }
        // Hyperlinks from XHTML documents must lead to a file named by an itemref of the spine.
        if (r.readingOrder && !spineFiles.contains(r.file))
            return Fail(r.from, r.line,
                        QStringLiteral("the link \"%1\" leads outside the reading order").arg(r.written));
        if (r.hyperlink && !r.fragment.isEmpty()) {
            const auto ids = documentIds.constFind(r.file);
            if (ids != documentIds.constEnd() && !ids->contains(r.fragment))
                return Fail(r.from, r.line, QStringLiteral("the link \"%1\" leads to no element").arg(r.written));
        }
    }
    return true;
}
