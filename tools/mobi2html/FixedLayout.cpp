/*
 * Reads a fixed-layout book's page settings. Read requires the EXTH fixed-layout value "true" and
 * a usable original resolution; otherwise it returns an empty layout whose IsFixed is false. It
 * then takes spreads and an rtl direction from the spine in the RESC record, lets the EXTH page
 * direction override that direction, and keeps an orientation lock of portrait or landscape. EXTH
 * values are compared in lower case.
 */
#include "FixedLayout.h"

#include "MobiBook.h"
#include "TagScanner.h"
#include "TextUtil.h"

#include <cstdlib>
#include <cstring>

namespace m2h {

namespace {

// One EXTH string, lower case and trimmed; empty when the book has none.
std::string ExthValue(const MOBIData* m, MOBIExthTag tag)
{
    return ToLowerAscii(ExthString(m, tag));
}

// A number of at most `digits` decimal digits and nothing else.
bool ParseNumber(std::string_view text, size_t digits, size_t& value)
{
    // The digit limit also keeps the value far from overflow; for example, "123456" fails with 5
    // digits allowed, and empty text fails too.
    if (text.empty() || text.size() > digits)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + size_t(c - '0');
    }
    return true;
}

// The resource record that starts with "RESC", among the book's resources.
std::string_view RescRecord(const MOBIData* m)
{
    // Resource records are walked from the first one until a record without data or a "BOUNDARY"
    // record. The view returned points into the record's data, so it lasts only as long as m.
    for (const MOBIPdbRecord* rec = mobi_get_record_by_seqnumber(m, mobi_get_first_resource_record(m)); rec;
         rec = rec->next) {
        if (!rec->data || (rec->size >= 8 && std::memcmp(rec->data, "BOUNDARY", 8) == 0))
            break;
        if (rec->size >= 4 && std::memcmp(rec->data, "RESC", 4) == 0)
            return {reinterpret_cast<const char*>(rec->data), rec->size};
    }
    return {};
}

// "left" or "right" for an itemref's properties, else empty.
std::string SpreadOf(std::string_view properties)
{
    std::string side;
    size_t at = 0;
    while (at < properties.size()) {
        // Tokens are split on single spaces, so repeated spaces give empty tokens, which match
        // nothing. The last matching token wins: "page-spread-left page-spread-right" gives right.
        const size_t end = std::min(properties.find(' ', at), properties.size());
        const std::string_view token = properties.substr(at, end - at);
        if (token == "page-spread-left")
            side = "left";
        else if (token == "page-spread-right")
            side = "right";
        at = end + 1;
    }
    return side;
}

} // namespace

bool FixedLayout::ParseResolution(std::string_view text, int& width, int& height)
{
    // Splits at the first 'x' or 'X': "1072x1448" gives 1072 by 1448, while "0x800" and "16385x10"
    // are rejected.
    const size_t x = text.find_first_of("xX");
    size_t w = 0, h = 0;
    if (x == std::string_view::npos || !ParseNumber(text.substr(0, x), 5, w) || !ParseNumber(text.substr(x + 1), 5, h)
        || w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

void FixedLayout::ReadSpine(std::string_view resc, FixedLayout& layout)
{
    // Only the first "<spine", matched case-sensitively, is read.
    size_t at = resc.find("<spine");
    if (at == std::string_view::npos)
        return;
    size_t end = TagScanner::EndAt(resc, at);
    if (end == std::string_view::npos)
        return;
    for (const Attribute& a : TagScanner::Parse(resc.substr(at, end - at)).attributes)
        if (a.name == "page-progression-direction" && ToLowerAscii(a.value) == "rtl")
            layout.pageDirection = "rtl";
    // Tags after the spine's start are read until "</spine" or a tag with no end.
    while ((at = resc.find('<', end)) != std::string_view::npos) {
        end = TagScanner::EndAt(resc, at);
        if (end == std::string_view::npos || TagScanner::NameAt(resc, at) == "/spine")
            break;
        const Tag tag = TagScanner::Parse(resc.substr(at, end - at));
        if (tag.name != "itemref")
            continue;
        size_t skeleton = 0;
        std::string side;
        bool named = false;
        for (const Attribute& a : tag.attributes) {
            // A skelid must parse for the page to be named; if skelid appears twice, the last one
            // decides.
            if (a.name == "skelid")
                named = ParseNumber(a.value, 6, skeleton);
            else if (a.name == "properties")
                side = SpreadOf(a.value);
        }
        // The first itemref of a page counts.
        if (named && !side.empty())
            layout.spreads.emplace(PartFileName(skeleton), side);
    }
}

FixedLayout FixedLayout::Read(const MOBIData* m)
{
    FixedLayout layout;
    // Returning a fresh layout makes IsFixed false, with no spine read.
    if (ExthValue(m, EXTH_FIXEDLAYOUT) != "true"
        || !ParseResolution(ExthValue(m, EXTH_ORIGRESOLUTION), layout.width, layout.height))
        return FixedLayout();
    ReadSpine(RescRecord(m), layout);
    // The header's direction wins over the spine's.
    const std::string direction = ExthValue(m, EXTH_PAGEDIR);
    if (direction == "rtl")
        layout.pageDirection = "rtl";
    else if (direction == "ltr")
        layout.pageDirection.clear();
    const std::string orientation = ExthValue(m, EXTH_ORIENTATIONLOCK);
    if (orientation == "portrait" || orientation == "landscape")
        layout.orientation = orientation;
    return layout;
}

} // namespace m2h
