// What the letters of a book's text tell of the scripts it is written in.
#pragma once

#include "MobiBook.h"

#include <cstddef>
#include <string>

namespace m2h {

// The letters of the text between the tags of every part, counted in one pass.
struct TextScripts {
    size_t letters = 0;     // of any script
    size_t rightToLeft = 0; // Hebrew, Arabic and the other right-to-left scripts
    size_t kana = 0;        // hiragana and katakana
    size_t hangul = 0;
    size_t han = 0; // Chinese characters, shared by Chinese, Japanese and Korean

    // True when most letters belong to a right-to-left script.
    bool MostlyRightToLeft() const;
    // "ja" or "ko" when the text evidently is Japanese or Korean: most of its letters East Asian,
    // and kana (or hangul) a tenth of them with hardly any of the other. Empty otherwise: Han
    // characters alone could be any of the three, and no other script is guessed.
    std::string EvidentLanguage() const;
};

TextScripts CountScripts(const BookContent& book);

} // namespace m2h
