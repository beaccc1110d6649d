#pragma once

#include "reflow/HtmlNode.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Turns the body of a book's HTML into valid XHTML for EPUB 3, in place:
// obsolete and reader-specific elements become their modern form (a <font>
// a span with a class, <center> a div), presentational attributes become
// classes, attributes HTML does not know go, elements are moved or renamed
// where their parent does not allow them, every id becomes a unique XML name
// and every picture has an alt text. Text is never dropped.
class XhtmlSanitizer {
public:
    // `pictureFor` gives the file an img's source is stored under, or an
    // empty text when there is none; such a picture is dropped (its alt text
    // stays as text).
    explicit XhtmlSanitizer(std::function<QString(const QString&)> pictureFor);

    // MOBI 6 markup: <blockquote> stands for an indent, width and height of a
    // block for its first-line indent and the space above it (an empty
    // block's height is its own); tables, cells, rules and pictures keep their sizes.
    void SetMobi6(bool mobi6) { this->mobi6 = mobi6; }

    void Clean(HtmlNode& body);

    // The id an element of the source was given ("0000012345" becomes
    // "id0000012345"); the first element with the source id wins.
    QString NewId(const QString& sourceId) const { return idMap.value(sourceId); }
    // Gives `node` an id of its own when it has none; returns it.
    QString EnsureId(HtmlNode& node, const QString& stem = QStringLiteral("m2h"));

    // The rules of the classes the cleaning made, and the fixed ones.
    QString GeneratedCss() const;

private:
    void CleanNode(HtmlNode& node, bool phrasing);
    void CleanChildren(HtmlNode& node, bool phrasing);
    bool RenameElement(HtmlNode& node);
    void CleanAttributes(HtmlNode& node);
    void FixContentModel(HtmlNode& node);
    void WrapLooseItems(HtmlNode& node);
    QString ClassFor(const QString& declarations);
    QString UniqueId(const QString& wanted);

    std::function<QString(const QString&)> pictureFor;
    bool mobi6 = false;
    QHash<QString, QString> classes; // declarations -> class name
    QStringList classOrder;
    QSet<QString> ids;
    QHash<QString, QString> idMap; // source id -> id written
    int idCounter = 0;
};
