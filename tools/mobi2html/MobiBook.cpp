#include "MobiBook.h"

#include "BookPositions.h"
#include "BookToc.h"
#include "FileposLinks.h"
#include "TextUtil.h"

#include <mobi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace m2h {

namespace {

struct MobiDataDeleter {
    void operator()(MOBIData* m) const { mobi_free(m); }
};
struct RawmlDeleter {
    void operator()(MOBIRawml* r) const { mobi_free_rawml(r); }
};
struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

std::string TakeString(char* s)
{
    if (!s)
        return {};
    std::string out(s);
    free(s);
    // Trim surrounding blanks; a title of spaces counts as none.
    const auto first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    out = out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
    return IsValidUtf8(out) ? out : Cp1252ToUtf8(out);
}

// The header of a picture record of the high-resolution container ("CRES" and 8 bytes).
constexpr size_t kCresHeaderSize = 12;

// Names what a file that is not a MOBI book is, from its first bytes.
std::string SniffForeignFormat(const unsigned char* head, size_t size)
{
    auto starts = [&](const char* magic, size_t at = 0) {
        const size_t n = std::strlen(magic);
        return size >= at + n && std::memcmp(head + at, magic, n) == 0;
    };
    if (size == 0)
        return "the file is empty";
    if (starts("PK\x03\x04"))
        return starts("mimetypeapplication/epub+zip", 30) ? "the file is an EPUB book, not a MOBI book"
                                                          : "the file is a ZIP archive, not a MOBI book";
    if (starts("%PDF"))
        return "the file is a PDF document, not a MOBI book";
    if (starts("\xEA"
               "DRMION\xEE")
        || starts("CONT\x02\x00"))
        return "the file is a KFX book, which is not supported (only MOBI books are: .azw, .azw3, .azw4, .mobi, .prc)";
    if (starts("TPZ"))
        return "the file is a Topaz book, which is not supported (only MOBI books are: .azw, .azw3, .azw4, .mobi, "
               ".prc)";
    if (size < 78)
        return "the file is too short to be a MOBI book";
    if (!starts("BOOKMOBI", 60) && !starts("TEXtREAd", 60))
        return "the file is not a MOBI book";
    return {};
}

// The record table must lie in the file with ascending offsets: libmobi sizes each record by
// the gap to the next one, and a table running backwards makes it allocate gigabytes.
std::string CheckRecordTable(FILE* file, const unsigned char* head)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return "the book cannot be read";
    const long size = std::ftell(file);
    const size_t count = size_t(head[76]) << 8 | head[77];
    const size_t tableEnd = 78 + 8 * count;
    if (count == 0 || size < 0 || tableEnd > size_t(size))
        return "the book is damaged or truncated (its record table is incomplete)";
    std::string table(8 * count, '\0');
    if (std::fseek(file, 78, SEEK_SET) != 0 || std::fread(table.data(), 1, table.size(), file) != table.size())
        return "the book cannot be read";
    uint32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const unsigned char*>(table.data()) + 8 * i;
        const uint32_t offset = uint32_t(e[0]) << 24 | uint32_t(e[1]) << 16 | uint32_t(e[2]) << 8 | e[3];
        if (offset < previous || offset > size_t(size) || (i == 0 && offset < tableEnd))
            return "the book is damaged or truncated (its record table is broken)";
        previous = offset;
    }
    return {};
}

// An SVG drawing: XML whose first element, within the first few KB, is <svg.
bool LooksLikeSvg(std::string_view d)
{
    d = d.substr(0, 4096);
    if (d.substr(0, 3) == "\xEF\xBB\xBF")
        d.remove_prefix(3);
    const size_t start = d.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || d[start] != '<')
        return false;
    const size_t svg = d.find("<svg");
    if (svg == std::string_view::npos)
        return false;
    // Only the XML declaration, comments and a doctype may come before it.
    const std::string_view before = d.substr(start, svg - start);
    return before.empty() || before.substr(0, 5) == "<?xml" || before.substr(0, 4) == "<!--"
        || before.substr(0, 9) == "<!DOCTYPE";
}

std::string PictureExtension(const unsigned char* d, size_t n)
{
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return "jpg";
    if (n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0))
        return "gif";
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return "png";
    if (n >= 2 && d[0] == 'B' && d[1] == 'M')
        return "bmp";
    // Formats an e-reader may not show: written as they are, the converter
    // turns them into PNG (left out, they would vanish without a word).
    if (n >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WEBP", 4) == 0)
        return "webp";
    if (n >= 4 && (std::memcmp(d, "II*\0", 4) == 0 || std::memcmp(d, "MM\0*", 4) == 0))
        return "tif";
    if (LooksLikeSvg(std::string_view(reinterpret_cast<const char*>(d), n)))
        return "svg";
    return {};
}

