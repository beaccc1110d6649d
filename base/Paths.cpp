/*
 * Splits, joins and renames paths as text, finds the tool folder and the per-user working folder,
 * names temporary files there, and quotes tool commands for sh. The tool folder override is shared
 * state guarded by a mutex. MakeTempPath builds on WorkingFolder and PathFits, and the splitting
 * helpers all depend on LastSeparator, which picks its separators by whether the path holds a "/".
 */
#include "base/Paths.h"

#include "base/AsciiCase.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex toolFolderMutex;
QString toolFolderOverride;

bool IsWindowsStyle(const QString& path)
{
    // A path with no "/" at all counts as written the Windows way, so its "\" separates: "a\b"
    // splits there, "x/a\b" does not.
    return !path.contains(QLatin1Char('/'));
}

bool IsSeparator(QChar c, bool windowsStyle)
{
    return c == QLatin1Char('/') || (windowsStyle && c == QLatin1Char('\\'));
}

// Index of the last separator at or before `from`, or -1.
qsizetype LastSeparator(const QString& path, qsizetype from)
{
    const bool windowsStyle = IsWindowsStyle(path);
    for (qsizetype i = from; i >= 0; --i) {
        if (IsSeparator(path.at(i), windowsStyle))
            return i;
    }
    return -1;
}

QString ExecutableFolder()
{
    // applicationDirPath needs an application object. Without one, the Linux link /proc/self/exe
    // names the running binary, and the current folder serves when that link cannot be read.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

std::int64_t TickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool PathFits(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // Lengths are counted in encoded bytes, not characters: a name of 200 "é" letters is 400 UTF-8
    // bytes and does not fit.
    if (bytes.isEmpty() || bytes.size() >= kPathMaxBytes)
        return false;
    for (const QByteArray& name : bytes.split('/')) {
        if (name.size() > kNameMaxBytes)
            return false;
    }
    return true;
}

QString ToolFolder()
{
    {
        QMutexLocker lock(&toolFolderMutex);
        if (!toolFolderOverride.isEmpty())
            return toolFolderOverride;
    }
    return ExecutableFolder() + QStringLiteral("/core/");
}

void SetToolFolder(const QString& folder)
{
    QMutexLocker lock(&toolFolderMutex);
    toolFolderOverride = folder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        toolFolderOverride += QLatin1Char('/');
}

QString ToolPath(const QString& toolName)
{
    return ToolFolder() + toolName;
}

namespace {

// A folder of ours in a folder everyone may write to: made private here, or,
// when the name is taken, used only if it is a real folder (not a link) that
// this user owns and no one else may write into.
bool IsPrivateFolderOfOurs(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (mkdir(name.constData(), 0700) == 0)
        return true;
    struct stat entry;
    // lstat does not follow links, so a link placed under the name fails S_ISDIR; the owner and
    // the group/other write bits are then checked on the entry itself.
    return errno == EEXIST && lstat(name.constData(), &entry) == 0 && S_ISDIR(entry.st_mode) && entry.st_uid == getuid()
        && (entry.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString PrivateTempFolder()
{
    const QString first = QDir::tempPath() + QStringLiteral("/Corvid-") + QString::number(getuid());
    // Ten names are tried, Corvid-<uid> and then -1 to -9. When all of them are unusable, the
    // result is empty and callers get no working folder.
    for (int n = 0; n < 10; ++n) {
        const QString candidate = n == 0 ? first : first + QLatin1Char('-') + QString::number(n);
        if (IsPrivateFolderOfOurs(candidate))
            return candidate;
    }
    return {};
}

} // namespace

QString WorkingFolder()
{
    // Only an absolute XDG_CACHE_HOME counts, as the XDG rules say.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache)) {
        // Without a home (a service, `env -i`) the cache would land at the
        // root: the system's temporary folder serves, one folder per user.
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home) || home == QLatin1String("/"))
            return PrivateTempFolder();
        cache = home + QStringLiteral("/.cache");
    }
    while (cache.size() > 1 && cache.endsWith(QLatin1Char('/')))
        cache.chop(1);
    return cache + QStringLiteral("/Corvid");
}

