#pragma once

#include "base/PictureReport.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The HTML-to-PDF step gets JPEG copies of the book's GIF pictures: every
// src="…gif" reference of the HTML is pointed at a "__<name>.jpg" copy beside
// the GIF, and the rewritten HTML is written as "new_<name>" beside the input.
// Pictures in other formats than JPEG, PNG and GIF (WebP, SVG, BMP, TIFF) get
// a "__<name>.png" copy the same way, a JPEG or PNG too large to draw a
// scaled-down copy, and a picture that cannot be read at all (a JPEG or PNG
// whose data does not decode) is left out of the copy (its <img> tag
// removed) and listed with the reason.

// Rewrites the references of htmlPath into ParentFolder + "/new_" + file name
// and converts the pictures. Returns the path of the copy, or an empty string
// when the HTML cannot be read or the copy cannot be written completely.
// `leftOut` gets the pictures left out; `bookNames` maps each copy's
// reference to the book's own picture.
QString NormaliseImages(const QString& htmlPath, QList<LeftOutPicture>* leftOut = nullptr,
                        QHash<QString, QString>* bookNames = nullptr);

// Rewrites every src="…" GIF reference of the buffer that names a file inside
// the HTML's folder and appends each rewritten value, as the HTML spelled it,
// to the list (duplicates kept).
void RewriteImageRefs(QByteArray& html, QList<QByteArray>& list);

// images/pic01.gif -> images/__pic01.gif, pic01.gif -> __pic01.gif,
// img\a.gif -> img/__a.gif. UTF-8 in and out; a value that is not valid
// UTF-8 comes back unchanged.
QByteArray NewImageRef(const QByteArray& value);

// Saves each listed GIF (resolved against folder) as its JPEG copy, painted
// onto white so transparent areas do not turn black. A picture that cannot
// be read or written is skipped and returned, by its value, with the reason.
QList<LeftOutPicture> ConvertImages(const QString& folder, const QList<QByteArray>& list);

// Points every other local picture of the HTML the PDF step cannot draw as
// it is at a converted copy beside it (written here), and removes the <img>
// tags of pictures that cannot be read; returns those.
QList<LeftOutPicture> FitPictures(QByteArray& html, const QString& folder,
                                  QHash<QString, QString>* bookNames = nullptr);
