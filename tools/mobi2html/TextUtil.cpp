#include "TextUtil.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace m2h {

uint32_t NextCodePoint(std::string_view text, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(pos);
    int extra;
    uint32_t cp, min;
    if (c < 0x80) {
        ++pos;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + extra >= text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += extra + 1;
    return cp;
}

static void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos; // ASCII, most of a book's markup
            continue;
        }
        const size_t start = pos;
        if (NextCodePoint(text, pos) == 0xFFFD) {
            // A literal U+FFFD is fine; a broken sequence is not.
            if (pos - start != 3 || text.substr(start, 3) != "\xEF\xBF\xBD")
                return false;
        }
    }
    return true;
}

std::string RepairUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
        AppendUtf8(out, NextCodePoint(text, pos));
    return out;
}

std::string Cp1252ToUtf8(std::string_view text)
{
    // 0x80..0x9F differ from Latin-1; unassigned bytes become U+FFFD.
    static const std::array<uint16_t, 32> high
        = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (unsigned char c : text) {
        if (c >= 0x80 && c < 0xA0)
            AppendUtf8(out, high[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::optional<uint32_t> DecodeBase32(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    uint64_t v = 0;
    for (const char c : digits) {
        if (c >= '0' && c <= '9')
            v = v * 32 + uint64_t(c - '0');
        else if (c >= 'A' && c <= 'V')
            v = v * 32 + uint64_t(c - 'A' + 10);
        else
            return std::nullopt;
        if (v > UINT32_MAX)
            return std::nullopt;
    }
    return uint32_t(v);
}

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters are not allowed in HTML text.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

std::string DecodeReferences(std::string_view text)
{
    // The converter's DecodeHtmlEntities knows the same names.
    static const std::pair<std::string_view, uint32_t> named[] = {
        {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
        {"nbsp", 0x00A0},   {"copy", 0x00A9},   {"reg", 0x00AE},    {"trade", 0x2122},  {"mdash", 0x2014},
        {"ndash", 0x2013},  {"hellip", 0x2026}, {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"ldquo", 0x201C},
        {"rdquo", 0x201D},  {"laquo", 0x00AB},  {"raquo", 0x00BB},  {"middot", 0x00B7}, {"bull", 0x2022},
        {"eacute", 0x00E9}, {"egrave", 0x00E8}, {"aacute", 0x00E1}, {"agrave", 0x00E0}, {"ouml", 0x00F6},
        {"uuml", 0x00FC},   {"auml", 0x00E4},   {"szlig", 0x00DF},  {"Ouml", 0x00D6},   {"Uuml", 0x00DC},
        {"Auml", 0x00C4},   {"ccedil", 0x00E7},
    };
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp + 1;
        // References are short; a far-away ';' belongs to something else.
        const size_t semi = text.find(';', amp + 1);
        if (semi == std::string_view::npos || semi - amp > 12) {
            out += '&';
            continue;
        }
        const std::string_view body = text.substr(amp + 1, semi - amp - 1);
        std::optional<uint32_t> cp;
        if (body.size() > 1 && body[0] == '#') {
            const bool hex = body[1] == 'x' || body[1] == 'X';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            uint32_t v = 0;
            bool ok = !digits.empty();
            for (const char c : digits) {
                const int d = c >= '0' && c <= '9' ? c - '0'
                    : hex && c >= 'a' && c <= 'f'  ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F'  ? c - 'A' + 10
                                                   : -1;
                ok = ok && d >= 0 && v <= 0x10FFFF;
                if (!ok)
                    break;
                v = v * (hex ? 16 : 10) + uint32_t(d);
            }
            if (ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
        } else {
            for (const auto& [name, value] : named)
                if (body == name)
                    cp = value;
        }
        if (!cp) {
            out += '&';
            continue;
        }
        AppendUtf8(out, *cp);
        i = semi + 1;
    }
    return out;
}

std::string CssString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || u < 0x20 || c == '<' || c == '>') {
            static const char hex[] = "0123456789abcdef";
            out += '\\';
            if (u >= 0x10)
                out += hex[u >> 4];
            out += hex[u & 0xF];
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && ToLowerAscii(text.substr(0, prefix.size())) == ToLowerAscii(prefix);
}

namespace {

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDateYear(int year)
{
    return year >= 1000 && year <= 2999;
}

// The number written in `digits` (at most four of them).
int SmallNumber(std::string_view digits)
{
    int v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

// 1 to 12 for an English month's name or its first three letters ("Sept" too), 0 for any other word.
int MonthOfWord(std::string_view word)
{
    static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    const std::string lower = ToLowerAscii(word);
    for (int m = 0; m < 12; ++m) {
        const std::string_view name(names[m]);
        if (lower == name || lower == name.substr(0, 3) || (m == 8 && lower == "sept"))
            return m + 1;
    }
    return 0;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::string TwoDigits(int v)
{
    return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

// YYYY, then -MM and -DD as far as they make a real date.
std::string W3cDate(int year, int month, int day)
{
    std::string date = std::to_string(year);
    if (month < 1 || month > 12)
        return date;
    date += "-" + TwoDigits(month);
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int last = month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
    if (day < 1 || day > last)
        return date;
    return date + "-" + TwoDigits(day);
}

// The two digits at `at` as a number up to `most`; -1 when they are not two digits or pass it.
int TwoDigitsAt(std::string_view text, size_t at, int most)
{
    if (at + 1 >= text.size() || !IsAsciiDigit(text[at]) || !IsAsciiDigit(text[at + 1]))
        return -1;
    const int v = SmallNumber(text.substr(at, 2));
    return v <= most ? v : -1;
}

// The zone at the start of `text` as W3CDTF writes it: "Z" (for "Z", "UTC", "GMT", "UT") or an
// offset "+hh:mm" (from "+01:00", "+0100", "+01", the PDF's "+01'00'"); empty when there is none.
std::string TimeZone(std::string_view text)
{
    if (!text.empty() && (text[0] == 'Z' || text[0] == 'z'))
        return "Z";
    size_t letters = 0;
    while (letters < text.size() && IsAsciiLetter(text[letters]))
        ++letters;
    const std::string word = ToLowerAscii(text.substr(0, letters));
    if (word == "utc" || word == "gmt" || word == "ut")
        return "Z";
    if (text.empty() || (text[0] != '+' && text[0] != '-'))
        return {};
    const int hours = TwoDigitsAt(text, 1, 23);
    if (hours < 0)
        return {};
    size_t at = 3;
    if (at < text.size() && (text[at] == ':' || text[at] == '\''))
        ++at;
    const int minutes = at < text.size() && IsAsciiDigit(text[at]) ? TwoDigitsAt(text, at, 59) : 0;
    if (minutes < 0)
        return {};
    return std::string(1, text[0]) + TwoDigits(hours) + ":" + TwoDigits(minutes);
}

// The time of day at the start of `text` ("18:06:57Z", "18:06 +0100", or run together as "180657Z"
// when `compact`) as W3CDTF writes it after a date ("T18:06:57Z"); empty when it is out of range or
// names no zone, since a time without one is no W3CDTF time.
std::string TimeOfDay(std::string_view text, bool compact)
{
    const int hours = TwoDigitsAt(text, 0, 23);
    size_t at = compact ? 2 : 3;
    if (hours < 0 || (!compact && (text.size() < 3 || text[2] != ':')))
        return {};
    const int minutes = TwoDigitsAt(text, at, 59);
    if (minutes < 0)
        return {};
    std::string time = "T" + TwoDigits(hours) + ":" + TwoDigits(minutes);
    at += 2;
    const bool hasSeconds = compact ? at < text.size() && IsAsciiDigit(text[at])
                                    : at + 1 < text.size() && text[at] == ':' && IsAsciiDigit(text[at + 1]);
    if (hasSeconds) {
        const int seconds = TwoDigitsAt(text, compact ? at : at + 1, 59);
        if (seconds < 0)
            return {};
        time += ":" + TwoDigits(seconds);
        at += compact ? 2 : 3;
        if (at + 1 < text.size() && (text[at] == '.' || text[at] == ',') && IsAsciiDigit(text[at + 1])) {
            size_t end = at + 1;
            while (end < text.size() && IsAsciiDigit(text[end]))
                ++end;
            time += "." + std::string(text.substr(at + 1, end - at - 1));
            at = end;
        }
    }
    if (at < text.size() && IsAsciiDigit(text[at]))
        return {}; // more digits than a time has
    if (at < text.size() && text[at] == ' ')
        ++at;
    const std::string zone = TimeZone(text.substr(std::min(at, text.size())));
    return zone.empty() ? std::string() : time + zone;
}

// `date` with the time of day `text` starts with, when `date` is a whole day and the time one.
std::string WithTime(const std::string& date, std::string_view text, bool compact)
{
    return date.size() == 10 ? date + TimeOfDay(text, compact) : date;
}

} // namespace

// The converter reads the date by this same rule (its own copy: the tool shares no code with it);
// one table test holds both to the same answers.
std::string ToW3cDate(std::string_view date)
{
    // Blanks, quotes and brackets before the date count for nothing.
    size_t from = 0;
    while (from < date.size() && !IsAsciiDigit(date[from]) && !IsAsciiLetter(date[from]))
        ++from;
    std::string_view text = date.substr(from);
    if (text.substr(0, 2) == "D:")
        text.remove_prefix(2);

    // Year first: "2011-03-04T08:00", "2011/3/4", "2011.03", or the compact "20110304" that runs
    // on into the time in a PDF date.
    size_t run = 0;
    while (run < text.size() && IsAsciiDigit(text[run]))
        ++run;
    const int leading = run == 4 || run == 6 || run >= 8 ? SmallNumber(text.substr(0, 4)) : 0;
    if (IsDateYear(leading)) {
        if (run >= 6) {
            const std::string day
                = W3cDate(leading, SmallNumber(text.substr(4, 2)), run >= 8 ? SmallNumber(text.substr(6, 2)) : 0);
            // The time runs on ("D:20110304120000Z") or follows a "T" ("20110304T120000Z").
            if (run == 12 || run == 14)
                return WithTime(day, text.substr(8), true);
            if (run == 8 && text.size() > 9 && (text[8] == 'T' || text[8] == 't'))
                return WithTime(day, text.substr(9), true);
            return day;
        }
        int parts[2] = {0, 0}; // month, day
        size_t at = 4;
        for (int& part : parts) {
            if (at + 1 >= text.size() || std::string_view("-/.").find(text[at]) == std::string_view::npos
                || !IsAsciiDigit(text[at + 1]))
                break;
            size_t end = at + 1;
            while (end < text.size() && IsAsciiDigit(text[end]))
                ++end;
            if (end - at - 1 > 2)
                break;
            part = SmallNumber(text.substr(at + 1, end - at - 1));
            at = end;
        }
        const std::string day = W3cDate(leading, parts[0], parts[1]);
        if (at + 1 < text.size() && (text[at] == 'T' || text[at] == 't' || text[at] == ' '))
            return WithTime(day, text.substr(at + 1), false);
        return day;
    }

    // A written date ("March 4, 2011", "Tue, 01 Mar 2011"): an English month and a day before the
    // year. Numbers alone ("03/01/2011") give only the year, whose order of day and month no one
    // can tell.
    int month = 0;
    int day = 0;
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        if (IsAsciiDigit(text[i])) {
            while (end < text.size() && IsAsciiDigit(text[end]))
                ++end;
            const std::string_view number = text.substr(i, end - i);
            if (number.size() == 4 && IsDateYear(SmallNumber(number))) {
                // The time after the year: "Tue, 01 Mar 2011 08:00:00 +0000".
                const size_t time = text.find_first_not_of(' ', end);
                return WithTime(W3cDate(SmallNumber(number), month, day),
                                time == std::string_view::npos ? std::string_view() : text.substr(time), false);
            }
            if (number.size() <= 2 && !day && SmallNumber(number) >= 1 && SmallNumber(number) <= 31)
                day = SmallNumber(number);
        } else if (IsAsciiLetter(text[i])) {
            while (end < text.size() && IsAsciiLetter(text[end]))
                ++end;
            if (const int m = MonthOfWord(text.substr(i, end - i)))
                month = m;
        } else {
            ++end;
        }
        i = end;
    }
    return {};
}

namespace {

bool IsCombiningMark(uint32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x0483 && cp <= 0x0489) || (cp >= 0x1AB0 && cp <= 0x1AFF)
        || (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

bool IsRightToLeftCodePoint(uint32_t cp)
{
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

const std::string_view kLro = "\xE2\x80\xAD", kRlo = "\xE2\x80\xAE", kPdf = "\xE2\x80\xAC";

// The run's characters in reverse order, references and letters with their marks kept whole;
// empty when the run holds a right-to-left letter.
std::optional<std::string> ReversedRun(std::string_view run)
{
    std::vector<std::string_view> units;
    for (size_t pos = 0; pos < run.size();) {
        const size_t start = pos;
        if (run[pos] == '&') {
            const size_t semi = run.find(';', pos);
            if (semi != std::string_view::npos && semi - pos <= 12) {
                pos = semi + 1;
                units.push_back(run.substr(start, pos - start));
                continue;
            }
        }
        if (IsRightToLeftCodePoint(NextCodePoint(run, pos)))
            return std::nullopt;
        while (pos < run.size()) {
            size_t next = pos;
            if (!IsCombiningMark(NextCodePoint(run, next)))
                break;
            pos = next;
        }
        units.push_back(run.substr(start, pos - start));
    }
    // Brackets are mirrored under an override, as a reader sees them.
    static const std::string_view kMirror = "()[]{}";
    std::string out;
    out.reserve(run.size());
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        const size_t m = it->size() == 1 ? kMirror.find((*it)[0]) : std::string_view::npos;
        if (m != std::string_view::npos)
            out += kMirror[m ^ 1];
        else
            out += *it;
    }
    return out;
}

} // namespace

std::string ResolveOverrides(std::string_view text)
{
    if (text.find(kRlo) == std::string_view::npos && text.find(kLro) == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t rlo = text.find(kRlo, i), lro = text.find(kLro, i);
        const size_t at = std::min(rlo, lro);
        if (at == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, at - i));
        const size_t from = at + 3;
        const size_t pdf = text.find(kPdf, from);
        const size_t end = pdf == std::string_view::npos ? text.size() : pdf;
        const std::string_view run = text.substr(from, end - from);
        const std::optional<std::string> reversed = at == rlo ? ReversedRun(run) : std::string(run);
        // Text laid out as it is seen stays inside a left-to-right override:
        // drawn the same, it tells the converter the passage was one.
        if (reversed && at == rlo)
            out.append(kLro).append(*reversed).append(kPdf);
        else if (reversed)
            out += *reversed;
        else
            out.append(text.substr(at, end - at)).append(pdf == std::string_view::npos ? "" : kPdf);
        i = pdf == std::string_view::npos ? text.size() : pdf + 3;
    }
    return out;
}

bool IsUnusableLink(std::string_view href)
{
    std::string scheme;
    for (const char c : href) {
        if (c == ':')
            break;
        if (c == '/' || c == '?' || c == '#')
            return false; // a path inside the book
        if (static_cast<unsigned char>(c) > ' ')
            scheme += c;
    }
    if (href.find(':') == std::string_view::npos)
        return false;
    static const char* const followed[] = {"http", "https", "mailto", "ftp", "tel", "sms", "news", "urn"};
    const std::string lower = ToLowerAscii(scheme);
    for (const char* known : followed) {
        if (lower == known)
            return false;
    }
    return true;
}

size_t EndOfElementText(std::string_view text, size_t from, std::string_view name)
{
    const std::string lower = ToLowerAscii(text);
    const std::string close = "</" + std::string(name);
    for (size_t at = lower.find(close, from); at != std::string::npos; at = lower.find(close, at + 1)) {
        const size_t after = at + close.size();
        // "</scripts" is no end of a script.
        if (after < lower.size() && lower[after] != '>' && static_cast<unsigned char>(lower[after]) > ' ')
            continue;
        const size_t end = lower.find('>', after);
        return end == std::string::npos ? text.size() : end + 1;
    }
    return text.size();
}

} // namespace m2h
