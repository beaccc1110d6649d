/*
 * Rewrites a MOBI 6 text into one with working links. ForEachStartTag visits every start tag, and
 * any tag holding filepos or recindex is queued as an edit that replaces the whole tag with href
 * or src in their place. Every usable position, whether named by a filepos or in `entries`, is
 * queued as an inserted anchor; the set keeps one anchor per position however many links name it.
 * The edits are then sorted by place and spliced into a copy of the text.
 */
#include "FileposLinks.h"

#include "BookPositions.h"
#include "TagScanner.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

namespace m2h {

namespace {

// The number a value holds (its first digits, as libmobi reads them); nothing when none.
std::optional<uint32_t> NumberIn(std::string_view value)
{
    // The first run of digits anywhere is taken, so "x0012y" gives 12; a run beyond 32 bits gives
    // nothing.
    const size_t first = value.find_first_of("0123456789");
    if (first == std::string_view::npos)
        return std::nullopt;
    uint64_t n = 0;
    for (size_t i = first; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        n = n * 10 + uint64_t(value[i] - '0');
        if (n > UINT32_MAX)
            return std::nullopt;
    }
    return uint32_t(n);
}

// A piece of the text replaced: [from, to) by `text` (an insertion when from == to).
struct Edit {
    size_t from, to;
    std::string text;
};

} // namespace

std::string FileposLinks::Mend(std::string_view raw, const std::vector<uint32_t>& entries)
{
    // libmobi never takes position 0 for a target either.
    const auto inText = [&](uint32_t at) { return at > 0 && at < raw.size(); };
    std::set<uint32_t> targets;
    for (const uint32_t at : entries)
        if (inText(at))
            targets.insert(at);

    std::vector<Edit> edits;
    BookPositions::ForEachStartTag(raw, [&](size_t, size_t lt, size_t end) {
        Tag tag = TagScanner::Parse(raw.substr(lt, end - lt));
        bool changed = false;
        std::vector<Attribute> kept;
        for (Attribute& a : tag.attributes) {
            if (a.name == "filepos") {
                changed = true;
                // A filepos outside the text is dropped with no href written, so the link keeps
                // its text and leads nowhere.
                if (const auto at = NumberIn(a.value); at && inText(*at)) {
                    targets.insert(*at);
                    kept.push_back({"href", "#" + FileposLinks::AnchorId(*at), true});
                }
                continue;
            }
            if (a.name == "recindex") {
                changed = true;
                if (const auto n = NumberIn(a.value)) {
                    char src[32];
                    // recindex counts from 1, so "00002" gives resource00001; 0 also gives
                    // resource00000.
                    std::snprintf(src, sizeof src, "resource%05u", *n > 0 ? *n - 1 : 0);
                    kept.push_back({"src", src, true});
                }
                continue;
            }
            kept.push_back(std::move(a));
        }
        if (changed) {
            tag.attributes = std::move(kept);
            edits.push_back({lt, end, TagScanner::Write(tag)});
        }
    });
    for (const uint32_t target : targets) {
        // A position inside a tag stands for the tag.
        size_t at = target;
        // When the target falls inside a tag, or inside an unterminated one, the anchor moves to
        // that tag's '<'. For example, a target of 105 within a tag spanning 100..120 is inserted
        // at 100.
        const size_t lt = raw.rfind('<', at);
        if (lt != std::string_view::npos && lt < at) {
            const size_t end = TagScanner::EndAt(raw, lt);
            if (end == std::string_view::npos || end > at)
                at = lt;
        }
        edits.push_back({at, at, "<a id=\"" + FileposLinks::AnchorId(target) + "\"></a>"});
    }
    // In the order of the text; anchors before the tag they stand at.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        // At the same place an insertion (from == to) sorts before a replacement, so the anchor is
        // written ahead of the rewritten tag.
        return a.from != b.from ? a.from < b.from : (a.from == a.to) > (b.from == b.to);
    });

    std::string out;
    out.reserve(raw.size() + edits.size() * 24);
    size_t done = 0;
    for (const Edit& e : edits) {
        // An edit starting inside a stretch already replaced is skipped, so no text is written
        // twice.
        if (e.from < done)
            continue;
        out.append(raw.substr(done, e.from - done));
        out += e.text;
        done = e.to;
    }
    out.append(raw.substr(done));
    return out;
}

std::string FileposLinks::AnchorId(uint32_t position)
{
    char id[16];
    // Zero-padded to ten digits, which fits every 32-bit value: 228 gives "0000000228".
    std::snprintf(id, sizeof id, "%010u", position);
    return id;
}

} // namespace m2h
