/*
 * Maps a file name's type (the text after its last dot, lower-cased) to a picture format name, and
 * gathers the distinct formats among a folder's files. For example, "Cover.JPG" gives "jpeg", and
 * a name without a dot gives empty.
 */
#include "base/PictureFormat.h"

#include <QDir>

QByteArray PictureFormatOfName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString type = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (type == u"jpg" || type == u"jpeg")
        return "jpeg";
    if (type == u"tif" || type == u"tiff")
        return "tiff";
    if (type == u"png" || type == u"gif" || type == u"webp" || type == u"bmp" || type == u"svg")
        return type.toLatin1();
    return {};
}

QSet<QByteArray> PictureFormatsIn(const QString& folder)
{
    QSet<QByteArray> formats;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (QByteArray format = PictureFormatOfName(name); !format.isEmpty())
            formats.insert(format);
    }
    return formats;
}
