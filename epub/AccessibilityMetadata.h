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
//   every picture has a non-empty alt; the book's own markup (reflowable
//   text or a fixed-layout book's pages) claims readingOrder (the markup in
//   its own order), the reflowable text alone displayTransformability (the
//   printed pages keep their line breaks, fixed pages their layout); "none"
//   when nothing applies;
// - accessibilityHazard: none on the printed pages, whose pictures are still
//   drawings of the PDF; the book's own markup keeps its pictures and CSS,
//   so a picture that may move (any but a JPEG) or an animation in a style
//   sheet makes it unknown;
// - accessibilitySummary: one sentence, in English, of the route and the
//   pictures without a text alternative.
class AccessibilityMetadata {
public:
    // The printed pages, the book's markup as reflowable text, or as the
    // fixed-layout pages of a comic or children's book.
    enum class Layout { Pages, Reflowable, FixedLayout };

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
