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
    // kindle:pos, a MOBI 6 entry by its filepos.
    static std::vector<TocEntry> Read(const MOBIRawml* rawml, bool kf8);
};

} // namespace m2h
