#pragma once

#include "epub/BookMetadata.h"

#include <QList>
#include <QPair>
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
    // The accessibility properties (AccessibilityMetadata::Properties), one
    // meta element each; the summary is marked as English in a package of
    // another language.
    QList<QPair<QString, QString>> accessibility;

    QList<Item> items;   // every file of the book but the package document
    QStringList spine;   // hrefs in reading order
    QString coverImage;  // href of the cover picture, or empty
    QString coverPage;   // href of the page that shows it, or empty
    QString navDocument; // href of the navigation document
    QString ncx;         // href of the NCX

    // Writes the three files into the book folder (which holds the content
    // folder "OEBPS"); false when one cannot be written.
    bool Write(const QString& bookFolder) const;

    // A page showing the cover picture alone (for the guide and the readers
    // that open a book on its first page).
    static bool WriteCoverPage(const QString& path, const QString& picture, const QString& title,
                               const QString& language);

    static constexpr char16_t kPackagePath[] = u"OEBPS/content.opf";
};
