/*
 * Fills the package document of one book in steps that share one CXmlDocument and a name-to-id
 * map. Install copies the templates, lists the content files, writes the manifest, then the spine
 * and guide, then the title page. WriteManifest and WriteSpineAndGuide each load oebps.opf, append
 * their part, save and close it, so the second works on what the first saved. The ids chosen for
 * the manifest are kept in itemIds so the spine's idrefs name the same items. WriteOpfMetadata
 * turns the substitution table and MetaData into a BookMetadata for WritePackageMetadata.
 */
#include "epub/TemplateFiles.h"

#include "base/AsciiCase.h"
#include "base/Paths.h"
#include "epub/BookIdentifier.h"
#include "epub/ContentFiles.h"
#include "epub/MediaTypes.h"
#include "epub/MetaData.h"
#include "epub/MetaValues.h"
#include "epub/PackageMetadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace {

const QString kPackageName = QStringLiteral("oebps.opf");
const QString kTitlePage = QStringLiteral("titlepage.html");

} // namespace

TemplateFiles::TemplateFiles(NoticeHandler notice)
    : notice(std::move(notice))
{
}

QString TemplateFiles::MissingFileNotice(const QString& path)
{
    return QStringLiteral("The file does not exist!\nPath: %1").arg(path);
}

void TemplateFiles::Install(const SubstitutionTable& table, const QString& contentFolder, const QString& stem)
{
    CopyTemplateFiles(contentFolder);
    const QStringList names = ListContentFiles(contentFolder, stem);
    // The spine list comes from the same listing as the manifest, so each spine name has a
    // recorded id once the manifest is written.
    const QStringList spineNames = SelectSpineFiles(names);
    WriteManifest(contentFolder, names);
    WriteSpineAndGuide(contentFolder, spineNames);
    WriteTitlePage(table, contentFolder);
}

QString TemplateFiles::MediaTypeFor(const QString& extension) const
{
    return MediaTypeOf(extension);
}

QString TemplateFiles::ItemIdFor(const QString& name) const
{
    // Returns the id WriteManifest assigned; a name it never saw gets the plain MakeItemId value,
    // without any "-n" suffix.
    const auto it = itemIds.constFind(name);
    return it != itemIds.constEnd() ? it.value() : MakeItemId(name, GetExtension(name));
}

bool TemplateFiles::WriteManifest(const QString& contentFolder, const QStringList& names)
{
    const QString path = JoinPath(contentFolder, kPackageName);
    // Both an absent file and one that cannot be opened for reading send the user notice; a file
    // that opens but does not parse returns false without one.
    if (!QFileInfo(path).isFile() || !QFile(path).open(QIODevice::ReadOnly)) {
        if (notice)
            notice(MissingFileNotice(path));
        return false;
    }
    if (!document.Load(path)) {
        document.Close();
        return false;
    }
    // The new manifest is appended after whatever the template's root already holds.
    CXmlNodePtr manifest = document.CreateElement(QStringLiteral("manifest"), QString::fromUtf16(kOpfNamespace));
    document.GetRoot()->AppendChild(manifest);

    // Ids are rebuilt on every call, so no id of a file from an earlier listing lingers.
    itemIds.clear();
    QSet<QString> used;
    for (const QString& name : names) {
        // The package document is not an item of itself.
        if (FoldAscii(name) == kPackageName)
            continue;
        // Names sharing a base id are told apart by suffix: the first keeps the base, the next
        // becomes base-2, then base-3, so every manifest id is unique.
        const QString base = MakeItemId(name, GetExtension(name));
        QString id = base;
        for (int n = 2; used.contains(id); ++n)
            id = base + u'-' + QString::number(n);
        used.insert(id);
        // Recorded before AddManifestItem, which reads the id back through ItemIdFor and so writes
        // the suffixed form.
        itemIds.insert(name, id);
        AddManifestItem(name);
    }
    const bool saved = document.Save(path);
    document.Close();
    return saved;
}

