/*
 * Checks the text helpers: ReadTextFile's one-character-per-byte reading, strict UTF-8 to UTF-16
 * conversion both ways, the one-line escaped form of stored patterns together with the
 * ConversionOptions defaults, and DecodeToolText's tolerant decoding of tool output.
 */
#include "base/ConversionOptions.h"
#include "base/TextCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Overwrites f.txt in dir with bytes and returns its path, so every case reuses one file. It uses
// EXPECT_TRUE because ASSERT macros need a void function.
QString WriteBytes(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("f.txt"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(ReadTextFile, DecodesOneCharacterPerByteUpToTheFirstZero)
{
    QTemporaryDir dir;
    // The bytes C3 A9 become the two characters U+00C3 and U+00A9, not one decoded letter; reading
    // stops at the first zero byte, and an empty or missing file gives an empty string.
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("A\0B", 3), QStringLiteral("A")},
        {QByteArray("\xC3\xA9"), QString::fromUtf16(u"\u00C3\u00A9")},
        {QByteArray(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadTextFile(WriteBytes(dir, c.bytes)), c.text);
    EXPECT_TRUE(ReadTextFile(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(Utf8, ConvertsStrictlyBothWays)
{
    const QByteArray smile("\xF0\x9F\x98\x80");
    // One character beyond the BMP becomes a surrogate pair of two UTF-16 units and converts back
    // to the same four bytes.
    const auto wide = Utf8ToWide(smile);
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->size(), 2);
    EXPECT_EQ(wide->at(0).unicode(), 0xD83D);
    EXPECT_EQ(wide->at(1).unicode(), 0xDE00);
    EXPECT_EQ(WideToUtf8(*wide), smile);

    // Both directions return an empty optional on invalid input, while empty input is valid and
    // gives an empty string.
    EXPECT_FALSE(Utf8ToWide(QByteArray("\x80")));
    EXPECT_FALSE(Utf8ToWide(QByteArray("ab\xC3")));   // cut sequence
    EXPECT_FALSE(WideToUtf8(QString(QChar(0xD800)))); // lone surrogate
    EXPECT_EQ(Utf8ToWide(QByteArray()), QString());
}

TEST(ConversionOptions, StoresPatternsInTheirOneLineFormAndRestoresThem)
{
    EXPECT_EQ(EscapeControls(QStringLiteral("a\r\nb")), QStringLiteral("a\\r\\nb"));
    EXPECT_EQ(UnescapeControls(QStringLiteral("a\\r\\nb")), QStringLiteral("a\r\nb"));
    // Unescaping drops a raw line feed instead of keeping it.
    EXPECT_EQ(UnescapeControls(QStringLiteral("x\ny")), QStringLiteral("xy"));
    EXPECT_EQ(UnescapeControls(EscapeControls(QStringLiteral("t\tu"))), QStringLiteral("t\tu"));

    ConversionOptions options(QStringLiteral("/in/a.azw"), QStringLiteral("/out/a.epub"));
    // 102400 is 100 × 1024.
    EXPECT_EQ(options.partSizeLimit, 102400);
    EXPECT_TRUE(options.htmlPath.isEmpty());
    ASSERT_TRUE(options.headingPattern && options.numberPattern);
    EXPECT_EQ(options.headingPattern->headingLines, 2);
    EXPECT_EQ(options.numberPattern->headingLines, 1);
    // Unescaped, the heading pattern is 75 characters long; its stored form holds no raw line
    // feed.
    const QString heading = UnescapeControls(options.headingPattern->pattern);
    EXPECT_EQ(heading.size(), 75);
    EXPECT_FALSE(options.headingPattern->pattern.contains(QLatin1Char('\n')));
    EXPECT_EQ(UnescapeControls(options.numberPattern->pattern), QStringLiteral("<b>[IVX0-9]*?</b><br>"));
}

TEST(DecodeToolText, JoinsSurrogatePairsAndKeepsOneBadSequenceLocal)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // Surrogates written one by one as three-byte sequences are joined into one character; a lone
    // surrogate or a bad byte becomes a single U+FFFD while the UTF-8 around it still decodes, yet
    // a Latin-1 document is read as Latin-1 throughout.
    const Case cases[] = {
        {"plain UTF-8", QByteArray("caf\xC3\xA9"), QString::fromUtf8("café")},
        {"emoji as two surrogates", QByteArray("a\xED\xA0\xBD\xED\xB8\x80z"), QString::fromUtf8("a😀z")},
        {"CJK beyond the BMP beside UTF-8 text", QByteArray("\xED\xA1\x82\xED\xBE\xB7\xE9\x87\x8E\xE5\xAE\xB6"),
         QString::fromUtf8("𠮷野家")},
        {"a lone surrogate", QByteArray("a\xED\xA0\xBDz\xC3\xA9"), QString::fromUtf8("a\uFFFDzé")},
        {"one bad byte in UTF-8 text", QByteArray("\xC3\xA9 \xFF \xC3\xA9"), QString::fromUtf8("é \uFFFD é")},
        {"Latin-1 document", QByteArray("Caf\xE9 Cr\xE8me"), QString::fromUtf8("Café Crème")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeToolText(c.bytes), c.text) << c.name;
}
