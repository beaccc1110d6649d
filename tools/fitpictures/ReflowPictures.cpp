#include "tools/fitpictures/ReflowPictures.h"

#include "tools/fitpictures/BookPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

PictureReport StorePicturesAsCoreTypes(const QString& folder)
{
    PictureReport report;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QByteArray format = BookPicture::FormatOfName(name);
        if (format.isEmpty())
            continue;
        const BookPicture picture(folder + u'/' + name);
        if (format == "jpeg" || format == "png" || format == "gif") {
            if (!picture.Decodes()) {
                report.renames.insert(name, QString());
                report.leftOut.append({name, BookPicture::DamagedReason()});
            }
            continue;
        }
        QString why;
        const QImage image = picture.Draw(&why);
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
