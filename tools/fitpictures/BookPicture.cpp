#include "tools/fitpictures/BookPicture.h"

#include "base/UniqueFd.h"
#include "tools/fitpictures/SvgSanitiser.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

bool TooLargeSize(const QSize& size)
{
    return size.width() > kMaxPictureSide || size.height() > kMaxPictureSide
        || qint64(size.width()) * size.height() > kMaxPicturePixels;
}

std::optional<QByteArray> ReadRegularFile(const QString& path)
{
    // A pipe opens without waiting for a writer, and a link never leads out
    // of the book's folder.
    UniqueFd fd(open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info = {};
    if (!fd.IsOpen() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPictureBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd.Get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

// A decoder of the given format only, on bytes in memory: left to itself,
// Qt picks the decoder by the content and hands it the file's name.
class Decoder {
public:
    Decoder(const QByteArray& bytes, const QByteArray& format)
        : data(bytes)
        , buffer(&data)
    {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    QImageReader& Reader() { return reader; }

private:
    QByteArray data;
    QBuffer buffer;
    QImageReader reader;
};

} // namespace

BookPicture::BookPicture(const QString& path)
    : BookPicture(ReadRegularFile(path).value_or(QByteArray()), FormatOfName(path))
{
}

BookPicture::BookPicture(QByteArray data, QByteArray pictureFormat)
    : bytes(std::move(data))
    , format(std::move(pictureFormat))
{
    if (bytes.isEmpty() || format.isEmpty())
        return;
    if (format == "svg") {
        const std::optional<QByteArray> clean = SvgSanitiser::Clean(bytes);
        bytes = clean.value_or(QByteArray());
        if (bytes.isEmpty())
            return;
    }
    Decoder decoder(bytes, format);
    size = decoder.Reader().size();
    // A decoder draws a GIF's first frame on the whole canvas.
    if (format == "gif" && bytes.size() >= 10) {
        const QSize canvas(uchar(bytes[6]) | uchar(bytes[7]) << 8, uchar(bytes[8]) | uchar(bytes[9]) << 8);
        size = size.expandedTo(canvas);
    }
}

QByteArray BookPicture::FormatOfName(const QString& name)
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

QString BookPicture::DamagedReason()
{
    return QStringLiteral("it is damaged or in a format that cannot be read");
}

bool BookPicture::TooLarge() const
{
    return size.isValid() && TooLargeSize(size);
}

bool BookPicture::Decodes() const
{
    if (!size.isValid())
        return false;
    if (format != "jpeg")
        return true;
    // A JPEG is drawn from its bytes as they are: one whose data is broken
    // would reach the book broken.
    Decoder decoder(bytes, format);
    decoder.Reader().setScaledSize(QSize(std::max(1, (size.width() + 7) / 8), std::max(1, (size.height() + 7) / 8)));
    QImage picture;
    return decoder.Reader().read(&picture) && !picture.isNull();
}

QImage BookPicture::Draw(QString* why) const
{
    const bool tooLarge = TooLarge();
    if (!bytes.isEmpty() && !format.isEmpty()) {
        Decoder decoder(bytes, format);
        if (tooLarge)
            decoder.Reader().setScaledSize(size.scaled(kScaledPictureSide, kScaledPictureSide, Qt::KeepAspectRatio));
        QImage picture;
        if (decoder.Reader().read(&picture) && !picture.isNull())
            return picture;
    }
    if (why) {
        *why = tooLarge
            ? QStringLiteral("at %1 × %2 pixels it is too large to draw").arg(size.width()).arg(size.height())
            : DamagedReason();
    }
    return {};
}
