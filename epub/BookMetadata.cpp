/*
 * Recovers a book's metadata from the head of mobi2html's HTML and shapes it for the package. Read
 * loads the bytes and Parse pulls the language, the title and each meta name/content pair out with
 * regular expressions, not an XML parser. Cleaned then fills gaps and sets the identifier, which
 * StableIdentifier derives from ISBN, ASIN or a name-based UUID. AuthorLine, ContentLanguage and
 * OptionalDcElements format the cleaned record for display and the package documents.
 */
#include "epub/BookMetadata.h"

#include "base/TextCodec.h"
#include "epub/BookIdentifier.h"
#include "epub/MetaValues.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Name-based identifiers of our books live in a namespace of their own.
const QUuid kBookNamespace(QStringLiteral("{6f1d2c1e-6a7b-4c39-9d55-2f0b8e4a7c13}"));

QRegularExpression AttributePattern(const QString& name)
{
    // The leading \s keeps "data-name" from matching "name". A bare value stops at whitespace, a
    // quote, '>' or '/'; for example, content=abc/> yields "abc".
    return QRegularExpression(
        QStringLiteral("\\s%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>/]+))").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
}

// The value of the attribute `attribute` (an AttributePattern) finds in the tag.
QString AttributeValue(const QString& tag, const QRegularExpression& attribute)
{
    const QRegularExpressionMatch m = attribute.match(tag);
    if (!m.hasMatch())
        return {};
    // Only one of the three alternatives can match, so the first group with a start tells which.
    // An empty quoted value, content="", still has a start and gives an empty string.
    for (int i = 1; i <= 3; ++i) {
        if (m.capturedStart(i) >= 0)
            return m.captured(i);
    }
    return {};
}

// A value as shown; one that would show nothing counts as none.
QString Plain(const QString& raw)
{
    // Entities are decoded before PlainText, so "&amp;" ends as "&".
    return PlainText(DecodeHtmlEntities(raw));
}

// "978-0-14-143951-8" -> "9780141439518"; a trailing X of an ISBN-10 stays.
QString CompactIsbn(const QString& isbn)
{
    QString out;
    for (const QChar c : isbn) {
        // Hyphens and spaces drop out and a lower-case x becomes 'X'. An X is kept wherever it
        // stands, not only at the end.
        if (c.isDigit() || c == u'X' || c == u'x')
            out += c.toUpper();
    }
    return out;
}

} // namespace

BookMetadata BookMetadata::Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The head comes first and is short; a long description still fits.
    QByteArray bytes = file.read(1 << 20);
    // This byte search is case-sensitive; Parse cuts again without regard to case, so "</HEAD>" is
    // still handled there.
    const qsizetype headEnd = bytes.indexOf("</head>");
    if (headEnd >= 0)
        bytes.truncate(headEnd);
    // When Utf8ToWide gives no value, QString::fromUtf8 decodes the same bytes instead.
    return Parse(Utf8ToWide(bytes).value_or(QString::fromUtf8(bytes)));
}

