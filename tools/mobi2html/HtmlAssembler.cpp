#include "HtmlAssembler.h"

#include "BookPositions.h"
#include "FileposLinks.h"
#include "PictureLayout.h"
#include "PictureNames.h"
#include "TagScanner.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace m2h {

namespace {

const std::string kPageBreak = "<div class=\"m2h-pagebreak\"></div>";

// Makes the book's parts one document: their bodies in reading order, their style sheets in the
// head, links and picture references rewritten for the one file.
class Assembler {
public:
    Assembler(const BookContent& book, HtmlMode mode)
        : book(book)
        , mode(mode)
        , pictures(book.resources)
        , fonts(book.fonts, "font")
    {
    }

    AssembledHtml Run()
    {
        PlanIds();
        std::string css;
        std::string body = Body(css);
        if (mode == HtmlMode::Print) {
            body = PictureLayout(pictures).MarkBlockPictures(body);
            if (book.coverResource) {
                cover = pictures.ForResource(*book.coverResource);
                body = PictureLayout::PutCoverFirst(body, cover);
            }
        } else if (book.coverResource) {
            cover = pictures.ForResource(*book.coverResource);
        }
        AssembledHtml out;
        out.html = Document(body, css);
        out.pictures = pictures.Used();
        out.fonts = fonts.Used();
        return out;
    }

private:
    const BookContent& book;
    const HtmlMode mode;
    PictureNames pictures;
    PictureNames fonts; // given out in Reflow mode only: the PDF step keeps its own fonts
    std::string cover;  // the cover picture's file, when the book names one

    // Ids must be unique in the one document: a part's id that an earlier part already holds gets
    // the part's name added. Tags that links or entries point at exactly get an id if they lack one.
    std::map<std::pair<std::string, std::string>, std::string> renamed; // (part, id) -> id written
    std::map<TagPosition, std::string> targetIds;                       // tag -> its id
    std::string currentPart;

    void PlanIds()
    {
        std::set<TagPosition> targets;
        for (const auto& [link, target] : book.linkTargets)
            targets.insert(target);
        for (const TocEntry& e : book.toc)
            if (e.target)
                targets.insert(*e.target);
        std::set<std::string> taken;
        for (const auto& [name, text] : book.parts)
            taken.insert(name.substr(0, name.find('.'))); // the anchors at each part's start
        for (const auto& part : book.parts) {
            // Named apart: clang before 16 cannot capture a structured binding in the lambda.
            const std::string& name = part.first;
            const std::string& text = part.second;
            BookPositions::ForEachStartTag(text, [&](size_t n, size_t lt, size_t end) {
                const Tag tag = TagScanner::Parse(std::string_view(text).substr(lt, end - lt));
                std::string id;
                for (const Attribute& a : tag.attributes)
                    if ((a.name == "id" || a.name == "name") && !a.value.empty() && id.empty())
                        id = a.value;
                const TagPosition at{name, n};
                if (id.empty()) {
                    if (targets.count(at))
                        targetIds[at]
                            = Unique("m2h-" + name.substr(0, name.find('.')) + "-" + std::to_string(n), taken);
                    return;
                }
                const auto key = std::make_pair(name, id);
                if (!renamed.count(key))
                    renamed[key] = taken.count(id) ? Unique(id + "-" + name.substr(0, name.find('.')), taken) : id;
                taken.insert(renamed[key]);
                if (targets.count(at))
                    targetIds[at] = renamed[key];
            });
        }
    }

    static std::string Unique(const std::string& wanted, std::set<std::string>& taken)
    {
        std::string id = wanted;
        for (int n = 2; taken.count(id); ++n)
            id = wanted + "-" + std::to_string(n);
        taken.insert(id);
        return id;
    }

    // The id written for `id` of `part`.
    std::string IdFor(const std::string& part, const std::string& id) const
    {
        const auto it = renamed.find({part, id});
        return it == renamed.end() ? id : it->second;
    }

    // Where a table-of-contents entry lands; empty when nowhere.
    std::string TocTarget(const TocEntry& e) const
    {
        if (e.target) {
            if (const auto it = targetIds.find(*e.target); it != targetIds.end())
                return it->second;
        }
        // The anchor at the start of the part the place lies in.
        if (const std::string& part = e.target ? e.target->part : e.part; !part.empty())
            return part.substr(0, part.find('.'));
        if (!e.filepos || book.kf8)
            return {};
        // A MOBI 6 text has an anchor at each position its entries name, called after the position.
        const std::string id = FileposLinks::AnchorId(*e.filepos);
        for (const auto& [name, text] : book.parts)
            if (renamed.count({name, id}))
                return renamed.at({name, id});
        return id;
    }

