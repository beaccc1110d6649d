// Where the positions of a KF8 book (its kindle:pos links, its contents entries) land: the exact
// start tag they name. libmobi resolves a link to the nearest id after the position, or to the
// bare part when the offset is 0; here the position is followed to the tag itself, so that a link
// or an entry at a part's first byte lands on the part's first element.
#pragma once

#include "MobiBook.h"

#include <mobi.h>

#include <functional>
#include <optional>
#include <string_view>

namespace m2h {

class BookPositions {
public:
    // Calls `visit`(number, start, end) for every start tag of `text` in order: the numbering the
    // book's links and entries are given in (comments and end tags do not count).
    static void ForEachStartTag(std::string_view text, const std::function<void(size_t, size_t, size_t)>& visit);

    // The tag `id` of an index entry when it holds a value; null otherwise.
    static const MOBIIndexTag* FindTag(const MOBIIndexEntry& entry, size_t id);

    // The place "kindle:pos:fid:F:off:O" names in the text, counted as the fragment table counts
    // (the fragment's insert position plus the offset, each part starting where its skeleton
    // starts); nothing when the book has no fragment F.
    static std::optional<uint32_t> TextPosition(const MOBIRawml* rawml, uint32_t fid, uint32_t off);

    // Fills book.linkTargets, book.contentsPage and the targets of book.toc's entries: a KF8
    // entry's textPos, or the filepos of an entry read from a hybrid's MOBI 6 half, which is found
    // in the KF8 text by the characters a reader sees before it. It reads the book's markup a
    // second time as the book stores it (aid attributes and kindle:pos links kept), whose tags
    // are those of book.parts one for one; `asStored` is that reading when the caller has it
    // already (libmobi refused to make the book's links).
    static void Resolve(const MOBIData* m, BookContent& book, const MOBIRawml* asStored = nullptr);
};

} // namespace m2h
