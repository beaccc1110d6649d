#include "engine/ConversionPipeline.h"

#include "base/Paths.h"
#include "engine/MobiEpubCore.h"
#include "engine/TargetWriter.h"
#include "engine/ZipWriter.h"
#include "epub/EpubPackage.h"
#include "epub/EpubStructureCheck.h"
#include "epub/MediaTypes.h"
#include "epub/MetaData.h"
#include "epub/MetaValues.h"
#include "epub/NavigationDocuments.h"
#include "epub/NcxCreator.h"
#include "epub/PackageMetadata.h"
#include "epub/TemplateFiles.h"
#include "epub/TitlePage.h"
#include "html/HtmlSplitter.h"
#include "html/ReadingOrderCheck.h"
#include "html/ReflowSplitter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QStorageInfo>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

Q_LOGGING_CATEGORY(lcPipeline, "tavistel.pipeline", QtWarningMsg)

namespace {

const QString kStemText = QString::fromUtf16(ConversionPipeline::kStem);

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

// Copies `in` from where it stands to `write` in pieces, asking `stop`
// between them: a stop request never waits for a big file.
enum class CopyEnd { Done, ReadFailed, WriteFailed, Stopped };
CopyEnd CopyAll(QFile& in, const std::function<bool(const QByteArray&)>& write, const std::function<bool()>& stop,
                qint64 limit = -1)
{
    constexpr qint64 kPiece = 1 << 20;
    QByteArray chunk;
    qint64 left = limit < 0 ? std::numeric_limits<qint64>::max() : limit;
    while (left > 0 && !(chunk = in.read(std::min(left, kPiece))).isEmpty()) {
        if (stop())
            return CopyEnd::Stopped;
        if (!write(chunk))
            return CopyEnd::WriteFailed;
        left -= chunk.size();
    }
    return in.error() == QFileDevice::NoError ? CopyEnd::Done : CopyEnd::ReadFailed;
}

// strerror in the words of a sentence: "read-only file system".
QString SystemReason(int error)
{
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

// The title of a book that names none: its file's name without the
// extension (never the working copy's, which is always "book").
QString FileTitle(const QString& source)
{
    const QString name = PlainText(QFileInfo(source).completeBaseName());
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

// A MOBI book says so at byte 60 of its first record.
bool LooksLikeMobi(const QByteArray& head)
{
    const QByteArray type = head.mid(60, 8);
    return type == "BOOKMOBI" || type == "TEXtREAd";
}

// mobi2html tells what a file that is not a book is from its first bytes;
// these are all it needs of one.
constexpr qint64 kForeignHeadBytes = 64 * 1024;

// The one line of a tool's output that says why it failed.
// The input a tool's command line names: its first argument that is not an
// option ("--reflow book.mobi html" -> "book.mobi").
QString FirstOperand(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1String("--")))
            return argument;
    }
    return {};
}

QString ToolMessage(const QString& tool, const QString& input, const ToolRunReport& report)
{
    QString line = report.LastLine();
    if (line.isEmpty()) {
        return report.outcome == ToolOutcome::Signalled
            ? QStringLiteral("%1 was ended by signal %2").arg(tool).arg(report.signal)
            : QStringLiteral("%1 failed with exit status %2").arg(tool).arg(report.exitCode);
    }
    // mobi2html speaks about the book ("mobi2html: book.mobi: the book is
    // DRM-protected"): the working copy's name means nothing to the reader.
    const QString own = tool + QStringLiteral(": ");
    if (tool == QLatin1String("mobi2html") && line.startsWith(own)) {
        line = line.mid(own.size());
        const QString copy = FileNameOf(input) + QStringLiteral(": ");
        if (line.startsWith(copy))
            line = line.mid(copy.size());
        return line;
    }
    return line.contains(tool) ? line : own + line;
}

} // namespace

ConversionPipeline::ConversionPipeline(MobiEpubCore& engine, ConversionOptions& options, QString source, QString target)
    : engine(engine)
    , options(options)
    , source(std::move(source))
    , target(std::move(target))
{
}

