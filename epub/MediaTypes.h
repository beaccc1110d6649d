#pragma once

#include <QString>

// The media type the package documents of both routes (EPUB 2 and EPUB 3)
// give a file, by the extension of its name, ASCII letter case ignored:
// "part0.html" and "part0000.xhtml" application/xhtml+xml, "font00000.ttf"
// font/ttf. Fonts take the EPUB 3 core types, which the validator also takes
// in an EPUB 2 package; an extension not known (or none) gives
// application/octet-stream.
QString MediaTypeOf(const QString& fileName);
