#include "BookPositions.h"

#include "TagScanner.h"
#include "TextUtil.h"

#include <mobi.h>

#include <algorithm>
#include <cctype>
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

// Calls `visit`(gap, at) for every character of the body a reader sees, in order, until it
// returns false: `at` is where the character is, `gap` where the one before it ended (or the
// body began). Tags, comments, blanks and the text of style and script elements are not seen;
// a character reference is one character. The two halves of a hybrid book hold the same such
// characters, whatever markup each gives them.
template <typename Visit> void ForEachSeenCharacter(std::string_view text, bool utf8, Visit visit)
{
    size_t i = BodyStart(text);
    size_t gap = i;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '<' && text.compare(i, 4, "<!--") == 0) {
            const size_t end = text.find("-->", i + 4);
            i = end == std::string_view::npos ? text.size() : end + 3;
            continue;
        }
        if (c == '<' && i + 1 < text.size()
            && (TagScanner::IsNameChar(text[i + 1]) || text[i + 1] == '/' || text[i + 1] == '!'
                || text[i + 1] == '?')) {
            const size_t end = TagScanner::EndAt(text, i);
            if (end == std::string_view::npos)
                return;
            const std::string name = TagScanner::NameAt(text, i);
            i = name == "style" || name == "script" ? EndOfElementText(text, end, name) : end;
            continue;
        }
        if (TagScanner::IsSpace(c)) {
            ++i;
            continue;
        }
        size_t next = i + 1;
        if (c == '&') {
            size_t k = i + 1;
            while (k < text.size() && k - i <= 12
                   && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '#'))
                ++k;
            if (k < text.size() && text[k] == ';' && k > i + 1)
                next = k + 1;
        } else if (utf8) {
            next = i;
            NextCodePoint(text, next);
        }
        if (!visit(gap, i))
            return;
        i = gap = next;
    }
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
    Resolver(const MOBIData* m, const MOBIRawml* plain, BookContent& book)
        : m(m)
        , plain(plain)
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
                if (ToLowerAscii(tag).find("kindle:pos") == std::string::npos)
                    return;
                if (const auto pos = ParsePos(TagScanner::Parse(tag).Value("href")))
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
        PlaceMobi6Entries();
        FindContentsPage();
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
            part.name = PartFileName(p->uid);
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

    // Where the contents page the guide names ("toc") begins.
    void FindContentsPage()
    {
        for (size_t i = 0; plain->guide && i < plain->guide->entries_count; ++i) {
            const MOBIIndexEntry& e = plain->guide->entries[i];
            const MOBIIndexTag* pos = BookPositions::FindTag(e, 6);
            if (!e.label || ToLowerAscii(e.label) != "toc" || !pos || pos->tagvalues_count < 2)
                continue;
            const auto at = BookPositions::TextPosition(plain, pos->tagvalues[0], pos->tagvalues[1]);
            if (const Part* part = at ? PartAt(*at) : nullptr)
                if (const auto n = TagIn(*part, *at - part->start))
                    book.contentsPage = TagPosition{part->name, *n};
            return;
        }
    }

    // The entries read from a hybrid's MOBI 6 half name bytes of that half's text: each lands
    // where the same characters have been seen in the KF8 text.
    void PlaceMobi6Entries()
    {
        std::vector<std::pair<uint32_t, TocEntry*>> wanted;
        for (TocEntry& e : book.toc)
            if (e.filepos && !e.target)
                wanted.emplace_back(*e.filepos, &e);
        const MOBIData* half = m->next;
        if (wanted.empty() || !half)
            return;
        const size_t most = mobi_get_text_maxsize(half);
        if (most == MOBI_NOTSET)
            return;
        std::string raw(most + 1, '\0');
        size_t length = most;
        if (mobi_get_rawml(half, raw.data(), &length) != MOBI_SUCCESS || length > most)
            return;
        raw.resize(length);
        const bool utf8 = !(half->mh && half->mh->text_encoding && *half->mh->text_encoding == MOBI_CP1252);

        // How many seen characters stand before each entry's byte.
        std::stable_sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<size_t, TocEntry*>> seen; // (characters before, entry)
        size_t next = 0, count = 0;
        ForEachSeenCharacter(raw, utf8, [&](size_t, size_t at) {
            for (; next < wanted.size() && wanted[next].first <= at; ++next)
                seen.emplace_back(count, wanted[next].second);
            ++count;
            return next < wanted.size();
        });

        // The same count of characters into the KF8 parts, in reading order.
        size_t done = 0;
        count = 0;
        for (const Part& part : parts) {
            if (done == seen.size())
                break;
            ForEachSeenCharacter(part.text, true, [&](size_t gap, size_t) {
                for (; done < seen.size() && seen[done].first == count; ++done) {
                    if (const auto n = TagIn(part, gap))
                        seen[done].second->target = TagPosition{part.name, *n};
                    else
                        seen[done].second->part = part.name;
                }
                ++count;
                return done < seen.size();
            });
        }
    }

    const MOBIData* m;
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

void BookPositions::Resolve(const MOBIData* m, BookContent& book, const MOBIRawml* asStored)
{
    if (asStored) {
        Resolver(m, asStored, book).Run();
        return;
    }
    std::unique_ptr<MOBIRawml, RawmlDeleter> plain(mobi_init_rawml(m));
    // Parts without link reconstruction: aid attributes and kindle:pos links as stored.
    if (!plain || mobi_parse_rawml_opt(plain.get(), m, true, false, false) != MOBI_SUCCESS)
        return;
    Resolver(m, plain.get(), book).Run();
}

} // namespace m2h
