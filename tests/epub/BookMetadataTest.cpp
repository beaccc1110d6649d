/*
 * Tests how BookMetadata reads the head that mobi2html writes and what it derives from that head.
 * Parse takes the HTML text and Read a UTF-8 file; both yield an empty record when there is no
 * input. Cleaned then supplies the fallback title, the default language, a normalized date and a
 * stable identifier for the package. StableIdentifier, AuthorLine and ContentLanguage are also
 * checked on their own. Several cases feed malformed or blank values to show that they count as
 * absent.
 */
#include "epub/BookMetadata.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFile>

namespace {

// The head mobi2html writes for a book that holds every field.
const char kFullHead[] = R"(<!DOCTYPE html>
<html lang="en-GB">
<head>
<meta charset="utf-8"/>
<title>Tom &amp; Jerry: 𠮷野家の歴史</title>
<meta name="author" content="山田 花子"/>
<meta name="author" content="John O&#39;Hara"/>
<meta name="publisher" content="Harrowgate &amp; Sons"/>
<meta name="description" content="A &lt;b&gt;short&lt;/b&gt;
 tale 😀."/>
<meta name="subject" content="Fiction"/>
<meta name="subject" content="Cats"/>
<meta name="rights" content="Public domain"/>
<meta name="source" content="Project text"/>
<meta name="language" content="en"/>
<meta name="isbn" content="978-0-14-143951-8"/>
<meta name="asin" content="B00TEST123"/>
<meta name="date" content="1898"/>
<meta name="book-id" content="4011632442"/>
<meta name="cover" content="image00003.jpg"/>
<meta name="dcterms.created" content="1898"/>
</head>
<body><meta name="author" content="not in the head"/></body></html>
)";

// Entities are decoded, authors and subjects keep their order, and the author meta inside the body
// is ignored. The description's line break and indent collapse to one space, the ISBN loses its
// hyphens, and the <html lang> value en-GB wins over the language meta's en.
TEST(BookMetadataTest, ReadsEveryFieldOfTheHead)
{
    const BookMetadata book = BookMetadata::Parse(QString::fromUtf8(kFullHead));
    EXPECT_EQ(book.title, QString::fromUtf8("Tom & Jerry: 𠮷野家の歴史"));
    EXPECT_EQ(book.authors, QStringList({QString::fromUtf8("山田 花子"), QStringLiteral("John O'Hara")}));
    EXPECT_EQ(book.publisher, QStringLiteral("Harrowgate & Sons"));
    EXPECT_EQ(book.description, QString::fromUtf8("A <b>short</b> tale 😀."));
    EXPECT_EQ(book.subjects, QStringList({QStringLiteral("Fiction"), QStringLiteral("Cats")}));
    EXPECT_EQ(book.rights, QStringLiteral("Public domain"));
    EXPECT_EQ(book.source, QStringLiteral("Project text"));
    EXPECT_EQ(book.language, QStringLiteral("en-GB"));
    EXPECT_EQ(book.isbn, QStringLiteral("9780141439518"));
    EXPECT_EQ(book.asin, QStringLiteral("B00TEST123"));
    EXPECT_EQ(book.date, QStringLiteral("1898"));
    EXPECT_EQ(book.bookId, QStringLiteral("4011632442"));
    EXPECT_EQ(book.cover, QStringLiteral("image00003.jpg"));
    EXPECT_FALSE(book.IsEmpty());
}

TEST(BookMetadataTest, FieldsTheBookLacksStayEmpty)
{
    // Single-quoted attributes and a meta tag that is not self-closed still parse; without an
    // <html lang>, the language meta gives the language.
    const BookMetadata bare = BookMetadata::Parse(
        QStringLiteral("<html><head><meta name='language' content='de'><title>T</title></head></html>"));
    EXPECT_EQ(bare.title, QStringLiteral("T"));
    EXPECT_TRUE(bare.authors.isEmpty());
    EXPECT_TRUE(bare.date.isEmpty());
    EXPECT_TRUE(bare.cover.isEmpty());
    EXPECT_EQ(bare.language, QStringLiteral("de"));
    // No text and an unreadable path both give an empty record rather than an error.
    EXPECT_TRUE(BookMetadata::Parse(QString()).IsEmpty());
    EXPECT_TRUE(BookMetadata::Read(QStringLiteral("/nonexistent/book.html")).IsEmpty());
}

TEST(BookMetadataTest, ReadTakesTheFileAsUtf8)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("book.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kFullHead);
    file.close();
    // The non-ASCII title and authors come back intact, so the file is decoded as UTF-8.
    const BookMetadata book = BookMetadata::Read(file.fileName());
    EXPECT_EQ(book.authors.value(0), QString::fromUtf8("山田 花子"));
    EXPECT_EQ(book.title, QString::fromUtf8("Tom & Jerry: 𠮷野家の歴史"));
}

