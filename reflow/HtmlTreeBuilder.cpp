/*
 * Turns HTML text into an HtmlNode tree under a "#document" root. Run scans for '<' and hands the
 * text in between to AddText; Markup reads each comment, CDATA section, declaration or tag.
 * StartTag and EndTag apply the implicit-closing rules against the chain of open elements, which
 * is `current` and its parent pointers. `depth` tracks that chain's length so nesting stops at
 * kMaxDepth. Find, which StartTag also uses, returns the first element with a given name.
 */
#include "reflow/HtmlTreeBuilder.h"

#include "epub/MetaValues.h"

#include <QSet>

namespace {

// Only these five characters separate attributes; any other space character is read as part of a
// name or value.
bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Tag names may hold ':', '-', '_' and '.', so "mbp:pagebreak" reads as one name.
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u':' || c == u'-' || c == u'_' || c == u'.';
}

// These never become `current`, so what follows them goes to their parent.
const QSet<QString>& VoidElements()
{
    static const QSet<QString> v = {
        u"area"_qs, u"base"_qs, u"br"_qs,    u"col"_qs,    u"embed"_qs, u"hr"_qs,  u"img"_qs,      u"input"_qs,
        u"link"_qs, u"meta"_qs, u"param"_qs, u"source"_qs, u"track"_qs, u"wbr"_qs, u"basefont"_qs, u"mbp:pagebreak"_qs};
    return v;
}

// Start tags that end an open paragraph.
const QSet<QString>& ClosesParagraph()
{
    static const QSet<QString> c = {u"address"_qs, u"article"_qs,  u"aside"_qs,      u"blockquote"_qs,
                                    u"center"_qs,  u"details"_qs,  u"dir"_qs,        u"div"_qs,
                                    u"dl"_qs,      u"fieldset"_qs, u"figcaption"_qs, u"figure"_qs,
                                    u"footer"_qs,  u"form"_qs,     u"h1"_qs,         u"h2"_qs,
                                    u"h3"_qs,      u"h4"_qs,       u"h5"_qs,         u"h6"_qs,
                                    u"header"_qs,  u"hr"_qs,       u"main"_qs,       u"menu"_qs,
                                    u"nav"_qs,     u"ol"_qs,       u"p"_qs,          u"pre"_qs,
                                    u"section"_qs, u"table"_qs,    u"ul"_qs,         u"mbp:pagebreak"_qs,
                                    u"li"_qs,      u"dt"_qs,       u"dd"_qs};
    return c;
}

class Builder {
public:
    // `s` is a reference to `html`, so the builder must not outlive that string; Parse builds and
    // runs it within one expression.
    explicit Builder(const QString& html)
        : s(html)
        , root(HtmlNode::Element(QStringLiteral("#document")))
    {
        current = root.get();
    }

    std::unique_ptr<HtmlNode> Run()
    {
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            // For "a<b>c": AddText("a"), Markup(1) returns 4, then no '<' remains and "c" is
            // added.
            const qsizetype lt = s.indexOf(u'<', i);
            if (lt < 0) {
                AddText(s.mid(i));
                break;
            }
            if (lt > i)
                AddText(s.mid(i, lt - i));
            i = Markup(lt);
        }
        // The root is moved out, so Run gives a tree only once.
        return std::move(root);
    }

