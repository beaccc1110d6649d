/*
 * Checks the path helpers against real files, folders, environment variables and a shell:
 * splitting and renaming paths, choosing a private working folder, length limits, removing trees
 * without following links, whole-file writes and shell quoting of tool commands. WorkingFolder
 * gives different results within one test as XDG_CACHE_HOME, HOME or TMPDIR change, so those tests
 * set the variables before each call and put them back at the end. CacheHome and Touch are the
 * shared helpers; each test otherwise builds its own temporary folders.
 */
#include "base/Paths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace {

// Points XDG_CACHE_HOME at a fresh temporary folder for the object's lifetime. Members are built
// before the constructor body runs, so `saved` holds the value from before the change; the
// destructor restores it and unsets the variable when it was absent, since a null QByteArray means
// unset while an empty one is a set but empty value.
struct CacheHome {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("XDG_CACHE_HOME");
    CacheHome() { qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path())); }
    ~CacheHome()
    {
        if (saved.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", saved);
    }
};

// Creates an empty file at path. ASSERT_TRUE inside a void helper returns only from Touch on
// failure; the calling test goes on, with the failure and the path recorded.
void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(Paths, SplitsAtSeparatorsWithTheRootCounting)
{
    // The cases pin the rules: the root "/" counts as a parent but never as a name, a trailing
    // separator leaves an empty name, a bare name has an empty parent, and backslashes separate in
    // a drive-letter path and in one starting with a backslash (whose parent is reported as "/"),
    // yet stay inside the name of a path written with "/".
    struct Case {
        const char16_t* path;
        const char16_t* parent;
        const char16_t* name;
    } cases[] = {
        {u"/books/story.azw", u"/books", u"story.azw"},
        {u"/story.azw", u"/", u"story.azw"},
        {u"story.azw", u"", u"story.azw"},
        {u"/books/sub/", u"/books", u""},
        {u"/", u"", u""},
        {u"", u"", u""},
        {u"D:\\Books\\story.azw", u"D:\\Books", u"story.azw"},
        {u"D:\\a.azw", u"D:", u"a.azw"},
        {u"\\book.azw", u"/", u"book.azw"},
        // A POSIX path: the backslash belongs to the name.
        {u"/in/back\\slash.azw", u"/in", u"back\\slash.azw"},
        {u"/in/\u00dcn\u00efc\u00f8d\u00e9 \u66f8.azw", u"/in", u"\u00dcn\u00efc\u00f8d\u00e9 \u66f8.azw"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        EXPECT_EQ(ParentFolder(path), QString::fromUtf16(c.parent)) << path.toStdString();
        EXPECT_EQ(FileNameOf(path), QString::fromUtf16(c.name)) << path.toStdString();
    }
}

TEST(Paths, ReplacesOnlyTheExtensionOfTheFileName)
{
    // An extension equal apart from case is left as written ("book.EPUB" stays), a dot in a folder
    // name is no extension, a trailing dot is reused rather than doubled, only the last dot of
    // "My.Novel.azw" counts, and an empty extension removes the dot too.
    struct Case {
        const char* path;
        const char* extension;
        const char* result;
    } cases[] = {
        {"/out/book.azw", "epub", "/out/book.epub"},
        {"/out/book.EPUB", "epub", "/out/book.EPUB"},
        {"/out.d/book", "epub", "/out.d/book.epub"},
        {"/out/book.", "epub", "/out/book.epub"},
        {"/out/My.Novel.azw", "epub", "/out/My.Novel.epub"},
        {"/out/book.azw", "", "/out/book"},
        {"E:\\out.d\\book", "epub", "E:\\out.d\\book.epub"},
        {"E:\\out\\book.azw", "epub", "E:\\out\\book.epub"},
        {"book.azw", "html", "book.html"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceExtension(QString::fromUtf8(c.path), QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.result))
            << c.path;
}

TEST(Paths, MakesUniqueTempNamesInTheCacheFolder)
{
    CacheHome home;
    // Two calls with the same prefix must give different names inside <cache>/Corvid, and the
    // folder must exist afterwards.
    const QString first = MakeTempPath(QStringLiteral("tmpmobi"));
    const QString second = MakeTempPath(QStringLiteral("tmpmobi"));
    const QString folder = home.dir.path() + QStringLiteral("/Corvid");
    EXPECT_EQ(WorkingFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(first.startsWith(folder + QStringLiteral("/tmpmobi")));
    EXPECT_NE(first, second);
    bool ok = false;
    // Skips the folder and the 8 characters of "/tmpmobi": for ".../Corvid/tmpmobi123" the rest
    // "123" must parse as an integer, so the unique part is a plain number.
    first.mid(folder.size() + 8).toInt(&ok);
    EXPECT_TRUE(ok) << first.toStdString();

    // A relative XDG_CACHE_HOME is ignored.
    qputenv("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(WorkingFolder(), QDir::homePath() + QStringLiteral("/.cache/Corvid"));

    // No home either: the system's temporary folder, never "/.cache".
    const QByteArray savedHome = qgetenv("HOME");
    // An empty HOME and the root "/" both count as no home, as does an unset one below; the
    // fallback name is "Corvid-" followed by the numeric user id.
    for (const char* value : {"", "/"}) {
        qputenv("HOME", value);
        EXPECT_EQ(WorkingFolder(), QDir::tempPath() + QStringLiteral("/Corvid-%1").arg(getuid())) << value;
    }
    qunsetenv("HOME");
    EXPECT_EQ(WorkingFolder(), QDir::tempPath() + QStringLiteral("/Corvid-%1").arg(getuid()));
    qputenv("HOME", savedHome);
}

TEST(Paths, RefusesPathsBeyondTheSystemLimits)
{
    EXPECT_TRUE(PathFits(QStringLiteral("/a/b.azw")));
    EXPECT_FALSE(PathFits(QString()));
    // One name of 256 characters is refused while 255 is accepted, so a single name is capped at
    // 255 units; the next pair shows those units are encoded bytes, not characters.
    EXPECT_FALSE(PathFits(QLatin1Char('/') + QString(256, QLatin1Char('n'))));
    EXPECT_TRUE(PathFits(QLatin1Char('/') + QString(255, QLatin1Char('n'))));
    // 100 non-ASCII characters are 200 bytes, 150 are 300.
    EXPECT_TRUE(PathFits(QLatin1Char('/') + QString(100, QChar(0xE9))));
    EXPECT_FALSE(PathFits(QLatin1Char('/') + QString(150, QChar(0xE9))));
    // Fifty names of 100 characters, each with its slash, make 5050 characters: every name fits,
    // so this path fails only on its total length.
    QString deep;
    for (int i = 0; i < 50; ++i)
        deep += QLatin1Char('/') + QString(100, QLatin1Char('d'));
    EXPECT_FALSE(PathFits(deep));

    CacheHome home;
    // A 300-character prefix makes the file name itself too long, so MakeTempPath gives an empty
    // path instead of one that could not be created.
    EXPECT_TRUE(MakeTempPath(QString(300, QLatin1Char('p'))).isEmpty());
    // A path that does not fit is refused with 1, the same result as a missing path or a
    // non-folder below.
    EXPECT_EQ(RemoveFolderTree(deep), 1);
}

TEST(Paths, TestsAndRemovesFilesAndFolders)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString tree = root + QStringLiteral("/tree");
    // Builds a tree with a subfolder and a file, a plain file beside it, and an outside folder
    // reached by two links, one at the top and one inside the tree.
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/sub")));
    Touch(tree + QStringLiteral("/sub/f.txt"));
    Touch(root + QStringLiteral("/plain.txt"));
    const QString outside = root + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    Touch(outside + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/inner-link")));

    EXPECT_TRUE(FileExists(tree));
    EXPECT_TRUE(FileExists(root + QStringLiteral("/plain.txt")));
    EXPECT_FALSE(FileExists(root + QStringLiteral("/missing")));
    EXPECT_FALSE(FileExists(QString()));
    // FolderOfPath returns a folder unchanged and a file's parent.
    EXPECT_EQ(FolderOfPath(tree), tree);
    EXPECT_EQ(FolderOfPath(root + QStringLiteral("/plain.txt")), root);

    // RemoveFolderTree returns 1 and removes nothing for a missing path, a plain file or a link
    // given directly, and 0 once it has removed a real folder tree.
    EXPECT_EQ(RemoveFolderTree(root + QStringLiteral("/missing")), 1);
    EXPECT_EQ(RemoveFolderTree(root + QStringLiteral("/plain.txt")), 1);
    EXPECT_TRUE(FileExists(root + QStringLiteral("/plain.txt")));
    EXPECT_EQ(RemoveFolderTree(root + QStringLiteral("/link")), 1);
    EXPECT_EQ(RemoveFolderTree(tree), 0);
    EXPECT_FALSE(FileExists(tree));
    // Links inside the tree are removed, not followed.
    EXPECT_TRUE(FileExists(outside + QStringLiteral("/keep.txt")));
}

TEST(Paths, WritesWorkFilesWholeOrSaysWhyNot)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/part.xhtml");
    // The first write of 5000 bytes leaves a longer file for the short write to replace.
    ASSERT_TRUE(WriteWorkFile(path, QByteArray(5000, 'x')));
    // A shorter text replaces a longer one entirely.
    ASSERT_TRUE(WriteWorkFile(path, "<p>short</p>"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("<p>short</p>"));

    struct Case {
        const char* what;
        QString path;
    };
    // In the first case the file cannot be opened; writes to /dev/full fail for lack of space
    // after opening. Both must return false and fill why.
    const Case failures[] = {
        {"missing folder", dir.path() + QStringLiteral("/none/part.xhtml")},
        {"full disk", QStringLiteral("/dev/full")},
    };
    for (const Case& c : failures) {
        QString why;
        EXPECT_FALSE(WriteWorkFile(c.path, QByteArray(70000, 'x'), &why)) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
    }
}

TEST(Paths, FindsToolsBesideTheProgramUnlessTold)
{
    // Without a setting, tools are looked up in a "core" folder; SetToolFolder overrides it, and
    // an empty string brings the default back.
    EXPECT_TRUE(ToolPath(QStringLiteral("7z")).endsWith(QStringLiteral("/core/7z")));
    EXPECT_TRUE(QDir::isAbsolutePath(ToolFolder()));
    SetToolFolder(QStringLiteral("/opt/tools"));
    EXPECT_EQ(ToolPath(QStringLiteral("7z")), QStringLiteral("/opt/tools/7z"));
    SetToolFolder(QString());
    EXPECT_TRUE(ToolPath(QStringLiteral("7z")).endsWith(QStringLiteral("/core/7z")));
}

TEST(Paths, ToolCommandsReachShellWordForWord)
{
    // The words hold quotes, a command substitution, an apostrophe, a backslash, non-ASCII text,
    // shell metacharacters, an empty word and one starting with a dash.
    const QStringList words = {
        QStringLiteral("a\"b.azw"),
        QStringLiteral("$(touch pwned).azw"),
        QStringLiteral("it's.azw"),
        QStringLiteral("back\\slash.azw"),
        QString::fromUtf16(u"\u00dcn\u00efc\u00f8d\u00e9 \u66f8.azw"),
        QStringLiteral("`id` ;|&<> *?~ 'q' \"\" $HOME"),
        QString(),
        QStringLiteral("-tzip"),
    };
    QTemporaryDir dir;
    QProcess sh;
    sh.setWorkingDirectory(dir.path());
    // printf repeats its "%s\n" format for each remaining argument, one word per line, so the
    // output equals the words joined by line feeds only if each reached printf unchanged, the
    // empty one included.
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"),
              BuildToolCommand(QStringLiteral("printf"), QStringList{QStringLiteral("%s\\n")} + words)});
    ASSERT_TRUE(sh.waitForFinished(5000));
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), words.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The working folder stays empty: the "$(touch pwned)" word was printed, not run.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // Every piece, tool path included, is wrapped in single quotes and joined by single spaces,
    // with the two extra arguments after the list.
    EXPECT_EQ(BuildToolCommand(QStringLiteral("/c/7z"), {QStringLiteral("a"), QStringLiteral("-tzip")},
                               QStringLiteral("/w/b.epub"), QStringLiteral("/w/b/OEBPS")),
              QStringLiteral("'/c/7z' 'a' '-tzip' '/w/b.epub' '/w/b/OEBPS'"));
    // A single quote cannot be escaped inside single quotes, so it closes the quote, adds \' and
    // reopens: it's becomes 'it'\''s'.
    EXPECT_EQ(ShellQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

TEST(Paths, WithoutAHomeTheTemporaryFolderIsUsedOnlyWhenItIsOurs)
{
    // A shared temporary folder: anyone may have put something at our name
    // first, to read our files or to have us remove theirs.
    const QString uid = QString::number(getuid());
    // Each case prepares the name Corvid-<uid> in a fresh TMPDIR, then states which folder
    // WorkingFolder must pick: that name, the name with "-1", or none.
    const struct {
        const char* name;
        std::function<void(const QString& at, const QString& elsewhere)> before;
        const char* expected; // after the temporary folder; empty: none is safe
    } cases[] = {
        {"nothing there", [](const QString&, const QString&) {}, "/Corvid-%1"},
        {"our own private folder",
         [](const QString& at, const QString&) {
             QDir().mkdir(at);
             // 0x7700 sets Qt's owner and user read, write and execute bits and no group or other
             // bits.
             QFile::setPermissions(at, QFile::Permissions(0x7700));
         },
         "/Corvid-%1"},
        {"a link to another folder", [](const QString& at, const QString& elsewhere) { QFile::link(elsewhere, at); },
         "/Corvid-%1-1"},
        {"a folder anyone may write into",
         [](const QString& at, const QString&) {
             QDir().mkdir(at);
             // 0x7777 adds every group and other bit, so anyone may write into it.
             QFile::setPermissions(at, QFile::Permissions(0x7777));
         },
         "/Corvid-%1-1"},
        {"a file", [](const QString& at, const QString&) { Touch(at); }, "/Corvid-%1-1"},
        {"every name a link",
         [](const QString& at, const QString& elsewhere) {
             // The base name and the suffixes -1 to -9 are all links; with all of them taken the
             // expected result is empty.
             QFile::link(elsewhere, at);
             for (int n = 1; n < 10; ++n)
                 QFile::link(elsewhere, at + "-" + QString::number(n));
         },
         ""},
    };
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // With HOME and XDG_CACHE_HOME unset, WorkingFolder falls through to the temporary folder,
    // which QDir::tempPath takes from TMPDIR.
    qunsetenv("HOME");
    qunsetenv("XDG_CACHE_HOME");
    for (const auto& c : cases) {
        QTemporaryDir temp;
        QTemporaryDir elsewhere;
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        c.before(temp.path() + "/Corvid-" + uid, elsewhere.path());
        const QString expected = *c.expected ? temp.path() + QString(c.expected).arg(uid) : QString();
        EXPECT_EQ(WorkingFolder(), expected) << c.name;
        if (expected.isEmpty()) {
            EXPECT_TRUE(MakeTempPath(QStringLiteral("tmpmobi")).isEmpty()) << c.name;
        } else {
            // The chosen folder, found or created, gives group and others no access: 0x0077 masks
            // their bits.
            EXPECT_EQ(QFileInfo(expected).permissions() & 0x0077, 0) << c.name;
            EXPECT_TRUE(MakeTempPath(QStringLiteral("tmpmobi")).startsWith(expected + "/tmpmobi")) << c.name;
        }
        // Nothing was created through a link inside the other folder.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << c.name;
    }
    if (getuid() == 0) {
        // Another user's folder, however private, is theirs.
        QTemporaryDir temp;
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        const QString theirs = temp.path() + "/Corvid-" + uid;
        ASSERT_TRUE(QDir().mkdir(theirs));
        // Only root can hand a folder to another owner; giving it uid and gid 65534 makes the
        // owner differ, so the private folder with the right name is still skipped for "-1".
        ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        EXPECT_EQ(WorkingFolder(), theirs + "-1");
    }
    qputenv("HOME", savedHome);
    // XDG_CACHE_HOME is set back only when it had a value before.
    if (!savedCache.isNull())
        qputenv("XDG_CACHE_HOME", savedCache);
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}
