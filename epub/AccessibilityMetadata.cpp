/*
 * Works out a book package's schema.org accessibility properties in two passes. ReadFiles comes
 * first: it sorts each finished file by media type and bumps the shared counters and the mayMove
 * flag. Properties and Summary then turn those counters and the fixed layout into property pairs
 * and one English sentence. Reading more files later only adds to the counts, so Properties
 * reflects every ReadFiles call made before it.
 */
#include "epub/AccessibilityMetadata.h"

#include "epub/MediaTypes.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

const QString kXhtml = QStringLiteral("application/xhtml+xml");

bool IsHeading(QStringView name)
{
    // Only lower-case "h1" to "h6" count; "h7" or "H1" do not.
    return name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6';
}

// ", and its pictures have no text alternative", or how many of them.
QString PicturesWithoutText(int without, int all)
{
    // The clause is appended straight after the sentence's last words, so it starts with its own
    // comma. Worked example: 2 of 5 gives ", and 2 of its 5 pictures have no text alternative".
    if (without == 0)
        return {};
    if (without == all)
        return all == 1 ? QStringLiteral(", and its picture has no text alternative")
                        : QStringLiteral(", and its pictures have no text alternative");
    return QStringLiteral(", and %1 of its %2 pictures %3 no text alternative")
        .arg(without)
        .arg(all)
        .arg(without == 1 ? QStringLiteral("has") : QStringLiteral("have"));
}

} // namespace

void AccessibilityMetadata::ReadFiles(const QString& contentFolder, const QStringList& names,
                                      const QStringList& ownPages)
{
    for (const QString& name : names) {
        const QString path = contentFolder + u'/' + name;
        const QString type = MediaTypeOf(name);
        // Each name is judged by its extension alone. Files of other types add nothing.
        if (type == kXhtml)
            ReadDocument(path, !ownPages.contains(name));
        else if (type == u"text/css")
            ReadStyleSheet(path);
        else if (type.startsWith(u"image/") && type != u"image/jpeg")
            mayMove = true; // a GIF, PNG or SVG may be animated
    }
}

void AccessibilityMetadata::ReadDocument(const QString& path, bool bookText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    // atEnd also turns true at the first parse error, so a broken document stops counting there.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The view points into the reader's buffer and is used before the next readNext.
        const QStringView name = xml.name();
        if (name == u"img") {
            ++pictures;
            // An alt of only spaces counts the same as a missing one.
            if (xml.attributes().value(QStringLiteral("alt")).trimmed().isEmpty())
                ++picturesWithoutText;
        } else if (bookText && IsHeading(name)) {
            ++headings;
        }
    }
}

void AccessibilityMetadata::ReadStyleSheet(const QString& path)
{
    // An at-rule spelled with an escape may be @keyframes too.
    static const QRegularExpression escapedAtRule(QStringLiteral("@[-A-Za-z]*\\\\"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString css = QString::fromUtf8(file.readAll());
    // The match is a plain substring test, so "keyframes" anywhere in the sheet, comments
    // included, sets mayMove. The pattern also catches an '@' with letters or hyphens followed by
    // a backslash, whatever that spells.
    if (css.contains(QLatin1String("keyframes"), Qt::CaseInsensitive) || css.contains(escapedAtRule))
        mayMove = true;
}

QString AccessibilityMetadata::Summary() const
{
    const QString pictureNote = PicturesWithoutText(picturesWithoutText, pictures);
    if (layout == Layout::Pages)
        return QStringLiteral("Converted from a Kindle book through its printed pages: the text keeps the line "
                              "breaks of the print%1.")
            .arg(pictureNote);
    if (layout == Layout::FixedLayout)
        return QStringLiteral("Converted from a Kindle book as fixed-layout pages laid out as the book lays them "
                              "out%1.")
            .arg(pictureNote);
    return QStringLiteral("Converted from a Kindle book as reflowable text in the book's own structure%1.")
        .arg(pictureNote);
}

QList<QPair<QString, QString>> AccessibilityMetadata::Properties() const
{
    const bool reflowable = layout == Layout::Reflowable;
    // Only the printed-pages route gives up the book's own markup.
    const bool ownMarkup = layout != Layout::Pages;
    const bool described = picturesWithoutText == 0;
    QList<QPair<QString, QString>> out;
    auto add = [&out](const char* property, const QString& value) {
        out.append({QStringLiteral("schema:") + QLatin1String(property), value});
    };
    add("accessMode", QStringLiteral("textual"));
    if (pictures > 0)
        add("accessMode", QStringLiteral("visual"));
    // With no pictures, described is true, so textual alone suffices. With pictures,
    // "textual,visual" is added whether or not alts are there. Worked example: 3 pictures, 1
    // without alt gives only "textual,visual".
    if (described)
        add("accessModeSufficient", QStringLiteral("textual"));
    if (pictures > 0)
        add("accessModeSufficient", QStringLiteral("textual,visual"));

    QStringList features;
    if (contentsEntries > 0)
        features << QStringLiteral("tableOfContents");
    if (headings > 0)
        features << QStringLiteral("structuralNavigation");
    if (ownMarkup)
        features << QStringLiteral("readingOrder");
    if (pictures > 0 && described)
        features << QStringLiteral("alternativeText");
    if (reflowable)
        features << QStringLiteral("displayTransformability");
    if (features.isEmpty())
        features << QStringLiteral("none");
    for (const QString& feature : features)
        add("accessibilityFeature", feature);

    // Printed pages always report "none" here, even if mayMove was set while reading.
    add("accessibilityHazard", ownMarkup && mayMove ? QStringLiteral("unknown") : QStringLiteral("none"));
    // The summary is the last pair and carries its full property name from kSummary, not the
    // "schema:" prefix that add builds.
    out.append({QString::fromUtf16(kSummary), Summary()});
    return out;
}
