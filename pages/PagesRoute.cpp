#include "pages/PagesRoute.h"

#include "base/ConversionOptions.h"
#include "base/Paths.h"
#include "epub/AccessibilityMetadata.h"
#include "epub/ContentFiles.h"
#include "epub/MetaData.h"
#include "epub/MetaValues.h"
#include "epub/PackageMetadata.h"
#include "epub/TemplateFiles.h"
#include "epub/TitlePage.h"
#include "pages/HtmlSplitter.h"
#include "pages/ReadingOrderCheck.h"
#include "route/RouteBook.h"
#include "route/RouteServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// The fixed name the PDF-to-HTML step writes under: never the source's own
// name, which may hold anything.
const QString kStemText = QStringLiteral("book");

// A page file the tool wrote to its end closes its document.
bool EndsWithHtmlClose(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    file.seek(std::max<qint64>(0, size - 64));
    return file.readAll().trimmed().toLower().endsWith("</html>");
}

} // namespace

PagesRoute::PagesRoute(ConversionOptions& options)
    : options(options)
{
}

bool PagesRoute::Build(const RouteBook& book, RouteServices& road)
{
    pdf = book.work + QStringLiteral("/book.pdf");
    bookLines = book.work + QStringLiteral("/lines.txt");
    pageFile = book.contentFolder + QLatin1Char('/') + kStemText + QStringLiteral("s.html");
    mainDocument = book.contentFolder + QLatin1Char('/') + kStemText + QStringLiteral(".html");
    printedCover.clear();
    const bool made = book.printedPdf.isEmpty() ? MakePdf(book, road) : TakePrintedPdf(book, road);
    return made && MakePages(book, road) && SplitAndPackage(book, road);
}

bool PagesRoute::TakePrintedPdf(const RouteBook& book, RouteServices& road)
{
    // The HTML names the cover the book's header gives, and nothing else:
    // the picture tool makes it fit as it does every book's pictures.
    if (!book.metadata.cover.isEmpty()) {
        const std::optional<PictureReport> pictures = road.FitPictures(QStringLiteral("--pages"), book.html);
        if (!pictures)
            return false;
        bool leftOut = false;
        for (const LeftOutPicture& picture : pictures->leftOut) {
            road.PictureLeftOut(picture.name, picture.reason);
            leftOut = leftOut || picture.name == book.metadata.cover;
        }
        // The picture as it is, or the copy made of it.
        QString fitted = book.metadata.cover;
        for (auto it = pictures->bookNames.constBegin(); it != pictures->bookNames.constEnd(); ++it) {
            if (it.value() == book.metadata.cover)
                fitted = it.key();
        }
        const QString file = book.htmlFolder + u'/' + FileNameOf(fitted);
        if (!leftOut && QFileInfo(file).isFile()) {
            printedCover = book.work + QStringLiteral("/cover.") + QFileInfo(file).suffix().toLower();
            if (!QFile::rename(file, printedCover))
                return road.FailToWrite(QStringLiteral("the cover"), book.work);
        }
        road.StageDone("pictures");
    }
    // The printed pages as they are: no HTML, no renderer.
    if (!QFile::rename(book.printedPdf, pdf))
        return road.FailToWrite(QStringLiteral("the book's PDF"), book.work);
    QFile::remove(book.mobiCopy);
    RemoveFolderTree(book.htmlFolder);
    road.Tick();
    return road.StillRunning();
}

QString PagesRoute::PlaceCover(const RouteBook& book) const
{
    // A print replica's pages stay as printed: a picture of its first page
    // is never taken out of it for a cover.
    if (!book.printedPdf.isEmpty()) {
        const QString name = FileNameOf(printedCover);
        return !printedCover.isEmpty() && QFile::rename(printedCover, book.contentFolder + u'/' + name) ? name
                                                                                                        : QString();
    }
    return FirstPageCover(book.contentFolder);
}

