#include "engine/ConversionPipeline.h"

#include "base/Paths.h"
#include "engine/PipelineEngine.h"
#include "engine/TargetWriter.h"
#include "epub/EpubStructureCheck.h"
#include "epub/MetaValues.h"
#include "epub/TitlePage.h"
#include "route/BookRoute.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>

Q_LOGGING_CATEGORY(lcPipeline, "tavistel.pipeline", QtWarningMsg)

namespace {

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

// The one line of a tool's output that says why it failed.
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

ConversionPipeline::ConversionPipeline(PipelineEngine& engine, BookRoute& route, QString source, QString target)
    : engine(engine)
    , route(route)
    , source(std::move(source))
    , target(std::move(target))
{
    book.sourceName = FileNameOf(this->source);
    book.fileTitle = FileTitle(this->source);
}

ConversionPipeline::~ConversionPipeline()
{
    if (!book.work.isEmpty())
        RemoveFolderTree(book.work);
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

bool ConversionPipeline::StillRunning()
{
    if (engine.Converting())
        return true;
    return Fail(QStringLiteral("stopped"));
}

void ConversionPipeline::StageDone(const char* stage)
{
    const double seconds = static_cast<double>(stageClock.nsecsElapsed()) / 1e9;
    engine.StageTimed(QString::fromLatin1(stage), seconds);
    stageClock.restart();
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
    const bool ran = engine.RunCommand(command, limit, workClaim.Fd());
    const ToolRunReport& report = engine.LastCommand();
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
    engine.TickProgress();

    bool done = CheckTargetFolder() && (!route.NeedsTemplates() || CheckTemplates()) && CopySource() && MakeHtml();
    BookRoute* used = done ? BookRouteFor() : nullptr;
    done = used && used->Build(book, *this) && CheckStructure() && used->Archive(book, *this) && WriteTarget();

    if (picturesLeftOut > kPicturesNamed) {
        engine.Notice(QStringLiteral("%1: %2 more pictures were left out")
                          .arg(book.sourceName)
                          .arg(picturesLeftOut - kPicturesNamed));
    }
    // Everything the book left behind goes with its folder.
    if (!book.work.isEmpty() && RemoveFolderTree(book.work) == 0)
        book.work.clear();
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
    const QFileInfo file(source);
    if (!file.exists())
        return Fail(QStringLiteral("the book does not exist"));
    if (!file.isFile())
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
    for (int attempt = 0; attempt < 16 && book.work.isEmpty(); ++attempt) {
        const QString candidate = MakeTempPath(QStringLiteral("tmpmobi"));
        if (candidate.isEmpty())
            return Fail(QStringLiteral("cannot make a working folder in %1").arg(WorkingFolder()));
        if (QDir().mkdir(candidate)) {
            book.work = candidate;
            workClaim.Claim(book.work);
        }
    }
    if (book.work.isEmpty())
        return FailToWrite(QStringLiteral("the working folder in %1").arg(WorkingFolder()), WorkingFolder());

    book.mobiCopy = book.work + QStringLiteral("/book.mobi");
    book.htmlFolder = book.work + QStringLiteral("/html");
    book.html = book.htmlFolder + QStringLiteral("/book.html");
    book.bookFolder = book.work + QStringLiteral("/epub");
    book.contentFolder = book.bookFolder + QStringLiteral("/OEBPS");
    book.epub = book.work + QStringLiteral("/book.epub");

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read the book: %1").arg(in.errorString()));
    // A file that is no book (a film renamed .azw) is not copied whole
    // before it is refused.
    const qint64 limit = LooksLikeMobi(in.peek(78)) ? -1 : kForeignHeadBytes;
    QFile out(book.mobiCopy);
    if (!out.open(QIODevice::WriteOnly))
        return FailToWrite(QStringLiteral("the working copy"), book.work, out.errorString());
    const CopyEnd end = CopyAll(
        in, [&out](const QByteArray& chunk) { return out.write(chunk) == chunk.size(); },
        [this] { return !engine.Converting(); }, limit);
    switch (end) {
    case CopyEnd::Stopped: return StillRunning();
    case CopyEnd::ReadFailed: return Fail(QStringLiteral("cannot read the book: %1").arg(in.errorString()));
    case CopyEnd::WriteFailed: return FailToWrite(QStringLiteral("the working copy"), book.work, out.errorString());
    case CopyEnd::Done: break;
    }
    if (!out.flush())
        return FailToWrite(QStringLiteral("the working copy"), book.work, out.errorString());
    out.close();
    StageDone("copy");
    engine.TickProgress();
    return StillRunning();
}

bool ConversionPipeline::MakeHtml()
{
    QStringList arguments = {book.mobiCopy, book.htmlFolder};
    if (route.KeepsMarkup())
        arguments.prepend(QStringLiteral("--reflow"));
    if (!RunTool(QStringLiteral("mobi2html"), arguments, book.mobiCopy))
        return false;
    if (!QFileInfo(book.html).isFile())
        return Fail(QStringLiteral("mobi2html wrote no HTML"));
    // Read and cleaned once, from the head, for both routes: the PDF step
    // loses most of the metadata and garbles some.
    const BookMetadata said = BookMetadata::Read(book.html);
    book.metadata = said.Cleaned(book.fileTitle);
    book.saysNothing = said.IsEmpty();
    // The package keeps the language the book declares; its text is marked
    // with the one it is written in, which readers hyphenate and set by.
    if (const QString used = book.metadata.ContentLanguage(); used != book.metadata.language) {
        Notice(QStringLiteral("%1: the book declares the language %2, but its text is %3; its pages are marked %4")
                   .arg(book.sourceName, book.metadata.language,
                        QLocale::languageToString(QLocale::codeToLanguage(used)), used));
    }
    if (!said.printedPdf.isEmpty()) {
        book.printedPdf = book.htmlFolder + u'/' + FileNameOf(said.printedPdf);
        if (!QFileInfo(book.printedPdf).isFile())
            return Fail(QStringLiteral("mobi2html wrote no PDF of the print replica"));
    }
    StageDone("mobi2html");
    engine.TickProgress();
    return true;
}

BookRoute* ConversionPipeline::BookRouteFor()
{
    if (book.printedPdf.isEmpty() || !route.KeepsMarkup())
        return &route;
    if (!printRoute) {
        Fail(QStringLiteral("the book is a print replica, which only the page layout converts"));
        return nullptr;
    }
    if (printRoute->NeedsTemplates() && !CheckTemplates())
        return nullptr;
    Notice(QStringLiteral("%1: the book is a print replica, which keeps its printed pages: it is converted as pages")
               .arg(book.sourceName));
    return printRoute;
}

bool ConversionPipeline::CheckStructure()
{
    // A book ends finished only when the validator would take it: what the
    // cleaning missed fails the book with its place, and the target stays.
    EpubStructureCheck check;
    if (!check.Check(book.bookFolder))
        return Fail(QStringLiteral("the EPUB would not be valid: %1").arg(check.Problem()));
    StageDone("check");
    return StillRunning();
}

bool ConversionPipeline::WriteTarget()
{
    // Written beside the target under a temporary name and renamed over it
    // only when complete: an existing book is never lost or half-written.
    const QString folder = TargetFolder();
    QFile in(book.epub);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read the new EPUB: %1").arg(in.errorString()));
    TargetWriter out(target);
    if (!out.Open())
        return FailToWrite(target, folder, out.ErrorString());
    const CopyEnd end = CopyAll(
        in, [&out](const QByteArray& chunk) { return out.Write(chunk); }, [this] { return !engine.Converting(); });
    switch (end) {
    case CopyEnd::Stopped: return StillRunning();
    case CopyEnd::ReadFailed: return Fail(QStringLiteral("cannot read the new EPUB: %1").arg(in.errorString()));
    case CopyEnd::WriteFailed: return FailToWrite(target, folder, out.ErrorString());
    case CopyEnd::Done: break;
    }
    if (!StillRunning())
        return false;
    // Only a target the user agreed to replace is replaced: one that another
    // program wrote while this book converted is kept.
    if (!out.Commit(engine.MayReplace())) {
        if (out.TargetExists())
            return Fail(QStringLiteral("%1 was written by another program meanwhile; it is kept").arg(target));
        return FailToWrite(target, folder, out.ErrorString());
    }
    StageDone("target");
    engine.TickProgress();
    return true;
}

void ConversionPipeline::PictureLeftOut(const QString& picture, const QString& why)
{
    // A book of many broken pictures gets a few lines, not one for each:
    // the rest are counted at its end.
    if (++picturesLeftOut <= kPicturesNamed)
        engine.Notice(QStringLiteral("%1: the picture %2 was left out: %3").arg(book.sourceName, picture, why));
}

std::optional<PictureReport> ConversionPipeline::FitPictures(const QString& mode, const QString& input)
{
    // The tool works inside the book's own folder: nothing it might still
    // name by a relative path lies outside the book.
    const QString reportPath = book.work + QStringLiteral("/pictures.json");
    if (!RunToolWithin(QStringLiteral("fitpictures"), {{mode, input, reportPath}}, PictureTimeLimitMs(book.htmlFolder),
                       book.htmlFolder))
        return std::nullopt;
    std::optional<PictureReport> report = PictureReport::Read(reportPath);
    QFile::remove(reportPath);
    if (!report)
        Fail(QStringLiteral("fitpictures wrote no report"));
    return report;
}

QByteArray ConversionPipeline::LastToolOutput() const
{
    return engine.LastCommand().output;
}

void ConversionPipeline::Notice(const QString& text)
{
    engine.Notice(text);
}

void ConversionPipeline::Tick()
{
    engine.TickProgress();
}
