// Turns the parts of a book into one HTML document for the HTML-to-PDF step.
#pragma once

#include "MobiBook.h"

#include <map>
#include <string>

namespace m2h {

struct AssembledHtml {
    std::string html;
    std::map<size_t, std::string> pictures; // resource number -> file name beside the HTML
    std::map<size_t, std::string> fonts;    // the same for the embedded fonts the style sheets use (Reflow)
};

// Print: laid out for the HTML-to-PDF step (pictures on pages of their own, the cover first,
// ruby readings in brackets, vertical writing horizontal, bookmarks for the outline).
// Reflow: the book's own markup and style sheets for e-readers, with the cover named in a
// <meta name="cover">, "mobi-format" 6 for a MOBI 6 book, and the book's table of contents, with
// its nesting, as <nav class="m2h-toc"> at the end of the body; the fonts the book embeds are
// written beside it and its @font-face rules name them. A fixed-layout book's pages are described
// by meta elements of the head ("fixed-layout", "original-resolution", "page-progression-direction",
// "orientation-lock") and each part's anchor is <a class="m2h-page">, with data-m2h-spread="left"
// or "right" for a page the book puts on that side of a spread.
enum class HtmlMode { Print, Reflow };

// A print replica's PDF is written beside the HTML under this name, which the head's
// <meta name="print-replica"> gives; the HTML then only names the book and shows its cover.
inline constexpr char kPrintedPdf[] = "printed.pdf";

// A book without a title gets an empty <title>.
AssembledHtml AssembleHtml(const BookContent& book, HtmlMode mode = HtmlMode::Print);

} // namespace m2h