// The libmobi records of a book; the text is freed before the records it came from.
struct ParsedMobi {
    std::unique_ptr<MOBIData, MobiDataDeleter> data;
    std::unique_ptr<MOBIRawml, RawmlDeleter> rawml;
    // The text as stored: libmobi refused to make its links (kindle:pos and filepos kept).
    bool linksAsStored = false;
};

// Checks the file and has libmobi read it; nothing, with `error` set, when the book cannot be converted.
std::optional<ParsedMobi> ParseMobi(FILE* file, std::string& error)
{
    unsigned char head[128] = {};
    const size_t headSize = std::fread(head, 1, sizeof head, file);
    if (std::string foreign = SniffForeignFormat(head, headSize); !foreign.empty()) {
        error = foreign;
        return std::nullopt;
    }
    if (std::string broken = CheckRecordTable(file, head); !broken.empty()) {
        error = broken;
        return std::nullopt;
    }
    std::rewind(file);

    ParsedMobi mobi;
    mobi.data.reset(mobi_init());
    MOBIData* m = mobi.data.get();
    if (!m) {
        error = "out of memory";
        return std::nullopt;
    }
    const MOBI_RET loaded = mobi_load_file(m, file);
    if (loaded != MOBI_SUCCESS || !m->rh) {
        error = loaded == MOBI_FILE_ENCRYPTED ? "the book is DRM-protected"
                                              : "the book is damaged or truncated (its records cannot be read)";
        return std::nullopt;
    }
    if (mobi_is_encrypted(m)) {
        error = "the book is DRM-protected";
        return std::nullopt;
    }
    mobi.rawml.reset(mobi_init_rawml(m));
    if (!mobi.rawml) {
        error = "the book is damaged or truncated (its text cannot be read)";
        return std::nullopt;
    }
    const MOBI_RET parsed = mobi_parse_rawml(mobi.rawml.get(), m);
    if (parsed == MOBI_FILE_ENCRYPTED) {
        error = "the book is DRM-protected";
        return std::nullopt;
    }
    if (parsed != MOBI_SUCCESS) {
        // libmobi refuses the whole book for one link, contents entry or guide reference that
        // points past the text or at a fragment the book lacks: the text is read as stored and
        // its links are made here, the broken ones left out.
        mobi.rawml.reset(mobi_init_rawml(m));
        if (!mobi.rawml || mobi_parse_rawml_opt(mobi.rawml.get(), m, true, false, false) != MOBI_SUCCESS) {
            error = "the book is damaged or truncated (its text cannot be read)";
            return std::nullopt;
        }
        mobi.linksAsStored = true;
    }
    return mobi;
}

// Markup of the book as UTF-8.
std::string Utf8Markup(const MOBIData* m, std::string text)
{
    const bool cp1252 = m->mh && m->mh->text_encoding && *m->mh->text_encoding == MOBI_CP1252;
    if (!IsValidUtf8(text))
        text = cp1252 ? Cp1252ToUtf8(text) : RepairUtf8(text);
    return text;
}

// The HTML parts in reading order, as UTF-8.
void ReadParts(const MOBIData* m, const MOBIRawml* rawml, BookContent& book)
{
    for (const MOBIPart* part = rawml->markup; part; part = part->next) {
        if (part->type != T_HTML || !part->data)
            continue;
        book.parts.emplace_back(PartFileName(part->uid),
                                Utf8Markup(m, std::string(reinterpret_cast<const char*>(part->data), part->size)));
    }
}

// The one part of a MOBI 6 book whose links libmobi refused, with its links made here. Positions
// count the bytes of the text as stored, before any change of encoding.
void MendFileposLinks(const MOBIData* m, BookContent& book)
{
    const size_t most = mobi_get_text_maxsize(m);
    if (most == MOBI_NOTSET)
        return;
    std::string raw(most + 1, '\0');
    size_t length = most;
    if (mobi_get_rawml(m, raw.data(), &length) != MOBI_SUCCESS || length > most)
        return;
    raw.resize(length);
    std::vector<uint32_t> entries;
    for (const TocEntry& e : book.toc)
        if (e.filepos)
            entries.push_back(*e.filepos);
    book.parts = {{"part00000.html", Utf8Markup(m, FileposLinks::Mend(raw, entries))}};
}

// The style sheets of a KF8 book: flow 0 is the text itself; the others are style sheets and SVG pictures.
void ReadFlows(const MOBIRawml* rawml, BookContent& book)
{
    for (const MOBIPart* flow = rawml->flow ? rawml->flow->next : nullptr; flow; flow = flow->next) {
        if (flow->type != T_CSS || !flow->data)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "flow%05zu.css", flow->uid);
        book.flows[name] = RepairUtf8(std::string_view(reinterpret_cast<const char*>(flow->data), flow->size));
    }
}