ConversionPipeline::~ConversionPipeline()
{
    if (!bookWork.isEmpty())
        RemoveFolderTree(bookWork);
}

int ConversionPipeline::TimeLimitMs(qint64 bytes, qint64 elements)
{
    const qint64 forBytes = std::max<qint64>(0, bytes) / 4; // 256 s per MB
    const qint64 forElements = std::max<qint64>(0, elements) * 60;
    return static_cast<int>(std::min<qint64>(120'000 + std::max(forBytes, forElements), 24 * 3600 * 1000));
}

int ConversionPipeline::TimeLimitMs(const QString& input)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly))
        return TimeLimitMs(0, 0);
    // Only HTML has elements worth counting: a tag opens with "<" and a letter.
    qint64 elements = 0;
    if (input.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) {
        QByteArray chunk;
        char before = 0;
        while (!(chunk = file.read(1 << 20)).isEmpty()) {
            for (const char c : chunk) {
                if (before == '<' && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
                    ++elements;
                before = c;
            }
        }
    }
    return TimeLimitMs(file.size(), elements);
}

int ConversionPipeline::PictureTimeLimitMs(qint64 bytes, qint64 files)
{
    const qint64 limit = 60'000 + std::max<qint64>(0, files) * 2'000 + std::max<qint64>(0, bytes) / 16;
    return static_cast<int>(std::min<qint64>(limit, 24 * 3600 * 1000));
}

int ConversionPipeline::PictureTimeLimitMs(const QString& folder)
{
    qint64 bytes = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files)
        bytes += file.size();
    return PictureTimeLimitMs(bytes, files.size());
}

bool ConversionPipeline::Fail(const QString& why)
{
    if (reason.isEmpty())
        reason = why;
    qCDebug(lcPipeline).noquote() << source << "failed:" << why;
    return false;
}

QString ConversionPipeline::WriteFailure(const QString& what, const QString& folder, const QString& error) const
{
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.bytesAvailable() < 64 * 1024)
        return QStringLiteral("no space left on device (%1)").arg(what);
    return error.isEmpty() ? QStringLiteral("cannot write %1").arg(what)
                           : QStringLiteral("cannot write %1: %2").arg(what, error);
}

bool ConversionPipeline::StillRunning()
{
    if (engine.status == StatusRunning)
        return true;
    return Fail(QStringLiteral("stopped"));
}

void ConversionPipeline::StageDone(const char* stage)
{
    const double seconds = static_cast<double>(stageClock.nsecsElapsed()) / 1e9;
    if (engine.stageTimer)
        engine.stageTimer(QString::fromLatin1(stage), seconds);
    stageClock.restart();
}

bool ConversionPipeline::RunTool(const QString& tool, const QStringList& arguments, const QString& sizeOf,
                                 const QString& folder)
{
    return RunToolSteps(tool, {arguments}, sizeOf, folder);
}

bool ConversionPipeline::RunToolSteps(const QString& tool, const QList<QStringList>& steps, const QString& sizeOf,
                                      const QString& folder)
{
    return RunToolWithin(tool, steps, TimeLimitMs(sizeOf), folder);
}

