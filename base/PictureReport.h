#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A picture of the book that is left out, by the name the HTML gives it, and
// why in the reader's words.
struct LeftOutPicture {
    QString name;
    QString reason;
    bool operator==(const LeftOutPicture&) const = default;
};

// What the picture tool did with a book's pictures, handed to the converter
// in a JSON file: the converter itself decodes no picture of a book.
class PictureReport {
public:
    // The page route's HTML that names the converted copies.
    QString html;
    // Pictures left out, each once, in the order they were met.
    QList<LeftOutPicture> leftOut;
    // Page route: each converted copy's reference -> the book's own picture.
    QHash<QString, QString> bookNames;
    // Reflow route: a picture -> the copy stored instead, or an empty name
    // when it is left out.
    QHash<QString, QString> renames;

    // False when the file cannot be written completely.
    bool Write(const QString& path) const;
    // Nothing when the file is missing or is not such a report.
    static std::optional<PictureReport> Read(const QString& path);

    bool operator==(const PictureReport&) const = default;
};
