#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The schema.org accessibility properties of a book's package (how it can be
// perceived, what helps, what may harm), worked out from the book's finished
// files, so that they say what is there and claim nothing more:
// - accessMode: textual, and visual when a document shows a picture;
// - accessModeSufficient: textual when every picture has a text alternative
//   (or there is none), textual with visual in any case;
// - accessibilityFeature: tableOfContents for contents entries of the book's
//   own, structuralNavigation for headings in its text, alternativeText when
//   every picture has a non-empty alt; the reflowable text alone claims
//   readingOrder (the book's markup in its own order) and
//   displayTransformability (the printed pages keep their line breaks);
//   "none" when nothing applies;
// - accessibilityHazard: none on the printed pages, whose pictures are still
//   drawings of the PDF; reflowable text keeps the book's pictures and CSS,
//   so a picture that may move (any but a JPEG) or an animation in a style
//   sheet makes it unknown;
// - accessibilitySummary: one sentence, in English, of the route and the
//   pictures without a text alternative.
class AccessibilityMetadata {
public:
    enum class Layout { Pages, Reflowable };

    explicit AccessibilityMetadata(Layout layout)
        : layout(layout)
    {
    }

    // Reads the files `names` (relative to `contentFolder`) by their media
    // types: documents for their pictures and headings, pictures and style
    // sheets for what may move. The pages the converter makes itself (title,
    // cover, contents: `ownPages`) count with their pictures only. A
    // document that does not parse counts as far as it does.
    void ReadFiles(const QString& contentFolder, const QStringList& names, const QStringList& ownPages = {});
    // The entries of the book's own table of contents; zero when the contents
    // only names the book's start.
    void SetContentsEntries(qsizetype count) { contentsEntries = count; }

    // (property, value) in the order they are written, each property with the
    // "schema:" prefix; one pair per value.
    QList<QPair<QString, QString>> Properties() const;

    static constexpr char16_t kSummary[] = u"schema:accessibilitySummary";
    // The language of the summary sentence.
    static constexpr char16_t kSummaryLanguage[] = u"en";

private:
    void ReadDocument(const QString& path, bool bookText);
    void ReadStyleSheet(const QString& path);
    QString Summary() const;

    Layout layout;
    qsizetype contentsEntries = 0;
    int pictures = 0;
    int picturesWithoutText = 0;
    int headings = 0;
    bool mayMove = false;
};
