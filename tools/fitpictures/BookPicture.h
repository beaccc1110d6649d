#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Larger pictures than this (on a side or in all) are drawn from a copy
// scaled down to fit kScaledPictureSide: the PDF step refuses pictures past
// about 179 million pixels, an e-reader runs out of memory long before, and
// a book never needs that many.
constexpr int kMaxPictureSide = 16384;
constexpr qint64 kMaxPicturePixels = 40'000'000;
constexpr int kScaledPictureSide = 4096;
// An animated GIF is drawn on its whole canvas once a frame: one whose
// frames paint more than this in all is not kept as it is.
constexpr qint64 kMaxAnimationPixels = 400'000'000;
// A picture file larger than this is no picture a book needs.
constexpr qint64 kMaxPictureBytes = 256 * 1024 * 1024;

// One picture of the book, read whole into memory: the decoders see its
// bytes, never its file name, and only in the format the name gives (an
// SVG drawing never hides in a .png); an SVG drawing is drawn only once
// SvgSanitiser has taken out everything that reaches outside it.
class BookPicture {
public:
    // Reads a regular file of the book: never a link, a pipe or a device.
    explicit BookPicture(const QString& path);
    // `format` as PictureFormatOfName gives it.
    BookPicture(QByteArray bytes, QByteArray format);

    QByteArray Format() const { return format; }
    // The size the picture declares (a GIF's canvas grown to its first
    // frame, which is what a decoder draws); invalid when it cannot be read.
    QSize Size() const { return size; }
    bool TooLarge() const;
    // True when the picture may go into a book byte for byte: a JPEG, PNG or
    // GIF within the limits whose data decodes (a GIF's every frame, each
    // within the limits too, their canvases within kMaxAnimationPixels).
    bool UsableAsIs() const;
    // The picture drawn, scaled down to kScaledPictureSide when too large; a
    // null image and the reason (for a LeftOutPicture) when it cannot be.
    QImage Draw(QString* why = nullptr) const;

    static QString DamagedReason();

private:
    bool Decodes() const;
    bool GifDecodes() const;

    QByteArray bytes; // an SVG drawing's without its outside references
    QByteArray format;
    QSize size;
    // A GIF's frames: how many, and whether each fits the limits.
    qint64 frames = 0;
    bool framesFit = true;
};
