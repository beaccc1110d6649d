#pragma once

#include "route/BookRoute.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The reflow route: mobi2html keeps the book's own markup, ReflowSplitter
// makes it the EPUB's XHTML parts, the book's pictures go in as they are (or
// as PNG copies of those an e-reader cannot show), an EPUB 3 package with
// navigation document and NCX is written and the tree is zipped here.
class ReflowRoute : public BookRoute {
public:
    // The package files are written here: no templates.
    bool NeedsTemplates() const override { return false; }
    bool KeepsMarkup() const override { return true; }
    bool Build(const RouteBook& book, RouteServices& road) override;
    bool Archive(const RouteBook& book, RouteServices& road) override;

private:
    std::optional<QHash<QString, QString>> StorePicturesAsCoreTypes(const RouteBook& book, RouteServices& road);
    bool CopyPictures(const RouteBook& book, RouteServices& road, const QStringList& pictures);
};