QString MakeTempPath(const QString& prefix)
{
    // Two names made within one millisecond would collide; the last value
    // handed out is bumped instead.
    static std::atomic<std::int64_t> lastTick{0};
    std::int64_t tick = TickCount();
    std::int64_t last = lastTick.load();
    // When the exchange fails, `last` is reloaded with the stored value and the bump is redone, so
    // two callers reading tick 1000 get 1000 and 1001.
    do {
        if (tick <= last)
            tick = last + 1;
    } while (!lastTick.compare_exchange_weak(last, tick));

    const QString folder = WorkingFolder();
    if (folder.isEmpty())
        return {};
    QDir().mkpath(folder); // a failure shows when a file in it cannot be made
    // Only the low 32 bits are kept, read as signed: tick 3000000000 gives -1294967296, so the
    // name may contain a "-".
    const QString path = folder + QLatin1Char('/') + prefix
        + QString::number(static_cast<std::int32_t>(static_cast<std::uint32_t>(tick)));
    return PathFits(path) ? path : QString();
}

QString ParentFolder(const QString& path)
{
    if (path.size() < 2)
        return {};
    // Starting one character before the end skips a trailing separator: "/a/b/" is searched from
    // "b" and gives "/a".
    const qsizetype sep = LastSeparator(path, path.size() - 2);
    if (sep < 0)
        return {};
    if (sep == 0)
        return QStringLiteral("/");
    return path.left(sep);
}

QString FileNameOf(const QString& path)
{
    if (path.isEmpty())
        return {};
    const qsizetype sep = LastSeparator(path, path.size() - 1);
    // With no separator, sep is -1 and mid(0) is the whole path. A trailing separator gives an
    // empty name: "/a/" gives "".
    return path.mid(sep + 1);
}

QString JoinPath(const QString& base, const QString& relative)
{
    qsizetype up = relative.indexOf(QLatin1String("../"));
    const qsizetype upWindows = relative.indexOf(QLatin1String("..\\"));
    // The earlier of the two spellings wins, and only that first climb is consumed: ("/w/OEBPS",
    // "x/../y") gives "/w/y".
    if (up < 0 || (upWindows >= 0 && upWindows < up))
        up = upWindows;
    if (up < 0)
        return base + u'/' + relative;
    QString parent = ParentFolder(base);
    // ParentFolder gives "/" for a child of the root, and the chop keeps the join from doubling
    // it: ("/w", "../m") gives "/m".
    if (parent.endsWith(u'/'))
        parent.chop(1);
    return parent + u'/' + relative.mid(up + 3);
}

QString FolderOfPath(const QString& path)
{
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isDir())
        return path;
    // A missing path or a file falls through to ParentFolder, so "/w/new.epub" gives "/w" whether
    // or not it exists.
    return ParentFolder(path);
}

QString ReplaceExtension(const QString& path, const QString& extension)
{
    QString result = path;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep = path.isEmpty() ? -1 : LastSeparator(path, path.size() - 1);
    // A dot before the last separator belongs to a folder, not an extension: "d.x/book" with
    // "epub" gives "d.x/book.epub".
    if (dot >= 0 && dot > sep) {
        const QString current = path.mid(dot + 1);
        if (!extension.isEmpty() && current.size() == extension.size()) {
            if (FoldAscii(current) == FoldAscii(extension))
                return result;
        }
        result.truncate(dot);
    }
    if (!extension.isEmpty())
        result += QLatin1Char('.') + extension;
    return result;
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // QFileInfo::exists follows links and is false for a dangling one; isSymLink still catches
    // that case.
    return info.exists() || info.isSymLink();
}

int RemoveFolderTree(const QString& folder)
{
    if (folder.isEmpty() || !PathFits(folder))
        return 1;
    const QFileInfo info(folder);
    // isSymLink is tested first because isDir follows links; removing recursively through a link
    // would empty the folder it points to.
    if (info.isSymLink() || !info.isDir())
        return 1;
    return QDir(folder).removeRecursively() ? 0 : 2;
}

bool WriteWorkFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    const bool ok
        = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
    if (!ok && error)
        *error = file.errorString();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

QString ShellQuote(const QString& word)
{
    QString quoted = word;
    // Each quote ends the quoted run, adds an escaped quote and reopens the run: it's becomes
    // 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString BuildToolCommand(const QString& toolPath, const QStringList& arguments)
{
    QString command = ShellQuote(toolPath);
    for (const QString& argument : arguments)
        command += QLatin1Char(' ') + ShellQuote(argument);
    return command;
}

QString BuildToolCommand(const QString& toolPath, const QStringList& options, const QString& input,
                         const QString& output)
{
    return BuildToolCommand(toolPath, QStringList(options) << input << output);
}