TEST(BookMetadataTest, ValuesLoseWhatXmlCannotHoldAndBlankOnesCountAsNone)
{
    // Whatever XML cannot hold is stripped from every value, whether raw or written as a numeric
    // entity; the second author, left with nothing, is dropped.
    const BookMetadata book = BookMetadata::Parse(
        QString::fromUtf8("<html lang=\"en-\"><head><title>Hostile\x01 Title\xef\xbf\xbe</title>\n"
                          "<meta name=\"author\" content=\"Ann&#7; Author\xef\xbf\xbf\"/>\n"
                          "<meta name=\"author\" content=\"&#1;&#2;\"/>\n"
                          "<meta name=\"publisher\" content=\"\xe2\x80\x8b \xef\xbb\xbf\"/>\n"
                          "<meta name=\"description\" content=\"About\x08 it\"/>\n"
                          "<meta name=\"language\" content=\"en_US\"/>\n"
                          "</head></html>"));
    EXPECT_EQ(book.title, QStringLiteral("Hostile Title"));
    EXPECT_EQ(book.authors, QStringList{QStringLiteral("Ann Author")});
    EXPECT_TRUE(book.publisher.isEmpty()) << "only a zero-width space and a byte order mark";
    EXPECT_EQ(book.description, QStringLiteral("About it"));
    // With the <html lang> rejected, the language meta's en_US is used, its underscore turned into
    // a hyphen.
    EXPECT_EQ(book.language, QStringLiteral("en-US")) << "the <html lang> is no tag";

    // Spaces, control characters and invisible characters, raw or as entities, all leave the title
    // empty.
    for (const char* title : {"   ", "\x01\x02", "\xe2\x80\x8b\xe2\x80\x8d", "&#x200B;&#160;"}) {
        const QString head
            = QStringLiteral("<html><head><title>%1</title></head></html>").arg(QString::fromUtf8(title));
        EXPECT_TRUE(BookMetadata::Parse(head).title.isEmpty()) << title;
    }
}

TEST(BookMetadataTest, AuthorLineJoinsAuthors)
{
    BookMetadata book;
    // No authors give an empty line; several authors are joined with commas and a final "and".
    EXPECT_EQ(book.AuthorLine(), QString());
    book.authors = {QStringLiteral("A")};
    EXPECT_EQ(book.AuthorLine(), QStringLiteral("A"));
    book.authors = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    EXPECT_EQ(book.AuthorLine(), QStringLiteral("A, B and C"));
}

TEST(BookMetadataTest, StableIdentifierPrefersIsbnThenAsinThenTheBooksId)
{
    BookMetadata book;
    // A wholly empty record has nothing to derive an identifier from.
    EXPECT_EQ(book.StableIdentifier(), QString());
    book.title = QStringLiteral("T");
    // With only a title, the identifier is a UUID URN.
    const QString byTitle = book.StableIdentifier();
    EXPECT_TRUE(byTitle.startsWith(QLatin1String("urn:uuid:"))) << byTitle.toStdString();
    book.bookId = QStringLiteral("42");
    const QString byId = book.StableIdentifier();
    EXPECT_NE(byId, byTitle);
    EXPECT_EQ(byId, book.StableIdentifier()); // the same every time
    // "urn:uuid:" is 9 characters and a UUID in text form is 36, so 45 in all.
    EXPECT_EQ(byId.size(), 9 + 36);
    BookMetadata other = book;
    other.bookId = QStringLiteral("43");
    EXPECT_NE(other.StableIdentifier(), byId);
    // Two books that carry one unique id are still two books.
    for (const auto& [title, author] : {std::pair{"U", ""}, std::pair{"T", "Someone"}}) {
        BookMetadata sameId = book;
        sameId.title = QString::fromUtf8(title);
        sameId.authors = QString::fromUtf8(author).isEmpty() ? QStringList() : QStringList{QString::fromUtf8(author)};
        // The book's id alone does not fix the identifier: changing the title, or adding an
        // author, changes it too.
        EXPECT_NE(sameId.StableIdentifier(), byId) << title << " / " << author;
    }
    book.asin = QStringLiteral("B00TEST123");
    // An ASIN outranks the book's id and appears in the URN as it stands.
    EXPECT_EQ(book.StableIdentifier(), QStringLiteral("urn:asin:B00TEST123"));
    book.isbn = QStringLiteral("9780141439518");
    // An ISBN outranks both the ASIN and the book's id.
    EXPECT_EQ(book.StableIdentifier(), QStringLiteral("urn:isbn:9780141439518"));
}

