/*
 * Looks up the text after a file name's last dot, folded by FoldAscii, in a table of lower-case
 * extensions; no extension or an unknown one gives application/octet-stream.
 */
#include "epub/MediaTypes.h"

#include "base/AsciiCase.h"

namespace {

struct MediaType {
    const char16_t* extension;
    const char16_t* type;
};

constexpr MediaType kMediaTypes[] = {
    {u"html", u"application/xhtml+xml"},
    {u"xhtml", u"application/xhtml+xml"},
    {u"htm", u"application/xhtml+xml"},
    {u"css", u"text/css"},
    {u"jpg", u"image/jpeg"},
    {u"jpeg", u"image/jpeg"},
    {u"png", u"image/png"},
    {u"gif", u"image/gif"},
    {u"svg", u"image/svg+xml"},
    {u"ncx", u"application/x-dtbncx+xml"},
    {u"ttf", u"font/ttf"},
    {u"otf", u"font/otf"},
    {u"woff", u"font/woff"},
};

} // namespace

QString MediaTypeOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last '/' belongs to a folder, so "OEBPS.d/cover" has no extension; with no
    // '/', lastIndexOf gives -1, which is below any dot.
    if (dot >= 0 && fileName.lastIndexOf(u'/') < dot) {
        const QString extension = FoldAscii(fileName.mid(dot + 1));
        for (const MediaType& m : kMediaTypes) {
            if (extension == QStringView(m.extension))
                return QString::fromUtf16(m.type);
        }
    }
    return QStringLiteral("application/octet-stream");
}
