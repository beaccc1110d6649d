#pragma once

#include <QString>
#include <QStringView>

// A book's style sheet keeps only what a CSS parser can read: a rule whose
// selector is garbled, a declaration without its colon or with an unended
// string, stray text and an unclosed block at the end go. A sheet that is
// already well formed comes back byte for byte. Damaged books and sloppy
// converters leave such pieces, and EPUB checkers reject the whole book for one.
QString KeepWellFormedCss(QStringView css);

// The index after the '}' that closes the block opened at `open` (braces in
// comments and strings do not count), or -1 when it never closes.
qsizetype CssBlockEnd(QStringView css, qsizetype open);
