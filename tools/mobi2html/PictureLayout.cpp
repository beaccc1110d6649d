#include "PictureLayout.h"

#include "PictureSize.h"
#include "TagScanner.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace m2h {

PictureLayout::PictureLayout(const PictureNames& names)
    : names(names)
{
}

std::string PictureLayout::MarkBlockPictures(const std::string& body) const
{
    struct Range {
        size_t start, end;
    };
    std::vector<Range> ranges; // each becomes a picture page
    std::vector<size_t> breaks;
    size_t lastEnd = 0;
    for (size_t p = 0; (p = body.find("<img", p)) != std::string::npos; p += 4) {
        if (p < lastEnd)
            continue;
        const size_t imgEnd = TagScanner::EndAt(body, p);
        if (imgEnd == std::string::npos)
            break;
        const std::optional<Enclosing> enclosing = FindEnclosingBlock(body, p);
        if (!enclosing)
            continue;
        const std::string& block = enclosing->block;
        size_t start = enclosing->start;
        const std::optional<size_t> end = FindBlockEnd(body, imgEnd, block);
        if (!end) {
            // A picture that opens a block with its caption: the block starts a page, so the
            // picture (written first on its page by the PDF-to-HTML step) stays before the text.
            if (!block.empty() && !HasText(body, start, p) && !IsSmallPicture(body.substr(p, imgEnd - p)))
                breaks.push_back(start);
            continue;
        }
        if (block.empty() && start != p && HasText(body, start, p))
            continue;
        if (block.empty())
            start = p;
        ranges.push_back({start, *end});
        lastEnd = *end;
    }

    std::multimap<size_t, const char*> inserts;
    for (const Range& r : ranges) {
        inserts.emplace(r.start, "<div class=\"m2h-picture\">");
        inserts.emplace(r.end, "</div>");
    }
    for (size_t b : breaks)
        inserts.emplace(b, "<div class=\"m2h-pagebreak\"></div>");
    std::string out;
    size_t at = 0;
    for (const auto& [pos, text] : inserts) {
        out.append(body, at, pos - at);
        out += text;
        at = pos;
    }
    out.append(body, at, std::string::npos);
    return out;
}

// Walks outwards from the picture at `img` over inline wrappers and blanks to the enclosing
// block; nothing when the picture sits inside anything else.
std::optional<PictureLayout::Enclosing> PictureLayout::FindEnclosingBlock(const std::string& body, size_t img)
{
    size_t start = img;
    for (;;) {
        size_t q = start;
        while (q > 0 && TagScanner::IsSpace(body[q - 1]))
            --q;
        if (q == 0 || body[q - 1] != '>')
            return std::nullopt;
        const size_t lt = body.rfind('<', q - 1);
        if (lt == std::string::npos)
            return std::nullopt;
        const std::string name = TagScanner::NameAt(body, lt);
        if (TagScanner::IsInlineElement(name)) {
            start = lt;
            continue;
        }
        if (TagScanner::IsBlockElement(name))
            return Enclosing{lt, name};
        // After another block or at the top: the picture is its own block.
        if (!name.empty() && name[0] == '/' && TagScanner::IsBlockElement(name.substr(1)))
            return Enclosing{start, {}};
        return std::nullopt;
    }
}

// Whether only line breaks, closing inline tags and blanks follow the picture up to the end of
// `block` (or, between blocks, up to the next block or picture). Gives where the picture's page
// ends: after the block's closing tag, or right after the picture between blocks.
std::optional<size_t> PictureLayout::FindBlockEnd(const std::string& body, size_t imgEnd, const std::string& block)
{
    size_t end = imgEnd;
    for (;;) {
        size_t q = end;
        while (q < body.size() && TagScanner::IsSpace(body[q]))
            ++q;
        if (q >= body.size() || body[q] != '<')
            return std::nullopt;
        const std::string name = TagScanner::NameAt(body, q);
        const size_t tagEnd = TagScanner::EndAt(body, q);
        if (tagEnd == std::string::npos)
            return std::nullopt;
        if (name == "br" || (name.size() > 1 && name[0] == '/' && TagScanner::IsInlineElement(name.substr(1)))) {
            end = tagEnd;
            continue;
        }
        if (block.empty()) {
            if ((name.size() > 1 && (name[0] == '/' || TagScanner::IsBlockElement(name))) || name == "img")
                return imgEnd;
            return std::nullopt;
        }
        if (name == "/" + block)
            return tagEnd;
        return std::nullopt;
    }
}

// Visible text between two positions, tags left out.
bool PictureLayout::HasText(std::string_view text, size_t from, size_t to)
{
    bool inTag = false;
    for (size_t i = from; i < to && i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag && !TagScanner::IsSpace(c)) {
            if (c == '&' && text.compare(i, 6, "&nbsp;") == 0) {
                i += 5;
                continue;
            }
            return true;
        }
    }
    return false;
}

// An icon or ornament in the text: sized small by the markup or by its pixels.
bool PictureLayout::IsSmallPicture(std::string_view imgTag) const
{
    constexpr int kSmall = 100;
    const Tag tag = TagScanner::Parse(imgTag);
    int width = 0, height = 0;
    std::string src;
    for (const Attribute& a : tag.attributes) {
        if (a.name == "width" || a.name == "height") {
            const int v = std::atoi(a.value.c_str());
            const bool pixels = a.value.find_first_not_of("0123456789 px") == std::string::npos;
            if (pixels && v > 0)
                (a.name == "width" ? width : height) = v;
        } else if (a.name == "src") {
            src = a.value;
        }
    }
    if ((width > 0 && width <= kSmall) || (height > 0 && height <= kSmall))
        return true;
    const Resource* picture = names.PictureNamed(src);
    if (!picture)
        return false;
    const auto size = PictureSize(picture->data);
    return size && size->first <= kSmall && size->second <= kSmall;
}

std::string PictureLayout::PutCoverFirst(const std::string& body, const std::string& cover)
{
    const size_t firstImg = body.find("<img");
    if (firstImg != std::string::npos && !HasText(body, 0, firstImg)) {
        const size_t end = TagScanner::EndAt(body, firstImg);
        const std::string tag = end == std::string::npos ? std::string() : body.substr(firstImg, end - firstImg);
        if (tag.find("\"" + cover + "\"") != std::string::npos)
            return body; // the book opens with its cover already
    }
    return "<div class=\"m2h-picture m2h-cover\"><img src=\"" + cover + "\" alt=\"Cover\"/></div>\n" + body;
}

} // namespace m2h
