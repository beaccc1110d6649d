// The book's own table of contents, read from its NCX index: every entry with its label, its
// level and the place it names.
#pragma once

#include "MobiBook.h"

#include <mobi.h>

#include <vector>

namespace m2h {

class BookToc {
public:
    // The entries of the index `rawml` holds, a parent before its children: each label with its
    // character references decoded once, each level one below its parent's (from the entry's own
    // depth when the index names no parent), at most 6. A KF8 entry names its place by its
    // kindle:pos, or by its offset in the text when it has none; a MOBI 6 entry by its filepos.
    static std::vector<TocEntry> Read(const MOBIRawml* rawml, bool kf8);

    // The entries of the index of a hybrid book's MOBI 6 half, for a KF8 half that has none:
    // their filepos count bytes of that half's text. None when there is no such half or index.
    static std::vector<TocEntry> ReadMobi6Half(const MOBIData* m);

    // Entries made of the links of the book's own contents page (the one its guide names "toc"),
    // for a book without an NCX index: each link's text and target, in order, all at the top
    // level, from the page's start to its end (the end of its part; in a MOBI 6 text, the next
    // page break). KF8 links count once book.linkTargets is filled.
    static std::vector<TocEntry> FromContentsPage(const BookContent& book);
};

} // namespace m2h
