#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

// Turning the raw values of the main document into the text the package and
// navigation documents hold.

// Decodes character and entity references ("Tom &amp; Jerry" -> "Tom & Jerry",
// "&#233;", "&#xE9;", and the common named entities). A reference that is not
// known or not terminated stays as written.
QString DecodeHtmlEntities(const QString& text);

// The date as W3CDTF (YYYY, YYYY-MM, YYYY-MM-DD, or a day with its time and
// zone: YYYY-MM-DDThh:mm[:ss[.s]]Z or +hh:mm) of what a book or document
// gives, month and day only as far as they make a real date:
// - year first, its parts after "-", "/" or ".": "2011-03-04T08:00:00+00:00",
//   "2011/3/4", "2011.03", "1898"; run together: "20110304",
//   "D:20110304120000Z", "20110304T120000Z";
// - written, an English month (its name or first three letters) and a day
//   before the year: "March 4, 2011", "Tue, 01 Mar 2011 08:00:00 +0000",
//   "March 1998";
// - else the year alone ("03/01/2011": day and month cannot be told apart).
// The time of a whole day is kept with its zone ("Z", "UTC" and "GMT" as Z,
// "+0100" and the PDF's "+01'00'" as +01:00); a time without a zone, or out
// of range, is left out, since the day is all W3CDTF can say without one.
// A year is four digits from 1000 to 2999; empty when there is none.
QString ToW3cDate(const QString& raw);

// Whether XML can hold the UTF-16 unit `c` (a surrogate only with its partner):
// not a control other than tab, line feed and carriage return, nor U+FFFE or U+FFFF.
inline bool IsXmlCharacter(char16_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF && !QChar::isSurrogate(c));
}

// `text` without the characters XML cannot hold (surrogates standing alone too).
QString XmlCharacters(const QString& text);

// A title, label or metadata value as it is shown: XmlCharacters of it, its
// blanks made single spaces and trimmed; empty when nothing of it would show
// (only blanks, controls or invisible characters such as a zero-width space).
QString PlainText(const QString& raw);

// True when `tag` is a well-formed BCP 47 tag by RFC 5646's syntax: language
// (with extended subtags), script, region, variants and extensions each once,
// private use. Grandfathered tags ("i-klingon") are refused: nothing we write
// holds one, and whatever checks a book checks it by this same rule.
bool IsWellFormedLanguageTag(QStringView tag);

// The book's language as a well-formed BCP 47 tag ("ja", "en-US", "zh-Hant",
// "sl-rozaj-biske", "de-CH-x-phonebk"; "_" read as "-"), or empty when the
// text is none: "en-", "123", a tag with a subtag too long or repeated.
QString LanguageTag(const QString& raw);

// The language for the package document and the pages: LanguageTag of the
// raw value, or "en" when the book names none.
QString PackageLanguage(const QString& raw);

// The lang (or xml:lang) attribute of a document's <html> element, as
// written; empty when there is none.
QString DocumentLanguage(const QString& html);