    // The parts' bodies one after the other; `css` receives their style sheets.
    std::string Body(std::string& css)
    {
        std::string body;
        std::vector<std::string> flowOrder;
        std::string extraCss;
        for (const auto& [name, text] : book.parts) {
            CollectStyles(text, flowOrder, extraCss);
            // Each part was a file of its own, which a reader starts on a new page.
            if (!body.empty())
                body += kPageBreak;
            body += PartAnchor(name) + "\n";
            currentPart = name;
            const std::string_view inner = BodyOf(text);
            // Tags are numbered from the part's start, as the book's positions count them.
            size_t firstTag = 0;
            BookPositions::ForEachStartTag(std::string_view(text).substr(0, size_t(inner.data() - text.data())),
                                           [&](size_t, size_t, size_t) { ++firstTag; });
            body += RewriteMarkup(inner, firstTag);
            body += "\n";
        }
        for (const std::string& flow : flowOrder)
            css += RewriteCss(book.flows.at(flow)) + "\n";
        css += RewriteCss(extraCss);

        // A break with nothing after it would only add an empty last page.
        for (;;) {
            const size_t last = body.find_last_not_of(" \t\r\n");
            if (last == std::string::npos || last + 1 < kPageBreak.size()
                || body.compare(last + 1 - kPageBreak.size(), kPageBreak.size(), kPageBreak) != 0)
                break;
            body.erase(last + 1 - kPageBreak.size());
        }
        return body;
    }

    bool FixedPages() const { return mode == HtmlMode::Reflow && book.fixedLayout.IsFixed(); }

    // The anchor at a part's start; in a fixed-layout book each part is a page, marked as such with
    // the side of a spread the book puts it on.
    std::string PartAnchor(const std::string& part) const
    {
        std::string a = "<a id=\"" + part.substr(0, part.find('.')) + "\"";
        if (FixedPages()) {
            a += " class=\"m2h-page\"";
            if (const auto side = book.fixedLayout.spreads.find(part); side != book.fixedLayout.spreads.end())
                a += " data-m2h-spread=\"" + side->second + "\"";
        }
        return a + "></a>";
    }

    // A fixed-layout book's pages: "fixed-layout" true, "original-resolution" the pages' size
    // ("600x800"), "page-progression-direction" rtl for a book turned from right to left,
    // "orientation-lock" portrait or landscape.
    std::string FixedLayoutMetas() const
    {
        if (!FixedPages())
            return {};
        const FixedLayout& fixed = book.fixedLayout;
        std::string h = "<meta name=\"fixed-layout\" content=\"true\"/>\n<meta name=\"original-resolution\" content=\""
            + std::to_string(fixed.width) + "x" + std::to_string(fixed.height) + "\"/>\n";
        if (!fixed.pageDirection.empty())
            h += "<meta name=\"page-progression-direction\" content=\"" + fixed.pageDirection + "\"/>\n";
        if (!fixed.orientation.empty())
            h += "<meta name=\"orientation-lock\" content=\"" + fixed.orientation + "\"/>\n";
        return h;
    }

    // Every metadata field the book holds, as meta elements of the head: the PDF keeps only title,
    // author and date, so the converter reads the rest (and the exact values) from here.
    std::string MetaElements() const
    {
        std::string h;
        auto meta = [&h](const char* name, const std::string& value) {
            if (!value.empty())
                h += std::string("<meta name=\"") + name + "\" content=\"" + EscapeHtml(value) + "\"/>\n";
        };
        for (const std::string& author : book.authors)
            meta("author", author);
        meta("publisher", book.publisher);
        meta("description", book.description);
        for (const std::string& subject : book.subjects)
            meta("subject", subject);
        meta("rights", book.rights);
        meta("source", book.source);
        meta("language", book.language);
        meta("text-language", book.textLanguage);
        meta("isbn", book.isbn);
        meta("asin", book.asin);
        meta("date", book.date);
        meta("book-id", book.bookId);
        meta("cover", cover);
        if (!book.printedPdf.empty())
            meta("print-replica", kPrintedPdf);
        // The PDF's creation date, in the form the HTML-to-PDF step reads.
        meta("dcterms.created", ToW3cDate(book.date));
        return h;
    }

