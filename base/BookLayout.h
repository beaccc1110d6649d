#pragma once

#include <QString>

#include <optional>

// How the EPUB lays out the book. Pages: every page of the printed book as
// it looks (through a PDF). Reflow: the book's own text, headings, lists and
// tables, which the reader flows to its screen.
enum class BookLayout { Pages, Reflow };

// "pages" and "reflow", as the command line and the settings spell them.
inline QString LayoutName(BookLayout layout)
{
    return layout == BookLayout::Reflow ? QStringLiteral("reflow") : QStringLiteral("pages");
}

inline std::optional<BookLayout> LayoutFromName(const QString& name)
{
    if (name == QLatin1String("pages"))
        return BookLayout::Pages;
    if (name == QLatin1String("reflow"))
        return BookLayout::Reflow;
    return std::nullopt;
}
