#pragma once

#include <QString>

// A book's style sheet keeps only what a CSS parser can read: a rule whose
// selector is garbled, a declaration without its colon or with an unended
// string, stray text and an unclosed block at the end go. A sheet that is
// already well formed comes back byte for byte. Damaged books and sloppy
// converters leave such pieces, and EPUB checkers reject the whole book for one.
QString KeepWellFormedCss(const QString& css);
