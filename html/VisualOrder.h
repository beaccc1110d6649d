#pragma once

#include <QString>

// The PDF-to-HTML tool writes a line's characters as they stand on the page,
// left to right, so a Hebrew or Arabic word inside a left-to-right line comes
// out backwards ("םולש" for "שלום"). LogicalOrder turns every right-to-left run
// of a page's text back into reading order: a run starts and ends with a
// right-to-left letter and holds the blanks, punctuation, numbers and marks
// between such letters. Numbers, character references and a letter's
// combining marks keep their own order; brackets are mirrored. Tags and
// left-to-right text are left as they are.
QString LogicalOrder(const QString& segment);
