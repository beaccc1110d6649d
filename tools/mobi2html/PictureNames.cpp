/*
 * Turns the markup's picture references into file names beside the HTML and remembers each name
 * given out in both directions, so that PictureNamed can later map a name back to its resource
 * data. ForReference takes the number out of either a "resource" file name or a "kindle:embed:"
 * reference and hands it to ForResource, which names only numbers present in the resource map.
 */
#include "PictureNames.h"

#include "TextUtil.h"

#include <cstdio>
#include <utility>

namespace m2h {

PictureNames::PictureNames(const std::map<size_t, Resource>& resources, std::string prefix)
    : resources(resources)
    , prefix(std::move(prefix))
{
}

std::string PictureNames::ForReference(std::string_view ref)
{
    long uid = -1;
    const size_t slash = ref.rfind('/');
    // A "kindle:" reference is kept whole, because its "?mime=image/jpeg" part holds a slash; any
    // other reference keeps only what follows its last slash.
    std::string_view file
        = ref.substr(slash == std::string_view::npos || StartsWithNoCase(ref, "kindle:") ? 0 : slash + 1);
    if (StartsWithNoCase(file, "resource")) {
        size_t i = 8;
        long v = 0;
        // Reads at most eight decimal digits after "resource", e.g. "resource00003.jpg" gives 3.
        while (i < file.size() && i < 16 && file[i] >= '0' && file[i] <= '9')
            v = v * 10 + (file[i++] - '0');
        if (i > 8)
            uid = v;
    } else if (StartsWithNoCase(file, "kindle:embed:")) {
        // Base-32 record number counted from one.
        long v = 0;
        size_t i = 13;
        for (; i < file.size() && i < 20; ++i) {
            const char c = file[i];
            if (c >= '0' && c <= '9')
                v = v * 32 + (c - '0');
            else if (c >= 'A' && c <= 'V')
                v = v * 32 + (c - 'A' + 10);
            else
                break;
        }
        // Digits 0-9 then A-V, at most seven; "kindle:embed:0004" gives 4, so resource 3, and
        // "000A" gives resource 9.
        if (i > 13)
            uid = v - 1;
    }
    if (uid < 0)
        return {};
    return ForResource(static_cast<size_t>(uid));
}

std::string PictureNames::ForResource(size_t uid)
{
    const auto res = resources.find(uid);
    if (res == resources.end())
        return {};
    char number[24];
    // Pads to five digits, so resource 3 with extension "jpg" becomes "image00003.jpg".
    std::snprintf(number, sizeof number, "%05zu.", uid);
    const std::string name = prefix + number + res->second.extension;
    names[uid] = name;
    uids[name] = uid;
    return name;
}

const Resource* PictureNames::PictureNamed(const std::string& name) const
{
    const auto uid = uids.find(name);
    return uid == uids.end() ? nullptr : &resources.at(uid->second);
}

} // namespace m2h
