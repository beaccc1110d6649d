#include "epub/MetaValues.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QHash<QString, char32_t>& NamedEntities()
{
    static const QHash<QString, char32_t> table = {
        {"amp", U'&'},      {"lt", U'<'},       {"gt", U'>'},       {"quot", U'"'},     {"apos", U'\''},
        {"nbsp", 0x00A0},   {"copy", 0x00A9},   {"reg", 0x00AE},    {"trade", 0x2122},  {"mdash", 0x2014},
        {"ndash", 0x2013},  {"hellip", 0x2026}, {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"ldquo", 0x201C},
        {"rdquo", 0x201D},  {"laquo", 0x00AB},  {"raquo", 0x00BB},  {"middot", 0x00B7}, {"bull", 0x2022},
        {"eacute", 0x00E9}, {"egrave", 0x00E8}, {"aacute", 0x00E1}, {"agrave", 0x00E0}, {"ouml", 0x00F6},
        {"uuml", 0x00FC},   {"auml", 0x00E4},   {"szlig", 0x00DF},  {"Ouml", 0x00D6},   {"Uuml", 0x00DC},
        {"Auml", 0x00C4},   {"ccedil", 0x00E7},
    };
    return table;
}

bool IsValidCodePoint(qint64 code)
{
    return code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

} // namespace

QString DecodeHtmlEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        const qsizetype semi = c == u'&' ? text.indexOf(u';', i + 1) : -1;
        // References are short; a far-away ';' belongs to something else.
        if (semi < 0 || semi - i > 12) {
            out += c;
            ++i;
            continue;
        }
        const QString body = text.mid(i + 1, semi - i - 1);
        bool ok = false;
        qint64 code = -1;
        if (body.startsWith(u'#')) {
            if (body.size() > 2 && (body.at(1) == u'x' || body.at(1) == u'X'))
                code = body.mid(2).toLongLong(&ok, 16);
            else if (body.size() > 1)
                code = body.mid(1).toLongLong(&ok, 10);
            ok = ok && IsValidCodePoint(code);
        } else {
            const auto it = NamedEntities().constFind(body);
            if (it != NamedEntities().constEnd()) {
                code = it.value();
                ok = true;
            }
        }
        if (!ok) {
            out += c;
            ++i;
            continue;
        }
        const char32_t cp = char32_t(code);
        out += QString::fromUcs4(&cp, 1);
        i = semi + 1;
    }
    return out;
}

QString ToW3cDate(const QString& raw)
{
    QString text = raw.trimmed();
    if (text.startsWith(QLatin1String("D:")))
        text = text.mid(2);

    // Year, then month and day, each with or without a leading '-'.
    static const QRegularExpression leading(QStringLiteral("^(\\d{4})(?:-?(\\d{2})(?:-?(\\d{2}))?)?(?!\\d)"));
    // The compact PDF form runs on into the time: 20110304120000.
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})"));
    QRegularExpressionMatch m = leading.match(text);
    if (!m.hasMatch())
        m = compact.match(text);
    if (m.hasMatch()) {
        const int year = m.captured(1).toInt();
        if (year < 1)
            return {};
        const QString y = m.captured(1);
        const int month = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        if (month < 1 || month > 12)
            return y;
        const QString ym = y + u'-' + m.captured(2);
        const int day = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        if (!QDate::isValid(year, month, day))
            return ym;
        return ym + u'-' + m.captured(3);
    }

    // Free-form dates ("March 4, 2011", "4/3/2011"): the year is all that is sure.
    static const QRegularExpression yearAnywhere(QStringLiteral("(?<!\\d)(1[5-9]\\d\\d|20\\d\\d)(?!\\d)"));
    m = yearAnywhere.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

namespace {

bool IsAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiAlnum(QChar c)
{
    return IsAsciiAlpha(c) || IsAsciiDigit(c);
}

// Subtags compare without regard to case.
bool InsertOnce(QSet<QString>& seen, QStringView subtag)
{
    const QString key = subtag.toString().toLower();
    if (seen.contains(key))
        return false;
    seen.insert(key);
    return true;
}

// Shows nothing of its own: blanks, controls, format characters (zero-width
// space and joiners, direction marks, the byte order mark), fillers and
// variation selectors.
bool IsInvisible(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format: return true;
    default: break;
    }
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F)
        || c == 0x2800 || c == 0x3164 || c == 0xFFA0 || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

} // namespace

