/*
 * Turns bytes into text in the ways the program needs: strict UTF-8 in both directions, Latin-1
 * for files read byte for byte, and a lenient decoder for tool output. DecodeToolText first
 * rewrites surrogate pairs that were encoded one half at a time into proper UTF-8. It then tries
 * strict UTF-8 and falls back to Latin-1 or to replacement characters.
 */
#include "base/TextCodec.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

QString ReadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(CutAtNul(file.readAll()));
}

QByteArray CutAtNul(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

QString Utf8OrLatin1(const QByteArray& bytes)
{
    return Utf8ToWide(bytes).value_or(QString::fromLatin1(bytes));
}

std::optional<QString> Utf8ToWide(const QByteArray& bytes)
{
    // With a stateless decoder, a sequence cut off at the end counts as an error instead of
    // waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> WideToUtf8(const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

namespace {

// The code point of a 3-byte sequence at `i` that encodes a UTF-16
// surrogate, or 0.
char16_t SurrogateAt(const QByteArray& bytes, qsizetype i)
{
    if (i + 2 >= bytes.size())
        return 0;
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80)
        return 0;
    // ED followed by A0–BF and a continuation byte is the UTF-8 form of U+D800–U+DFFF: "ed a0 bd"
    // gives 0xD000 | 0x20<<6 | 0x3D = 0xD83D, and "ed b8 80" gives 0xDE00.
    return static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

// Joins surrogate pairs written as two 3-byte sequences into the 4-byte
// sequence of their character; a lone surrogate becomes U+FFFD.
QByteArray JoinSurrogates(const QByteArray& bytes)
{
    if (!bytes.contains("\xED"))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const char16_t high = SurrogateAt(bytes, i);
        if (!high) {
            out += bytes[i++];
            continue;
        }
        const char16_t low = SurrogateAt(bytes, i + 3);
        // A half that is a low surrogate, or a high surrogate not followed by a low one, becomes
        // U+FFFD, and only its three bytes are consumed.
        if (QChar::isHighSurrogate(high) && QChar::isLowSurrogate(low)) {
            const char32_t cp = QChar::surrogateToUcs4(high, low);
            out += QString::fromUcs4(&cp, 1).toUtf8();
            i += 6;
        } else {
            out += "\xEF\xBF\xBD";
            i += 3;
        }
    }
    return out;
}

bool HasMultiByteUtf8(const QByteArray& bytes)
{
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        // A lead byte C2–F4 followed by a continuation byte looks like a real multi-byte
        // character: "\xC3\xA9" counts, but a Latin-1 "\xE9" before ASCII does not.
        if (lead >= 0xC2 && lead <= 0xF4 && (next & 0xC0) == 0x80)
            return true;
    }
    return false;
}

} // namespace

QString DecodeToolText(const QByteArray& bytes)
{
    const QByteArray joined = JoinSurrogates(bytes);
    if (std::optional<QString> text = Utf8ToWide(joined))
        return *text;
    if (!HasMultiByteUtf8(joined))
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(joined); // bad sequences become U+FFFD
}
