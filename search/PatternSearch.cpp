/*
 * Turns search templates with named captures "(?<name>.*?)" into regexes for CollectMatches and
 * reads each captured value back out of a match. A capture becomes the lazy "(.|\n)*?", so the
 * regex finds the whole span; ParseNamedFields then records, for each capture, the text before and
 * after it, and ExtractFieldValues cuts each value from the matched text between the first hits of
 * those two texts. FindFirst and FindAll build the searched text (cut at an offset, line feeds
 * optionally dropped) and wrap each distinct match in a MatchResult.
 */
#include "search/PatternSearch.h"

#include "search/CollectMatches.h"

namespace {

const QString kCaptureOpen = QStringLiteral("(?<");
const QString kCaptureClose = QStringLiteral(">.*?)");
const QString kLazyAny = QStringLiteral("(.|\n)*?");

// With PatternDropLineFeeds, result positions count in this text, which lacks the line feeds.
QString SearchedText(const QString& text, const SearchPattern& pattern, int offset)
{
    QString searched = offset > 0 ? text.mid(offset) : text;
    if (pattern.flags & PatternDropLineFeeds)
        searched.remove(QLatin1Char('\n'));
    return searched;
}

MatchResult MakeResult(const QString& templ, const QString& matched, int position)
{
    MatchResult result;
    result.found = true;
    result.position = position;
    result.length = int(matched.size());
    result.text = matched;
    result.fields = ParseNamedFields(templ);
    ExtractFieldValues(result.fields, matched);
    return result;
}

// Position of the first match of expression in text ignoring case, -1 when none.
int FirstPosition(const QString& expression, const QString& text)
{
    QStringList texts;
    QList<int> positions, lengths;
    if (!CollectMatches(expression, text, true, false, texts, positions, lengths) || positions.isEmpty())
        return -1;
    return positions.first();
}

} // namespace

// E.g. "Title: (?<t>.*?)!" becomes "Title: (.|\n)*?!". The open is searched in the growing result
// and the close in the untouched template, so the tail after each replaced capture is copied from
// the template.
QString TemplateToRegex(const QString& templ)
{
    QString result = templ;
    qsizetype i = result.indexOf(kCaptureOpen);
    qsizetype j = templ.indexOf(kCaptureClose);
    while (i >= 0 && j >= 0) {
        result = result.left(i) + kLazyAny + templ.mid(j + kCaptureClose.size());
        i = result.indexOf(kCaptureOpen);
        j = templ.indexOf(kCaptureClose, j + kCaptureClose.size());
    }
    return result;
}

QString StripWildcard(QString text)
{
    qsizetype at = text.indexOf(QStringLiteral(".*?"));
    if (at >= 0)
        text.remove(at, 3);
    at = text.indexOf(kLazyAny);
    if (at >= 0)
        text.remove(at, kLazyAny.size());
    return text;
}

// E.g. "A(?<x>.*?)B(?<y>.*?)C" gives x with prefix "A" and suffix "B", and y with prefix "B" and
// suffix "C": text between two captures serves both.
QList<NamedField> ParseNamedFields(const QString& templ)
{
    QList<NamedField> fields;
    QString rest = templ;
    qsizetype i = rest.indexOf(kCaptureOpen);
    qsizetype j = rest.indexOf(kCaptureClose);
    if (i < 0)
        return fields;
    while (j >= 0) {
        NamedField field;
        field.prefix = rest.left(i);
        field.name = rest.mid(i + kCaptureOpen.size(), j - i - kCaptureOpen.size());
        rest = rest.mid(j + kCaptureClose.size());
        i = rest.indexOf(kCaptureOpen);
        j = rest.indexOf(kCaptureClose);
        field.suffix = (j < 0 || i < 0) ? rest : rest.left(i);
        field.suffix = StripWildcard(field.suffix);
        field.prefix = StripWildcard(field.prefix);
        fields.append(field);
        if (i < 0)
            break;
    }
    return fields;
}

void ExtractFieldValues(QList<NamedField>& fields, const QString& matched)
{
    for (NamedField& field : fields) {
        field.value.clear();
        // Prefix and suffix are themselves searched as case-insensitive regexes; e.g. in "A-42B"
        // with prefix "A" and suffix "B": h = 0, start = 1, m = 4, value "-42".
        const int h = FirstPosition(field.prefix, matched);
        if (h < 0)
            continue;
        const int start = h + int(field.prefix.size());
        // A suffix that is empty or absent lets the value run to the end.
        const int m = FirstPosition(field.suffix, matched);
        if (m < 0 || m < start)
            field.value = matched.mid(start);
        else
            field.value = matched.mid(start, m - start);
    }
}

MatchResult FindFirst(const QString& text, const SearchPattern& pattern, int offset)
{
    // Negative offsets count as 0; the offset is added back to the position returned.
    if (offset < 0)
        offset = 0;
    const QString searched = SearchedText(text, pattern, offset);
    QStringList texts;
    QList<int> positions, lengths;
    if (!CollectMatches(TemplateToRegex(pattern.text), searched, true, !(pattern.flags & PatternIgnoreCase), texts,
                        positions, lengths)
        || texts.isEmpty())
        return {};
    return MakeResult(pattern.text, texts.first(), positions.first() + offset);
}

QList<MatchResult> FindAll(const QString& text, const SearchPattern& pattern)
{
    const QString searched = SearchedText(text, pattern, 0);
    QStringList texts;
    QList<int> positions, lengths;
    QList<MatchResult> results;
    if (!CollectMatches(TemplateToRegex(pattern.text), searched, false, !(pattern.flags & PatternIgnoreCase), texts,
                        positions, lengths))
        return results;
    results.reserve(texts.size());
    for (qsizetype k = 0; k < texts.size(); ++k)
        results.append(MakeResult(pattern.text, texts[k], positions[k]));
    return results;
}
