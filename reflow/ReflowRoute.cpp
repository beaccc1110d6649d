#include "reflow/ReflowRoute.h"

#include "base/PictureFormat.h"
#include "epub/AccessibilityMetadata.h"
#include "epub/EpubPackage.h"
#include "epub/MediaTypes.h"
#include "epub/NavigationDocuments.h"
#include "epub/NcxCreator.h"
#include "reflow/ReflowSplitter.h"
#include "reflow/ZipWriter.h"
#include "route/RouteBook.h"
#include "route/RouteServices.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>

namespace {

// The rendition of a fixed-layout book: pages as the book lays them out, held
// as the book locks them. Two pages that the book puts on the two sides of a
// spread show side by side where they fit, in landscape ("landscape", as
// comics are read on a tablet turned sideways); a book that names no spread
// shows each page alone, as the Kindle does.
QList<QPair<QString, QString>> FixedLayoutRendition(const ReflowSplitter& splitter)
{
    QList<QPair<QString, QString>> rendition = {{u"rendition:layout"_qs, u"pre-paginated"_qs}};
    if (!splitter.Orientation().isEmpty())
        rendition.append({u"rendition:orientation"_qs, splitter.Orientation()});
    const bool spreads = std::any_of(splitter.PartSpreads().begin(), splitter.PartSpreads().end(),
                                     [](const QString& side) { return !side.isEmpty(); });
    rendition.append({u"rendition:spread"_qs, spreads ? u"landscape"_qs : u"none"_qs});
    return rendition;
}

} // namespace

std::optional<QHash<QString, QString>> ReflowRoute::StorePicturesAsCoreTypes(const RouteBook& book, RouteServices& road)
{
    // EPUB readers show JPEG, PNG and GIF, kept byte for byte when they
    // decode within the limits; the tool stores any other picture as a copy
    // beside it, and the text is pointed at that. A picture that cannot be
    // used is left out (an empty name), with a notice. A book without
    // pictures has nothing for the tool to do.
    if (PictureFormatsIn(book.htmlFolder).isEmpty()) {
        road.StageDone("pictures");
        return QHash<QString, QString>();
    }
    const std::optional<PictureReport> pictures = road.FitPictures(QStringLiteral("--reflow"), book.htmlFolder);
    if (!pictures)
        return std::nullopt;
    for (const LeftOutPicture& picture : pictures->leftOut)
        road.PictureLeftOut(picture.name, picture.reason);
    road.StageDone("pictures");
    return pictures->renames;
}

bool ReflowRoute::CopyPictures(const RouteBook& book, RouteServices& road, const QStringList& pictures)
{
    // Byte for byte: the book's own pictures at their own quality. Both
    // folders are the book's own, so a second name for the file will do.
    for (const QString& name : pictures) {
        const QString from = book.htmlFolder + u'/' + name;
        const QString to = book.contentFolder + u'/' + name;
        QFile::remove(to);
        std::error_code error;
        std::filesystem::create_hard_link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
                                          error);
        if (error && !QFile::copy(from, to))
            return road.FailToWrite(QStringLiteral("the book's pictures"), book.contentFolder);
    }
    return true;
}