bool ConversionPipeline::RunToolWithin(const QString& tool, const QList<QStringList>& steps, int limit,
                                       const QString& folder)
{
    if (!StillRunning())
        return false;
    const QString path = ToolPath(tool);
    const QFileInfo info(path);
    if (!info.exists())
        return Fail(QStringLiteral("%1 is missing (looked for %2)").arg(tool, path));
    if (!info.isFile() || !info.isExecutable())
        return Fail(QStringLiteral("%1 cannot be run: %2 is not an executable file").arg(tool, path));

    // Several steps share one launcher; the first failing one ends it.
    QStringList commands;
    for (const QStringList& arguments : steps)
        commands << BuildToolCommand(path, arguments);
    QString command = commands.join(QStringLiteral(" && "));
    if (!folder.isEmpty())
        command = QStringLiteral("cd ") + ShellQuote(folder) + QStringLiteral(" && ") + command;
    // The tools hold the folder's claim too: it is never taken for
    // abandoned while one of them still works in it.
    const bool ran = engine.RunTool(command, limit, workClaim.Fd());
    const ToolRunReport& report = engine.LastToolRun();
    if (!ran) {
        switch (report.outcome) {
        case ToolOutcome::TimedOut:
            return Fail(QStringLiteral("%1 did not finish within %2 s and was ended").arg(tool).arg(limit / 1000));
        case ToolOutcome::Stopped: return Fail(QStringLiteral("stopped during %1").arg(tool));
        default: return Fail(QStringLiteral("cannot start %1").arg(tool));
        }
    }
    if (report.outcome != ToolOutcome::Exited || report.exitCode != 0)
        return Fail(ToolMessage(tool, FirstOperand(steps.value(0)), report));
    return StillRunning();
}

bool ConversionPipeline::Run()
{
    stageClock.start();
    engine.BeginJobProgress();

    // The reflow route writes its package files itself: it needs no templates.
    const bool reflow = engine.layout == BookLayout::Reflow;
    const bool done = CheckTargetFolder() && (reflow || CheckTemplates()) && CopySource() && MakeHtml()
        && (reflow ? PackageReflow() && CheckStructure() && ZipReflow()
                   : MakePdf() && MakePages() && SplitAndPackage() && CheckStructure() && Archive())
        && WriteTarget();

    if (picturesLeftOut > kPicturesNamed) {
        engine.ReportNotice(QStringLiteral("%1: %2 more pictures were left out")
                                .arg(FileNameOf(source))
                                .arg(picturesLeftOut - kPicturesNamed));
    }
    // Everything the book left behind goes with its folder.
    if (!bookWork.isEmpty() && RemoveFolderTree(bookWork) == 0)
        bookWork.clear();
    return done;
}

