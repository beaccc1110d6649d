/*
 * Drives TargetWriter through Open, Write and Commit in a real temporary folder and checks the
 * result from outside. It covers whether a file that appeared during the write is replaced only
 * when Commit allows it, and whether a symbolic link at the target is replaced rather than
 * followed. It also checks which permission bits the finished file gets, and that a writer dropped
 * before Commit or failing to Open leaves nothing behind. The helpers read, write and stat files
 * directly, so no check goes through the writer itself.
 */
#include "engine/TargetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing target compares unequal to
// any expected content.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps the permission bits plus setuid, setgid and sticky and drops the file type; a failed stat
// gives 0, which matches none of the expected modes.
mode_t ModeOf(const QString& path)
{
    struct stat info;
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Only the target is left in the folder: no temporary file.
QStringList Entries(const QString& folder)
{
    // Hidden and System are included so that a dot-prefixed or special staging file would show up
    // too.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

TEST(TargetWriter, NeverReplacesWhatAppearedUnlessAllowed)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        QTemporaryDir dir;
        const QString target = dir.filePath("book.epub");
        TargetWriter writer(target);
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("new book"));
        // Written after Open, so the target exists when Commit runs although it did not when the
        // writer started.
        Put(target, "another program's book"); // written meanwhile
        // Commit reports success only when replacing is allowed; when refused, the other program's
        // file stays and TargetExists reports it.
        EXPECT_EQ(writer.Commit(replace), replace);
        EXPECT_EQ(writer.TargetExists(), !replace);
        EXPECT_EQ(ReadAll(target), replace ? QByteArray("new book") : QByteArray("another program's book"));
        EXPECT_EQ(Entries(dir.path()), QStringList{"book.epub"});
    }
}

TEST(TargetWriter, ReplacesALinkAsALinkNeverWhatItPointsTo)
{
    QTemporaryDir dir;
    const QString other = dir.filePath("other.txt");
    const QString target = dir.filePath("book.epub");
    Put(other, "someone's file");
    // The target is a symbolic link to another file in the same folder.
    ASSERT_TRUE(QFile::link(other, target));
    TargetWriter writer(target);
    ASSERT_TRUE(writer.Open() && writer.Write("new book") && writer.Commit(true));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(ReadAll(target), QByteArray("new book"));
    EXPECT_EQ(ReadAll(other), QByteArray("someone's file"));
}

TEST(TargetWriter, ANewFileFollowsTheUmaskAReplacedOneKeepsItsMode)
{
    // umask returns the previous mask, which is kept so it can be restored after the cases.
    const mode_t saved = umask(0);
    const struct {
        mode_t umask;
        mode_t existing; // 0: no file there yet
        mode_t expected;
    } cases[] = {
        {077, 0, 0600},
        {022, 0, 0644},
        {002, 0, 0664},
        {022, 0640, 0640},
    };
    // Each new-file case expects 0666 with the umask's bits cleared, e.g. 0666 & ~022 = 0644 and
    // 0666 & ~077 = 0600; the last case already has a file at 0640, which Commit(true) must keep
    // despite umask 022.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        umask(c.umask);
        QTemporaryDir dir;
        const QString target = dir.filePath("book.epub");
        if (c.existing) {
            Put(target, "old");
            ASSERT_EQ(chmod(QFile::encodeName(target).constData(), c.existing), 0);
        }
        TargetWriter writer(target);
        ASSERT_TRUE(writer.Open() && writer.Write("new") && writer.Commit(c.existing != 0));
        EXPECT_EQ(ModeOf(target), c.expected);
    }
    umask(saved);
}

TEST(TargetWriter, AnUnfinishedFileLeavesNothing)
{
    QTemporaryDir dir;
    {
        // Destroyed at the end of this block without Commit.
        TargetWriter writer(dir.filePath("book.epub"));
        ASSERT_TRUE(writer.Open());
        ASSERT_TRUE(writer.Write("half a book"));
    }
    EXPECT_TRUE(Entries(dir.path()).isEmpty());

    // The parent folder does not exist, so Open fails and ErrorString gives the system's text for
    // that error.
    TargetWriter writer(dir.filePath("missing/book.epub"));
    EXPECT_FALSE(writer.Open());
    EXPECT_EQ(writer.ErrorString(), "No such file or directory");
}
