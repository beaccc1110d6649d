#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

// The last look at an unpacked book before it is zipped: the container, the
// package document, every XHTML document and the NCX are well-formed XML;
// the XHTML keeps the content model the validator holds it to (tables,
// lists, definition lists, no block where only text may stand); ids are
// unique XML names; links and pictures land on files of the book and on ids
// that exist; language tags are well formed. One streaming pass per file,
// fast on a long book; a safety net for faults the cleaning missed, not a
// full schema validator.
class EpubStructureCheck {
public:
    // `bookFolder` holds META-INF/container.xml and the package it names.
    // False when something was found; Problem() says what and where.
    bool Check(const QString& bookFolder);
    // "part0003.xhtml, line 12: a table cell inside a table cell".
    QString Problem() const { return problem; }

    // One XHTML document on its own (links into other files are not
    // followed): empty when sound, else "line N: what".
    static QString CheckXhtml(const QByteArray& xhtml);

    // An XML name without a colon, as ids must be.
    static bool IsXmlId(QStringView id);

private:
    // A reference from one file of the book to another (or to itself).
    struct Reference {
        QString from;              // the referring file, relative to the book folder
        qint64 line = 0;           // where it stands there
        QString written;           // as the file writes it
        QString file;              // the target, relative to the book folder
        QString fragment;          // the id it names, or empty
        bool hyperlink = false;    // its id must exist
        bool readingOrder = false; // a link of the text: its file must be in the spine
    };

    bool Fail(const QString& file, qint64 line, const QString& what);
    bool ReadContainer(QString& packagePath);
    bool ReadPackage(const QString& packagePath);
    bool ReadDocument(const QString& file, bool ncx);
    bool CheckReferences();

    QString folder;
    QString packageFolder; // the package document's, relative to `folder`
    QString problem;
    QHash<QString, QString> manifest; // file -> media type
    QStringList manifestOrder;
    QHash<QString, QString> itemFiles; // manifest id -> file
    QSet<QString> spineFiles;
    QHash<QString, QSet<QString>> documentIds; // XML document -> its ids
    QList<Reference> references;
};
