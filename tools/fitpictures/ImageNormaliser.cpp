#include "tools/fitpictures/ImageNormaliser.h"

#include "base/Paths.h"
#include "base/TextCodec.h"
#include "tools/fitpictures/BookPicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace {

const QByteArray kSrcOpen = QByteArrayLiteral("src=\"");

// Only the two spellings the Kindle tools write count as GIF.
bool EndsWithGif(const QByteArray& value)
{
    return value.endsWith(".gif") || value.endsWith(".GIF");
}

// The reference of the JPEG copy: "__" before the name, ".jpg" for ".gif".
QByteArray JpegRefFor(const QByteArray& gifValue)
{
    QByteArray jpg = gifValue.left(gifValue.size() - 4) + ".jpg";
    return NewImageRef(jpg);
}

// A reference as a relative path inside the HTML's folder, or nothing when
// it is not valid UTF-8, leaves the folder ("..", a leading "/") or names a
// scheme (http:, file:, data:, a drive letter).
std::optional<QString> LocalPathOf(const QByteArray& value)
{
    const std::optional<QString> text = Utf8ToWide(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(*text).hasMatch())
        return std::nullopt;
    QString path = *text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The value is a URL: %20 names a blank in the file name.
    path = QUrl::fromPercentEncoding(path.toUtf8());
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return std::nullopt;
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/')))
        if (segment == QLatin1String(".."))
            return std::nullopt;
    if (scheme.match(path).hasMatch())
        return std::nullopt;
    return path;
}

// Where the next src="…" at or after `from` opens, its value starts and its
// closing quote stands; nothing when there is no complete one.
struct SrcValue {
    qsizetype open, start, close;
};
std::optional<SrcValue> NextSrcValue(const QByteArray& html, qsizetype from)
{
    const qsizetype open = html.indexOf(kSrcOpen, from);
    if (open < 0)
        return std::nullopt;
    const qsizetype start = open + kSrcOpen.size();
    const qsizetype close = html.indexOf('"', start);
    if (close < 0)
        return std::nullopt;
    return SrcValue{open, start, close};
}

// PDF pictures have no transparency worth keeping: what was clear becomes
// page white instead of black.
QImage OnWhite(const QImage& picture)
{
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.setDotsPerMeterX(picture.dotsPerMeterX());
    flat.setDotsPerMeterY(picture.dotsPerMeterY());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    return flat;
}

// The value with another file type: "img/a.webp" -> "img/a.png".
QByteArray WithSuffix(const QByteArray& value, const char* suffix)
{
    const qsizetype dot = value.lastIndexOf('.');
    const qsizetype slash = std::max(value.lastIndexOf('/'), value.lastIndexOf('\\'));
    return (dot > slash + 1 ? value.left(dot) : value) + suffix;
}

// What becomes of each picture value: the same, another, or nothing (the
// picture is left out).
using PictureDecisions = QHash<QByteArray, std::optional<QByteArray>>;

std::optional<QByteArray> Decide(const QByteArray& value, const QString& folder, QList<LeftOutPicture>& leftOut,
                                 QHash<QString, QString>* bookNames)
{
    const std::optional<QString> path = LocalPathOf(value);
    if (!path || EndsWithGif(value))
        return value;
    const QString file = folder + QLatin1Char('/') + *path;
    if (!QFileInfo(file).isFile())
        return value; // the PDF step says what is missing
    const BookPicture book(file);
    const QByteArray format = book.Format();
    if (!book.Size().isValid()) {
        leftOut.append({*path, BookPicture::DamagedReason()});
        return std::nullopt;
    }
    if (book.UsableAsIs())
        return value;
    QString why;
    const QImage picture = book.Draw(&why);
    const QByteArray copy = NewImageRef(WithSuffix(value, format == "jpeg" ? ".jpg" : ".png"));
    const std::optional<QString> copyPath = LocalPathOf(copy);
    if (picture.isNull() || !copyPath) {
        leftOut.append({*path, picture.isNull() ? why : BookPicture::DamagedReason()});
        return std::nullopt;
    }
    if (!OnWhite(picture).save(folder + QLatin1Char('/') + *copyPath, format == "jpeg" ? "JPEG" : "PNG")) {
        leftOut.append({*path, QStringLiteral("its converted copy cannot be written")});
        return std::nullopt;
    }
    if (bookNames)
        bookNames->insert(*copyPath, *path);
    return copy;
}

