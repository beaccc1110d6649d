// The file names the book's pictures (or its fonts) get beside the HTML, given out as the markup
// refers to them.
#pragma once

#include "MobiBook.h"

#include <map>
#include <string>
#include <string_view>

namespace m2h {

class PictureNames {
public:
    // `prefix` starts each file name: "image00003.jpg", "font00004.ttf".
    explicit PictureNames(const std::map<size_t, Resource>& resources, std::string prefix = "image");

    // Picture file for a reference such as "resource00003.jpg" or "kindle:embed:0004?mime=image/jpeg";
    // empty when the reference is not one of the book's pictures.
    std::string ForReference(std::string_view ref);
    // "image00003.jpg" for resource 3; empty when the book has no such picture.
    std::string ForResource(size_t uid);

    // The picture a name given out stands for; null for any other name.
    const Resource* PictureNamed(const std::string& name) const;
    // Every name given out: resource number -> file name.
    const std::map<size_t, std::string>& Used() const { return names; }

private:
    const std::map<size_t, Resource>& resources;
    const std::string prefix;
    std::map<size_t, std::string> names;
    std::map<std::string, size_t> uids;
};

} // namespace m2h