    std::string Document(const std::string& body, const std::string& css) const
    {
        // The language as the book gives it ("en_US" too): the converter decides what tag it makes.
        std::string h = "<!DOCTYPE html>\n<html";
        if (!book.language.empty())
            h += " lang=\"" + EscapeHtml(book.language) + "\"";
        // An untitled book gets an empty title: the converter names it after its own file.
        h += ">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" + EscapeHtml(book.title) + "</title>\n";
        h += MetaElements();
        if (mode == HtmlMode::Reflow) {
            h += FixedLayoutMetas();
            if (!book.kf8)
                h += "<meta name=\"mobi-format\" content=\"6\"/>\n";
            h += "<style>\n" + SafeInStyle(css) + "\n</style>\n</head>\n<body>\n" + body + TocNav()
                + "</body>\n</html>\n";
            return h;
        }
        h += "<style>\n" + SafeInStyle(css) + "\n</style>\n<style>\n";
        // Our own rules come last so that the book's CSS cannot undo them.
        h += "img { max-width: 100% !important; max-height: 23cm !important; height: auto; }\n"
             // The PDF-to-HTML step reads a line left to right: a marker outside the line would
             // come after the item's text. Ruby readings stay inline, in brackets. Vertical
             // writing is laid out horizontally so that no line is lost or garbled.
             "li { list-style-position: inside !important; }\n"
             "rp { display: none !important; }\n"
             "rt { display: inline !important; font-size: inherit !important; }\n"
             "rt::before { content: \"(\"; } rt::after { content: \")\"; }\n"
             "html, body, body * { writing-mode: horizontal-tb !important; }\n"
             // A floated initial (a drop cap), or one with a margin, would stand apart from the
             // rest of its word ("N o one"): inline elements stay in the line, without side margins.
             "span, a, b, i, em, strong, small, big, font, sup, sub, u, s, ::first-letter "
             "{ float: none !important; margin-left: 0 !important; margin-right: 0 !important; }\n"
             ".m2h-pagebreak { page-break-before: always; break-before: page; height: 0; }\n"
             ".m2h-picture { page-break-before: always; page-break-after: always; "
             "break-before: page; break-after: page; text-align: center; }\n";
        h += SafeInStyle(TocBookmarks(body));
        h += "</style>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
        return h;
    }

    static std::string SafeInStyle(const std::string& css)
    {
        // A "</style" inside the CSS would end the element early.
        const std::string lower = ToLowerAscii(css);
        std::string out;
        size_t at = 0;
        for (size_t p = 0; (p = lower.find("</style", p)) != std::string::npos; p += 2) {
            out.append(css, at, p - at);
            out += "<\\/";
            at = p + 2;
        }
        return out.append(css, at, std::string::npos);
    }

    static std::string_view BodyOf(std::string_view text)
    {
        const std::string lower = ToLowerAscii(text);
        size_t start = lower.find("<body");
        start = start == std::string::npos ? 0 : TagScanner::EndAt(text, start);
        if (start == std::string_view::npos)
            return {};
        size_t end = lower.rfind("</body");
        if (end == std::string::npos || end < start)
            end = text.size();
        return text.substr(start, end - start);
    }

    // The style sheet file a <link> names: "flow00001.css", or "kindle:flow:0001?mime=text/css" in
    // markup whose links libmobi did not make.
    static std::string FlowFile(const std::string& href)
    {
        if (!StartsWithNoCase(href, "kindle:flow:"))
            return href.substr(href.rfind('/') + 1);
        const auto uid = DecodeBase32(std::string_view(href).substr(12, 4));
        if (!uid)
            return {};
        char name[32];
        std::snprintf(name, sizeof name, "flow%05u.css", *uid);
        return name;
    }

    void CollectStyles(std::string_view text, std::vector<std::string>& flowOrder, std::string& extraCss)
    {
        const std::string lower = ToLowerAscii(text);
        size_t headEnd = lower.find("<body");
        if (headEnd == std::string::npos)
            return;
        for (size_t p = 0; (p = lower.find("<link", p)) < headEnd; ++p) {
            const size_t end = TagScanner::EndAt(text, p);
            if (end == std::string_view::npos)
                break;
            for (const Attribute& a : TagScanner::Parse(text.substr(p, end - p)).attributes) {
                if (a.name != "href")
                    continue;
                const std::string file = FlowFile(a.value);
                if (book.flows.count(file) && std::find(flowOrder.begin(), flowOrder.end(), file) == flowOrder.end())
                    flowOrder.push_back(file);
            }
        }
        for (size_t p = 0; (p = lower.find("<style", p)) < headEnd;) {
            const size_t open = TagScanner::EndAt(text, p);
            const size_t close = lower.find("</style", p);
            if (open == std::string_view::npos || close == std::string::npos)
                break;
            if (open < close)
                extraCss += std::string(text.substr(open, close - open)) + "\n";
            p = close + 1;
        }
    }

