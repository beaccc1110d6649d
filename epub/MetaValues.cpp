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

bool IsYear(int year)
{
    return year >= 1000 && year <= 2999;
}

// 1 to 12 for an English month's name or its first three letters ("Sept"
// too), 0 for any other word.
int MonthOfWord(QStringView word)
{
    static const char* const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    for (int m = 0; m < 12; ++m) {
        const QLatin1StringView name(names[m]);
        if (word.compare(name, Qt::CaseInsensitive) == 0 || word.compare(name.left(3), Qt::CaseInsensitive) == 0
            || (m == 8 && word.compare(QLatin1StringView("sept"), Qt::CaseInsensitive) == 0))
            return m + 1;
    }
    return 0;
}

// YYYY, then -MM and -DD as far as they make a real date.
QString W3cDate(int year, int month, int day)
{
    QString date = QString::number(year);
    if (month < 1 || month > 12)
        return date;
    date += QStringLiteral("-%1").arg(month, 2, 10, QChar(u'0'));
    if (!QDate::isValid(year, month, day))
        return date;
    return date + QStringLiteral("-%1").arg(day, 2, 10, QChar(u'0'));
}

// The two digits at `at` as a number up to `most`; -1 when they are not two
// digits or pass it.
int TwoDigitsAt(QStringView text, qsizetype at, int most)
{
    if (at + 1 >= text.size() || !IsAsciiDigit(text[at]) || !IsAsciiDigit(text[at + 1]))
        return -1;
    const int v = text.mid(at, 2).toInt();
    return v <= most ? v : -1;
}

QString TwoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0'));
}

