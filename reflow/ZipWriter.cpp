#include "reflow/ZipWriter.h"

#include <zlib.h>

#include <limits>
#include <optional>

namespace {

// Entries carry no time of their own (1980-01-01 00:00): the same book makes the same archive.
constexpr quint16 kDosTime = 0;
constexpr quint16 kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr quint16 kUtf8Names = 0x0800;

void Put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

void Put32(QByteArray& out, quint32 v)
{
    Put16(out, quint16(v & 0xFFFF));
    Put16(out, quint16(v >> 16));
}

// Level 4 packs a book's text about 5 % larger than the default level in
// less than half the time.
constexpr int kDeflateLevel = 4;

// Raw deflate (no zlib header), as ZIP stores it; empty on failure.
std::optional<QByteArray> Deflate(const QByteArray& data)
{
    z_stream z{};
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace

// The fields the local header and the central directory both carry, from
// "version needed" to the extra field's length (always 0).
void ZipWriter::PutEntryFields(QByteArray& out, const Entry& e)
{
    Put16(out, 20); // version needed: deflate
    Put16(out, kUtf8Names);
    Put16(out, e.method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, e.crc);
    Put32(out, e.compressedSize);
    Put32(out, e.size);
    Put16(out, quint16(e.name.size()));
    Put16(out, 0); // extra
}

ZipWriter::ZipWriter(const QString& path)
    : file(path)
{
}

bool ZipWriter::Open()
{
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool ZipWriter::Write(const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

bool ZipWriter::Add(const QString& name, const QByteArray& data, bool compress)
{
    // No ZIP64: a book past 4 GB is not written as a broken archive.
    constexpr qint64 kLimit = std::numeric_limits<quint32>::max();
    if (data.size() >= kLimit || file.pos() >= kLimit)
        return false;
    Entry e;
    e.name = name.toUtf8();
    e.size = quint32(data.size());
    e.crc = quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    e.offset = quint32(file.pos());
    QByteArray body = data;
    if (compress && !data.isEmpty()) {
        std::optional<QByteArray> deflated = Deflate(data);
        if (!deflated)
            return false;
        if (deflated->size() < data.size()) {
            body = std::move(*deflated);
            e.method = 8;
        }
    }
    e.compressedSize = quint32(body.size());
    QByteArray header;
    Put32(header, 0x04034b50);
    PutEntryFields(header, e);
    header += e.name;
    if (!Write(header) || !Write(body))
        return false;
    entries.append(e);
    return true;
}

bool ZipWriter::Finish()
{
    const qint64 start = file.pos();
    QByteArray directory;
    for (const Entry& e : entries) {
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        PutEntryFields(directory, e);
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, e.offset);
        directory += e.name;
    }
    QByteArray end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, quint16(entries.size()));
    Put16(end, quint16(entries.size()));
    Put32(end, quint32(directory.size()));
    Put32(end, quint32(start));
    Put16(end, 0);
    if (entries.size() > 0xFFFF || start >= std::numeric_limits<quint32>::max() || !Write(directory) || !Write(end))
        return false;
    if (!file.flush())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}
