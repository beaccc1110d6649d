// What a fixed-layout KF8 book (a comic, a children's book) says of its pages: their size, the
// direction they are turned in, how the device is held and which side of a spread each stands on.
#pragma once

#include <mobi.h>

#include <map>
#include <string>
#include <string_view>

namespace m2h {

class FixedLayout {
public:
    // The pages' size in CSS pixels, the book's original resolution; 0 when the book is not a
    // fixed-layout one or names no usable size (its pages then have nothing to be fitted to).
    int width = 0, height = 0;
    std::string pageDirection; // "rtl" for a book read from right to left, else empty
    std::string orientation;   // "portrait" or "landscape" when the book locks it, else empty
    // The side of a spread a page stands on, "left" or "right", by its part's file name.
    std::map<std::string, std::string> spreads;

    bool IsFixed() const { return width > 0 && height > 0; }

    // From the book's EXTH records (fixed-layout, original-resolution, page direction and
    // orientation lock) and its RESC record (the spine of the book's source, each page
    // named by its skeleton, which is its part's number). A KF8 book only; a value that is out of
    // bounds or malformed is left out.
    static FixedLayout Read(const MOBIData* m);

    // "1072x1448": both sides 1..kMaxSide; false for anything else.
    static bool ParseResolution(std::string_view text, int& width, int& height);
    // The spreads and the page direction ("rtl" or empty) of a RESC record's spine.
    static void ReadSpine(std::string_view resc, FixedLayout& layout);

    // The largest side of a page taken, as for a picture.
    static constexpr int kMaxSide = 16384;
};

} // namespace m2h
