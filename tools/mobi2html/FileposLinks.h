// The links of a MOBI 6 text made from its positions, for a book whose links libmobi refuses to
// make: "filepos=0000001234" becomes href="#0000001234" with an anchor <a id="0000001234"></a>
// at that byte of the text, "recindex=00002" becomes src="resource00001", as libmobi writes them.
// A position past the end of the text is no place: its link keeps its text and leads nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace m2h {

class FileposLinks {
public:
    // `raw` is the book's text as stored (positions count its bytes); `entries` are the positions
    // the table of contents names, which get their anchors too.
    static std::string Mend(std::string_view raw, const std::vector<uint32_t>& entries);
    // The id of the anchor at a position of the text ("0000001234"), as libmobi names it.
    static std::string AnchorId(uint32_t position);
};

} // namespace m2h
