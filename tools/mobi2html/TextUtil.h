// Small text helpers of the MOBI-to-HTML tool: UTF-8 checks, code page conversion, escaping, dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace m2h {

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);
// Keeps valid UTF-8 and replaces every broken byte with U+FFFD.
std::string RepairUtf8(std::string_view text);
// Windows-1252 bytes to UTF-8.
std::string Cp1252ToUtf8(std::string_view text);
// Decodes one UTF-8 character at `pos` (advancing it); returns U+FFFD on a broken sequence.
uint32_t NextCodePoint(std::string_view text, size_t& pos);

// The number written in the base-32 digits of kindle: links (0-9, A-V); nothing when a character
// is none of them, there are none or the number passes 32 bits.
std::optional<uint32_t> DecodeBase32(std::string_view digits);

// Escapes &, <, > and " for element text and attribute values.
std::string EscapeHtml(std::string_view text);
// Decodes character references ("&#233;", "&#xE9;") and the common named entities ("&amp;",
// "&nbsp;", "&rsquo;", the converter's list) once: "AT&amp;amp;T" becomes "AT&amp;T". A reference
// that is unknown, unterminated or names no character stays as written.
std::string DecodeReferences(std::string_view text);
// A CSS string literal (with its quotes) holding `text`.
std::string CssString(std::string_view text);

// A publishing date as W3CDTF (YYYY, YYYY-MM, YYYY-MM-DD, or a day with its time and zone,
// YYYY-MM-DDThh:mm[:ss[.s]] and Z or +hh:mm) by the converter's rule: year first
// ("2011-03-04T08:00:00+00:00", "2011/3/4", "20110304", "D:20110304120000Z"), or an English month
// and a day written before the year ("March 4, 2011", "Tue, 01 Mar 2011 08:00:00 +0000"), else the
// year alone ("03/01/2011"); month and day only as far as they make a real date; the time of a whole
// day only with its zone; a year is four digits from 1000 to 2999, and empty when there is none.
std::string ToW3cDate(std::string_view date);

std::string ToLowerAscii(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Text with its explicit direction overrides laid out in the characters themselves, since the
// PDF step cannot carry the invisible controls: a right-to-left override (U+202E) up to its
// U+202C or the end of the text becomes its characters in the order a reader sees them (reversed;
// a character reference or a letter with its marks stays whole) when it holds no right-to-left
// letter, inside a left-to-right override (U+202D ... U+202C), which draws them as they stand
// and lets the converter name the passage; a left-to-right override in this left-to-right text
// just loses its controls. An override around right-to-left letters is left as it is.
std::string ResolveOverrides(std::string_view text);

// A link no reader should be given: one that runs code ("javascript:" as a
// browser reads it: letter case, and blanks or control characters before the
// colon, ignored), or one whose scheme is none of the web's, mail's or the
// telephone's (a damaged "kindle:pos" reading "kindlepos:...", "c:\\book").
// Links inside the book (no scheme) are kept.
bool IsUnusableLink(std::string_view href);

// The position just after the closing tag of element `name` (lower case)
// from `from` on, the end of the text when it is never closed.
size_t EndOfElementText(std::string_view text, size_t from, std::string_view name);

} // namespace m2h