// The pictures and the embedded fonts among the resources (libmobi has undone a font record's
// obfuscation and compression already); other records are left out.
void ReadResources(const MOBIData* m, const MOBIRawml* rawml, BookContent& book)
{
    for (const MOBIPart* res = rawml->resources; res; res = res->next) {
        if (!res->data)
            continue;
        if (res->type == T_TTF || res->type == T_OTF) {
            Resource font;
            font.extension = res->type == T_TTF ? "ttf" : "otf";
            font.data.assign(reinterpret_cast<const char*>(res->data), res->size);
            book.fonts[res->uid] = std::move(font);
            continue;
        }
        Resource r;
        r.extension = PictureExtension(res->data, res->size);
        if (r.extension.empty())
            continue;
        r.data.assign(reinterpret_cast<const char*>(res->data), res->size);
        book.resources[res->uid] = std::move(r);
    }
    // The library leaves out records of a type it does not know (WebP, SVG):
    // those are taken from the records themselves, up to the end of the
    // resources.
    size_t uid = 0;
    for (const MOBIPdbRecord* rec = mobi_get_record_by_seqnumber(m, mobi_get_first_resource_record(m)); rec;
         rec = rec->next, ++uid) {
        if (!rec->data || (rec->size >= 8 && std::memcmp(rec->data, "BOUNDARY", 8) == 0))
            break;
        if (book.resources.count(uid))
            continue;
        Resource r;
        r.extension = PictureExtension(rec->data, rec->size);
        if (r.extension != "webp" && r.extension != "svg" && r.extension != "tif")
            continue;
        r.data.assign(reinterpret_cast<const char*>(rec->data), rec->size);
        book.resources[uid] = std::move(r);
    }
}

// A record of the high-resolution container: "CRES" and 8 more header bytes before the picture,
// or kindlegen's four-byte placeholder for a picture it holds no larger copy of.
bool IsContainerSlot(const MOBIPdbRecord* rec)
{
    return rec->data
        && ((rec->size == 4 && std::memcmp(rec->data, "\xA0\xA0\xA0\xA0", 4) == 0)
            || (rec->size >= kCresHeaderSize && std::memcmp(rec->data, "CRES", 4) == 0));
}

// The picture of a container record, which kindlegen pads with up to three zero bytes to a
// multiple of four: they go when the picture ends before them.
std::string_view WithoutPadding(std::string_view picture, const std::string& extension)
{
    const std::string_view end = extension == "jpg" ? std::string_view("\xFF\xD9")
        : extension == "png"                        ? std::string_view("IEND\xAE\x42\x60\x82")
        : extension == "gif"                        ? std::string_view(";")
                                                    : std::string_view();
    for (std::string_view cut = picture;
         !end.empty() && picture.size() - cut.size() < 3 && !cut.empty() && cut.back() == '\0';) {
        cut.remove_suffix(1);
        if (cut.size() >= end.size() && cut.substr(cut.size() - end.size()) == end)
            return cut;
    }
    return picture;
}

// kindlegen keeps a picture it had to shrink into a record in full as well, in a container after
// the book's own records: a CONT header, then one slot per resource in the resources' order. The
// larger picture takes the stored one's place, for the cover and wherever the text shows it.
void ReadHighResolutionPictures(const MOBIData* m, BookContent& book)
{
    const MOBIPdbRecord* rec = mobi_get_record_by_seqnumber(m, mobi_get_first_resource_record(m));
    for (; rec; rec = rec->next) {
        if (rec->data && rec->size >= 4 && std::memcmp(rec->data, "CONT", 4) == 0 && rec->next
            && IsContainerSlot(rec->next))
            break;
    }
    if (!rec)
        return;
    size_t uid = 0;
    for (const MOBIPdbRecord* slot = rec->next; slot && IsContainerSlot(slot); slot = slot->next, ++uid) {
        const auto found = book.resources.find(uid);
        if (slot->size <= kCresHeaderSize || found == book.resources.end())
            continue;
        const std::string_view picture(reinterpret_cast<const char*>(slot->data) + kCresHeaderSize,
                                       slot->size - kCresHeaderSize);
        // Only a picture stands in for one.
        std::string extension = PictureExtension(slot->data + kCresHeaderSize, picture.size());
        if (extension.empty())
            continue;
        found->second.data = WithoutPadding(picture, extension);
        found->second.extension = std::move(extension);
    }
}

// Every record of one EXTH tag, in the book's order, each once.
std::vector<std::string> ExthStrings(const MOBIData* m, MOBIExthTag tag)
{
    std::vector<std::string> out;
    for (const MOBIExthHeader* r = m->eh; r; r = r->next) {
        if (r->tag != tag || !r->data)
            continue;
        std::string s = TakeString(mobi_decode_exthstring(m, static_cast<const unsigned char*>(r->data), r->size));
        if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(std::move(s));
    }
    return out;
}

} // namespace

