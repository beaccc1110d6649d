#include "BookPositions.h"

#include "TagScanner.h"
#include "TextUtil.h"

#include <mobi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace m2h {

namespace {

struct RawmlDeleter {
    void operator()(MOBIRawml* r) const { mobi_free_rawml(r); }
};

std::string AttributeOf(const Tag& tag, const char* name)
{
    for (const Attribute& a : tag.attributes)
        if (a.name == name)
            return a.value;
    return {};
}

// "kindle:pos:fid:0003:off:0000000120" -> (3, 120).
std::optional<std::pair<uint32_t, uint32_t>> ParsePos(std::string_view href)
{
    constexpr std::string_view prefix = "kindle:pos:fid:";
    if (!StartsWithNoCase(href, prefix) || href.size() < prefix.size() + 4 + 5 + 10)
        return std::nullopt;
    href.remove_prefix(prefix.size());
    if (href.substr(4, 5) != ":off:")
        return std::nullopt;
    const auto fid = DecodeBase32(href.substr(0, 4));
    const auto off = DecodeBase32(href.substr(9, 10));
    if (!fid || !off)
        return std::nullopt;
    return std::make_pair(*fid, *off);
}

// Where the body's content begins: just past <body ...>, or the start when there is none.
size_t BodyStart(std::string_view text)
{
    for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
        if (!StartsWithNoCase(text.substr(lt), "<body") || TagScanner::NameAt(text, lt) != "body")
            continue;
        const size_t end = TagScanner::EndAt(text, lt);
        return end == std::string_view::npos ? text.size() : end;
    }
    return 0;
}

// One part of the book as stored, with its start tags.
struct Part {
    std::string name;
    std::string_view text;
    size_t start = 0;                            // where the part begins as positions count
    std::vector<std::pair<size_t, size_t>> tags; // every start tag's '<' and end, by number
    size_t firstContent = 0;                     // the number of the body's first start tag
};

class Resolver {
public:
    Resolver(const MOBIRawml* plain, BookContent& book)
        : plain(plain)
        , book(book)
    {
    }

    void Run()
    {
        ReadParts();
        std::vector<std::pair<TagPosition, std::pair<uint32_t, uint32_t>>> links;
        for (const Part& part : parts) {
            BookPositions::ForEachStartTag(part.text, [&](size_t n, size_t lt, size_t end) {
                const std::string_view tag = part.text.substr(lt, end - lt);
                if (tag.find("kindle:pos") == std::string_view::npos)
                    return;
                if (const auto pos = ParsePos(AttributeOf(TagScanner::Parse(tag), "href")))
                    links.push_back({TagPosition{part.name, n}, *pos});
            });
        }
        for (const auto& [link, pos] : links) {
            const auto at = BookPositions::TextPosition(plain, pos.first, pos.second);
            if (const Part* part = at ? PartAt(*at) : nullptr)
                if (const auto n = TagIn(*part, *at - part->start))
                    book.linkTargets[link] = TagPosition{part->name, *n};
        }
        for (TocEntry& e : book.toc) {
            if (!e.textPos)
                continue;
            const Part* part = PartAt(*e.textPos);
            if (!part)
                continue;
            if (const auto n = TagIn(*part, *e.textPos - part->start))
                e.target = TagPosition{part->name, *n};
            else
                e.part = part->name;
        }
    }

private:
    void ReadParts()
    {
        for (const MOBIPart* p = plain->markup; p; p = p->next) {
            if (p->type != T_HTML || !p->data || !plain->skel || p->uid >= plain->skel->entries_count)
                continue;
            const MOBIIndexTag* geometry = BookPositions::FindTag(plain->skel->entries[p->uid], 6);
            if (!geometry)
                continue;
            Part part;
            char name[32];
            std::snprintf(name, sizeof name, "part%05zu.html", p->uid);
            part.name = name;
            part.text = std::string_view(reinterpret_cast<const char*>(p->data), p->size);
            part.start = geometry->tagvalues[0];
            const size_t body = BodyStart(part.text);
            BookPositions::ForEachStartTag(part.text, [&](size_t, size_t lt, size_t end) {
                if (lt < body)
                    ++part.firstContent;
                part.tags.emplace_back(lt, end);
            });
            parts.push_back(std::move(part));
        }
        byStart.resize(parts.size());
        for (size_t i = 0; i < parts.size(); ++i)
            byStart[i] = &parts[i];
        std::stable_sort(byStart.begin(), byStart.end(),
                         [](const Part* a, const Part* b) { return a->start < b->start; });
    }

