#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Finds the right-to-left passages the page route did not give back as the
// book has them. The renderer lists the book's lines that hold right-to-left
// text (html2pdf's third argument); the splitter hands over each page once it
// is in reading order. A passage is the stretch of a line from its
// right-to-left letters out to the nearest left-to-right letters, so a
// number, a bracket or a quote that came back on the wrong side makes a
// passage of its own, and two words of one phrase in swapped order do too.
// Direction marks, embeddings and isolates are not compared (the pages hold
// none of them), only the order they gave; an override never survives the
// pages (they hold its characters as drawn), so its text is always named.
class ReadingOrderCheck {
public:
    // The renderer's list, one line a line; false when it cannot be read.
    bool ReadBookLines(const QString& path);
    void AddBookLine(const QString& line);
    // A page of the PDF-to-HTML tool's page file, lines ending in <br/>.
    void AddPage(const QString& page);
    // The passages no page gave back, in the book's order, shortened to
    // kShownLength characters.
    QStringList Lost() const;

    static constexpr int kShownLength = 60;

private:
    struct Passage {
        QString text;
        bool overridden = false;
    };
    QList<Passage> expected;
    QSet<QString> expectedTexts;
    QSet<QString> found;
};
