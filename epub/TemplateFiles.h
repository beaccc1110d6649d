#pragma once

#include "epub/CXmlDocument.h"
#include "epub/PackageNamespaces.h"
#include "epub/TitlePage.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class MetaData;

// Completes the package document oebps.opf of one book: copies the
// templates, lists the content folder into the manifest, the HTML files into
// the spine (title page first) and names the title page in the guide.
class TemplateFiles {
public:
    // Receives the one notice meant for the user (a missing package document);
    // the caller shows it, the book goes on.
    using NoticeHandler = std::function<void(const QString&)>;

    explicit TemplateFiles(NoticeHandler notice = {});
    virtual ~TemplateFiles() = default;

    // Templates, manifest, spine and guide, then the title page.
    void Install(const SubstitutionTable& table, const QString& contentFolder, const QString& stem);

    // Appends the manifest; false when the package document is missing (the
    // notice is sent) or does not parse.
    bool WriteManifest(const QString& contentFolder, const QStringList& names);
    // Appends spine and guide; false when the package document does not load.
    bool WriteSpineAndGuide(const QString& contentFolder, const QStringList& spineNames);

    // Media type of an extension with its dot, as MediaTypeOf gives it for
    // a file name.
    QString MediaTypeFor(const QString& extension) const;

    // "The file does not exist!\nPath: <path>".
    static QString MissingFileNotice(const QString& path);

private:
    void AddManifestItem(const QString& name);
    void AddItemRef(const QString& name);
    QString ItemIdFor(const QString& name) const;

    CXmlDocument document;
    NoticeHandler notice;
    QHash<QString, QString> itemIds; // file name -> id given in the manifest
};

// Title, creator (with opf:file-as; none without an author), date (W3CDTF;
// none when the book gives none), identifier ("##UUID##") and language (the
// book's tag, "en" when it has none) into the package metadata, through
// WritePackageMetadata. Values go in as text, their character references
// decoded. False when the package document does not load; it is then left as
// it is.
bool WriteOpfMetadata(const SubstitutionTable& table, const MetaData& metadata, const QString& contentFolder);
