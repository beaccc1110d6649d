#pragma once

#include "epub/BookMetadata.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

// The package files of an EPUB 3 book: the package document
// ("OEBPS/content.opf") with its metadata, manifest, spine and guide, the
// container ("META-INF/container.xml") and the "mimetype" file.
class EpubPackage {
public:
    struct Item {
        QString href;       // relative to the content folder
        QString properties; // "nav", "cover-image", ...
    };

    // Metadata as BookMetadata::Cleaned gives it, book.identifier ("urn:isbn:...",
    // "urn:uuid:...") the package's unique identifier: every value as plain
    // text (characters XML cannot hold are left out); an empty one is left
    // out; the language a tag (PackageLanguage of it is written); book.cover
    // is not read (coverImage names the file in the book).
    BookMetadata book;
    QString pageDirection; // "rtl" or empty
    // A fixed-layout book's rendition properties ("rendition:layout",
    // "pre-paginated"), one meta element each; empty for reflowable text.
    QList<QPair<QString, QString>> rendition;
    // The accessibility properties (AccessibilityMetadata::Properties), one
    // meta element each; the summary is marked as English in a package of
    // another language.
    QList<QPair<QString, QString>> accessibility;

    QList<Item> items; // every file of the book but the package document
    QStringList spine; // hrefs in reading order
    // The properties of a spine item ("page-spread-left"), by its href.
    QHash<QString, QString> spineProperties;
    QString coverImage;  // href of the cover picture, or empty
    QString coverPage;   // href of the page that shows it, or empty
    QString navDocument; // href of the navigation document
    QString ncx;         // href of the NCX

    // Writes the three files into the book folder (which holds the content
    // folder "OEBPS"); false when one cannot be written.
    bool Write(const QString& bookFolder) const;

    // A page showing the cover picture alone (for the guide and the readers
    // that open a book on its first page); in a fixed-layout book a page of
    // the size of the others (`viewport`), the picture fitted into it.
    static bool WriteCoverPage(const QString& path, const QString& picture, const QString& title,
                               const QString& language, const QSize& viewport = {});

    static constexpr char16_t kPackagePath[] = u"OEBPS/content.opf";
};