QString ConversionPipeline::TargetFolder() const
{
    const QString folder = ParentFolder(target);
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

bool ConversionPipeline::CheckTargetFolder()
{
    // Found out now, not after minutes of conversion.
    const QString folder = TargetFolder();
    const QFileInfo info(folder);
    if (!info.isDir())
        return Fail(QStringLiteral("cannot write into %1: no such folder").arg(folder));
    // The system's own reason: a read-only disk is not a matter of rights.
    if (access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return Fail(QStringLiteral("cannot write into %1: %2").arg(folder, SystemReason(errno)));
    return true;
}

bool ConversionPipeline::CheckTemplates()
{
    // A book packed without one of them would be no valid EPUB.
    for (const QString& name : TemplateFileNames()) {
        if (!QFileInfo(TemplatePath(name)).isFile())
            return Fail(QStringLiteral("the template file %1 is missing (looked in %2)").arg(name, TemplateFolder()));
    }
    return true;
}

bool ConversionPipeline::CopySource()
{
    const QFileInfo book(source);
    if (!book.exists())
        return Fail(QStringLiteral("the book does not exist"));
    if (!book.isFile())
        return Fail(QStringLiteral("not a file"));

    const QString working = WorkingFolder();
    if (working.isEmpty()) {
        return Fail(QStringLiteral("no safe working folder: the names Corvid-%1 in %2 are links or another user's")
                        .arg(getuid())
                        .arg(QDir::tempPath()));
    }
    // What a killed run left behind goes first.
    WorkFolderClaim::RemoveAbandoned(working, QStringLiteral("tmpmobi"));
    ToolRunner::RemoveAbandonedLaunchers(working);

    // A folder of the book's own: two runs, or two books, never meet.
    for (int attempt = 0; attempt < 16 && bookWork.isEmpty(); ++attempt) {
        const QString candidate = MakeTempPath(QStringLiteral("tmpmobi"));
        if (candidate.isEmpty())
            return Fail(QStringLiteral("cannot make a working folder in %1").arg(WorkingFolder()));
        if (QDir().mkdir(candidate)) {
            bookWork = candidate;
            workClaim.Claim(bookWork);
        }
    }
    if (bookWork.isEmpty())
        return Fail(WriteFailure(QStringLiteral("the working folder in %1").arg(WorkingFolder()), WorkingFolder()));

    mobiCopy = bookWork + QStringLiteral("/book.mobi");
    htmlFolder = bookWork + QStringLiteral("/html");
    convertedHtml = htmlFolder + QStringLiteral("/book.html");
    pdf = bookWork + QStringLiteral("/book.pdf");
    bookLines = bookWork + QStringLiteral("/lines.txt");
    bookFolder = bookWork + QStringLiteral("/epub");
    contentFolder = bookFolder + QStringLiteral("/OEBPS");
    pageFile = contentFolder + QLatin1Char('/') + kStemText + QStringLiteral("s.html");
    mainDocument = contentFolder + QLatin1Char('/') + kStemText + QStringLiteral(".html");
    tempEpub = bookWork + QStringLiteral("/book.epub");

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read the book: %1").arg(in.errorString()));
    // A file that is no book (a film renamed .azw) is not copied whole
    // before it is refused.
    const qint64 limit = LooksLikeMobi(in.peek(78)) ? -1 : kForeignHeadBytes;
    QFile out(mobiCopy);
    if (!out.open(QIODevice::WriteOnly))
        return Fail(WriteFailure(QStringLiteral("the working copy"), bookWork, out.errorString()));
    const CopyEnd end = CopyAll(
        in, [&out](const QByteArray& chunk) { return out.write(chunk) == chunk.size(); },
        [this] { return engine.status != StatusRunning; }, limit);
    switch (end) {
    case CopyEnd::Stopped: return StillRunning();
    case CopyEnd::ReadFailed: return Fail(QStringLiteral("cannot read the book: %1").arg(in.errorString()));
    case CopyEnd::WriteFailed:
        return Fail(WriteFailure(QStringLiteral("the working copy"), bookWork, out.errorString()));
    case CopyEnd::Done: break;
    }
    if (!out.flush())
        return Fail(WriteFailure(QStringLiteral("the working copy"), bookWork, out.errorString()));
    out.close();
    StageDone("copy");
    engine.TickJobProgress();
    return StillRunning();
}

bool ConversionPipeline::MakeHtml()
{
    QStringList arguments = {mobiCopy, htmlFolder};
    if (engine.layout == BookLayout::Reflow)
        arguments.prepend(QStringLiteral("--reflow"));
    if (!RunTool(QStringLiteral("mobi2html"), arguments, mobiCopy))
        return false;
    if (!QFileInfo(convertedHtml).isFile())
        return Fail(QStringLiteral("mobi2html wrote no HTML"));
    // The PDF step loses most of the metadata and garbles some: it is taken
    // here, from the head.
    book = BookMetadata::Read(convertedHtml);
    StageDone("mobi2html");
    engine.TickJobProgress();
    return true;
}

bool ConversionPipeline::MakePdf()
{
    const std::optional<PictureReport> pictures = FitPictures(QStringLiteral("--pages"), convertedHtml);
    if (!pictures)
        return false;
    const QString normalised = pictures->html;
    if (normalised.isEmpty() || !FileExists(normalised))
        return Fail(WriteFailure(QStringLiteral("the HTML with JPEG pictures"), htmlFolder));
    const QHash<QString, QString>& bookNames = pictures->bookNames;
    QSet<QString> named;
    for (const LeftOutPicture& picture : pictures->leftOut) {
        if (!named.contains(picture.name))
            PictureLeftOut(picture.name, picture.reason);
        named.insert(picture.name);
    }
    StageDone("pictures");

    if (!RunTool(QStringLiteral("html2pdf"), {normalised, pdf, bookLines}, normalised))
        return false;
    if (QFileInfo(pdf).size() <= 0)
        return Fail(QStringLiteral("html2pdf wrote no PDF"));
    // What the renderer still refused, by the book's own picture names.
    static const QString kNotDrawn = QStringLiteral("html2pdf: picture not drawn: ");
    for (const QString& line : QString::fromUtf8(engine.LastToolRun().output).split(u'\n')) {
        if (!line.startsWith(kNotDrawn))
            continue;
        const QString rest = line.mid(kNotDrawn.size()).trimmed();
        const qsizetype colon = rest.indexOf(QStringLiteral(": "));
        const QString file = rest.left(colon);
        const QString name = bookNames.value(file, file);
        if (!named.contains(name))
            PictureLeftOut(name, colon < 0 ? QStringLiteral("the renderer refused it") : rest.mid(colon + 2));
        named.insert(name);
    }
    StageDone("html2pdf");
    engine.TickJobProgress();

    // The HTML and the copy are no longer needed.
    QFile::remove(mobiCopy);
    RemoveFolderTree(htmlFolder);
    return true;
}

bool ConversionPipeline::MakePages()
{
    if (!QDir().mkpath(contentFolder))
        return Fail(WriteFailure(QStringLiteral("the book folder"), bookWork));
    // The tool runs inside the content folder (a shell of its own changes
    // folder, never this process) and names its files after kStem.
    if (!RunTool(QStringLiteral("pdftohtml"), {pdf, kStemText}, pdf, contentFolder))
        return false;
    if (!QFileInfo(pageFile).isFile())
        return Fail(QStringLiteral("pdftohtml wrote no page file"));
    if (!EndsWithHtmlClose(pageFile))
        return Fail(QStringLiteral("pdftohtml left an incomplete page file"));
    QFile::remove(pdf);
    StageDone("pdftohtml");
    engine.TickJobProgress();
    return true;
}

bool ConversionPipeline::SplitAndPackage()
{
    options.htmlPath = pageFile;

    // What the main document says only fills what mobi2html's HTML lacks:
    // poppler garbles characters beyond the BMP, and its date may be the day
    // the PDF was made.
    MetaData found;
    found.Extract(mainDocument);
    BookMetadata known = book;
    if (known.title.isEmpty()) {
        // A PDF without a title is named after its file by the PDF-to-HTML
        // step: that is our working name, not the book's.
        const QString fromPdf = PlainText(DecodeHtmlEntities(found.title));
        known.title = fromPdf == kStemText ? QString() : fromPdf;
    }
    if (const QString author = PlainText(DecodeHtmlEntities(found.author));
        known.authors.isEmpty() && !author.isEmpty())
        known.authors.append(author);
    if (book.IsEmpty())
        known.date = PlainText(DecodeHtmlEntities(found.date));
    known = known.Cleaned(FileTitle(source));
    const QString identifier = known.identifier;
    // The title page shows the first page's picture; the first part then
    // leaves it out, so the cover is shown once.
    const QStringList firstPictures = FindFilesContaining(contentFolder, QStringLiteral("-1_1."));
    const QString coverFile = firstPictures.size() == 1 ? FileNameOf(firstPictures.first()) : QString();

    HtmlSplitter splitter;
    splitter.SetBookInfo(known.title, known.AuthorLine(), identifier);
    splitter.SetLanguage(PackageLanguage(known.language));
    splitter.SetCoverPicture(coverFile);
    ReadingOrderCheck readingOrder;
    readingOrder.ReadBookLines(bookLines);
    splitter.SetReadingOrderCheck(&readingOrder);
    splitter.Split(options);
    if (splitter.PartCount() <= 0 || !FileExists(contentFolder + QStringLiteral("/part0.html")))
        return Fail(WriteFailure(QStringLiteral("the book's pages"), contentFolder));
    if (!FileExists(contentFolder + QStringLiteral("/oebps.ncx")))
        return Fail(WriteFailure(QStringLiteral("the navigation map"), contentFolder));
    PassagesOutOfOrder(readingOrder.Lost());
    StageDone("split");

    // The title page takes HTML: the values go in escaped.
    MetaData metadata;
    metadata.title = known.title.toHtmlEscaped();
    metadata.author = known.AuthorLine().toHtmlEscaped();
    metadata.date = known.date.toHtmlEscaped();
    metadata.language = known.language;
    SubstitutionTable table = BuildSubstitutions(metadata, identifier);
    PrepareCover(contentFolder, table);
    TemplateFiles templates([this](const QString& text) { engine.ReportNotice(text); });
    templates.Install(table, contentFolder, kStemText);
    // Without its package document, or the container that names it, the
    // archive would be no EPUB at all.
    if (!WritePackageMetadata(known, coverFile, contentFolder)
        || !FileExists(bookFolder + QStringLiteral("/META-INF/container.xml")))
        return Fail(WriteFailure(QStringLiteral("the package document"), contentFolder));
    QFile::remove(pageFile);
    StageDone("package");
    return StillRunning();
}

bool ConversionPipeline::CheckStructure()
{
    // A book ends finished only when the validator would take it: what the
    // cleaning missed fails the book with its place, and the target stays.
    EpubStructureCheck check;
    if (!check.Check(bookFolder))
        return Fail(QStringLiteral("the EPUB would not be valid: %1").arg(check.Problem()));
    StageDone("check");
    return StillRunning();
}

bool ConversionPipeline::Archive()
{
    // The archiver sorts entries by name, and "mimetype" must come first and
    // stored: it goes in as "!mimetype" (sorted before any capital) without
    // compression or extra fields, the folders follow, then it is renamed.
    const QString mimetype = bookFolder + QStringLiteral("/mimetype");
    const QString early = bookFolder + QStringLiteral("/!mimetype");
    QFile earlyFile(early);
    QFile templateFile(mimetype);
    QByteArray type = templateFile.open(QIODevice::ReadOnly) ? templateFile.readAll().trimmed() : QByteArray();
    if (type.isEmpty())
        type = "application/epub+zip";
    if (!earlyFile.open(QIODevice::WriteOnly) || earlyFile.write(type) != type.size() || !earlyFile.flush())
        return Fail(WriteFailure(QStringLiteral("the mimetype file"), bookFolder, earlyFile.errorString()));
    earlyFile.close();
    QFile::remove(mimetype);

    const QList<QStringList> steps = {
        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"), QStringLiteral("-mtm=off"), tempEpub,
         early},
        // One thread: starting more costs more than it saves on a book.
        {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mmt=off"), tempEpub,
         bookFolder + QStringLiteral("/META-INF"), contentFolder},
        {QStringLiteral("rn"), tempEpub, QStringLiteral("!mimetype"), QStringLiteral("mimetype")},
    };
    if (!RunToolSteps(QStringLiteral("7z"), steps, contentFolder))
        return false;
    if (!QFileInfo(tempEpub).isFile())
        return Fail(QStringLiteral("7z wrote no archive"));
    StageDone("archive");
    return true;
}

bool ConversionPipeline::WriteTarget()
{
    // Written beside the target under a temporary name and renamed over it
    // only when complete: an existing book is never lost or half-written.
    const QString folder = TargetFolder();
    QFile in(tempEpub);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read the new EPUB: %1").arg(in.errorString()));
    TargetWriter out(target);
    if (!out.Open())
        return Fail(WriteFailure(target, folder, out.ErrorString()));
    const CopyEnd end = CopyAll(
        in, [&out](const QByteArray& chunk) { return out.Write(chunk); },
        [this] { return engine.status != StatusRunning; });
    switch (end) {
    case CopyEnd::Stopped: return StillRunning();
    case CopyEnd::ReadFailed: return Fail(QStringLiteral("cannot read the new EPUB: %1").arg(in.errorString()));
    case CopyEnd::WriteFailed: return Fail(WriteFailure(target, folder, out.ErrorString()));
    case CopyEnd::Done: break;
    }
    if (!StillRunning())
        return false;
    // Only a target the user agreed to replace is replaced: one that another
    // program wrote while this book converted is kept.
    if (!out.Commit(engine.MayReplaceTarget())) {
        if (out.TargetExists())
            return Fail(QStringLiteral("%1 was written by another program meanwhile; it is kept").arg(target));
        return Fail(WriteFailure(target, folder, out.ErrorString()));
    }
    StageDone("target");
    engine.TickJobProgress();
    return true;
}

void ConversionPipeline::PictureLeftOut(const QString& picture, const QString& why)
{
    // A book of many broken pictures gets a few lines, not one for each:
    // the rest are counted at its end.
    if (++picturesLeftOut <= kPicturesNamed) {
        engine.ReportNotice(
            QStringLiteral("%1: the picture %2 was left out: %3").arg(FileNameOf(source), picture, why));
    }
}

void ConversionPipeline::PassagesOutOfOrder(const QStringList& passages)
{
    const QString book = FileNameOf(source);
    for (const QString& passage : passages.first(std::min<qsizetype>(passages.size(), kPassagesNamed))) {
        engine.ReportNotice(
            QStringLiteral("%1: the passage \u201C%2\u201D may read in the wrong order").arg(book, passage));
    }
    if (passages.size() > kPassagesNamed) {
        engine.ReportNotice(QStringLiteral("%1: %2 more passages may read in the wrong order")
                                .arg(book)
                                .arg(passages.size() - kPassagesNamed));
    }
}

std::optional<PictureReport> ConversionPipeline::FitPictures(const QString& route, const QString& input)
{
    // The tool works inside the book's own folder: nothing it might still
    // name by a relative path lies outside the book.
    const QString reportPath = bookWork + QStringLiteral("/pictures.json");
    if (!RunToolWithin(QStringLiteral("fitpictures"), {{route, input, reportPath}}, PictureTimeLimitMs(htmlFolder),
                       htmlFolder))
        return std::nullopt;
    std::optional<PictureReport> report = PictureReport::Read(reportPath);
    QFile::remove(reportPath);
    if (!report)
        Fail(QStringLiteral("fitpictures wrote no report"));
    return report;
}

std::optional<QHash<QString, QString>> ConversionPipeline::StorePicturesAsCoreTypes()
{
    // EPUB readers show JPEG, PNG and GIF, kept byte for byte when they
    // decode within the limits; the tool stores any other picture as a copy
    // beside it, and the text is pointed at that. A picture that cannot be
    // used is left out (an empty name), with a notice.
    const std::optional<PictureReport> pictures = FitPictures(QStringLiteral("--reflow"), htmlFolder);
    if (!pictures)
        return std::nullopt;
    for (const LeftOutPicture& picture : pictures->leftOut)
        PictureLeftOut(picture.name, picture.reason);
    StageDone("pictures");
    return pictures->renames;
}

bool ConversionPipeline::CopyPictures(const QStringList& pictures)
{
    // Byte for byte: the book's own pictures at their own quality. Both
    // folders are the book's own, so a second name for the file will do.
    for (const QString& name : pictures) {
        const QString from = htmlFolder + u'/' + name;
        const QString to = contentFolder + u'/' + name;
        QFile::remove(to);
        std::error_code error;
        std::filesystem::create_hard_link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
                                          error);
        if (error && !QFile::copy(from, to))
            return Fail(WriteFailure(QStringLiteral("the book's pictures"), contentFolder));
    }
    return true;
}

