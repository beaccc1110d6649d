#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

// The picture format of a file of the book by the type of its name (the type
// mobi2html gave it from the picture's first bytes): "jpeg", "png", "gif",
// "webp", "bmp", "tiff" or "svg"; empty for any other name.
QByteArray PictureFormatOfName(const QString& name);

// The formats of the pictures among the entries of `folder` (not its
// subfolders), each once: empty when it holds no picture.
QSet<QByteArray> PictureFormatsIn(const QString& folder);
