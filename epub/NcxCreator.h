#pragma once

#include "epub/CXmlDocument.h"
#include "epub/NavEntry.h"

#include <QHash>
#include <QList>
#include <QString>

// Builds a book's NCX navigation document, for both routes (the page route's
// oebps.ncx, the reflow route's toc.ncx): head metadata, title, author and a
// navMap, one navPoint per table-of-contents entry, nested as the entries'
// levels say (dtb:depth is the deepest level used). Text and targets go in
// without the characters XML cannot hold, so the document is always
// well-formed.
class NcxCreator {
public:
    static const QString kNamespace;

    // `identifier` becomes dtb:uid and must match the package's identifier;
    // when empty a fresh UUID (registry form) is made instead.
    NcxCreator(QString title, QString author, QString identifier = {});
    virtual ~NcxCreator() = default;

    // Appends a navPoint at `level` (1 = directly in navMap), inside the last
    // navPoint of the level above; a level deeper than that by more than one
    // counts as one deeper. Entries that point at the same target share one
    // playOrder, as reading systems require.
    void AddNavPoint(QString label, QString target, int level = 1);
    // Each entry in turn, as AddNavPoint takes it.
    void AddNavPoints(const QList<NavEntry>& entries);
    // An empty navMap is not valid: when no navPoint was added, one at
    // `target` (the book's first part), labelled with the title or "Start"
    // when the title shows nothing.
    void AddStartWhenEmpty(const QString& target);
    // Writes the document and closes it; later calls add nothing.
    bool Save(const QString& path);

    int NavPointCount() const { return navCounter - 1; }
    QString Identifier() const { return identifier; }

private:
    void AddHead();
    void AddMeta(const QString& name, const QString& content);
    void SetDepth();
    void SetDocTitle(const QString& title);
    void SetDocAuthor(const QString& author);
    void AddNavMap();

    CXmlDocument document;
    int navCounter = 1;
    int playCounter = 0;
    QHash<QString, int> playOrders; // target -> its playOrder
    QList<CXmlNodePtr> openPoints;  // the last navPoint of each level
    int depth = 1;
    QString identifier;
    QString title;
};
