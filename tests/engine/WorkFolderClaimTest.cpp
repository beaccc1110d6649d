/*
 * Checks both sides of WorkFolderClaim on real folders. A claim held by a live run protects a book
 * folder, and RemoveAbandoned deletes only folders with the given prefix that no live claim holds
 * and that either carry an owner file or are old. The second test runs a sweeper thread against
 * folders being made and claimed, to show that a fresh folder survives the gap before its claim.
 */
#include "engine/WorkFolderClaim.h"

#include "base/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utime.h>

#include <atomic>
#include <thread>

namespace {

QString MakeFolder(const QTemporaryDir& dir, const QString& name, bool withOwnerFile)
{
    // Each folder gets a subfolder and a file, so removal must take a whole tree; the optional
    // .owner file stands for a claim whose run has died.
    const QString folder = dir.filePath(name);
    EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/html")));
    QFile(folder + QStringLiteral("/book.mobi")).open(QIODevice::WriteOnly);
    if (withOwnerFile)
        QFile(folder + QStringLiteral("/.owner")).open(QIODevice::WriteOnly);
    return folder;
}

void MakeOld(const QString& folder)
{
    // Sets both the access time and the modification time an hour back.
    const time_t old = QDateTime::currentDateTimeUtc().addSecs(-3600).toSecsSinceEpoch();
    const utimbuf times{old, old};
    ASSERT_EQ(utime(QFile::encodeName(folder).constData(), &times), 0);
}

} // namespace

TEST(WorkFolderClaim, OnlyFoldersNoLiveRunClaimsAreRemoved)
{
    QTemporaryDir dir;
    const QString live = MakeFolder(dir, QStringLiteral("tmpmobi1"), false);
    WorkFolderClaim claim;
    ASSERT_TRUE(claim.Claim(live));
    // Aged after the claim, so that only the claim keeps it.
    MakeOld(live);

    const QString killedRun = MakeFolder(dir, QStringLiteral("tmpmobi2"), true);  // lock died with it
    const QString beingMade = MakeFolder(dir, QStringLiteral("tmpmobi3"), false); // not claimed yet
    const QString oldUnclaimed = MakeFolder(dir, QStringLiteral("tmpmobi4"), false);
    MakeOld(oldUnclaimed);
    const QString other = MakeFolder(dir, QStringLiteral("keepme"), true);

    // The killed run's folder and the old unclaimed one go, giving 2; the fresh unclaimed folder
    // and the one without the prefix stay.
    EXPECT_EQ(WorkFolderClaim::RemoveAbandoned(dir.path(), QStringLiteral("tmpmobi")), 2);
    EXPECT_TRUE(QDir(live).exists());
    EXPECT_FALSE(QDir(killedRun).exists());
    EXPECT_TRUE(QDir(beingMade).exists());
    EXPECT_FALSE(QDir(oldUnclaimed).exists());
    EXPECT_TRUE(QDir(other).exists());

    claim.Release();
    // Once released, and being old, the live folder is abandoned too.
    EXPECT_EQ(WorkFolderClaim::RemoveAbandoned(dir.path(), QStringLiteral("tmpmobi")), 1);
    EXPECT_FALSE(QDir(live).exists());
}

TEST(WorkFolderClaim, AFolderBeingClaimedIsNeverTakenForAbandoned)
{
    // Two runs share the working folder: one sets up its book folders while
    // the other clears what killed runs left. A folder must survive the
    // moment between its making and its claim.
    QTemporaryDir dir;
    std::atomic<bool> done{false};
    // Sweeps without pause until the main loop sets done.
    std::thread sweeper([&] {
        while (!done)
            WorkFolderClaim::RemoveAbandoned(dir.path(), QStringLiteral("tmpmobi"));
    });
    int lost = 0;
    for (int i = 0; i < 10000; ++i) {
        const QString folder = dir.filePath(QStringLiteral("tmpmobi%1").arg(i));
        ASSERT_TRUE(QDir().mkdir(folder));
        WorkFolderClaim claim;
        // A folder counts as lost if the claim fails or the sweeper deleted the folder first.
        if (!claim.Claim(folder) || !QDir(folder).exists())
            ++lost;
        claim.Release();
        RemoveFolderTree(folder);
    }
    done = true;
    sweeper.join();
    EXPECT_EQ(lost, 0);
}
