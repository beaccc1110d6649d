#pragma once

#include <QByteArray>

#include <optional>

// A book's SVG drawing made safe to draw. Qt's SVG renderer reads the files
// an <image> names from the disk, so everything that reaches outside the
// drawing goes: an <image> unless it embeds a picture (data:), which is
// decoded within the picture limits and embedded again as PNG; <feImage>,
// <script>, <foreignObject> and every other element whose link leads
// outside the drawing (<use> of another file), with what they hold; url()
// references other than "#id" (they become "none") and @import rules in
// style sheets and attributes; xml:base; the document type with its
// entities; processing instructions (xml-stylesheet) and comments.
class SvgSanitiser {
public:
    // The drawing written again without them; nothing when it is not
    // well-formed XML.
    static std::optional<QByteArray> Clean(const QByteArray& svg);
};
