/*
 * Builds the book's table of contents in three ways: from the NCX index of a parsed rawml (Read),
 * from the MOBI 6 half of a hybrid file, which is parsed on its own and handed to Read
 * (ReadMobi6Half), and from the links of the book's contents page when there is no index
 * (FromContentsPage). Read first gathers each entry's label, parent, child range, depth and place,
 * then walks the hierarchy depth-first from the entries without a parent. Entries the walk never
 * reaches are appended after it. FromContentsPage finds the contents page's start tag and turns
 * each <a> after it into an entry, stopping at the next page break.
 */
#include "BookToc.h"

#include "BookPositions.h"
#include "TagScanner.h"
#include "TextUtil.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace m2h {

namespace {

// Lets a unique_ptr free a rawml with libmobi's own function, so ReadMobi6Half releases it on
// every return path.
struct RawmlDeleter {
    void operator()(MOBIRawml* r) const { mobi_free_rawml(r); }
};

// The NCX index tags of an entry.
enum NcxTag : size_t {
    kOffset = 1,    // MOBI 6: the filepos; KF8: the place in the text
    kLabel = 3,     // offset of the label in the compiled NCX records
    kDepth = 4,     // 0 for a top-level entry
    kKindlePos = 6, // KF8: fragment and offset
    kParent = 21,   // index of the parent entry
    kFirstChild = 22,
    kLastChild = 23,
};

// Levels run from 1 to this value: a depth read from the index is clamped to 5, so depth + 1 is at
// most 6.
constexpr int kDeepestLevel = 6;

// Reads a string of the index's compiled NCX records (offset: record number << 16 | position).
std::string CncxString(const MOBIIndx* index, uint32_t offset)
{
    const MOBIPdbRecord* rec = index->cncx_record;
    // The high 16 bits pick a record along the chain and the low 16 bits a byte in it. For
    // example, 0x00010020 steps once along next and starts at byte 32.
    for (size_t n = offset >> 16; rec && n > 0; --n)
        rec = rec->next;
    size_t pos = offset & 0xFFFF;
    if (!rec || !rec->data || pos >= rec->size)
        return {};
    size_t len = 0;
    // The length prefix holds 7 bits per byte, and a set high bit marks its last byte, over at
    // most 4 bytes. For example, bytes 0x01 0x85 give (1 << 7) | 5 = 133.
    for (int i = 0; i < 4 && pos < rec->size; ++i) {
        const unsigned char b = rec->data[pos++];
        len = (len << 7) | (b & 0x7F);
        if (b & 0x80)
            break;
    }
    // A length running past the record's end is cut to the bytes that remain.
    len = std::min(len, rec->size - pos);
    std::string s(reinterpret_cast<const char*>(rec->data + pos), len);
    return index->encoding == MOBI_CP1252 ? Cp1252ToUtf8(s) : RepairUtf8(s);
}

// "#0000000228", the name of the anchor a MOBI 6 text has at byte 228 -> 228.
std::optional<uint32_t> AnchorPosition(std::string_view href)
{
    // Only '#' followed by exactly ten digits is accepted, which is the width AnchorId writes.
    if (href.size() != 11 || href[0] != '#')
        return std::nullopt;
    uint64_t n = 0;
    for (const char c : href.substr(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
    }
    // Ten digits can reach 9999999999, which is more than 32 bits hold, so such a value gives
    // nothing.
    return n <= UINT32_MAX ? std::optional<uint32_t>(uint32_t(n)) : std::nullopt;
}

// The text of markup as a label: tags left out, references decoded, blanks made single spaces.
std::string LabelOf(std::string_view markup)
{
    std::string text;
    bool inTag = false;
    // Any '<' starts a tag and any '>' ends one, so text between tags is kept with each blank
    // character turned into a space.
    for (const char c : markup) {
        if (c == '<' || c == '>')
            inTag = c == '<';
        else if (!inTag)
            text += TagScanner::IsSpace(c) ? ' ' : c;
    }
    std::string label;
    // Runs of spaces, including those decoded from references, become one space, and leading
    // spaces are dropped; the loop that follows trims trailing ones.
    for (const char c : DecodeReferences(text))
        if (c != ' ' || (!label.empty() && label.back() != ' '))
            label += c;
    while (!label.empty() && label.back() == ' ')
        label.pop_back();
    return label;
}

// The tag where a MOBI 6 text's guide says its contents page begins: the anchor at the position
// of its "toc" reference.
std::optional<TagPosition> Mobi6ContentsPage(const std::string& name, std::string_view text)
{
    std::string anchor;
    std::optional<TagPosition> page;
    // The guide's toc reference must come before its anchor in the text. Its href "#0000000228"
    // gives the id "0000000228", and the first later start tag with that id is taken as the page.
    BookPositions::ForEachStartTag(text, [&](size_t n, size_t lt, size_t end) {
        if (page)
            return;
        const Tag tag = TagScanner::Parse(text.substr(lt, end - lt));
        if (anchor.empty() && tag.name == "reference" && ToLowerAscii(tag.Value("type")) == "toc"
            && AnchorPosition(tag.Value("href")))
            anchor = tag.Value("href").substr(1);
        else if (!anchor.empty() && tag.Value("id") == anchor)
            page = TagPosition{name, n};
    });
    return page;
}

} // namespace

std::vector<TocEntry> BookToc::FromContentsPage(const BookContent& book)
{
    if (book.parts.empty())
        return {};
    // KF8 uses the place found by BookPositions::Resolve; MOBI 6 searches only the first part.
    const std::optional<TagPosition> page
        = book.kf8 ? book.contentsPage : Mobi6ContentsPage(book.parts.front().first, book.parts.front().second);
    // When there is no page, no part matches, so the function returns no entries.
    const auto part = std::find_if(book.parts.begin(), book.parts.end(),
                                   [&](const auto& p) { return page && p.first == page->part; });
    if (part == book.parts.end())
        return {};
    const std::string_view text = part->second;
    std::vector<TocEntry> toc;
    bool ended = false;
    BookPositions::ForEachStartTag(text, [&](size_t n, size_t lt, size_t end) {
        // The page's own start tag is visited, and a page break there does not end the scan,
        // because the check below requires n > page->tag.
        if (ended || n < page->tag)
            return;
        const std::string name = TagScanner::NameAt(text, lt);
        if (name == "mbp:pagebreak" && n > page->tag) {
            ended = true;
            return;
        }
        if (name != "a")
            return;
        TocEntry entry;
        if (book.kf8) {
            // A KF8 link counts only if Resolve has already put it in linkTargets.
            const auto target = book.linkTargets.find(TagPosition{part->first, n});
            if (target == book.linkTargets.end())
                return;
            entry.target = target->second;
        } else {
            entry.filepos = AnchorPosition(TagScanner::Parse(text.substr(lt, end - lt)).Value("href"));
            if (!entry.filepos)
                return;
        }
        // The label is the markup up to the first "</a" (any case) within 4096 bytes after the
        // tag. With no close inside that window the label is empty and the link is skipped.
        const size_t close = ToLowerAscii(text.substr(end, std::min<size_t>(text.size() - end, 4096))).find("</a");
        entry.label = LabelOf(text.substr(end, close == std::string::npos ? 0 : close));
        if (!entry.label.empty())
            toc.push_back(std::move(entry));
    });
    return toc;
}

std::vector<TocEntry> BookToc::Read(const MOBIRawml* rawml, bool kf8)
{
    std::vector<TocEntry> toc;
    if (!rawml->ncx)
        return toc;
    // The index lists entries level by level; each names its parent and its children, which give
    // the reading order.
    const size_t count = std::min<size_t>(rawml->ncx->entries_count, 100000);
    std::vector<TocEntry> entries(count);
    // -1 marks an entry without a parent, and {-1, -1} one without children.
    std::vector<long> parent(count, -1);
    std::vector<std::pair<long, long>> children(count, {-1, -1});
    std::vector<int> depth(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const MOBIIndexEntry& e = rawml->ncx->entries[i];
        TocEntry& entry = entries[i];
        if (const MOBIIndexTag* up = BookPositions::FindTag(e, kParent))
            parent[i] = long(up->tagvalues[0]);
        const MOBIIndexTag* first = BookPositions::FindTag(e, kFirstChild);
        const MOBIIndexTag* last = BookPositions::FindTag(e, kLastChild);
        // Children are kept only as a range from first to last, so an entry needs both tags to
        // have any.
        if (first && last)
            children[i] = {long(first->tagvalues[0]), long(last->tagvalues[0])};
        if (const MOBIIndexTag* d = BookPositions::FindTag(e, kDepth))
            depth[i] = int(std::min<uint32_t>(d->tagvalues[0], kDeepestLevel - 1));
        // Books store labels as their NCX held them, references and all ("Ada&#x27;s").
        if (const MOBIIndexTag* label = BookPositions::FindTag(e, kLabel))
            entry.label = DecodeReferences(CncxString(rawml->ncx, label->tagvalues[0]));
        const MOBIIndexTag* offset = BookPositions::FindTag(e, kOffset);
        // MOBI 6 entries keep only their filepos; the kindle:pos tag is not read for them.
        if (!kf8) {
            if (offset)
                entry.filepos = offset->tagvalues[0];
            continue;
        }
        // A kindle:pos needs both its fragment and its offset to give a place.
        if (const MOBIIndexTag* pos = BookPositions::FindTag(e, kKindlePos); pos && pos->tagvalues_count >= 2)
            entry.textPos = BookPositions::TextPosition(rawml, pos->tagvalues[0], pos->tagvalues[1]);
        if (!entry.textPos && offset)
            entry.textPos = offset->tagvalues[0];
    }
    std::vector<bool> visited(count, false);
    // visited stops cycles and stops an entry being listed twice. A child is walked only if it
    // names i as its parent, so a children range that covers other entries takes none of them.
    const std::function<void(size_t, int)> visit = [&](size_t i, int level) {
        if (i >= count || visited[i])
            return;
        visited[i] = true;
        // An entry called with level 0 takes its depth + 1; any other takes its parent's level +
        // 1, capped at 6. For example, a root of depth 0 gets level 1, its child 2 and its
        // grandchild 3. Entries without a label are left out, but their children are still walked.
        entries[i].level = level > 0 ? std::min(level, kDeepestLevel) : depth[i] + 1;
        if (!entries[i].label.empty())
            toc.push_back(entries[i]);
        for (long c = children[i].first; c >= 0 && c <= children[i].second; ++c)
            if (size_t(c) < count && parent[size_t(c)] == long(i))
                visit(size_t(c), entries[i].level + 1);
    };
    // Entries without a parent are walked first, so every parent comes before its children.
    for (size_t i = 0; i < count; ++i)
        if (parent[i] < 0)
            visit(i, 0);
    // Entries the hierarchy does not reach keep their place at the end.
    for (size_t i = 0; i < count; ++i)
        visit(i, 0);
    return toc;
}

std::vector<TocEntry> BookToc::ReadMobi6Half(const MOBIData* m)
{
    const MOBIData* half = m->next;
    // m->next holds the other half; a file that is not hybrid has no MOBI 6 half to read.
    if (!half || !mobi_is_hybrid(m))
        return {};
    std::unique_ptr<MOBIRawml, RawmlDeleter> rawml(mobi_init_rawml(half));
    // The half is parsed with its index read, no dictionary and no rebuilt links. A half that
    // turns out to be KF8 gives nothing.
    if (!rawml || mobi_parse_rawml_opt(rawml.get(), half, true, false, false) != MOBI_SUCCESS
        || mobi_is_rawml_kf8(rawml.get()))
        return {};
    return Read(rawml.get(), false);
}

} // namespace m2h
