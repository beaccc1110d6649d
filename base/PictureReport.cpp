/*
 * Saves and loads a PictureReport as one compact JSON object with the keys html, leftOut,
 * bookNames and renames. Write turns each left-out picture into a name/reason object and each hash
 * into a JSON object of strings. Read checks that shape and rebuilds the report, so a file that
 * Write completed reads back equal.
 */
#include "base/PictureReport.h"

#include "base/Paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject ToObject(const QHash<QString, QString>& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

std::optional<QHash<QString, QString>> ToHash(const QJsonValue& value)
{
    // One value that is not a string rejects the whole map. A missing key reads as an undefined
    // value, which is not an object, so both maps must be present.
    if (!value.isObject())
        return std::nullopt;
    QHash<QString, QString> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// The largest report a book's pictures can make is far below this.
constexpr qint64 kMaxReportBytes = 64 * 1024 * 1024;

} // namespace

bool PictureReport::Write(const QString& path) const
{
    QJsonArray pictures;
    for (const LeftOutPicture& picture : leftOut)
        pictures.append(
            QJsonObject{{QStringLiteral("name"), picture.name}, {QStringLiteral("reason"), picture.reason}});
    const QJsonObject root{
        {QStringLiteral("html"), html},
        {QStringLiteral("leftOut"), pictures},
        {QStringLiteral("bookNames"), ToObject(bookNames)},
        {QStringLiteral("renames"), ToObject(renames)},
    };
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return WriteWorkFile(path, bytes);
}

std::optional<PictureReport> PictureReport::Read(const QString& path)
{
    QFile file(path);
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxReportBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    PictureReport report;
    // A missing or non-string html reads as empty text rather than failing the read.
    report.html = root.value(QStringLiteral("html")).toString();
    const std::optional<QHash<QString, QString>> bookNames = ToHash(root.value(QStringLiteral("bookNames")));
    const std::optional<QHash<QString, QString>> renames = ToHash(root.value(QStringLiteral("renames")));
    const QJsonValue pictures = root.value(QStringLiteral("leftOut"));
    if (!bookNames || !renames || !pictures.isArray())
        return std::nullopt;
    report.bookNames = *bookNames;
    report.renames = *renames;
    for (const QJsonValue& picture : pictures.toArray()) {
        // An entry that is not an object yields an empty name and reason instead of failing the
        // read.
        const QJsonObject entry = picture.toObject();
        report.leftOut.append(
            {entry.value(QStringLiteral("name")).toString(), entry.value(QStringLiteral("reason")).toString()});
    }
    return report;
}
