#pragma once

#include "base/PictureReport.h"

#include <QString>

// The reflow route's pictures, in the folder mobi2html wrote them to. EPUB
// readers show JPEG, PNG and GIF, kept byte for byte; any other picture
// (WebP, SVG, BMP, TIFF) is stored as PNG beside it, "<name>-converted.png",
// and the report's renames point the text at that. A picture that cannot be
// read is renamed to nothing and left out, with the reason.
PictureReport StorePicturesAsCoreTypes(const QString& folder);
