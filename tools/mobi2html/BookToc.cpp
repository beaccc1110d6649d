#include "BookToc.h"

#include "BookPositions.h"
#include "TextUtil.h"

#include <algorithm>
#include <functional>
#include <string>

namespace m2h {

namespace {

// The NCX index tags of an entry.
enum NcxTag : size_t {
    kOffset = 1,    // MOBI 6: the filepos
    kLabel = 3,     // offset of the label in the compiled NCX records
    kDepth = 4,     // 0 for a top-level entry
    kKindlePos = 6, // KF8: fragment and offset
    kParent = 21,   // index of the parent entry
    kFirstChild = 22,
    kLastChild = 23,
};

constexpr int kDeepestLevel = 6;

// Reads a string of the index's compiled NCX records (offset: record number << 16 | position).
std::string CncxString(const MOBIIndx* index, uint32_t offset)
{
    const MOBIPdbRecord* rec = index->cncx_record;
    for (size_t n = offset >> 16; rec && n > 0; --n)
        rec = rec->next;
    size_t pos = offset & 0xFFFF;
    if (!rec || !rec->data || pos >= rec->size)
        return {};
    size_t len = 0;
    for (int i = 0; i < 4 && pos < rec->size; ++i) {
        const unsigned char b = rec->data[pos++];
        len = (len << 7) | (b & 0x7F);
        if (b & 0x80)
            break;
    }
    len = std::min(len, rec->size - pos);
    std::string s(reinterpret_cast<const char*>(rec->data + pos), len);
    return index->encoding == MOBI_CP1252 ? Cp1252ToUtf8(s) : RepairUtf8(s);
}

} // namespace

std::vector<TocEntry> BookToc::Read(const MOBIRawml* rawml, bool kf8)
{
    std::vector<TocEntry> toc;
    if (!rawml->ncx)
        return toc;
    // The index lists entries level by level; each names its parent and its children, which give
    // the reading order.
    const size_t count = std::min<size_t>(rawml->ncx->entries_count, 100000);
    std::vector<TocEntry> entries(count);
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
        if (first && last)
            children[i] = {long(first->tagvalues[0]), long(last->tagvalues[0])};
        if (const MOBIIndexTag* d = BookPositions::FindTag(e, kDepth))
            depth[i] = int(std::min<uint32_t>(d->tagvalues[0], kDeepestLevel - 1));
        // Books store labels as their NCX held them, references and all ("Ada&#x27;s").
        if (const MOBIIndexTag* label = BookPositions::FindTag(e, kLabel))
            entry.label = DecodeReferences(CncxString(rawml->ncx, label->tagvalues[0]));
        const MOBIIndexTag* offset = BookPositions::FindTag(e, kOffset);
        if (!kf8) {
            if (offset)
                entry.filepos = offset->tagvalues[0];
            continue;
        }
        if (const MOBIIndexTag* pos = BookPositions::FindTag(e, kKindlePos); pos && pos->tagvalues_count >= 2)
            entry.textPos = BookPositions::TextPosition(rawml, pos->tagvalues[0], pos->tagvalues[1]);
    }
    std::vector<bool> visited(count, false);
    const std::function<void(size_t, int)> visit = [&](size_t i, int level) {
        if (i >= count || visited[i])
            return;
        visited[i] = true;
        entries[i].level = level > 0 ? std::min(level, kDeepestLevel) : depth[i] + 1;
        if (!entries[i].label.empty())
            toc.push_back(entries[i]);
        for (long c = children[i].first; c >= 0 && c <= children[i].second; ++c)
            if (size_t(c) < count && parent[size_t(c)] == long(i))
                visit(size_t(c), entries[i].level + 1);
    };
    for (size_t i = 0; i < count; ++i)
        if (parent[i] < 0)
            visit(i, 0);
    // Entries the hierarchy does not reach keep their place at the end.
    for (size_t i = 0; i < count; ++i)
        visit(i, 0);
    return toc;
}

} // namespace m2h