// Puts the decisions into the HTML: new values replace old ones, and the
// <img> tag of a picture left out goes.
void ApplyDecisions(QByteArray& html, const QString& folder, PictureDecisions& decided, QList<LeftOutPicture>& leftOut,
                    QHash<QString, QString>* bookNames)
{
    qsizetype p = 0;
    while (const std::optional<SrcValue> src = NextSrcValue(html, p)) {
        const auto [open, start, close] = *src;
        const QByteArray value = html.mid(start, close - start);
        if (!decided.contains(value))
            decided.insert(value, Decide(value, folder, leftOut, bookNames));
        const std::optional<QByteArray> now = decided.value(value);
        if (!now) {
            const qsizetype tag = html.lastIndexOf('<', open);
            const qsizetype end = html.indexOf('>', close);
            const QByteArray name = html.mid(tag + 1, 4).toLower();
            if (tag >= 0 && end > close && name.startsWith("img") && (name.size() < 4 || name[3] <= ' ')) {
                html.remove(tag, end + 1 - tag);
                p = tag;
                continue;
            }
        }
        if (now && *now != value) {
            html.replace(start, value.size(), *now);
            p = start + now->size() + 1;
        } else {
            p = close + 1;
        }
    }
}

} // namespace

QList<LeftOutPicture> FitPictures(QByteArray& html, const QString& folder, QHash<QString, QString>* bookNames)
{
    PictureDecisions decided;
    QList<LeftOutPicture> leftOut;
    ApplyDecisions(html, folder, decided, leftOut, bookNames);
    return leftOut;
}

QByteArray NewImageRef(const QByteArray& value)
{
    const std::optional<QString> text = Utf8ToWide(value);
    if (!text)
        return value;
    qsizetype cut = -1;
    for (qsizetype i = text->size() - 1; i >= 1 && cut < 0; --i)
        if (text->at(i) == QLatin1Char('\\') || text->at(i) == QLatin1Char('/'))
            cut = i;
    const QString folder = cut >= 1 ? text->left(cut) : QString();
    const QString name = cut >= 1 ? text->mid(cut + 1) : *text;
    QString result = folder;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!result.isEmpty())
        result += QLatin1Char('/');
    result += QStringLiteral("__") + name;
    return WideToUtf8(result).value_or(value);
}

void RewriteImageRefs(QByteArray& html, QList<QByteArray>& list)
{
    qsizetype p = 0;
    while (const std::optional<SrcValue> src = NextSrcValue(html, p)) {
        const qsizetype start = src->start;
        const QByteArray value = html.mid(start, src->close - start);
        p = start;
        if (!EndsWithGif(value) || !LocalPathOf(value))
            continue;
        list.append(value);
        const QByteArray jpg = JpegRefFor(value);
        html.replace(start, value.size(), jpg);
        p = start + jpg.size() + 1;
    }
}

QList<LeftOutPicture> ConvertImages(const QString& folder, const QList<QByteArray>& list)
{
    QList<LeftOutPicture> failed;
    QSet<QByteArray> done;
    for (const QByteArray& value : list) {
        const std::optional<QString> source = LocalPathOf(value);
        const std::optional<QString> target = LocalPathOf(JpegRefFor(value));
        if (!source || !target || done.contains(value))
            continue;
        done.insert(value);
        // A missing picture is for the PDF step to name.
        const QString file = folder + QLatin1Char('/') + *source;
        if (!QFileInfo(file).isFile())
            continue;
        QString why;
        const QImage picture = BookPicture(file).Draw(&why);
        if (picture.isNull())
            failed.append({*source, why});
        else if (!OnWhite(picture).save(folder + QLatin1Char('/') + *target, "JPEG"))
            failed.append({*source, QStringLiteral("its converted copy cannot be written")});
    }
    return failed;
}

QString NormaliseImages(const QString& htmlPath, QList<LeftOutPicture>* leftOut, QHash<QString, QString>* bookNames)
{
    const QString output = ParentFolder(htmlPath) + QStringLiteral("/new_") + FileNameOf(htmlPath);

    QFile input(htmlPath);
    if (!input.open(QIODevice::ReadOnly))
        return {};
    QByteArray html = input.readAll();
    if (input.error() != QFileDevice::NoError)
        return {};
    input.close();
    html.replace("\r\n", "\n");

    const QString folder = ParentFolder(htmlPath);
    QList<QByteArray> list;
    RewriteImageRefs(html, list);
    QList<LeftOutPicture> refused = ConvertImages(folder, list);
    // The GIFs' copies need no second look; those of GIFs that could not be
    // read are left out.
    PictureDecisions decided;
    for (const QByteArray& value : list) {
        const QByteArray copy = JpegRefFor(value);
        const std::optional<QString> path = LocalPathOf(value);
        const bool failed = path
            && std::any_of(refused.cbegin(), refused.cend(), [&](const LeftOutPicture& p) { return p.name == *path; });
        decided.insert(copy, failed ? std::nullopt : std::optional<QByteArray>(copy));
        if (bookNames && path)
            bookNames->insert(LocalPathOf(copy).value_or(QString()), *path);
    }
    ApplyDecisions(html, folder, decided, refused, bookNames);
    if (leftOut)
        *leftOut = refused;

    // Line ends are written as CR LF; a copy that cannot be written whole
    // (a full disk) is not left behind.
    html.replace("\n", "\r\n");
    QSaveFile copy(output);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(html) != html.size() || !copy.commit())
        return {};
    return output;
}
