#include "tools/fitpictures/ReflowPictures.h"

#include "tools/fitpictures/ImageNormaliser.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

PictureReport StorePicturesAsCoreTypes(const QString& folder)
{
    PictureReport report;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString suffix = QFileInfo(name).suffix().toLower();
        const QString path = folder + u'/' + name;
        if (suffix == u"jpg" || suffix == u"jpeg" || suffix == u"png" || suffix == u"gif") {
            if (!PictureDecodes(path)) {
                report.renames.insert(name, QString());
                report.leftOut.append({name, QStringLiteral("it is damaged or in a format that cannot be read")});
            }
            continue;
        }
        if (suffix != u"webp" && suffix != u"svg" && suffix != u"bmp" && suffix != u"tif" && suffix != u"tiff")
            continue;
        QString why;
        const QImage image = ReadPicture(path, &why);
        const QString png = QFileInfo(name).completeBaseName() + QStringLiteral("-converted.png");
        if (image.isNull() || !image.save(folder + u'/' + png, "PNG")) {
            report.renames.insert(name, QString());
            report.leftOut.append(
                {name, image.isNull() ? why : QStringLiteral("its converted copy cannot be written")});
            continue;
        }
        report.renames.insert(name, png);
    }
    return report;
}