void TemplateFiles::AddManifestItem(const QString& name)
{
    CXmlNodePtr item = document.CreateElement(QStringLiteral("item"), QString::fromUtf16(kOpfNamespace));
    item->SetAttribute(QStringLiteral("href"), ItemHref(name));
    item->SetAttribute(QStringLiteral("id"), ItemIdFor(name));
    item->SetAttribute(QStringLiteral("media-type"), MediaTypeFor(GetExtension(name)));
    document.GetRoot()->GetChild(QStringLiteral("manifest"), true)->AppendChild(item);
}

bool TemplateFiles::WriteSpineAndGuide(const QString& contentFolder, const QStringList& spineNames)
{
    const QString path = JoinPath(contentFolder, kPackageName);
    if (!document.Load(path)) {
        document.Close();
        return false;
    }
    const QString ns = QString::fromUtf16(kOpfNamespace);
    CXmlNodePtr spine = document.CreateElement(QStringLiteral("spine"), ns);
    // The toc attribute names the manifest item with id "ncx", so the NCX document's item must
    // carry that id.
    spine->SetAttribute(QStringLiteral("toc"), QStringLiteral("ncx"));
    document.GetRoot()->AppendChild(spine);
    // Spine order is the order of spineNames; each idref comes from ItemIdFor and so matches the
    // manifest.
    for (const QString& name : spineNames)
        AddItemRef(name);

    // A guide reference to a missing page breaks the book; without a title
    // page there is nothing to name, and an empty guide is not allowed.
    if (QFileInfo(JoinPath(contentFolder, kTitlePage)).isFile()) {
        CXmlNodePtr guide = document.CreateElement(QStringLiteral("guide"), ns);
        document.GetRoot()->AppendChild(guide);
        CXmlNodePtr reference = document.CreateElement(QStringLiteral("reference"), ns);
        reference->SetAttribute(QStringLiteral("href"), kTitlePage);
        reference->SetAttribute(QStringLiteral("type"), QStringLiteral("cover"));
        reference->SetAttribute(QStringLiteral("title"), QStringLiteral("Cover"));
        guide->AppendChild(reference);
    }
    const bool saved = document.Save(path);
    document.Close();
    return saved;
}

void TemplateFiles::AddItemRef(const QString& name)
{
    CXmlNodePtr itemref = document.CreateElement(QStringLiteral("itemref"), QString::fromUtf16(kOpfNamespace));
    itemref->SetAttribute(QStringLiteral("idref"), ItemIdFor(name));
    document.GetRoot()->GetChild(QStringLiteral("spine"), true)->AppendChild(itemref);
}

bool WriteOpfMetadata(const SubstitutionTable& table, const MetaData& metadata, const QString& contentFolder)
{
    // An empty identifier stays empty so that WritePackageMetadata makes a fresh one; otherwise
    // "1234-abcd" becomes "urn:uuid:1234-abcd", while "URN:ISBN:..." passes unchanged because the
    // test ignores case.
    QString identifier = table.value(QStringLiteral("##UUID##"));
    // "urn:uuid:" alone is no identifier; a bare UUID gets its prefix.
    if (!identifier.isEmpty() && !identifier.startsWith(QLatin1String("urn:"), Qt::CaseInsensitive))
        identifier.prepend(QStringLiteral("urn:uuid:"));
    BookMetadata book;
    // Table values keep character references for HTML; here they become text nodes, escaped on
    // save, so without decoding "&amp;" would be written as "&amp;amp;".
    book.title = DecodeHtmlEntities(metadata.title);
    // A blank author gives no creator at all rather than an empty one.
    if (const QString author = DecodeHtmlEntities(metadata.author); !author.trimmed().isEmpty())
        book.authors.append(author);
    book.date = DecodeHtmlEntities(metadata.date);
    book.language = metadata.language;
    book.identifier = identifier;
    // No cover file and no accessibility pairs are passed, so this path writes neither a cover
    // meta nor schema metas.
    return WritePackageMetadata(book, {}, contentFolder);
}
