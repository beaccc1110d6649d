// libFuzzer harness: loads any bytes as a book and builds its HTML, as the tool does.
#include "HtmlAssembler.h"
#include "MobiBook.h"
#include "PngFlatten.h"
#include "TextScripts.h"

#include <cstdint>
#include <cstdio>

// Each input is loaded and assembled in both HTML modes, so any crash in parsing, assembly or PNG
// flattening shows up here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // fmemopen lets LoadBook read the fuzzer's bytes through a FILE* as if from disk; the stream
    // is opened read-only ("rb").
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    std::string error;
    std::optional<m2h::BookContent> book = m2h::LoadBook(file, error);
    fclose(file);
    if (!book)
        return 0;
    // The language is set before assembly, as main does, so the assembler sees the same book as in
    // a real run.
    book->textLanguage = m2h::CountScripts(*book).EvidentLanguage();
    m2h::AssembledHtml html = m2h::AssembleHtml(*book);
    (void)m2h::AssembleHtml(*book, m2h::HtmlMode::Reflow);
    for (const auto& [uid, name] : html.pictures) {
        // at() throws for a picture uid missing from resources, and the fuzzer reports that as a
        // crash.
        const m2h::Resource& res = book->resources.at(uid);
        if (res.extension == "png")
            (void)m2h::FlattenPngOnWhite(res.data);
    }
    return 0;
}