BookMetadata BookMetadata::Parse(const QString& html)
{
    BookMetadata book;
    QString head = html;
    const qsizetype headEnd = head.indexOf(QLatin1String("</head"), 0, Qt::CaseInsensitive);
    if (headEnd >= 0)
        head.truncate(headEnd);

    // The <html lang> value comes first; a "language" meta fills in only when this is empty.
    book.language = LanguageTag(DocumentLanguage(head));
    static const QRegularExpression title(QStringLiteral("<title\\b[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    // The lazy (.*?) takes the first title only, and Plain cleans its inner text.
    if (const QRegularExpressionMatch m = title.match(head); m.hasMatch())
        book.title = Plain(m.captured(1));

    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    // Compiled once: a pattern is compiled to machine code, which costs more
    // than a head's matches.
    static const QRegularExpression nameAttribute = AttributePattern(QStringLiteral("name"));
    static const QRegularExpression contentAttribute = AttributePattern(QStringLiteral("content"));
    for (auto it = meta.globalMatch(head); it.hasNext();) {
        const QString tag = it.next().captured(0);
        // The name is lower-cased, so name="Author" matches too. A pair whose value Plain empties
        // is skipped, as if absent.
        const QString name = AttributeValue(tag, nameAttribute).toLower();
        const QString value = Plain(AttributeValue(tag, contentAttribute));
        if (name.isEmpty() || value.isEmpty())
            continue;
        if (name == QLatin1String("author")) {
            // Authors and subjects keep the order of first appearance with duplicates dropped.
            // Every other single field keeps the last value seen.
            if (!book.authors.contains(value))
                book.authors.append(value);
        } else if (name == QLatin1String("subject")) {
            if (!book.subjects.contains(value))
                book.subjects.append(value);
        } else if (name == QLatin1String("publisher")) {
            book.publisher = value;
        } else if (name == QLatin1String("description")) {
            book.description = value;
        } else if (name == QLatin1String("rights")) {
            book.rights = value;
        } else if (name == QLatin1String("source")) {
            book.source = value;
        } else if (name == QLatin1String("language")) {
            if (book.language.isEmpty())
                book.language = LanguageTag(value);
        } else if (name == QLatin1String("text-language")) {
            book.textLanguage = LanguageTag(value);
        } else if (name == QLatin1String("isbn")) {
            book.isbn = CompactIsbn(value);
        } else if (name == QLatin1String("asin")) {
            book.asin = value;
        } else if (name == QLatin1String("date")) {
            book.date = value;
        } else if (name == QLatin1String("dcterms.created")) {
            // "date" always overwrites, so a created date seen first is replaced by a later "date"
            // element.
            if (book.date.isEmpty())
                book.date = value;
        } else if (name == QLatin1String("book-id")) {
            book.bookId = value;
        } else if (name == QLatin1String("cover")) {
            book.cover = value;
        } else if (name == QLatin1String("print-replica")) {
            book.printedPdf = value;
        }
    }
    return book;
}

bool BookMetadata::IsEmpty() const
{
    // textLanguage and printedPdf are not checked here.
    return title.isEmpty() && authors.isEmpty() && publisher.isEmpty() && description.isEmpty() && subjects.isEmpty()
        && rights.isEmpty() && source.isEmpty() && language.isEmpty() && isbn.isEmpty() && asin.isEmpty()
        && date.isEmpty() && bookId.isEmpty() && cover.isEmpty() && identifier.isEmpty();
}

QString BookMetadata::AuthorLine() const
{
    if (authors.size() <= 1)
        return authors.value(0);
    // Worked example: ["A","B","C"] gives "A, B" + " and " + "C". One author is returned alone,
    // and none gives an empty string.
    return authors.mid(0, authors.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + authors.last();
}

QString BookMetadata::StableIdentifier() const
{
    // Only a compacted ISBN of exactly 10 or 13 characters is used; any other length falls through
    // to the ASIN.
    if (isbn.size() == 10 || isbn.size() == 13)
        return QStringLiteral("urn:isbn:") + isbn;
    if (!asin.isEmpty())
        return QStringLiteral("urn:asin:") + asin;
    QString name;
    if (!bookId.isEmpty()) {
        // Unique ids are not unique across publishers' tools (a novel and a
        // speech may carry the same one): the title and first author tell
        // such books apart.
        name = QStringLiteral("book-id:") + bookId + QStringLiteral("\ntitle:") + title + QStringLiteral("\nauthor:")
            + authors.value(0);
    } else if (!title.isEmpty())
        name = QStringLiteral("title:") + title + QStringLiteral("\nauthors:") + authors.join(u'\n');
    if (name.isEmpty())
        return {};
    // Version 5 hashes the namespace and the name, so the same fields always give the same UUID.
    return QStringLiteral("urn:uuid:") + QUuid::createUuidV5(kBookNamespace, name).toString(QUuid::WithoutBraces);
}

BookMetadata BookMetadata::Cleaned(const QString& fileTitle) const
{
    BookMetadata book = *this;
    if (book.title.isEmpty())
        book.title = fileTitle;
    // A placeholder author says nothing about the book.
    book.authors.removeIf(
        [](const QString& a) { return a.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) == 0; });
    // The identifier is computed after the title fallback and the author cleanup. So a book with
    // no id and no title still gets a stable UUID from fileTitle, and a removed "Unknown" author
    // does not enter the name.
    book.date = ToW3cDate(book.date);
    // "en" stands for a language the book does not name, unless its text
    // tells better.
    book.language = PackageLanguage(book.language.isEmpty() ? book.textLanguage : book.language);
    // The same book gets the same identifier every time it is converted.
    book.identifier = book.StableIdentifier();
    // A random identifier is used only when neither ISBN, ASIN, book id nor any title is present.
    if (book.identifier.isEmpty())
        book.identifier = MakeBookIdentifier();
    return book;
}

QString BookMetadata::ContentLanguage() const
{
    if (textLanguage.isEmpty())
        return language;
    const auto languageOf = [](const QString& tag) { return QLocale::codeToLanguage(tag.section(u'-', 0, 0)); };
    // Only the primary subtag is compared. Worked example: "en" against "ja" gives "ja", while
    // "ja-JP" against "ja" keeps "ja-JP".
    return languageOf(language) == languageOf(textLanguage) ? language : textLanguage;
}

QList<std::pair<QString, QString>> BookMetadata::OptionalDcElements() const
{
    QList<std::pair<QString, QString>> elements;
    const auto add = [&elements](const char* name, const QString& value) {
        const QString text = XmlCharacters(value);
        // The blank test runs after XmlCharacters, but the stored text is not trimmed.
        if (!text.trimmed().isEmpty())
            elements.append({QString::fromLatin1(name), text});
    };
    add("publisher", publisher);
    add("description", description);
    for (const QString& subject : subjects)
        add("subject", subject);
    add("rights", rights);
    add("source", source);
    return elements;
}
