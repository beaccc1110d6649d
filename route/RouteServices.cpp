/*
 * Builds the reason text for a file that could not be written, naming a full disk ahead of the
 * error the caller passed.
 */
#include "route/RouteServices.h"

#include <QStorageInfo>

QString RouteServices::WriteFailure(const QString& what, const QString& folder, const QString& error)
{
    const QStorageInfo storage(folder);
    // Less than 64 KiB free counts as a full disk, and the caller's error is then left out.
    if (storage.isValid() && storage.bytesAvailable() < 64 * 1024)
        return QStringLiteral("no space left on device (%1)").arg(what);
    return error.isEmpty() ? QStringLiteral("cannot write %1").arg(what)
                           : QStringLiteral("cannot write %1: %2").arg(what, error);
}
