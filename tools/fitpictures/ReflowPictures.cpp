/*
 * Draws each picture in the folder, in name order, that BookPicture cannot use as it is, and saves
 * a copy beside it: JPEG for a JPEG, PNG for any other format. The report maps each such name to
 * its copy, or to an empty name plus a reason when drawing or saving fails.
 */
#include "tools/fitpictures/ReflowPictures.h"

#include "base/PictureFormat.h"
#include "tools/fitpictures/BookPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

PictureReport StorePicturesAsCoreTypes(const QString& folder)
{
    PictureReport report;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QByteArray format = PictureFormatOfName(name);
        // Files whose names give no picture format are skipped.
        if (format.isEmpty())
            continue;
        const BookPicture picture(folder + u'/' + name);
        if (picture.UsableAsIs())
            continue;
        QString why;
        const QImage image = picture.Draw(&why);
        const bool jpeg = format == "jpeg";
        const QString copy
            = QFileInfo(name).completeBaseName() + QLatin1String(jpeg ? "-converted.jpg" : "-converted.png");
        if (image.isNull() || !image.save(folder + u'/' + copy, jpeg ? "JPEG" : "PNG")) {
            // An empty rename tells the text to drop this picture.
            report.renames.insert(name, QString());
            report.leftOut.append(
                {name, image.isNull() ? why : QStringLiteral("its converted copy cannot be written")});
            continue;
        }
        report.renames.insert(name, copy);
    }
    return report;
}