    // A link into another part of the book points at the anchor in the one file.
    std::string LinkTarget(const std::string& href) const
    {
        if (!href.empty() && href[0] == '#')
            return "#" + IdFor(currentPart, href.substr(1));
        if (!StartsWithNoCase(href, "part"))
            return href;
        const size_t dot = href.find(".html");
        if (dot == std::string::npos)
            return href;
        const size_t hash = href.find('#', dot);
        return hash != std::string::npos ? "#" + IdFor(href.substr(0, dot + 5), href.substr(hash + 1))
                                         : "#" + href.substr(0, dot);
    }

    // Text between tags: for the PDF its direction overrides are laid out in the characters (the
    // PDF step cannot carry them); an e-reader gets them as they are.
    std::string Text(std::string_view text) const
    {
        return mode == HtmlMode::Print ? ResolveOverrides(text) : std::string(text);
    }

    // `tagNumber` is the number of the first start tag of `text` in its part.
    std::string RewriteMarkup(std::string_view text, size_t tagNumber)
    {
        std::string out;
        out.reserve(text.size() + text.size() / 8);
        size_t i = 0;
        while (i < text.size()) {
            const size_t lt = text.find('<', i);
            if (lt == std::string_view::npos) {
                out.append(Text(text.substr(i)));
                break;
            }
            out.append(Text(text.substr(i, lt - i)));
            if (text.compare(lt, 4, "<!--") == 0) {
                const size_t end = text.find("-->", lt + 4);
                i = end == std::string_view::npos ? text.size() : end + 3;
                continue;
            }
            const size_t end = TagScanner::EndAt(text, lt);
            if (end == std::string_view::npos || lt + 1 >= text.size()
                || !(TagScanner::IsNameChar(text[lt + 1]) || text[lt + 1] == '/' || text[lt + 1] == '!'
                     || text[lt + 1] == '?')) {
                out += "&lt;"; // a lone '<' in the text
                i = lt + 1;
                continue;
            }
            i = end;
            if (text[lt + 1] == '!' || text[lt + 1] == '?')
                continue; // doctype, processing instruction
            Tag tag = TagScanner::Parse(text.substr(lt, end - lt));
            const std::string bare = tag.name.substr(tag.name[0] == '/' ? 1 : 0);
            if (bare.empty())
                continue;
            if (bare == "mbp:pagebreak") {
                if (tag.name[0] != '/')
                    out += kPageBreak;
                continue;
            }
            if (bare == "script") {
                // Its text is code, not the book's: it would show as words.
                if (tag.name[0] != '/' && !tag.selfClosing)
                    i = EndOfElementText(text, i, "script");
                continue;
            }
            if (bare.find(':') != std::string::npos || bare == "guide" || bare == "reference" || bare == "html"
                || bare == "head" || bare == "body")
                continue; // reader-specific or misplaced markup
            if (tag.name[0] != '/') {
                const TagPosition at{currentPart, tagNumber++};
                if (RewriteAttributes(tag, bare, at))
                    out += kPageBreak;
                if (TagScanner::IsVoidElement(bare))
                    tag.selfClosing = true;
            }
            out += TagScanner::Write(tag);
        }
        return out;
    }

    // Drops the reader-specific attributes of an opening tag and points its links and picture
    // references into the one file; true when the tag asked for a page break.
    bool RewriteAttributes(Tag& tag, const std::string& bare, const TagPosition& at)
    {
        bool pageBreak = false;
        std::vector<Attribute> kept;
        const auto target = targetIds.find(at);
        const auto link = book.linkTargets.find(at);
        bool named = false; // the tag already carries the id its pointers use
        for (Attribute& a : tag.attributes) {
            if (a.name == "data-amznpagebreak") {
                pageBreak = true;
                continue;
            }
            if (a.name == "aid" || a.name == "filepos" || a.name == "recindex" || a.name.rfind("on", 0) == 0)
                continue;
            if (a.name == "href" && link != book.linkTargets.end() && targetIds.count(link->second)) {
                a.value = "#" + targetIds.at(link->second); // the exact element the link names
            } else if (a.name == "href") {
                if (StartsWithNoCase(a.value, "kindle:"))
                    continue; // a position the book's index could not resolve
                if (IsUnusableLink(a.value))
                    continue; // code, or a place no reader can go
                a.value = LinkTarget(a.value);
            }
            if (a.name == "id" || a.name == "name") {
                a.value = a.name == "id" && target != targetIds.end() ? target->second : IdFor(currentPart, a.value);
                named = named || a.value == (target != targetIds.end() ? target->second : std::string());
            }
            if ((a.name == "src" || a.name == "xlink:href" || (a.name == "href" && bare == "image"))) {
                if (std::string pic = pictures.ForReference(a.value); !pic.empty())
                    a.value = pic;
            }
            if (a.name == "style")
                a.value = RewriteCss(a.value);
            kept.push_back(std::move(a));
        }
        if (target != targetIds.end() && !named)
            kept.push_back({"id", target->second, true});
        tag.attributes = std::move(kept);
        return pageBreak;
    }