std::string ExthString(const MOBIData* m, MOBIExthTag tag)
{
    std::vector<std::string> all = ExthStrings(m, tag);
    return all.empty() ? std::string() : all.front();
}

namespace {

// Every metadata field the book holds, each author and subject apart.
void ReadMetadata(const MOBIData* m, BookContent& book)
{
    book.title = TakeString(mobi_meta_get_title(m));
    book.date = TakeString(mobi_meta_get_publishdate(m));
    book.language = TakeString(mobi_meta_get_language(m));
    book.authors = ExthStrings(m, EXTH_AUTHOR);
    if (book.authors.empty()) {
        if (std::string author = TakeString(mobi_meta_get_author(m)); !author.empty())
            book.authors.push_back(author);
    }
    book.subjects = ExthStrings(m, EXTH_SUBJECT);
    book.publisher = ExthString(m, EXTH_PUBLISHER);
    book.description = ExthString(m, EXTH_DESCRIPTION);
    book.rights = ExthString(m, EXTH_RIGHTS);
    book.source = ExthString(m, EXTH_SOURCE);
    book.isbn = ExthString(m, EXTH_ISBN);
    book.asin = ExthString(m, EXTH_ASIN);
    if (book.asin.empty())
        book.asin = ExthString(m, EXTH_ASIN504);
    if (m->mh && m->mh->uid && *m->mh->uid != 0)
        book.bookId = std::to_string(*m->mh->uid);
}

// A print replica's text is a PDF behind a short header ("%MOP"); libmobi hands it over as the one
// PDF part. Empty when there is none, or what there is does not open as a PDF.
std::string ReadPrintedPdf(const MOBIRawml* rawml)
{
    for (const MOBIPart* part = rawml->markup; part; part = part->next) {
        if (part->type != T_PDF || !part->data)
            continue;
        const std::string_view pdf(reinterpret_cast<const char*>(part->data), part->size);
        // A reader looks for the header within the first KB.
        if (pdf.substr(0, 1024).find("%PDF-") != std::string_view::npos)
            return std::string(pdf);
    }
    return {};
}

// The cover named by the header, when it is one of the pictures read.
void ReadCover(const MOBIData* m, BookContent& book)
{
    if (const MOBIExthHeader* exth = mobi_get_exthrecord_by_tag(m, EXTH_COVEROFFSET)) {
        const uint32_t offset = mobi_decode_exthvalue(static_cast<const unsigned char*>(exth->data), exth->size);
        if (book.resources.count(offset))
            book.coverResource = offset;
    }
}

} // namespace

std::string PartFileName(size_t uid)
{
    char name[32];
    std::snprintf(name, sizeof name, "part%05zu.html", uid);
    return name;
}

std::optional<BookContent> LoadBook(const std::string& path, std::string& error)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "the book cannot be opened (" + std::string(std::strerror(errno)) + ")";
        return std::nullopt;
    }
    return LoadBook(file.get(), error);
}

std::optional<BookContent> LoadBook(FILE* file, std::string& error)
{
    std::optional<ParsedMobi> mobi = ParseMobi(file, error);
    if (!mobi)
        return std::nullopt;
    const MOBIData* m = mobi->data.get();
    const MOBIRawml* rawml = mobi->rawml.get();

    BookContent book;
    book.kf8 = mobi_is_rawml_kf8(rawml);
    ReadMetadata(m, book);
    if (mobi_is_replica(m)) {
        // Its printed pages go on as they are, with the header's metadata and cover.
        book.printedPdf = ReadPrintedPdf(rawml);
        if (book.printedPdf.empty()) {
            error = "the book is a print replica whose PDF is damaged or missing";
            return std::nullopt;
        }
        ReadResources(m, rawml, book);
        ReadCover(m, book);
        return book;
    }
    ReadParts(m, rawml, book);
    if (book.parts.empty()) {
        error = "the book has no text";
        return std::nullopt;
    }
    if (book.kf8) {
        ReadFlows(rawml, book);
        book.fixedLayout = FixedLayout::Read(m);
    }
    ReadResources(m, rawml, book);
    if (book.kf8)
        ReadHighResolutionPictures(m, book);
    ReadCover(m, book);
    book.toc = BookToc::Read(rawml, book.kf8);
    if (book.toc.empty() && book.kf8)
        book.toc = BookToc::ReadMobi6Half(m);
    if (mobi->linksAsStored && !book.kf8)
        MendFileposLinks(m, book);
    if (book.kf8)
        BookPositions::Resolve(m, book, mobi->linksAsStored ? rawml : nullptr);
    // Without an NCX index, the book's own contents page lists its contents.
    if (book.toc.empty())
        book.toc = BookToc::FromContentsPage(book);
    return book;
}

} // namespace m2h
