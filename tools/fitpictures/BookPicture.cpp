#include "tools/fitpictures/BookPicture.h"

#include "base/PictureFormat.h"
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

// What Qt's decoders may allocate for one picture: the largest picture the
// limits let through at 16 bits a channel (Qt's own 128 MB refused a
// 6000 x 6000 one).
constexpr int kAllocationLimitMb = int(kMaxPicturePixels * 8 / (1024 * 1024)) + 1;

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
        QImageReader::setAllocationLimit(kAllocationLimitMb);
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

// A GIF's blocks, read without decoding any.
struct GifLayout {
    QSize canvas;
    QRect firstFrame;
    qint64 frames = 0;
    bool framesFit = true; // every frame within the picture limits
};

std::optional<GifLayout> ScanGif(const QByteArray& d)
{
    if (d.size() < 13 || !(d.startsWith("GIF87a") || d.startsWith("GIF89a")))
        return std::nullopt;
    auto byte = [&d](qsizetype at) { return at < d.size() ? int(uchar(d[at])) : 0; };
    auto word = [&byte](qsizetype at) { return byte(at) | byte(at + 1) << 8; };
    GifLayout gif;
    gif.canvas = QSize(word(6), word(8));
    qsizetype p = 13;
    if (byte(10) & 0x80)
        p += 3 << ((byte(10) & 7) + 1);
    auto skipSubBlocks = [&]() {
        while (p < d.size()) {
            const int length = byte(p++);
            if (length == 0)
                return true;
            p += length;
        }
        return false;
    };
    // A GIF cut short, or with a stray byte after its last frame, is still
    // read as far as it goes: the decoder says whether it draws.
    while (p < d.size()) {
        const int kind = byte(p++);
        if (kind == 0x21) {
            ++p; // the extension's label
            if (!skipSubBlocks())
                break;
            continue;
        }
        if (kind != 0x2C || p + 9 > d.size())
            break;
        const QRect frame(word(p), word(p + 2), word(p + 4), word(p + 6));
        if (gif.frames++ == 0)
            gif.firstFrame = frame;
        gif.framesFit = gif.framesFit && !TooLargeSize(QSize(frame.x() + frame.width(), frame.y() + frame.height()));
        const int flags = byte(p + 8);
        p += 9;
        if (flags & 0x80)
            p += 3 << ((flags & 7) + 1);
        ++p; // the LZW code size
        if (!skipSubBlocks())
            break;
    }
    return gif;
}

} // namespace

BookPicture::BookPicture(const QString& path)
    : BookPicture(ReadRegularFile(path).value_or(QByteArray()), PictureFormatOfName(path))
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
    if (format == "gif") {
        // A decoder draws a GIF's first frame on the whole canvas.
        const std::optional<GifLayout> gif = ScanGif(bytes);
        if (!gif || gif->frames == 0) {
            size = {};
            return;
        }
        frames = gif->frames;
        framesFit = gif->framesFit;
        size = size.expandedTo(gif->canvas)
                   .expandedTo(QSize(gif->firstFrame.x() + gif->firstFrame.width(),
                                     gif->firstFrame.y() + gif->firstFrame.height()));
    }
}

QString BookPicture::DamagedReason()
{
    return QStringLiteral("it is damaged or in a format that cannot be read");
}

bool BookPicture::TooLarge() const
{
    return size.isValid() && TooLargeSize(size);
}

bool BookPicture::UsableAsIs() const
{
    if (!size.isValid() || TooLarge() || (format != "jpeg" && format != "png" && format != "gif"))
        return false;
    if (format == "gif") {
        const qint64 painted = frames * size.width() * size.height();
        return framesFit && painted <= kMaxAnimationPixels && GifDecodes();
    }
    return Decodes();
}

bool BookPicture::Decodes() const
{
    Decoder decoder(bytes, format);
    // A JPEG decoded at an eighth of its size still reads all of its data,
    // at little cost.
    if (format == "jpeg")
        decoder.Reader().setScaledSize(
            QSize(std::max(1, (size.width() + 7) / 8), std::max(1, (size.height() + 7) / 8)));
    QImage picture;
    return decoder.Reader().read(&picture) && !picture.isNull();
}

bool BookPicture::GifDecodes() const
{
    Decoder decoder(bytes, format);
    QImage frame;
    qint64 read = 0;
    while (read < frames && decoder.Reader().read(&frame) && !frame.isNull())
        ++read;
    return read == frames;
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