bool PagesRoute::MakePdf(const RouteBook& book, RouteServices& road)
{
    const std::optional<PictureReport> pictures = road.FitPictures(QStringLiteral("--pages"), book.html);
    if (!pictures)
        return false;
    const QString normalised = pictures->html;
    if (normalised.isEmpty() || !FileExists(normalised))
        return road.FailToWrite(QStringLiteral("the HTML with JPEG pictures"), book.htmlFolder);
    const QHash<QString, QString>& bookNames = pictures->bookNames;
    QSet<QString> named;
    for (const LeftOutPicture& picture : pictures->leftOut) {
        if (!named.contains(picture.name))
            road.PictureLeftOut(picture.name, picture.reason);
        named.insert(picture.name);
    }
    road.StageDone("pictures");

    if (!road.RunTool(QStringLiteral("html2pdf"), {normalised, pdf, bookLines}, normalised))
        return false;
    if (QFileInfo(pdf).size() <= 0)
        return road.Fail(QStringLiteral("html2pdf wrote no PDF"));
    // What the renderer still refused, by the book's own picture names.
    static const QString kNotDrawn = QStringLiteral("html2pdf: picture not drawn: ");
    for (const QString& line : QString::fromUtf8(road.LastToolOutput()).split(u'\n')) {
        if (!line.startsWith(kNotDrawn))
            continue;
        const QString rest = line.mid(kNotDrawn.size()).trimmed();
        const qsizetype colon = rest.indexOf(QStringLiteral(": "));
        const QString file = rest.left(colon);
        const QString name = bookNames.value(file, file);
        if (!named.contains(name))
            road.PictureLeftOut(name, colon < 0 ? QStringLiteral("the renderer refused it") : rest.mid(colon + 2));
        named.insert(name);
    }
    road.StageDone("html2pdf");
    road.Tick();

    // The HTML and the copy are no longer needed.
    QFile::remove(book.mobiCopy);
    RemoveFolderTree(book.htmlFolder);
    return true;
}

bool PagesRoute::MakePages(const RouteBook& book, RouteServices& road)
{
    if (!QDir().mkpath(book.contentFolder))
        return road.FailToWrite(QStringLiteral("the book folder"), book.work);
    // The tool runs inside the content folder (a shell of its own changes
    // folder, never this process) and names its files after kStemText.
    if (!road.RunTool(QStringLiteral("pdftohtml"), {pdf, kStemText}, pdf, book.contentFolder))
        return false;
    if (!QFileInfo(pageFile).isFile())
        return road.Fail(QStringLiteral("pdftohtml wrote no page file"));
    if (!EndsWithHtmlClose(pageFile))
        return road.Fail(QStringLiteral("pdftohtml left an incomplete page file"));
    QFile::remove(pdf);
    road.StageDone("pdftohtml");
    road.Tick();
    return true;
}

BookMetadata PagesRoute::FromMainDocument(const RouteBook& book) const
{
    // A book whose HTML names nothing: what poppler's main document says
    // fills it (its characters beyond the BMP may be garbled, so it never
    // replaces what the HTML says), cleaned as the road cleans every book.
    MetaData found;
    found.Extract(mainDocument);
    BookMetadata filled;
    // A PDF without a title is named after its file by the PDF-to-HTML step:
    // that is our working name, not the book's.
    if (const QString title = PlainText(DecodeHtmlEntities(found.title)); title != kStemText)
        filled.title = title;
    if (const QString author = PlainText(DecodeHtmlEntities(found.author)); !author.isEmpty())
        filled.authors.append(author);
    filled.date = PlainText(DecodeHtmlEntities(found.date));
    filled.textLanguage = book.metadata.textLanguage;
    return filled.Cleaned(book.fileTitle);
}