// The one clean-up both routes package a book's record by.
TEST(BookMetadataTest, CleanedGivesWhatThePackageHolds)
{
    // Each case gives a head and what Cleaned must make of its title, authors, date and language.
    const struct {
        const char* name;
        const char* head;
        const char* title;
        QStringList authors;
        const char* date;
        const char* language;
    } cases[] = {
        {"everything", kFullHead, "Tom & Jerry: 𠮷野家の歴史", {"山田 花子", "John O'Hara"}, "1898", "en-GB"},
        {"nothing", "<html><head></head></html>", "Book File", {}, "", "en"},
        {"placeholder authors",
         "<html lang='en_US'><head><title>T</title><meta name='author' content='Unknown'>"
         "<meta name='author' content='UNKNOWN'><meta name='author' content='Ann Unknown'>"
         "<meta name='date' content='March 4, 2011'></head></html>",
         "T",
         {"Ann Unknown"},
         "2011-03-04",
         "en-US"},
        {"no tag, no year",
         "<html lang='123'><head><title>T</title><meta name='date' content='unknown'></head></html>",
         "T",
         {},
         "",
         "en"},
    };
    // An empty head takes the fallback title and the default language en. Authors equal to
    // "unknown" in any letter case are dropped, while a name that merely contains it stays. "March
    // 4, 2011" becomes 2011-03-04 and a date of "unknown" becomes empty. An <html lang> of en_US
    // becomes en-US, while 123 is discarded.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BookMetadata read = BookMetadata::Parse(QString::fromUtf8(c.head));
        const BookMetadata book = read.Cleaned(QStringLiteral("Book File"));
        EXPECT_EQ(book.title, QString::fromUtf8(c.title));
        EXPECT_EQ(book.authors, c.authors);
        EXPECT_EQ(book.date, QString::fromUtf8(c.date));
        EXPECT_EQ(book.language, QString::fromUtf8(c.language));
        // Parse leaves the identifier empty; only Cleaned sets it, and always as a URN.
        EXPECT_TRUE(read.identifier.isEmpty());
        EXPECT_TRUE(book.identifier.startsWith(QLatin1String("urn:"))) << book.identifier.toStdString();
        // Converted again, the book keeps its identifier.
        EXPECT_EQ(read.Cleaned(QStringLiteral("Book File")).identifier, book.identifier);
        // Once set, the identifier survives a second Cleaned even with another fallback title.
        EXPECT_EQ(book.Cleaned(QStringLiteral("Other")).identifier, book.identifier)
            << "cleaning twice changes nothing";
    }
    // The full head's ISBN, without hyphens, becomes the identifier even with no fallback title.
    EXPECT_EQ(BookMetadata::Parse(QString::fromUtf8(kFullHead)).Cleaned({}).identifier,
              QStringLiteral("urn:isbn:9780141439518"));
    // A book that gives nothing to name it by, not even a file title, gets a fresh one each time.
    const BookMetadata none;
    EXPECT_NE(none.Cleaned({}).identifier, none.Cleaned({}).identifier);
    // The result is still a UUID URN, just not one derived from the book.
    EXPECT_TRUE(none.Cleaned({}).identifier.startsWith(QLatin1String("urn:uuid:")));
}

// The package keeps the language the book declares; its text is marked with
// the one mobi2html found it evidently written in, when that is another.
TEST(BookMetadataTest, TheTextIsMarkedWithTheLanguageItIsEvidentlyIn)
{
    // language is the package's declared language, and content is what ContentLanguage reports for
    // the parts.
    const struct {
        const char* name;
        const char* head;
        const char* language; // the package's
        const char* content;  // the parts'
    } cases[] = {
        {"English declared, Japanese text",
         "<html lang='en'><head><meta name='text-language' content='ja'/></head></html>", "en", "ja"},
        {"Korean declared, Japanese text",
         "<html lang='ko'><head><meta name='text-language' content='ja'/></head></html>", "ko", "ja"},
        {"English declared, Korean text",
         "<html lang='en-US'><head><meta name='text-language' content='ko'/></head></html>", "en-US", "ko"},
        {"Japanese declared with a region", "<html lang='ja-JP'><head><meta name='text-language' content='ja'/>",
         "ja-JP", "ja-JP"},
        {"Japanese declared in three letters", "<html lang='jpn'><head><meta name='text-language' content='ja'/>",
         "jpn", "jpn"},
        {"nothing declared", "<html><head><meta name='text-language' content='ja'/></head></html>", "ja", "ja"},
        {"nothing told", "<html lang='en'><head></head></html>", "en", "en"},
        {"no tag told", "<html lang='en'><head><meta name='text-language' content='j a'/></head></html>", "en", "en"},
    };
    // The text-language meta changes only the parts' language, and only when it names another
    // language: en with ja gives ja, but ja-JP and jpn with ja keep the declared form. With
    // nothing declared, it becomes the package language as well. When it is absent or not a tag,
    // as with "j a", the parts take the declared language.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BookMetadata book = BookMetadata::Parse(QString::fromUtf8(c.head)).Cleaned(QStringLiteral("T"));
        EXPECT_EQ(book.language, QString::fromUtf8(c.language));
        EXPECT_EQ(book.ContentLanguage(), QString::fromUtf8(c.content));
    }
    // What the letters tell is no metadata of the book.
    EXPECT_TRUE(
        BookMetadata::Parse(QStringLiteral("<head><meta name='text-language' content='ja'/></head>")).IsEmpty());
}

} // namespace
