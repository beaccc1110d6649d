#pragma once

#include <QString>

// The PDF-to-HTML tool writes a line's characters as they stand on the page,
// left to right, so a Hebrew or Arabic word inside a left-to-right line comes
// out backwards ("םולש" for "שלום"). LogicalOrder turns every right-to-left run
// of a page's text back into reading order, reading the line as the Unicode
// bidirectional algorithm lays out a left-to-right paragraph: a run holds its
// right-to-left letters and the blanks, punctuation and numbers between them,
// while blanks and punctuation at its edges belong to the left-to-right text;
// an Arabic-Indic number beside it, or a number in brackets at its left, is
// part of it. Numbers ("1948-1973", "3.14", "50%"), character references and
// a letter's combining marks keep their own order; brackets are mirrored.
// Tags and left-to-right text are left as they are.
QString LogicalOrder(const QString& segment);
