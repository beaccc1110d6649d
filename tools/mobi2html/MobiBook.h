// Reads a MOBI/AZW book with libmobi into what the HTML writer needs.
#pragma once

#include "FixedLayout.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace m2h {

struct Resource {
    std::string extension; // "jpg", "gif", "png", "bmp", "svg"; empty for anything that is not a picture
    std::string data;
};

// A start tag of the book's markup: its part ("part00003.html") and its number there, counted
// from the part's first tag. Links and table-of-contents entries point at such tags exactly.
struct TagPosition {
    std::string part;
    size_t tag = 0;
    auto operator<=>(const TagPosition&) const = default;
};

struct TocEntry {
    int level = 1;                     // 1 for a top-level entry
    std::string label;                 // UTF-8, character references decoded
    std::optional<uint32_t> filepos;   // MOBI 6 (or a hybrid's MOBI 6 half): the entry's byte in the text
    std::optional<uint32_t> textPos;   // KF8: the entry's place in the text, as the fragment table counts
    std::optional<TagPosition> target; // the tag at that place, when found
    std::string part;                  // KF8: the part holding that place, when no tag is found there
};

struct BookContent {
    std::string title, date, language; // UTF-8; date as found in the book
    std::string textLanguage;          // "ja" or "ko" when the text evidently is (TextScripts), else empty
    std::vector<std::string> authors;  // one per author record, in the book's order
    std::string publisher, description, rights, source, isbn, asin;
    std::vector<std::string> subjects;
    std::string bookId; // the book's own unique id (from its header), as decimal text
    bool kf8 = false;
    std::vector<std::pair<std::string, std::string>> parts; // file name ("part00000.html"), markup in reading order
    std::map<std::string, std::string> flows;               // file name ("flow00001.css"), CSS text
    std::map<size_t, Resource> resources; // by resource number (one the book holds in high resolution too: that one)
    std::map<size_t, Resource> fonts;     // embedded fonts, decoded ("ttf", "otf"), by resource number
    std::optional<size_t> coverResource;
    std::vector<TocEntry> toc;
    // KF8 links whose target tag is known exactly: link tag -> target tag.
    std::map<TagPosition, TagPosition> linkTargets;
    // KF8: where the page the book's guide names as its contents ("toc") begins.
    std::optional<TagPosition> contentsPage;
    // A print replica's PDF, as the book holds it (its text is that PDF and nothing else).
    std::string printedPdf;
    // KF8: the pages of a fixed-layout book (a comic, a children's book); empty for reflowable text.
    FixedLayout fixedLayout;
};

// The file name of the markup part `uid` ("part00003.html"), its skeleton's number in a KF8 book.
std::string PartFileName(size_t uid);
// The book's first non-blank EXTH string of `tag`, trimmed, as UTF-8; empty when it has none.
std::string ExthString(const MOBIData* m, MOBIExthTag tag);

// Loads the book; on failure returns nothing and sets `error` to a plain reason.
std::optional<BookContent> LoadBook(const std::string& path, std::string& error);
// The same from an open file (read from its start).
std::optional<BookContent> LoadBook(FILE* file, std::string& error);

} // namespace m2h