// RFC 5646's syntax: language (with extended subtags), script, region, variants,
// extensions, private use. Grandfathered tags ("i-klingon") are refused.
bool IsWellFormedLanguageTag(QStringView tag)
{
    const QList<QStringView> subtags = tag.split(u'-');
    for (const QStringView s : subtags) {
        if (s.isEmpty() || s.size() > 8 || !std::all_of(s.begin(), s.end(), IsAsciiAlnum))
            return false;
    }
    const auto alpha = [](QStringView s) { return std::all_of(s.begin(), s.end(), IsAsciiAlpha); };
    const auto digits = [](QStringView s) { return std::all_of(s.begin(), s.end(), IsAsciiDigit); };
    const auto isX = [](QStringView s) { return s.compare(u"x", Qt::CaseInsensitive) == 0; };
    qsizetype i = 0;
    const qsizetype n = subtags.size();
    // Private use: "x" and one or more subtags, alone or at the end.
    const auto privateUse = [&] {
        if (i + 1 >= n)
            return false;
        i = n;
        return true;
    };
    if (isX(subtags[0]))
        return privateUse();
    // Language: 2-3 letters with up to three 3-letter extended subtags, or 4-8 letters.
    const QStringView language = subtags[i++];
    if (!alpha(language) || language.size() < 2)
        return false;
    if (language.size() <= 3) {
        for (int ext = 0; ext < 3 && i < n && subtags[i].size() == 3 && alpha(subtags[i]); ++ext)
            ++i;
    }
    if (i < n && subtags[i].size() == 4 && alpha(subtags[i]))
        ++i; // script
    if (i < n && ((subtags[i].size() == 2 && alpha(subtags[i])) || (subtags[i].size() == 3 && digits(subtags[i]))))
        ++i; // region
    // Variants: 5-8 characters, or a digit and three; each once.
    QSet<QString> seen;
    while (i < n && (subtags[i].size() >= 5 || (subtags[i].size() == 4 && IsAsciiDigit(subtags[i].front())))) {
        if (!InsertOnce(seen, subtags[i]))
            return false;
        ++i;
    }
    // Extensions: a singleton other than "x", then subtags of 2-8 characters; each singleton once.
    seen.clear();
    while (i < n && subtags[i].size() == 1 && !isX(subtags[i])) {
        if (!InsertOnce(seen, subtags[i++]))
            return false;
        const qsizetype first = i;
        while (i < n && subtags[i].size() >= 2)
            ++i;
        if (i == first)
            return false;
    }
    if (i < n && isX(subtags[i]))
        return privateUse();
    return i == n;
}

QString XmlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
        } else if (IsXmlCharacter(c)) {
            out += QChar(c);
        }
    }
    return out;
}

QString PlainText(const QString& raw)
{
    const QString text = XmlCharacters(raw).simplified();
    for (const char32_t c : text.toUcs4()) {
        if (!IsInvisible(c))
            return text;
    }
    return {};
}

QString LanguageTag(const QString& raw)
{
    QString text = raw.trimmed();
    text.replace(u'_', u'-');
    return IsWellFormedLanguageTag(text) ? text : QString();
}

QString PackageLanguage(const QString& raw)
{
    const QString tag = LanguageTag(raw);
    return tag.isEmpty() ? QStringLiteral("en") : tag;
}

QString DocumentLanguage(const QString& html)
{
    static const QRegularExpression element(QStringLiteral("<html\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression lang(
        QStringLiteral("\\s(?:xml:)?lang\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch open = element.match(html);
    if (!open.hasMatch())
        return {};
    const QRegularExpressionMatch value = lang.match(open.captured(0));
    if (!value.hasMatch())
        return {};
    for (int i = 1; i <= 3; ++i) {
        if (value.capturedStart(i) >= 0)
            return value.captured(i);
    }
    return {};
}
