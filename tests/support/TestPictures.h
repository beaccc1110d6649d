#pragma once

// Small pictures made in the test, for the formats and faults a book's
// pictures may have.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>

namespace test_pictures {

inline QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QImage Filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline QByteArray Jpeg(int width, int height, QColor colour = Qt::green)
{
    return Encoded(Filled(width, height, colour), "JPEG");
}

// Empty when this Qt has no WebP writer.
inline QByteArray Webp(int width, int height, QColor colour = Qt::red)
{
    return Encoded(Filled(width, height, colour), "WEBP");
}

inline QByteArray Svg(int width, int height)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                          "height=\"%2\"><rect width=\"%1\" height=\"%2\" fill=\"blue\"/></svg>\n")
        .arg(width)
        .arg(height)
        .toUtf8();
}

// A JPEG whose tables are wiped: it still starts as one.
inline QByteArray CorruptJpeg()
{
    const QByteArray good = Jpeg(40, 30);
    return good.left(20) + QByteArray(50, '\0') + good.mid(70);
}

// A grey baseline JPEG of any size in little space: one Huffman code of one
// bit for each table, so every 8 x 8 block is two zero bits (20000 x 20000
// pixels in 1.5 MB).
inline QByteArray GreyJpeg(int width, int height)
{
    QByteArray jpeg("\xFF\xD8", 2);
    auto segment = [&jpeg](char marker, const QByteArray& body) {
        const int length = int(body.size()) + 2;
        jpeg.append('\xFF').append(marker).append(char(length >> 8)).append(char(length & 0xFF)).append(body);
    };
    segment('\xDB', QByteArray(1, 0) + QByteArray(64, 1));
    QByteArray frame;
    frame.append(char(8)).append(char(height >> 8)).append(char(height & 0xFF));
    frame.append(char(width >> 8)).append(char(width & 0xFF));
    frame.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    segment('\xC0', frame);
    QByteArray counts(16, 0);
    counts[0] = 1;
    segment('\xC4', QByteArray(1, 0x00) + counts + QByteArray(1, 0)); // DC: difference 0
    segment('\xC4', QByteArray(1, 0x10) + counts + QByteArray(1, 0)); // AC: end of block
    segment('\xDA', QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    jpeg.append(QByteArray((blocks * 2 + 7) / 8, 0));
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

inline quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : data) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A PNG that declares width x height pixels (8-bit RGBA when `alpha`,
// else RGB) and holds `rows` rows of black: all of them make a whole
// picture, fewer one cut short.
inline QByteArray PngDeclaring(int width, int height, int rows, bool alpha = false)
{
    auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (24 - 8 * i));
        return b;
    };
    auto chunk = [&be32](const char* kind, const QByteArray& data) {
        const QByteArray body = QByteArray(kind) + data;
        return be32(quint32(data.size())) + body + be32(Crc32(body));
    };
    QByteArray header = be32(width) + be32(height);
    header.append(char(8)).append(char(alpha ? 6 : 2)).append(3, char(0));
    const qsizetype rowBytes = 1 + qsizetype(width) * (alpha ? 4 : 3);
    const QByteArray raw(rowBytes * rows, '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(raw, 1).mid(4))
        + chunk("IEND", {});
}

// A GIF of two colours with these frames on its canvas, each drawing its
// first pixel only (the rest of its data is missing, which decoders draw
// as the background).
inline QByteArray GifWithFrames(QSize canvas, const QList<QRect>& frames)
{
    auto word = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    QByteArray gif = "GIF89a" + word(canvas.width()) + word(canvas.height());
    gif.append("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);
    for (const QRect& frame : frames) {
        gif += '\x2C' + word(frame.x()) + word(frame.y()) + word(frame.width()) + word(frame.height());
        gif.append("\x00\x02\x02\x44\x01\x00", 6);
    }
    return gif + ';';
}

// A GIF of one pixel on a 60000 x 60000 canvas.
inline QByteArray HugeCanvasGif()
{
    QByteArray gif("GIF89a");
    gif.append("\x60\xEA\x60\xEA", 4); // 60000 x 60000
    gif.append("\x80\x00\x00", 3);
    gif.append("\x00\x00\x00\xFF\xFF\xFF", 6);
    gif.append("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    gif.append("\x02\x02\x44\x01\x00\x3B", 6);
    return gif;
}

} // namespace test_pictures
