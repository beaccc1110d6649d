#pragma once

#include <QString>

// One entry of a book's table of contents: its nesting level (1 for the
// top), its label and where it lands ("part0003.xhtml#c2").
struct NavEntry {
    int level = 1;
    QString label;
    QString href;
};