private:
    static constexpr int kMaxDepth = 256;
    const QString& s;
    std::unique_ptr<HtmlNode> root;
    HtmlNode* current;
    // Counts the elements from root down to `current`; Pop lowers it and a repeated <body>
    // recomputes it.
    int depth = 0;
    HtmlNode* openBreak = nullptr; // the last <br> read; a "</br>" right after it closes it

    void AddText(const QString& raw)
    {
        const QString text = DecodeHtmlEntities(raw);
        // Runs split by a comment or a dropped tag join one text node: "a<!--x-->b" gives "ab".
        if (!current->children.empty() && current->children.back()->IsText())
            current->children.back()->text += text;
        else
            current->Append(HtmlNode::Text(text));
    }

    // Reads the markup at s[lt] ('<'); returns the position after it.
    qsizetype Markup(qsizetype lt)
    {
        const qsizetype n = s.size();
        const QStringView at = QStringView(s).mid(lt);
        if (at.startsWith(QLatin1String("<!--"))) {
            const qsizetype end = s.indexOf(u"-->", lt + 4);
            // An unclosed comment swallows the rest of the text.
            return end < 0 ? n : end + 3;
        }
        if (at.startsWith(QLatin1String("<![CDATA["))) {
            const qsizetype end = s.indexOf(u"]]>", lt + 9);
            const qsizetype stop = end < 0 ? n : end;
            // CDATA text is kept undecoded and as a node of its own; lt + 9 is the first character
            // after "<![CDATA[".
            current->Append(HtmlNode::Text(s.mid(lt + 9, stop - lt - 9)));
            return end < 0 ? n : end + 3;
        }
        if (lt + 1 >= n)
            return AddLoneLt(lt);
        const QChar next = s.at(lt + 1);
        // Skips <!DOCTYPE ...> and <?...?> to the next '>'.
        if (next == u'!' || next == u'?') {
            const qsizetype end = s.indexOf(u'>', lt);
            return end < 0 ? n : end + 1;
        }
        const bool closing = next == u'/';
        qsizetype i = lt + (closing ? 2 : 1);
        const qsizetype nameStart = i;
        while (i < n && IsNameChar(s.at(i)))
            ++i;
        // "< b" or "<3" is no tag: the '<' becomes text and reading resumes right after it.
        if (i == nameStart || !s.at(nameStart).isLetter()) {
            if (closing) { // "</ >" and the like: nothing
                const qsizetype end = s.indexOf(u'>', lt);
                return end < 0 ? n : end + 1;
            }
            return AddLoneLt(lt);
        }
        const QString name = s.mid(nameStart, i - nameStart).toLower();
        QList<QPair<QString, QString>> attributes;
        bool selfClosing = false;
        // Attributes up to the '>' that is not inside quotes.
        while (i < n) {
            while (i < n && IsSpace(s.at(i)))
                ++i;
            if (i >= n)
                break;
            const QChar c = s.at(i);
            if (c == u'>') {
                ++i;
                break;
            }
            // Any later attribute resets this, so only a '/' left just before the '>' makes the
            // tag self-closing.
            if (c == u'/') {
                selfClosing = true;
                ++i;
                continue;
            }
            // The '<' is not consumed, so Run reads it next as new markup.
            if (c == u'<')
                break; // a broken tag ends where the next begins
            selfClosing = false;
            const qsizetype a = i;
            while (i < n && !IsSpace(s.at(i)) && s.at(i) != u'=' && s.at(i) != u'>' && s.at(i) != u'/'
                   && s.at(i) != u'<')
                ++i;
            // Only a stray '=' reaches here; stepping over it keeps the loop moving.
            if (i == a) {
                ++i;
                continue;
            }
            const QString attrName = s.mid(a, i - a).toLower();
            // `j` looks past spaces for '=', so "a = b" is one attribute while in "a b" `i` stays
            // put and "b" is read next.
            qsizetype j = i;
            while (j < n && IsSpace(s.at(j)))
                ++j;
            QString value;
            if (j < n && s.at(j) == u'=') {
                i = j + 1;
                while (i < n && IsSpace(s.at(i)))
                    ++i;
                if (i < n && (s.at(i) == u'"' || s.at(i) == u'\'')) {
                    const QChar q = s.at(i);
                    // An unclosed quote takes the value to the end of the text.
                    const qsizetype end = s.indexOf(q, i + 1);
                    const qsizetype stop = end < 0 ? n : end;
                    value = s.mid(i + 1, stop - i - 1);
                    i = end < 0 ? n : end + 1;
                } else {
                    const qsizetype v = i;
                    // An unquoted value runs to a space or '>', so "href=x/>" gives "x/".
                    while (i < n && !IsSpace(s.at(i)) && s.at(i) != u'>')
                        ++i;
                    value = s.mid(v, i - v);
                }
            }
            // The first of duplicate attributes wins.
            bool seen = false;
            for (const auto& old : attributes)
                seen = seen || old.first == attrName;
            if (!seen)
                attributes.append({attrName, DecodeHtmlEntities(value)});
        }
        if (closing) {
            // End-tag attributes are read only to find the '>' and are then discarded.
            EndTag(name);
            return i;
        }
        StartTag(name, std::move(attributes), selfClosing);
        if (name == u"style" || name == u"script" || name == u"title" || name == u"textarea") {
            // Raw text up to the matching end tag.
            const qsizetype end = s.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            const qsizetype stop = end < 0 ? n : end;
            // The element receives the text only when StartTag opened it; either way the text up
            // to the end tag is skipped.
            if (current->name == name) {
                const QString raw = s.mid(i, stop - i);
                current->Append(HtmlNode::Text(name == u"title" ? DecodeHtmlEntities(raw) : raw));
                Pop();
            }
            if (end < 0)
                return n;
            // Whatever stands between the end tag's name and its '>' is ignored.
            const qsizetype gt = s.indexOf(u'>', end);
            return gt < 0 ? n : gt + 1;
        }
        return i;
    }

    qsizetype AddLoneLt(qsizetype lt)
    {
        AddText(QStringLiteral("&lt;"));
        return lt + 1;
    }

    // Walks up from `current`; a stop name met first ends the search. In <p><div>, InScope("p",
    // {"div"}) is false, so a block inside the div leaves the outer paragraph open.
    bool InScope(QStringView name, std::initializer_list<QStringView> stops = {}) const
    {
        for (HtmlNode* n = current; n && n != root.get(); n = n->parent) {
            if (n->name == name)
                return true;
            for (QStringView stop : stops)
                if (n->name == stop)
                    return false;
        }
        return false;
    }

    // Pops through the nearest element named `name`; with none open it climbs all the way to root.
    void CloseUpTo(QStringView name)
    {
        while (current != root.get()) {
            const bool match = current->name == name;
            Pop();
            if (match)
                return;
        }
    }

    void Pop()
    {
        // At root `current` and `depth` stay unchanged.
        if (current->parent) {
            current = current->parent;
            --depth;
        }
    }

    void StartTag(const QString& name, QList<QPair<QString, QString>> attributes, bool selfClosing)
    {
        if (name == u"html" || name == u"head" || name == u"body") {
            // Only the first of each counts; a later one lends its attributes.
            if (HtmlNode* existing = HtmlTreeBuilder::Find(*root, name)) {
                for (const auto& a : attributes)
                    if (!existing->HasAttribute(a.first))
                        existing->attributes.append(a);
                if (name == u"body") {
                    current = existing;
                    depth = 0;
                    for (HtmlNode* up = existing; up->parent; up = up->parent)
                        ++depth;
                }
                return;
            }
        }
        // For "<p>a<div>" the paragraph closes and the div becomes its sibling.
        if (ClosesParagraph().contains(name) && InScope(u"p", {u"table", u"td", u"th", u"li", u"blockquote", u"div"}))
            CloseUpTo(u"p");
        // Only pops when `current` itself is a heading, so an <h2> directly inside an <h1> becomes
        // its sibling.
        if (HtmlNode::IsHeadingName(name) && HtmlNode::IsHeadingName(current->name))
            Pop();
        if (name == u"li" && InScope(u"li", {u"ul", u"ol", u"menu", u"dir"}))
            CloseUpTo(u"li");
        if ((name == u"dt" || name == u"dd")) {
            if (InScope(u"dt", {u"dl"}))
                CloseUpTo(u"dt");
            else if (InScope(u"dd", {u"dl"}))
                CloseUpTo(u"dd");
        }
        if (IsTablePart(name) && !PlaceTablePart(name))
            return; // outside any table, as a browser reads it
        if (name == u"table" && IsTableStructure(current->name)) {
            // Not inside a cell: the open table ends and the new one follows it.
            CloseUpTo(u"table");
        }
        if (name == u"option" && current->name == u"option")
            Pop();
        if (name == u"a" && InScope(u"a"))
            CloseUpTo(u"a"); // links do not nest
        auto node = HtmlNode::Element(name);
        node->attributes = std::move(attributes);
        HtmlNode* added = current->Append(std::move(node));
        // Any other start tag clears this, so "<br><i></br>" still yields a break.
        openBreak = name == u"br" ? added : nullptr;
        // Past a depth no book needs, content stays at that depth: every pass over
        // the tree recurses, and a hostile file must not run the stack out.
        if (!VoidElements().contains(name) && !selfClosing && depth < kMaxDepth) {
            // Beyond kMaxDepth the element is added but never opened, so later content lands
            // beside it.
            current = added;
            ++depth;
        }
    }

    static bool IsRowGroup(QStringView name) { return name == u"tbody" || name == u"thead" || name == u"tfoot"; }
    // Elements that are not in a cell; a <table> met while one of these is `current` cannot be
    // nested.
    static bool IsTableStructure(QStringView name) { return name == u"table" || name == u"tr" || IsRowGroup(name); }
    static bool IsTablePart(QStringView name)
    {
        return name == u"td" || name == u"th" || name == u"tr" || name == u"caption" || name == u"colgroup"
            || name == u"col" || IsRowGroup(name);
    }

    // The nearest open table, or null.
    HtmlNode* OpenTable() const
    {
        for (HtmlNode* n = current; n && n != root.get(); n = n->parent)
            if (n->name == u"table")
                return n;
        return nullptr;
    }

    // Closes what stands open inside the nearest table up to where `name`
    // belongs (a cell in a row, a row in a table or row group, a column in
    // its group, the rest in the table), opening the row a cell needs; false
    // when no table is open.
    bool PlaceTablePart(const QString& name)
    {
        // For "<table><td>": nothing is open below the table, so the tr StartTag opens takes the
        // td. In "<tr><td>a<td>b" the second td pops the first and stops at the row.
        HtmlNode* table = OpenTable();
        if (!table)
            return false;
        const bool cell = name == u"td" || name == u"th";
        // A row counts only as a direct child of this table or of its row group, so rows of a
        // nested table are closed through.
        const auto inTable = [table](const HtmlNode* n) {
            return n->parent == table || (n->parent && IsRowGroup(n->parent->name) && n->parent->parent == table);
        };
        while (current != table) {
            if (cell && current->name == u"tr" && inTable(current))
                return true;
            if (name == u"col" && current->name == u"colgroup" && current->parent == table)
                return true;
            // A cell or row met inside a tbody, thead or tfoot stays in it; a cell then gets its
            // row opened there.
            if ((cell || name == u"tr") && IsRowGroup(current->name) && current->parent == table)
                break;
            Pop();
        }
        if (cell)
            StartTag(QStringLiteral("tr"), {}, false); // the row the markup left out
        return true;
    }

    void EndTag(const QString& name)
    {
        if (name == u"br") {
            // MOBI 6 writes "<br></br>" for one break; a lone "</br>" is the break a browser makes of it.
            const bool closesBreak = !current->children.empty() && current->children.back().get() == openBreak;
            if (!closesBreak)
                current->Append(HtmlNode::Element(name));
            openBreak = nullptr;
            return;
        }
        if (name == u"html" || name == u"body" || name == u"head") {
            // Only </head> closes anything; html and body stay open so that trailing content still
            // lands in them.
            if (name == u"head" && InScope(u"head"))
                CloseUpTo(u"head");
            return; // the rest stays open until the end
        }
        // A table part's end tag closes nothing outside its own table.
        if (IsTablePart(name) ? InScope(name, {u"table"}) : InScope(name))
            CloseUpTo(name);
    }
};

} // namespace

std::unique_ptr<HtmlNode> HtmlTreeBuilder::Parse(const QString& html)
{
    return Builder(html).Run();
}

// Depth-first, children in order, and `root` itself can be the match.
HtmlNode* HtmlTreeBuilder::Find(HtmlNode& root, QStringView name)
{
    if (root.kind == HtmlNode::Kind::Element && root.name == name)
        return &root;
    for (auto& child : root.children)
        if (HtmlNode* found = Find(*child, name))
            return found;
    return nullptr;
}
