#include "TextScripts.h"

#include "TextUtil.h"

#include <cstdint>

namespace m2h {

namespace {

bool IsRtlLetter(uint32_t cp)
{
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

bool IsLetter(uint32_t cp)
{
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    // Rough: everything past Latin-1 punctuation that is not a space or symbol block.
    return cp >= 0xC0 && !(cp >= 0x2000 && cp <= 0x2BFF) && cp != 0xFFFD && !(cp >= 0x3000 && cp <= 0x303F);
}

// The middle dots (U+30FB, U+FF65) are left out: Chinese text uses them between names too.
bool IsKana(uint32_t cp)
{
    return (cp >= 0x3041 && cp <= 0x309F) || (cp >= 0x30A1 && cp <= 0x30FA) || (cp >= 0x30FC && cp <= 0x30FF)
        || (cp >= 0x31F0 && cp <= 0x31FF) || (cp >= 0xFF66 && cp <= 0xFF9D);
}

bool IsHangul(uint32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3131 && cp <= 0x318E) || (cp >= 0xA960 && cp <= 0xA97F)
        || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xD7B0 && cp <= 0xD7FF) || (cp >= 0xFFA0 && cp <= 0xFFDC);
}

bool IsHan(uint32_t cp)
{
    return (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF)
        || (cp >= 0x20000 && cp <= 0x3134F);
}

} // namespace

bool TextScripts::MostlyRightToLeft() const
{
    return letters > 0 && rightToLeft * 2 > letters;
}

std::string TextScripts::EvidentLanguage() const
{
    const size_t eastAsian = kana + hangul + han;
    if (eastAsian == 0 || eastAsian * 2 <= letters)
        return {};
    if (kana * 10 >= eastAsian && hangul * 100 < eastAsian)
        return "ja";
    if (hangul * 10 >= eastAsian && kana * 100 < eastAsian)
        return "ko";
    return {};
}

TextScripts CountScripts(const BookContent& book)
{
    TextScripts count;
    for (const auto& [name, text] : book.parts) {
        bool inTag = false;
        for (size_t pos = 0; pos < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[pos]);
            if (c == '<' || c == '>') {
                inTag = c == '<';
                ++pos;
                continue;
            }
            // ASCII is looked at byte by byte, without decoding: it is never a
            // right-to-left or East Asian letter, and '<' or '>' never part of a
            // longer sequence.
            if (c < 0x80) {
                count.letters += !inTag && IsLetter(c);
                ++pos;
                continue;
            }
            const uint32_t cp = NextCodePoint(text, pos);
            if (inTag || !IsLetter(cp))
                continue;
            ++count.letters;
            count.rightToLeft += IsRtlLetter(cp);
            count.kana += IsKana(cp);
            count.hangul += IsHangul(cp);
            count.han += IsHan(cp);
        }
    }
    return count;
}

} // namespace m2h
