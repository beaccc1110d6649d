// Where KF8 positions ("kindle:pos:fid:0003:off:0000000120", and the table of contents' entries)
// land: the exact start tag they name. libmobi resolves a link to the nearest id after the
// position, or to the start of the part when the offset is 0, which for a fragment in the middle
// of a part is the wrong place; here the position is followed to the tag itself.
#pragma once

#include "MobiBook.h"

#include <mobi.h>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace m2h {

class BookPositions {
public:
    // Calls `visit`(number, start, end) for every start tag of `text` in order: the numbering the
    // book's links and entries are given in (comments and end tags do not count).
    static void ForEachStartTag(std::string_view text, const std::function<void(size_t, size_t, size_t)>& visit);

    // Start and length of fragment `fid` in the book's raw text; nothing when there is none.
    static std::optional<std::pair<size_t, size_t>> FragmentSpan(const MOBIRawml* rawml, uint32_t fid);

    // Fills book.linkTargets and the entries' targets of book.toc. It reads the book's markup
    // a second time as the book stores it (aid attributes and kindle:pos links kept), whose tags
    // are those of book.parts one for one.
    static void Resolve(const MOBIData* m, BookContent& book);
};

} // namespace m2h
