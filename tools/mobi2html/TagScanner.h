// Reads and writes the tags of a book's markup, which is often not well-formed: quotes that do
// not close, a '<' that starts no tag, tags that never end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace m2h {

struct Attribute {
    std::string name;  // lower case
    std::string value; // raw, without quotes
    bool hasValue = false;
};

struct Tag {
    std::string name; // lower case, "/x" when closing
    std::vector<Attribute> attributes;
    bool selfClosing = false;

    // The raw value of the attribute `attribute` (lower case); empty when the tag has none.
    std::string Value(std::string_view attribute) const;
};

class TagScanner {
public:
    static bool IsNameChar(char c);
    static bool IsSpace(char c);

    // Lower-case element name of the tag starting at text[lt] ('<'); "/p" for a closing tag.
    static std::string NameAt(std::string_view text, size_t lt);
    // End of the tag starting at text[lt] (one past '>'), quotes respected; npos when unterminated.
    static size_t EndAt(std::string_view text, size_t lt);

    // `tag` runs from its '<' to its end.
    static Tag Parse(std::string_view tag);
    // Values are written with double quotes.
    static std::string Write(const Tag& tag);

    static bool IsVoidElement(const std::string& name);
    static bool IsBlockElement(const std::string& name);
    static bool IsInlineElement(const std::string& name);
};

} // namespace m2h
