#pragma once

#include "base/PictureReport.h"

#include <QString>

// The reflow route's pictures, in the folder mobi2html wrote them to. EPUB
// readers show JPEG, PNG and GIF: those are kept byte for byte when they
// decode within the picture limits. Any other picture (WebP, SVG, BMP,
// TIFF), one too large (scaled down) and a GIF too heavy to keep (its first
// frame) are stored as a copy beside it, "<name>-converted.png" (a JPEG's
// as ".jpg"), and the report's renames point the text at that. A picture
// that cannot be used is renamed to nothing and left out, with the reason.
PictureReport StorePicturesAsCoreTypes(const QString& folder);
