#include "engine/WorkFolderClaim.h"

#include "base/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char kOwnerFile[] = "/.owner";

int LockOwnerFile(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QLatin1String(kOwnerFile));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

WorkFolderClaim::~WorkFolderClaim()
{
    Release();
}

bool WorkFolderClaim::Claim(const QString& folder)
{
    Release();
    // The owner file takes its name only once it is locked: another run that
    // sees it never finds it free while this one is still taking it, and so
    // never removes a folder being set up (until then the folder is new,
    // which keeps it too).
    const QByteArray taking = QFile::encodeName(folder + QLatin1String(kOwnerFile) + QLatin1String(".new"));
    const int fd = ::open(taking.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0
        || ::rename(taking.constData(), QFile::encodeName(folder + QLatin1String(kOwnerFile)).constData()) != 0) {
        ::close(fd);
        ::unlink(taking.constData());
        return false;
    }
    lockFd = fd;
    return true;
}

void WorkFolderClaim::Release()
{
    if (lockFd >= 0)
        ::close(lockFd);
    lockFd = -1;
}

int WorkFolderClaim::RemoveAbandoned(const QString& workingFolder, const QString& prefix)
{
    if (workingFolder.isEmpty())
        return 0; // never the current folder
    const QDateTime settled = QDateTime::currentDateTimeUtc().addSecs(-60);
    int removed = 0;
    const QFileInfoList entries
        = QDir(workingFolder)
              .entryInfoList({prefix + QLatin1Char('*')},
                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const QString folder = entry.absoluteFilePath();
        const bool claimed = QFileInfo::exists(folder + QLatin1String(kOwnerFile));
        if (!claimed && entry.lastModified().toUTC() > settled)
            continue;
        const int fd = claimed ? LockOwnerFile(folder) : -1;
        if (claimed && fd < 0)
            continue; // its owner is alive
        if (RemoveFolderTree(folder) == 0)
            ++removed;
        if (fd >= 0)
            ::close(fd);
    }
    return removed;
}
