/*
 * Parses and writes the tags of markup that may be broken. NameAt reads only the element name at a
 * '<'. EndAt finds where that tag stops, so a caller can cut the tag out and give it to Parse.
 * Parse turns it into a Tag with lower-cased names and raw values, and Write renders a Tag back
 * with double-quoted values. The three set lookups match names only in lower case, as NameAt and
 * Parse produce them.
 */
#include "TagScanner.h"

#include "TextUtil.h"

#include <set>

namespace m2h {

std::string Tag::Value(std::string_view attribute) const
{
    // When an attribute repeats, the first one wins; an attribute without '=' also yields empty.
    for (const Attribute& a : attributes)
        if (a.name == attribute)
            return a.value;
    return {};
}

bool TagScanner::IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-'
        || c == '_';
}

bool TagScanner::IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string TagScanner::NameAt(std::string_view text, size_t lt)
{
    size_t i = lt + 1;
    std::string name;
    if (i < text.size() && text[i] == '/') {
        name = "/";
        ++i;
    }
    while (i < text.size() && IsNameChar(text[i]))
        name += text[i++];
    return ToLowerAscii(name);
}

size_t TagScanner::EndAt(std::string_view text, size_t lt)
{
    char quote = 0;
    for (size_t i = lt + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            // Quotes only open a value right after '='.
            size_t j = i;
            // The walk back stops at lt+1 at the latest, since text[lt] is '<', so text[j - 1]
            // stays in range. In `<a title = "x>y">` it passes the space and finds '=', so the '>'
            // inside the quotes is skipped; in `<p don't>` the apostrophe follows 'n' and opens
            // nothing.
            while (j > lt && IsSpace(text[j - 1]))
                --j;
            if (text[j - 1] == '=')
                quote = c;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '<') {
            // Returning i rather than i + 1 leaves that '<' to start the next tag.
            return i; // a broken tag ends where the next one begins
        }
    }
    return std::string_view::npos;
}

Tag TagScanner::Parse(std::string_view tag)
{
    Tag t;
    size_t i = 1;
    if (i < tag.size() && tag[i] == '/')
        t.name = "/", ++i;
    while (i < tag.size() && IsNameChar(tag[i]))
        t.name += tag[i++];
    t.name = ToLowerAscii(t.name);
    while (i < tag.size()) {
        // Skipping '/' here lets "<br/>" and a trailing " />" end the attribute list.
        while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/'))
            ++i;
        if (i >= tag.size() || tag[i] == '>')
            break;
        Attribute a;
        while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/')
            a.name += tag[i++];
        // A byte that cannot start a name, such as a stray '=', is dropped so the loop always
        // advances.
        if (a.name.empty()) {
            ++i;
            continue;
        }
        a.name = ToLowerAscii(a.name);
        size_t j = i;
        while (j < tag.size() && IsSpace(tag[j]))
            ++j;
        if (j < tag.size() && tag[j] == '=') {
            i = j + 1;
            while (i < tag.size() && IsSpace(tag[i]))
                ++i;
            a.hasValue = true;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char q = tag[i++];
                const size_t end = tag.find(q, i);
                // An unclosed quote takes the rest of the tag, its '>' included, as the value.
                a.value = std::string(tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
                i = end == std::string_view::npos ? tag.size() : end + 1;
            } else {
                while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '>')
                    a.value += tag[i++];
            }
        }
        t.attributes.push_back(std::move(a));
    }
    const size_t last = tag.find_last_not_of(" \t\r\n>");
    // "<br />" and "<br/>" both give true, because trailing spaces and '>' are passed over first.
    t.selfClosing = last != std::string_view::npos && tag[last] == '/';
    return t;
}

std::string TagScanner::Write(const Tag& t)
{
    std::string out = "<" + t.name;
    for (const Attribute& a : t.attributes) {
        out += " " + a.name;
        if (a.hasValue) {
            // Values are written with double quotes; a stray one inside is escaped.
            std::string v;
            for (char c : a.value)
                v += c == '"' ? std::string("&quot;") : c == '<' ? std::string("&lt;") : std::string(1, c);
            out += "=\"" + v + "\"";
        }
    }
    return out + (t.selfClosing ? "/>" : ">");
}

bool TagScanner::IsVoidElement(const std::string& name)
{
    static const std::set<std::string> v = {"img", "br", "hr", "meta", "link", "input", "col", "area", "base", "wbr"};
    return v.count(name) > 0;
}

bool TagScanner::IsBlockElement(const std::string& name)
{
    static const std::set<std::string> b = {"p", "div", "center", "figure", "blockquote", "section", "body"};
    return b.count(name) > 0;
}

bool TagScanner::IsInlineElement(const std::string& name)
{
    static const std::set<std::string> i
        = {"a", "span", "b", "i", "em", "strong", "font", "small", "big", "u", "sup", "sub", "s"};
    return i.count(name) > 0;
}

} // namespace m2h