    // The part a place of the text lies in.
    const Part* PartAt(size_t at) const
    {
        const auto after = std::upper_bound(byStart.begin(), byStart.end(), at,
                                            [](size_t v, const Part* p) { return v < p->start; });
        if (after == byStart.begin())
            return nullptr;
        const Part* part = *(after - 1);
        return at - part->start < part->text.size() ? part : nullptr;
    }

    // The number of the start tag at `offset` of the part: the tag the offset falls in; else the
    // next start tag when nothing a reader sees comes before it (blanks, end tags, comments: an
    // anchor between blocks, a part's first byte); else, inside text, the nearest start tag
    // before it. Never the part's html, head or body: a place before the body's first element
    // is that element.
    static std::optional<size_t> TagIn(const Part& part, size_t offset)
    {
        const std::string_view text = part.text;
        const auto& tags = part.tags;
        const auto starting
            = [&](size_t lt) { return std::lower_bound(tags.begin(), tags.end(), std::make_pair(lt, size_t(0))); };
        const auto content = [&](size_t n) -> std::optional<size_t> {
            n = std::max(n, part.firstContent);
            return n < tags.size() ? std::optional<size_t>(n) : std::nullopt;
        };
        auto before = starting(offset + 1); // the first start tag past the offset
        if (before != tags.begin() && offset < (before - 1)->second)
            return content(size_t(before - 1 - tags.begin()));
        size_t at = offset;
        // Inside an end tag: from its end on.
        if (const size_t lt = text.rfind('<', at);
            lt != std::string_view::npos && lt + 1 < text.size() && text[lt + 1] == '/') {
            const size_t end = TagScanner::EndAt(text, lt);
            if (end != std::string_view::npos && end > at)
                at = end;
        }
        while (at < text.size()) {
            if (TagScanner::IsSpace(text[at])) {
                ++at;
                continue;
            }
            if (text[at] != '<')
                break;
            if (text.compare(at, 4, "<!--") == 0) {
                const size_t end = text.find("-->", at + 4);
                at = end == std::string_view::npos ? text.size() : end + 3;
                continue;
            }
            if (at + 1 < text.size() && text[at + 1] == '/') {
                const size_t end = TagScanner::EndAt(text, at);
                if (end == std::string_view::npos)
                    break;
                at = end;
                continue;
            }
            if (const auto found = starting(at); found != tags.end() && found->first == at)
                return content(size_t(found - tags.begin()));
            break;
        }
        if (before == tags.begin())
            return content(0);
        return content(size_t(before - 1 - tags.begin()));
    }

    const MOBIRawml* plain;
    BookContent& book;
    std::vector<Part> parts; // in reading order
    std::vector<const Part*> byStart;
};

} // namespace

void BookPositions::ForEachStartTag(std::string_view text, const std::function<void(size_t, size_t, size_t)>& visit)
{
    size_t n = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t lt = text.find('<', i);
        if (lt == std::string_view::npos || lt + 1 >= text.size())
            return;
        if (text.compare(lt, 4, "<!--") == 0) {
            const size_t end = text.find("-->", lt + 4);
            i = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        const char next = text[lt + 1];
        if (!(TagScanner::IsNameChar(next) || next == '/' || next == '!' || next == '?')) {
            i = lt + 1; // a lone '<' in the text
            continue;
        }
        const size_t end = TagScanner::EndAt(text, lt);
        if (end == std::string_view::npos)
            return;
        if (TagScanner::IsNameChar(next))
            visit(n++, lt, end);
        i = end;
    }
}

const MOBIIndexTag* BookPositions::FindTag(const MOBIIndexEntry& entry, size_t id)
{
    for (size_t i = 0; i < entry.tags_count; ++i)
        if (entry.tags[i].tagid == id && entry.tags[i].tagvalues_count > 0)
            return &entry.tags[i];
    return nullptr;
}

std::optional<uint32_t> BookPositions::TextPosition(const MOBIRawml* rawml, uint32_t fid, uint32_t off)
{
    if (!rawml->frag || fid >= rawml->frag->entries_count || !rawml->frag->entries[fid].label)
        return std::nullopt;
    // The fragment's label is its insert position, in decimal.
    const char* label = rawml->frag->entries[fid].label;
    char* end = nullptr;
    const unsigned long long insert = std::strtoull(label, &end, 10);
    if (end == label || insert + off > UINT32_MAX)
        return std::nullopt;
    return uint32_t(insert + off);
}

void BookPositions::Resolve(const MOBIData* m, BookContent& book)
{
    std::unique_ptr<MOBIRawml, RawmlDeleter> plain(mobi_init_rawml(m));
    // Parts without link reconstruction: aid attributes and kindle:pos links as stored.
    if (!plain || mobi_parse_rawml_opt(plain.get(), m, false, false, false) != MOBI_SUCCESS)
        return;
    Resolver(plain.get(), book).Run();
}

} // namespace m2h
