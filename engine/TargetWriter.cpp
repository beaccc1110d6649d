/*
 * Puts a finished book in place in three calls: Open, then Write as often as needed, then Commit.
 * Open creates a new, exclusively named temporary file in the target's folder. Commit syncs and
 * closes it, then renames it onto the target. Each failure goes through Fail, which stores the
 * errno that ErrorString reports. Discard, which Open, a failed Commit and the destructor all
 * call, closes the descriptor and unlinks the temporary file.
 */
#include "engine/TargetWriter.h"

#include "base/Paths.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// Puts `from` at `to` unless an entry exists there; 0 or an errno value.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    // RENAME_NOREPLACE fails with EEXIST when the target exists. EINVAL and ENOSYS mean this kind
    // of rename is unavailable, so the hard link is tried instead.
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that kind of rename: a hard link is made only
    // when nothing is there either.
    if (link(from.constData(), to.constData()) == 0) {
        // Once the link exists, the target name holds the data, so the temporary name is dropped.
        unlink(from.constData());
        return 0;
    }
    return errno;
}

} // namespace

TargetWriter::TargetWriter(QString target)
    : target(std::move(target))
{
}

TargetWriter::~TargetWriter()
{
    Discard();
}

bool TargetWriter::Fail(int error)
{
    lastError = error;
    return false;
}

void TargetWriter::Discard()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
    if (!temporary.isEmpty())
        unlink(Bytes(temporary).constData());
    temporary.clear();
}

QString TargetWriter::ErrorString() const
{
    return lastError ? QString::fromLocal8Bit(std::strerror(lastError)) : QString();
}

bool TargetWriter::Open()
{
    Discard();
    const QString folder = ParentFolder(target);
    // A folder of "/home/u" gives "/home/u/.tavistel-" and "/" gives "/.tavistel-". An empty
    // folder gives a name relative to the current folder.
    const QString prefix = (folder.isEmpty()                   ? QString()
                                : folder == QLatin1String("/") ? folder
                                                               : folder + '/')
        + QStringLiteral(".tavistel-");
    // Only a name clash (EEXIST) is retried, at most 16 times. Any other error ends Open.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate
            = prefix + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".part");
        // 0666 before the umask: the mode a new file of the user gets.
        fd = open(Bytes(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary = candidate;
            break;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    if (fd < 0)
        return Fail(EEXIST);
    struct stat old;
    // lstat does not follow a symbolic link, so the mode is copied only from a regular file at the
    // target. The mask keeps the permission, setuid, setgid and sticky bits.
    if (lstat(Bytes(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        fchmod(fd, old.st_mode & 07777);
    return true;
}

bool TargetWriter::Write(const QByteArray& data)
{
    if (fd < 0)
        return Fail(EBADF);
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 makes no progress, so it is reported as ENOSPC rather than
        // looping.
        if (n <= 0)
            return Fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    return true;
}

bool TargetWriter::Commit(bool replace)
{
    if (fd < 0)
        return Fail(EBADF);
    // Whole on disk before it takes the target's name.
    const bool synced = fsync(fd) == 0 || errno == EINVAL;
    const int syncError = errno;
    const bool closed = close(fd) == 0;
    const int closeError = errno;
    fd = -1;
    if (!synced || !closed) {
        Discard();
        return Fail(!synced ? syncError : closeError);
    }
    const QByteArray from = Bytes(temporary);
    const QByteArray to = Bytes(target);
    const int error
        = replace ? (std::rename(from.constData(), to.constData()) == 0 ? 0 : errno) : RenameNoReplace(from, to);
    if (error != 0) {
        targetExists = error == EEXIST;
        Discard();
        return Fail(error);
    }
    // After a successful rename the temporary name is no longer ours, so clearing it keeps the
    // destructor's Discard from unlinking it.
    temporary.clear();
    return true;
}
