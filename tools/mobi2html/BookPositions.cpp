#include "BookPositions.h"

#include "TagScanner.h"
#include "TextUtil.h"

#include <mobi.h>

#include <cstring>
#include <memory>

namespace m2h {

namespace {

struct RawmlDeleter {
    void operator()(MOBIRawml* r) const { mobi_free_rawml(r); }
};

const MOBIIndexTag* FindTag(const MOBIIndexEntry& entry, size_t id)
{
    for (size_t i = 0; i < entry.tags_count; ++i)
        if (entry.tags[i].tagid == id && entry.tags[i].tagvalues_count > 0)
            return &entry.tags[i];
    return nullptr;
}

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

class Resolver {
public:
    Resolver(const MOBIRawml* plain, BookContent& book)
        : plain(plain)
        , book(book)
    {
    }

    void Run()
    {
        if (!plain->flow || !plain->flow->data)
            return;
        raw = std::string_view(reinterpret_cast<const char*>(plain->flow->data), plain->flow->size);
        std::vector<std::pair<TagPosition, std::pair<uint32_t, uint32_t>>> links;
        for (const MOBIPart* part = plain->markup; part; part = part->next) {
            if (part->type != T_HTML || !part->data)
                continue;
            char name[32];
            std::snprintf(name, sizeof name, "part%05zu.html", part->uid);
            const std::string_view text(reinterpret_cast<const char*>(part->data), part->size);
            BookPositions::ForEachStartTag(text, [&](size_t n, size_t lt, size_t end) {
                const Tag tag = TagScanner::Parse(text.substr(lt, end - lt));
                if (const std::string aid = AttributeOf(tag, "aid"); !aid.empty())
                    aids.emplace(aid, TagPosition{name, n});
                if (const auto pos = ParsePos(AttributeOf(tag, "href")))
                    links.push_back({TagPosition{name, n}, *pos});
            });
        }
        for (const auto& [link, pos] : links)
            if (const auto target = Target(pos.first, pos.second))
                book.linkTargets[link] = *target;
        for (TocEntry& e : book.toc)
            e.target = Target(e.posFid, e.posOff);
    }

private:
    // The tag at a position of the raw text: the one starting there, else the one holding it.
    std::optional<TagPosition> Target(uint32_t fid, uint32_t off) const
    {
        const auto span = BookPositions::FragmentSpan(plain, fid);
        if (!span || off > span->second || span->first + off >= raw.size())
            return std::nullopt;
        size_t at = span->first + off;
        if (raw[at] != '<') {
            at = raw.rfind('<', at);
            if (at == std::string_view::npos)
                return std::nullopt;
        }
        const size_t end = TagScanner::EndAt(raw, at);
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto found = aids.find(AttributeOf(TagScanner::Parse(raw.substr(at, end - at)), "aid"));
        if (found == aids.end())
            return std::nullopt;
        return found->second;
    }

    const MOBIRawml* plain;
    BookContent& book;
    std::string_view raw;
    std::map<std::string, TagPosition> aids;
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

std::optional<std::pair<size_t, size_t>> BookPositions::FragmentSpan(const MOBIRawml* rawml, uint32_t fid)
{
    if (!rawml->skel || !rawml->frag)
        return std::nullopt;
    size_t fragNo = 0;
    for (size_t s = 0; s < rawml->skel->entries_count; ++s) {
        const MOBIIndexEntry& skel = rawml->skel->entries[s];
        const MOBIIndexTag* count = FindTag(skel, 1);
        const MOBIIndexTag* geometry = FindTag(skel, 6);
        if (!count || !geometry || geometry->tagvalues_count < 2)
            return std::nullopt;
        // The fragments follow their skeleton in the raw text.
        size_t ptr = size_t(geometry->tagvalues[0]) + geometry->tagvalues[1];
        for (uint32_t f = 0; f < count->tagvalues[0] && fragNo < rawml->frag->entries_count; ++f, ++fragNo) {
            const MOBIIndexTag* fragGeometry = FindTag(rawml->frag->entries[fragNo], 6);
            if (!fragGeometry || fragGeometry->tagvalues_count < 2)
                return std::nullopt;
            const size_t len = fragGeometry->tagvalues[1];
            if (fragNo == fid)
                return std::make_pair(ptr, len);
            ptr += len;
        }
    }
    return std::nullopt;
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