bool ConversionPipeline::PackageReflow()
{
    const std::optional<QHash<QString, QString>> renames = StorePicturesAsCoreTypes();
    if (!renames)
        return false;
    ReflowSplitter splitter;
    splitter.SetPictureRenames(*renames);
    if (!splitter.Load(convertedHtml))
        return Fail(splitter.Error());
    // Every part is titled and marked as the package is.
    splitter.SetTitle(this->book.title.isEmpty() ? FileTitle(source) : this->book.title);
    splitter.SetLanguage(PackageLanguage(this->book.language));
    if (!QDir().mkpath(contentFolder))
        return Fail(WriteFailure(QStringLiteral("the book folder"), bookWork));
    if (!splitter.WriteParts(contentFolder))
        return Fail(WriteFailure(QStringLiteral("the book's text"), contentFolder, splitter.Error()));
    StageDone("split");
    engine.TickJobProgress();
    if (!StillRunning())
        return false;

    const QString cover = splitter.CoverPicture();
    const QStringList pictures = splitter.Pictures();
    if (!CopyPictures(pictures))
        return false;

    EpubPackage package;
    BookMetadata& book = package.book;
    book = BookMetadata::Read(convertedHtml).Cleaned(FileTitle(source));
    package.pageDirection = splitter.PageDirection();
    package.navDocument = QStringLiteral("nav.xhtml");
    package.ncx = QStringLiteral("toc.ncx");

    if (!cover.isEmpty() && pictures.contains(cover)) {
        package.coverImage = cover;
        package.coverPage = QStringLiteral("cover.xhtml");
        if (!EpubPackage::WriteCoverPage(contentFolder + u'/' + package.coverPage, cover, book.title, book.language))
            return Fail(WriteFailure(QStringLiteral("the cover page"), contentFolder));
        package.items.append({package.coverPage, {}});
        package.spine << package.coverPage;
    }
    for (const QString& part : splitter.PartFiles()) {
        package.items.append({part, {}});
        package.spine << part;
    }
    for (const QString& sheet : splitter.StyleSheets())
        package.items.append({sheet, {}});
    for (const QString& picture : pictures)
        package.items.append({picture, picture == package.coverImage ? QStringLiteral("cover-image") : QString()});
    package.items.append({package.navDocument, QStringLiteral("nav")});
    package.items.append({package.ncx, {}});

    NcxCreator ncx(book.title, book.AuthorLine(), book.identifier);
    for (const NavEntry& entry : splitter.Toc())
        ncx.AddNavPoint(entry.label, entry.href, entry.level);
    ncx.AddStartWhenEmpty(QStringLiteral("part0000.xhtml"));
    if (!NavigationDocuments::WriteNav(contentFolder + u'/' + package.navDocument, book.title, book.language,
                                       splitter.Toc())
        || !ncx.Save(contentFolder + u'/' + package.ncx))
        return Fail(WriteFailure(QStringLiteral("the table of contents"), contentFolder));
    if (!package.Write(bookFolder))
        return Fail(WriteFailure(QStringLiteral("the package document"), bookFolder));
    StageDone("package");
    engine.TickJobProgress();
    return StillRunning();
}

bool ConversionPipeline::ZipReflow()
{
    // A handful of files: written here rather than by three archiver runs.
    // "mimetype" first and stored, the container next, then the content;
    // pictures are stored (they do not shrink), the text deflated.
    ZipWriter zip(tempEpub);
    if (!zip.Open())
        return Fail(WriteFailure(QStringLiteral("the EPUB"), bookWork, zip.Error()));
    QStringList names = {QStringLiteral("mimetype"), QStringLiteral("META-INF/container.xml")};
    QStringList content = QDir(contentFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : content)
        names << QStringLiteral("OEBPS/") + name;
    for (const QString& name : names) {
        QFile in(bookFolder + u'/' + name);
        if (!in.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("cannot read %1 of the new EPUB: %2").arg(name, in.errorString()));
        const QString type = MediaTypeOf(name);
        const bool compress = name != u"mimetype" && !type.startsWith(u"image/");
        if (!zip.Add(name, in.readAll(), compress))
            return Fail(WriteFailure(QStringLiteral("the EPUB"), bookWork, zip.Error()));
    }
    if (!zip.Finish())
        return Fail(WriteFailure(QStringLiteral("the EPUB"), bookWork, zip.Error()));
    StageDone("archive");
    return StillRunning();
}
