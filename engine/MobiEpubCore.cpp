/*
 * Converts one book per Convert call. The call builds a ConversionOptions record from source and
 * target and passes its two patterns through UnescapeControls. It then runs a ConversionPipeline
 * on the route that MakeRoute picks for `layout`, with a PagesRoute as the print route. The
 * pipeline reaches back into this object through the private PipelineEngine overrides, which
 * forward to CorvidEng's tool runner, progress, notice and replace calls and to `stageTimer`.
 */
#include "engine/MobiEpubCore.h"

#include "engine/ConversionPipeline.h"
#include "pages/PagesRoute.h"
#include "reflow/ReflowRoute.h"

MobiEpubCore::MobiEpubCore() = default;

MobiEpubCore::~MobiEpubCore()
{
    // Stopping and waiting here comes before any member is destroyed, and the PipelineEngine
    // overrides and `stageTimer` belong to this object.
    StopAndWait();
}

void MobiEpubCore::OnToolOutput(const QByteArray&) { }

// The conversion pipeline of one book lives in ConversionPipeline.
bool MobiEpubCore::Convert(const QString& source, const QString& target)
{
    auto record = std::make_unique<ConversionOptions>(source, target);
    record->headingPattern->pattern = UnescapeControls(record->headingPattern->pattern);
    record->numberPattern->pattern = UnescapeControls(record->numberPattern->pattern);
    // The reference is taken before any move, and it stays valid either way. Moving the unique_ptr
    // into `options` keeps the same object. In parallel runs `record` keeps owning it until
    // Convert returns.
    ConversionOptions& bookOptions = *record;
    // Books converting at once each keep their own record.
    if (!ConvertsInParallel())
        options = std::move(record);

    const std::unique_ptr<BookRoute> route = MakeRoute(bookOptions);
    ConversionPipeline pipeline(*this, *route, source, target);
    // The route and the print route are locals, so they last through Run.
    PagesRoute printRoute(bookOptions);
    pipeline.SetPrintRoute(printRoute);
    const bool converted = pipeline.Run();
    if (!converted)
        SetFailureReason(pipeline.FailureReason());
    return converted;
}

std::unique_ptr<BookRoute> MobiEpubCore::MakeRoute(ConversionOptions& bookOptions) const
{
    if (layout == BookLayout::Reflow)
        return std::make_unique<ReflowRoute>();
    return std::make_unique<PagesRoute>(bookOptions);
}

bool MobiEpubCore::Converting() const
{
    return status == StatusRunning;
}

bool MobiEpubCore::RunCommand(const QString& command, int timeoutMs, int heldFd)
{
    return RunTool(command, timeoutMs, heldFd);
}

const ToolRunReport& MobiEpubCore::LastCommand() const
{
    return LastToolRun();
}

void MobiEpubCore::TickProgress()
{
    TickJobProgress();
}

void MobiEpubCore::Notice(const QString& text)
{
    ReportNotice(text);
}

bool MobiEpubCore::MayReplace() const
{
    return MayReplaceTarget();
}

// An empty `stageTimer` drops the timings.
void MobiEpubCore::StageTimed(const QString& stage, double seconds)
{
    if (stageTimer)
        stageTimer(stage, seconds);
}