    std::string RewriteCss(std::string_view css)
    {
        std::string out;
        const std::string lower = ToLowerAscii(css);
        size_t i = 0;
        while (i < css.size()) {
            const size_t url = lower.find("url(", i);
            if (url == std::string::npos) {
                out.append(css.substr(i));
                break;
            }
            const size_t start = url + 4;
            const size_t close = css.find(')', start);
            if (close == std::string_view::npos) {
                out.append(css.substr(i));
                break;
            }
            std::string ref(css.substr(start, close - start));
            ref.erase(std::remove_if(ref.begin(), ref.end(),
                                     [](char c) { return c == '"' || c == '\'' || TagScanner::IsSpace(c); }),
                      ref.end());
            out.append(css.substr(i, start - i));
            std::string pic = pictures.ForReference(ref);
            if (pic.empty() && mode == HtmlMode::Reflow)
                pic = fonts.ForReference(ref);
            out += pic.empty() ? std::string(css.substr(start, close - start)) : "\"" + pic + "\"";
            out += ')';
            i = close + 1;
        }
        return out;
    }

    // The book's table of contents as nested lists, each entry linking to its target.
    std::string TocNav() const
    {
        std::string nav;
        int depth = 0;
        for (const TocEntry& e : book.toc) {
            const std::string target = TocTarget(e);
            if (target.empty())
                continue;
            const int level = std::clamp(e.level, 1, depth + 1);
            if (level > depth) {
                nav += "<ol>";
                depth = level;
            } else {
                nav += "</li>";
                for (; depth > level; --depth)
                    nav += "</ol></li>";
            }
            nav += "<li><a href=\"#" + EscapeHtml(target) + "\">" + EscapeHtml(e.label) + "</a>";
        }
        for (; depth > 0; --depth)
            nav += "</li></ol>";
        return nav.empty() ? std::string() : "<nav class=\"m2h-toc\">" + nav + "</nav>\n";
    }

    // Where each id of the markup is (the '<' of its tag), read from the tags only: text that
    // merely looks like an attribute is no id.
    static std::map<std::string, size_t> IdPositions(const std::string& body)
    {
        std::map<std::string, size_t> at;
        BookPositions::ForEachStartTag(body, [&](size_t, size_t lt, size_t end) {
            for (const Attribute& a : TagScanner::Parse(std::string_view(body).substr(lt, end - lt)).attributes)
                if (a.name == "id" && !a.value.empty())
                    at.emplace(a.value, lt);
        });
        return at;
    }

    // The book's own table of contents makes the PDF outline: each entry whose target is found
    // becomes a bookmark with the entry's label and level, and headings then make none (they
    // would repeat the entries). A book without a table of contents keeps its headings' outline.
    std::string TocBookmarks(const std::string& body) const
    {
        std::string css;
        const std::map<std::string, size_t> idAt = IdPositions(body);
        std::set<std::string> done;
        for (const TocEntry& e : book.toc) {
            const std::string target = TocTarget(e);
            if (target.empty() || !done.insert(target).second)
                continue;
            const auto found = idAt.find(target);
            if (found == idAt.end())
                continue;
            const size_t lt = found->second;
            std::string name = TagScanner::NameAt(body, lt);
            bool emptyAnchor = false;
            if (name == "a") {
                // A bare anchor stands for the element that follows it.
                size_t q = TagScanner::EndAt(body, lt);
                if (q != std::string::npos && body.compare(q, 4, "</a>") == 0) {
                    emptyAnchor = true;
                    q += 4;
                    while (q < body.size() && TagScanner::IsSpace(body[q]))
                        ++q;
                    if (q < body.size() && body[q] == '<')
                        name = TagScanner::NameAt(body, q);
                }
            }
            css += "[id=" + CssString(target) + "] { ";
            if (emptyAnchor)
                css += "display: block; ";
            css += "bookmark-level: " + std::to_string(e.level) + "; bookmark-label: " + CssString(e.label) + "; }\n";
        }
        if (!css.empty())
            css = "h1, h2, h3, h4, h5, h6 { bookmark-level: none; }\n" + css;
        return css;
    }
};

} // namespace

AssembledHtml AssembleHtml(const BookContent& book, HtmlMode mode)
{
    return Assembler(book, mode).Run();
}

} // namespace m2h
