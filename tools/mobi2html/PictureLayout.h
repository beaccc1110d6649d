// Where the pictures go on the pages: the PDF-to-HTML step writes a page's pictures before its
// text, so a picture keeps its place in the reading order only on a page of its own.
#pragma once

#include "PictureNames.h"

#include <optional>
#include <string>
#include <string_view>

namespace m2h {

class PictureLayout {
public:
    // `names` tells the pictures' sizes from their file names in the markup.
    explicit PictureLayout(const PictureNames& names);

    // Every picture that stands alone in its block gets a page of its own; a block that opens
    // with a large picture followed by its caption starts a page.
    std::string MarkBlockPictures(const std::string& body) const;
    // The cover picture `cover` on a page of its own in front, unless the body opens with it.
    static std::string PutCoverFirst(const std::string& body, const std::string& cover);

private:
    struct Enclosing {
        size_t start;      // where the block's opening tag (or the run of inline wrappers) starts
        std::string block; // element name of the block; empty when the picture stands between blocks
    };
    static std::optional<Enclosing> FindEnclosingBlock(const std::string& body, size_t img);
    static std::optional<size_t> FindBlockEnd(const std::string& body, size_t imgEnd, const std::string& block);
    static bool HasText(std::string_view text, size_t from, size_t to);
    bool IsSmallPicture(std::string_view imgTag) const;

    const PictureNames& names;
};

} // namespace m2h
