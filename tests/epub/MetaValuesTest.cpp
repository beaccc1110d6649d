/*
 * Tests the text helpers that the packages use on book metadata. DecodeHtmlEntities turns
 * references into characters once. DocumentLanguage takes the lang or xml:lang of the html start
 * tag as written, LanguageTag keeps only a well-formed BCP 47 tag with '_' turned to '-', and
 * PackageLanguage falls back to "en". XmlCharacters drops what XML cannot hold, and PlainText also
 * empties text that shows nothing. MakeBookIdentifier must give a fresh lower-case UUID URN.
 */
#include "epub/MetaValues.h"
#include "epub/BookIdentifier.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(MetaValuesTest, DecodeHtmlEntitiesTurnsReferencesIntoCharacters)
{
    // A reference needs its ';' right after the name or number, so "&amp " and a bare '&' stay.
    // Unknown names, &#0; and a surrogate number also stay as written. A number with ten digits
    // still decodes, while one with eleven does not.
    const TextCase cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;b&gt; &quot;q&quot; &apos;a&apos;", "<b> \"q\" 'a'"},
        {"Caf&#233; &#x2014; &#X3A9;", "Café — Ω"},
        {"Jörg &nbsp;x", "Jörg \u00A0x"},
        {"&amp;amp;", "&amp;"}, // decoded once only
        {"AT&T and &unknown; &#0; &#xD800;", "AT&T and &unknown; &#0; &#xD800;"},
        {"a & b; c", "a & b; c"},
        // A reference is at most 12 characters from '&' to ';'.
        {"&#0000000065;", "A"},
        {"&#00000000065;", "&#00000000065;"},
        {"&& &amp ;&amp;&", "&& &amp ;&&"},
        {"&#128512;", "\U0001F600"},
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(DecodeHtmlEntities(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

// The document column is what DocumentLanguage finds, well-formed or not; the package column shows
// PackageLanguage turning that into a tag or "en". Only the html element counts, so a lang on body
// or on "<htmlx" is ignored, while unquoted and single-quoted values are read.
TEST(MetaValuesTest, LanguageComesFromTheHtmlElementAsAWellFormedTag)
{
    const struct {
        const char* html;
        const char* document; // DocumentLanguage
        const char* package;  // PackageLanguage of it
    } cases[] = {
        {"<!DOCTYPE html>\n<html lang=\"ja\">\n<head>", "ja", "ja"},
        {"<HTML xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang='ru'>", "ru", "ru"},
        {"<html lang=en_US>", "en_US", "en-US"},
        {"<html lang=\"zh-Hant-TW\">", "zh-Hant-TW", "zh-Hant-TW"},
        {"<html>\n<body lang=\"fr\">", "", "en"},
        {"<html lang=\"\">", "", "en"},
        {"<html lang=\"en us\">", "en us", "en"},
        {"<html lang=\"x\">", "x", "en"},
        {"<html lang=\"de-\">", "de-", "en"},
        {"<htmlx lang=\"de\">", "", "en"},
        {"no document", "", "en"},
    };
    for (const auto& c : cases) {
        const QString found = DocumentLanguage(QString::fromUtf8(c.html));
        EXPECT_EQ(found, QString::fromUtf8(c.document)) << c.html;
        EXPECT_EQ(PackageLanguage(found), QString::fromUtf8(c.package)) << c.html;
    }
    // Surrounding blanks are trimmed, while a quote or markup in the text makes the whole result
    // empty.
    EXPECT_EQ(LanguageTag("  el "), "el");
    EXPECT_EQ(LanguageTag("en\"/>"), "");
}

TEST(MetaValuesTest, LanguageTagIsAWellFormedBcp47TagOrNothing)
{
    const TextCase cases[] = {
        // Well-formed: language, extended language, script, region, variants, extensions, private use.
        {"en", "en"},
        {"en_US", "en-US"},
        {"EN-gb", "EN-gb"},
        {"zh-yue-HK", "zh-yue-HK"},
        {"zh-Hant-TW", "zh-Hant-TW"},
        {"es-419", "es-419"},
        {"sl-rozaj-biske", "sl-rozaj-biske"},
        {"de-CH-1901", "de-CH-1901"},
        {"en-US-u-ca-gregory", "en-US-u-ca-gregory"},
        {"de-CH-x-phonebk", "de-CH-x-phonebk"},
        {"x-whatever", "x-whatever"},
        {"haw", "haw"},
        // Ill-formed: what the validator refuses.
        {"en-", ""},
        {"123", ""},
        {"e", ""},
        {"english language", ""},
        {"en--US", ""},
        {"en-US-US", ""},        // a second region
        {"en-a", ""},            // an extension without a subtag
        {"en-a-bb-a-cc", ""},    // an extension twice
        {"de-1901-1901", ""},    // a variant twice
        {"en-x", ""},            // private use without a subtag
        {"abcdefghi", ""},       // a language of nine letters
        {"en-US-abcdefghi", ""}, // a subtag of nine
        {"i-klingon", ""},       // grandfathered
        {"en-Latn-abc", ""},     // an extended language after the script
        {"en-\u00e9", ""},       // not ASCII
        {"en-<b>\"&\u00e9\u0001xxxxxxxxxx", ""},
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(LanguageTag(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
    // A single subtag of 297 letters, 300 characters in all, gives a null result, as the
    // nine-letter subtag above does.
    EXPECT_EQ(LanguageTag(QStringLiteral("en-") + QString(297, u'x')), QString());
    EXPECT_EQ(PackageLanguage(QStringLiteral("123")), QStringLiteral("en"));
    EXPECT_EQ(PackageLanguage(QStringLiteral("pt_BR")), QStringLiteral("pt-BR"));
}

// XmlCharacters removes C0 controls other than tab, line feed and carriage return, along with
// U+FFFE, U+FFFF and any surrogate half without its partner; it keeps U+007F and a proper pair.
// PlainText also turns each of those three breaks into a space and returns empty when nothing
// visible is left. Invisible characters next to visible ones stay.
TEST(MetaValuesTest, PlainTextKeepsWhatXmlHoldsAndShows)
{
    const struct {
        QString input;
        QString xml;   // XmlCharacters
        QString plain; // PlainText
    } cases[] = {
        {u"Hostile\u0001 Title\uFFFE"_qs, u"Hostile Title"_qs, u"Hostile Title"_qs},
        {u"Tab\tand\nline\rbreaks"_qs, u"Tab\tand\nline\rbreaks"_qs, u"Tab and line breaks"_qs},
        {u"\u0001\u0002\u001F"_qs, QString(), QString()},
        {u"A\uFFFFB\u007FC"_qs, u"AB\u007FC"_qs, u"AB\u007FC"_qs},
        {u"lone "_qs + QChar(0xD800) + u"high"_qs, u"lone high"_qs, u"lone high"_qs},
        {u"lone "_qs + QChar(0xDC00) + u"low"_qs, u"lone low"_qs, u"lone low"_qs},
        {QString(QChar(0xDC00)) + QChar(0xD800), QString(), QString()}, // a pair in the wrong order
        {u"pair \U0001F600"_qs, u"pair \U0001F600"_qs, u"pair \U0001F600"_qs},
        // Nothing that shows: blanks, joiners, marks, fillers, selectors.
        {u"   "_qs, u"   "_qs, QString()},
        {u"\u00A0\u3000\u2028"_qs, u"\u00A0\u3000\u2028"_qs, QString()},
        {u"\u200B\u200C\u200D\u2060\uFEFF"_qs, u"\u200B\u200C\u200D\u2060\uFEFF"_qs, QString()},
        {u"\u200E\u202E\u00AD"_qs, u"\u200E\u202E\u00AD"_qs, QString()},
        {u"\u3164\u115F\uFE0F\u034F"_qs, u"\u3164\u115F\uFE0F\u034F"_qs, QString()},
        {u"\u0085\u0009"_qs, u"\u0085\u0009"_qs, QString()},
        // Invisible characters beside visible ones stay.
        {u"a\u200Db"_qs, u"a\u200Db"_qs, u"a\u200Db"_qs},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlCharacters(c.input), c.xml) << c.input.toStdString();
        EXPECT_EQ(PlainText(c.input), c.plain) << c.input.toStdString();
    }
}

TEST(MetaValuesTest, BookIdentifierIsALowerCaseUuidUrnAndFreshEachTime)
{
    // The first identifier must match the 8-4-4-4-12 lower-case hex form after "urn:uuid:", and
    // two calls must differ.
    const QRegularExpression form("^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    const QString a = MakeBookIdentifier();
    const QString b = MakeBookIdentifier();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

} // namespace
