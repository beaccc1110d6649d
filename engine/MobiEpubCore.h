#pragma once

#include "base/BookLayout.h"
#include "base/ConversionOptions.h"
#include "engine/CorvidEng.h"
#include "engine/PipelineEngine.h"

#include <functional>
#include <memory>

class BookRoute;

// The engine that converts MOBI books to EPUB books: each through the
// pipeline, on the route of the layout.
class MobiEpubCore : public CorvidEng, private PipelineEngine {
public:
    MobiEpubCore();
    ~MobiEpubCore() override;

    // The per-book pipeline; true when the target was written. A failure
    // leaves its reason with the job (SetFailureReason).
    bool Convert(const QString& source, const QString& target) override;
    void OnToolOutput(const QByteArray& text) override;

    // Pages (through a PDF) or reflowable text (straight from the book's
    // markup); set only while no worker runs.
    BookLayout layout = BookLayout::Pages;

    // The record of the book being (or last) converted, when the books
    // convert one after another.
    std::unique_ptr<ConversionOptions> options;

    // Called on the worker after each stage of a book with the stage's name
    // and its wall time in seconds; set only while no worker runs.
    std::function<void(const QString& stage, double seconds)> stageTimer;

private:
    // The route of `layout` for a book of that record.
    std::unique_ptr<BookRoute> MakeRoute(ConversionOptions& bookOptions) const;

    bool Converting() const override;
    bool RunCommand(const QString& command, int timeoutMs, int heldFd) override;
    const ToolRunReport& LastCommand() const override;
    void TickProgress() override;
    void Notice(const QString& text) override;
    bool MayReplace() const override;
    void StageTimed(const QString& stage, double seconds) override;
};