bool ReflowRoute::Build(const RouteBook& book, RouteServices& road)
{
    const std::optional<QHash<QString, QString>> renames = StorePicturesAsCoreTypes(book, road);
    if (!renames)
        return false;
    ReflowSplitter splitter;
    splitter.SetPictureRenames(*renames);
    if (!splitter.Load(book.html))
        return road.Fail(splitter.Error());
    // Every part is titled as the package is, and marked with the language
    // its text is in.
    splitter.SetTitle(book.metadata.title);
    splitter.SetLanguage(book.metadata.ContentLanguage());
    if (!QDir().mkpath(book.contentFolder))
        return road.FailToWrite(QStringLiteral("the book folder"), book.work);
    if (!splitter.WriteParts(book.contentFolder))
        return road.FailToWrite(QStringLiteral("the book's text"), book.contentFolder, splitter.Error());
    road.StageDone("split");
    road.Tick();
    if (!road.StillRunning())
        return false;

    const QString cover = splitter.CoverPicture();
    const QStringList pictures = splitter.Pictures();
    if (!CopyPictures(book, road, pictures))
        return false;

    EpubPackage package;
    BookMetadata& known = package.book;
    known = book.metadata;
    package.pageDirection = splitter.PageDirection();
    package.navDocument = QStringLiteral("nav.xhtml");
    package.ncx = QStringLiteral("toc.ncx");
    const bool fixedLayout = splitter.Viewport().isValid();
    if (fixedLayout)
        package.rendition = FixedLayoutRendition(splitter);

    if (!cover.isEmpty() && pictures.contains(cover)) {
        package.coverImage = cover;
        // A fixed-layout book whose first page is its cover keeps that page
        // as the book has it, and gets no second one.
        if (!fixedLayout || !splitter.FirstPartShowsCover()) {
            package.coverPage = QStringLiteral("cover.xhtml");
            if (!EpubPackage::WriteCoverPage(book.contentFolder + u'/' + package.coverPage, cover, known.title,
                                             known.ContentLanguage(), splitter.Viewport()))
                return road.FailToWrite(QStringLiteral("the cover page"), book.contentFolder);
            package.items.append({package.coverPage, {}});
            package.spine << package.coverPage;
        }
    }
    for (qsizetype i = 0; i < splitter.PartFiles().size(); ++i) {
        const QString& part = splitter.PartFiles().at(i);
        package.items.append({part, {}});
        package.spine << part;
        if (const QString side = splitter.PartSpreads().value(i); !side.isEmpty())
            package.spineProperties.insert(part, u"page-spread-"_qs + side);
    }
    for (const QString& sheet : splitter.StyleSheets())
        package.items.append({sheet, {}});
    for (const QString& picture : pictures)
        package.items.append({picture, picture == package.coverImage ? QStringLiteral("cover-image") : QString()});
    package.items.append({package.navDocument, QStringLiteral("nav")});
    package.items.append({package.ncx, {}});

    NcxCreator ncx(known.title, known.AuthorLine(), known.identifier);
    ncx.AddNavPoints(splitter.Toc());
    ncx.AddStartWhenEmpty(splitter.PartFiles().value(0, QStringLiteral("part0000.xhtml")));
    AccessibilityMetadata accessibility(fixedLayout ? AccessibilityMetadata::Layout::FixedLayout
                                                    : AccessibilityMetadata::Layout::Reflowable);
    accessibility.SetContentsEntries(splitter.Toc().size());
    QStringList files;
    for (const EpubPackage::Item& item : package.items)
        files << item.href;
    accessibility.ReadFiles(book.contentFolder, files, {package.coverPage, package.navDocument});
    package.accessibility = accessibility.Properties();
    if (!NavigationDocuments::WriteNav(book.contentFolder + u'/' + package.navDocument, known.title,
                                       known.ContentLanguage(), splitter.Toc())
        || !ncx.Save(book.contentFolder + u'/' + package.ncx))
        return road.FailToWrite(QStringLiteral("the table of contents"), book.contentFolder);
    if (!package.Write(book.bookFolder))
        return road.FailToWrite(QStringLiteral("the package document"), book.bookFolder);
    road.StageDone("package");
    road.Tick();
    return road.StillRunning();
}

bool ReflowRoute::Archive(const RouteBook& book, RouteServices& road)
{
    // A handful of files: written here rather than by three archiver runs.
    // "mimetype" first and stored, the container next, then the content;
    // pictures are stored (they do not shrink), the text deflated.
    ZipWriter zip(book.epub);
    if (!zip.Open())
        return road.FailToWrite(QStringLiteral("the EPUB"), book.work, zip.Error());
    QStringList names = {QStringLiteral("mimetype"), QStringLiteral("META-INF/container.xml")};
    QStringList content = QDir(book.contentFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : content)
        names << QStringLiteral("OEBPS/") + name;
    for (const QString& name : names) {
        QFile in(book.bookFolder + u'/' + name);
        if (!in.open(QIODevice::ReadOnly))
            return road.Fail(QStringLiteral("cannot read %1 of the new EPUB: %2").arg(name, in.errorString()));
        const QString type = MediaTypeOf(name);
        const bool compress = name != u"mimetype" && !type.startsWith(u"image/");
        if (!zip.Add(name, in.readAll(), compress))
            return road.FailToWrite(QStringLiteral("the EPUB"), book.work, zip.Error());
    }
    if (!zip.Finish())
        return road.FailToWrite(QStringLiteral("the EPUB"), book.work, zip.Error());
    road.StageDone("archive");
    return road.StillRunning();
}
