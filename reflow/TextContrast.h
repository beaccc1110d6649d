#pragma once

#include "reflow/HtmlNode.h"

#include <QString>
#include <QStringView>

#include <vector>

// Text colours a reader can read. A book that sets no background of its own
// is shown on the reader's white page, where a text colour below 4.5:1
// against white (the contrast WCAG asks of text) is hard to read: such a
// colour is darkened, its hue kept, until it reaches that contrast.

// Whether the CSS (a style sheet, or the declarations of a style attribute)
// names a background.
bool NamesBackground(QStringView css);

// The CSS with the value of every color declaration that is too faint on
// white made "#rrggbb" dark enough; everything else as written. A value that
// is no plain colour (a keyword such as inherit, a variable, hsl()) stays.
// `declarations`: the text is a style attribute's declarations, not a sheet.
QString ReadableOnWhite(QStringView css, bool declarations);

// Makes the text colours of a book readable where it names no background in
// `sheets` or in a style attribute of the trees under `roots`: the sheets are
// rewritten in place, and so are the style attributes. Trees of any depth.
void MakeTextColoursReadable(const std::vector<QString*>& sheets, const std::vector<HtmlNode*>& roots);
