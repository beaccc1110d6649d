#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Writes a ZIP archive in this process, entry by entry in the order given:
// what an EPUB needs ("mimetype" first and stored, the rest deflated or
// stored), without starting an archiver for a book of a few files.
class ZipWriter {
public:
    explicit ZipWriter(const QString& path);

    bool Open();
    // `name` with "/" between folders; `compress` deflates the data.
    bool Add(const QString& name, const QByteArray& data, bool compress);
    // Writes the central directory and closes the file.
    bool Finish();
    QString Error() const { return file.errorString(); }

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 offset = 0;
        quint16 method = 0;
    };
    static void PutEntryFields(QByteArray& out, const Entry& e);
    bool Write(const QByteArray& bytes);

    QFile file;
    QList<Entry> entries;
};
