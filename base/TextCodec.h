#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reads a whole file as single-byte text (ISO-8859-1: every byte one
// character, so a read-then-write round trip loses nothing). The text ends at
// the first zero byte. A file that cannot be opened reads as empty text.
QString ReadTextFile(const QString& path);

// Strict UTF-8 <-> UTF-16 conversions: input that is not valid gives no value
// instead of replacement characters.
std::optional<QString> Utf8ToWide(const QByteArray& bytes);
std::optional<QByteArray> WideToUtf8(const QString& text);

// Text a tool wrote as UTF-8, decoded leniently. A character outside the
// Basic Multilingual Plane written as two 3-byte surrogates ("ed a0 bd ed b8
// 80" for U+1F600, as poppler does) becomes that character; any other byte
// sequence that is not UTF-8 becomes U+FFFD on its own. Only text with no
// UTF-8 character at all beyond ASCII and some bytes that are not UTF-8 is
// read as ISO-8859-1 (an older or hand-made document).
QString DecodeToolText(const QByteArray& bytes);

// The bytes before the first zero byte; all of them when there is none.
QByteArray CutAtNul(const QByteArray& bytes);

// Strict UTF-8, else ISO-8859-1 (for files we expect in UTF-8 that an older
// tool or a hand edit may have left in Latin-1).
QString Utf8OrLatin1(const QByteArray& bytes);