bool PagesRoute::SplitAndPackage(const RouteBook& book, RouteServices& road)
{
    options.htmlPath = pageFile;

    const BookMetadata known = book.saysNothing ? FromMainDocument(book) : book.metadata;
    const QString identifier = known.identifier;
    // The title page shows the cover; when that is the first page's picture,
    // the first part leaves it out, so the cover is shown once.
    const QString coverFile = PlaceCover(book);

    HtmlSplitter splitter;
    splitter.SetBookInfo(known.title, known.AuthorLine(), identifier);
    splitter.SetLanguage(known.ContentLanguage());
    splitter.SetCoverPicture(coverFile);
    ReadingOrderCheck readingOrder;
    readingOrder.ReadBookLines(bookLines);
    splitter.SetReadingOrderCheck(&readingOrder);
    splitter.Split(options);
    if (splitter.PartCount() <= 0 || !FileExists(book.contentFolder + QStringLiteral("/part0.html")))
        return road.FailToWrite(QStringLiteral("the book's pages"), book.contentFolder);
    if (!FileExists(book.contentFolder + QStringLiteral("/oebps.ncx")))
        return road.FailToWrite(QStringLiteral("the navigation map"), book.contentFolder);
    PassagesOutOfOrder(book, road, readingOrder.Lost());
    road.StageDone("split");

    // The title page takes HTML: the values go in escaped.
    MetaData metadata;
    metadata.title = known.title.toHtmlEscaped();
    metadata.author = known.AuthorLine().toHtmlEscaped();
    metadata.date = known.date.toHtmlEscaped();
    metadata.language = known.ContentLanguage(); // the title page's
    SubstitutionTable table = BuildSubstitutions(metadata, identifier);
    PrepareCover(table, coverFile);
    TemplateFiles templates([&road](const QString& text) { road.Notice(text); });
    templates.Install(table, book.contentFolder, kStemText);
    AccessibilityMetadata accessibility(AccessibilityMetadata::Layout::Pages);
    accessibility.SetContentsEntries(splitter.ContentsEntries());
    QStringList files;
    for (const QString& path : ListFolder(book.contentFolder))
        files << FileNameOf(path);
    accessibility.ReadFiles(book.contentFolder, files, TemplateFileNames());
    // Without its package document, or the container that names it, the
    // archive would be no EPUB at all.
    if (!WritePackageMetadata(known, coverFile, book.contentFolder, accessibility.Properties())
        || !FileExists(book.bookFolder + QStringLiteral("/META-INF/container.xml")))
        return road.FailToWrite(QStringLiteral("the package document"), book.contentFolder);
    QFile::remove(pageFile);
    road.StageDone("package");
    return road.StillRunning();
}

bool PagesRoute::Archive(const RouteBook& book, RouteServices& road)
{
    // The archiver sorts entries by name, and "mimetype" must come first and
    // stored: it goes in as "!mimetype" (sorted before any capital) without
    // compression or extra fields, the folders follow, then it is renamed.
    const QString mimetype = book.bookFolder + QStringLiteral("/mimetype");
    const QString early = book.bookFolder + QStringLiteral("/!mimetype");
    QFile earlyFile(early);
    QFile templateFile(mimetype);
    QByteArray type = templateFile.open(QIODevice::ReadOnly) ? templateFile.readAll().trimmed() : QByteArray();
    if (type.isEmpty())
        type = "application/epub+zip";
    if (!earlyFile.open(QIODevice::WriteOnly) || earlyFile.write(type) != type.size() || !earlyFile.flush())
        return road.FailToWrite(QStringLiteral("the mimetype file"), book.bookFolder, earlyFile.errorString());
    earlyFile.close();
    QFile::remove(mimetype);

    const QList<QStringList> steps = {
        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"), QStringLiteral("-mtm=off"), book.epub,
         early},
        // One thread: starting more costs more than it saves on a book.
        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mmt=off"), book.epub,
         book.bookFolder + QStringLiteral("/META-INF"), book.contentFolder},
        {QStringLiteral("rn"), book.epub, QStringLiteral("!mimetype"), QStringLiteral("mimetype")},
    };
    if (!road.RunToolSteps(QStringLiteral("7z"), steps, book.contentFolder, {}))
        return false;
    if (!QFileInfo(book.epub).isFile())
        return road.Fail(QStringLiteral("7z wrote no archive"));
    road.StageDone("archive");
    return true;
}

void PagesRoute::PassagesOutOfOrder(const RouteBook& book, RouteServices& road, const QStringList& passages)
{
    for (const QString& passage : passages.first(std::min<qsizetype>(passages.size(), kPassagesNamed))) {
        road.Notice(
            QStringLiteral("%1: the passage \u201C%2\u201D may read in the wrong order").arg(book.sourceName, passage));
    }
    if (passages.size() > kPassagesNamed) {
        road.Notice(QStringLiteral("%1: %2 more passages may read in the wrong order")
                        .arg(book.sourceName)
                        .arg(passages.size() - kPassagesNamed));
    }
}