// The zone at the start of `text` as W3CDTF writes it: "Z" (for "Z", "UTC",
// "GMT", "UT") or an offset "+hh:mm" (from "+01:00", "+0100", "+01", the
// PDF's "+01'00'"); empty when there is none.
QString TimeZone(QStringView text)
{
    if (!text.isEmpty() && (text[0] == u'Z' || text[0] == u'z'))
        return QStringLiteral("Z");
    qsizetype letters = 0;
    while (letters < text.size() && IsAsciiAlpha(text[letters]))
        ++letters;
    const QStringView word = text.left(letters);
    for (const char16_t* name : {u"utc", u"gmt", u"ut"}) {
        if (word.compare(QStringView(name), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Z");
    }
    if (text.isEmpty() || (text[0] != u'+' && text[0] != u'-'))
        return {};
    const int hours = TwoDigitsAt(text, 1, 23);
    if (hours < 0)
        return {};
    qsizetype at = 3;
    if (at < text.size() && (text[at] == u':' || text[at] == u'\''))
        ++at;
    const int minutes = at < text.size() && IsAsciiDigit(text[at]) ? TwoDigitsAt(text, at, 59) : 0;
    if (minutes < 0)
        return {};
    return text.left(1).toString() + TwoDigits(hours) + u':' + TwoDigits(minutes);
}

// The time of day at the start of `text` ("18:06:57Z", "18:06 +0100", or run
// together as "180657Z" when `compact`) as W3CDTF writes it after a date
// ("T18:06:57Z"); empty when it is out of range or names no zone, since a
// time without one is no W3CDTF time.
QString TimeOfDay(QStringView text, bool compact)
{
    const int hours = TwoDigitsAt(text, 0, 23);
    qsizetype at = compact ? 2 : 3;
    if (hours < 0 || (!compact && (text.size() < 3 || text[2] != u':')))
        return {};
    const int minutes = TwoDigitsAt(text, at, 59);
    if (minutes < 0)
        return {};
    QString time = u'T' + TwoDigits(hours) + u':' + TwoDigits(minutes);
    at += 2;
    const bool hasSeconds = compact ? at < text.size() && IsAsciiDigit(text[at])
                                    : at + 1 < text.size() && text[at] == u':' && IsAsciiDigit(text[at + 1]);
    if (hasSeconds) {
        const int seconds = TwoDigitsAt(text, compact ? at : at + 1, 59);
        if (seconds < 0)
            return {};
        time += u':' + TwoDigits(seconds);
        at += compact ? 2 : 3;
        if (at + 1 < text.size() && (text[at] == u'.' || text[at] == u',') && IsAsciiDigit(text[at + 1])) {
            qsizetype end = at + 1;
            while (end < text.size() && IsAsciiDigit(text[end]))
                ++end;
            time += u'.' + text.mid(at + 1, end - at - 1).toString();
            at = end;
        }
    }
    if (at < text.size() && IsAsciiDigit(text[at]))
        return {}; // more digits than a time has
    if (at < text.size() && text[at] == u' ')
        ++at;
    const QString zone = TimeZone(text.mid(std::min(at, text.size())));
    return zone.isEmpty() ? QString() : time + zone;
}

// `date` with the time of day `text` starts with, when `date` is a whole day
// and the time one.
QString WithTime(const QString& date, QStringView text, bool compact)
{
    return date.size() == 10 ? date + TimeOfDay(text, compact) : date;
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
    // The text between references goes in whole.
    qsizetype kept = 0;
    for (qsizetype i = text.indexOf(u'&'); i >= 0; i = text.indexOf(u'&', i + 1)) {
        // References are short; a far-away ';' belongs to something else.
        const qsizetype semi = QStringView(text).first(std::min(text.size(), i + 13)).indexOf(u';', i + 1);
        if (semi < 0)
            continue;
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
        if (!ok)
            continue;
        const char32_t cp = char32_t(code);
        out += QStringView(text).mid(kept, i - kept);
        out += QString::fromUcs4(&cp, 1);
        kept = semi + 1;
        i = semi;
    }
    out += QStringView(text).mid(kept);
    return out;
}

// mobi2html writes the PDF's creation date by this same rule (its own copy,
// the tool shares no code with us); DateRuleTest holds both to one table.
QString ToW3cDate(const QString& raw)
{
    // Blanks, quotes and brackets before the date count for nothing.
    qsizetype from = 0;
    while (from < raw.size() && !IsAsciiAlnum(raw[from]))
        ++from;
    QStringView text = QStringView(raw).mid(from);
    if (text.startsWith(u"D:"))
        text = text.mid(2);

    // Year first: "2011-03-04T08:00", "2011/3/4", "2011.03", or the compact
    // "20110304" that runs on into the time in a PDF date.
    qsizetype run = 0;
    while (run < text.size() && IsAsciiDigit(text[run]))
        ++run;
    const int leading = run == 4 || run == 6 || run >= 8 ? text.left(4).toInt() : 0;
    if (IsYear(leading)) {
        if (run >= 6) {
            const QString day = W3cDate(leading, text.mid(4, 2).toInt(), run >= 8 ? text.mid(6, 2).toInt() : 0);
            // The time runs on ("D:20110304120000Z") or follows a "T"
            // ("20110304T120000Z").
            if (run == 12 || run == 14)
                return WithTime(day, text.mid(8), true);
            if (run == 8 && text.size() > 9 && (text[8] == u'T' || text[8] == u't'))
                return WithTime(day, text.mid(9), true);
            return day;
        }
        int parts[2] = {0, 0}; // month, day
        qsizetype at = 4;
        for (int& part : parts) {
            if (at + 1 >= text.size() || !QStringView(u"-/.").contains(text[at]) || !IsAsciiDigit(text[at + 1]))
                break;
            qsizetype end = at + 1;
            while (end < text.size() && IsAsciiDigit(text[end]))
                ++end;
            if (end - at - 1 > 2)
                break;
            part = text.mid(at + 1, end - at - 1).toInt();
            at = end;
        }
        const QString day = W3cDate(leading, parts[0], parts[1]);
        if (at + 1 < text.size() && (text[at] == u'T' || text[at] == u't' || text[at] == u' '))
            return WithTime(day, text.mid(at + 1), false);
        return day;
    }

    // A written date ("March 4, 2011", "Tue, 01 Mar 2011"): an English month
    // and a day before the year. Numbers alone ("03/01/2011") give only the
    // year, whose order of day and month no one can tell.
    int month = 0;
    int day = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        if (IsAsciiDigit(text[i])) {
            while (end < text.size() && IsAsciiDigit(text[end]))
                ++end;
            const QStringView number = text.mid(i, end - i);
            if (number.size() == 4 && IsYear(number.toInt())) {
                // The time after the year: "Tue, 01 Mar 2011 08:00:00 +0000".
                qsizetype time = end;
                while (time < text.size() && text[time] == u' ')
                    ++time;
                return WithTime(W3cDate(number.toInt(), month, day), text.mid(time), false);
            }
            if (number.size() <= 2 && !day && number.toInt() >= 1 && number.toInt() <= 31)
                day = number.toInt();
        } else if (IsAsciiAlpha(text[i])) {
            while (end < text.size() && IsAsciiAlpha(text[end]))
                ++end;
            if (const int m = MonthOfWord(text.mid(i, end - i)))
                month = m;
        } else {
            ++end;
        }
        i = end;
    }
    return {};
}

namespace {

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
