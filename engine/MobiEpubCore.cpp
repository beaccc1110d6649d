#include "engine/MobiEpubCore.h"

#include "engine/ConversionPipeline.h"

MobiEpubCore::MobiEpubCore() = default;

MobiEpubCore::~MobiEpubCore()
{
    StopAndWait();
}

void MobiEpubCore::OnToolOutput(const QByteArray&) { }

// The conversion pipeline of one book lives in ConversionPipeline.
bool MobiEpubCore::Convert(const QString& source, const QString& target)
{
    auto record = std::make_unique<ConversionOptions>(source, target);
    record->headingPattern->pattern = UnescapeControls(record->headingPattern->pattern);
    record->numberPattern->pattern = UnescapeControls(record->numberPattern->pattern);
    ConversionOptions& bookOptions = *record;
    // Books converting at once each keep their own record.
    if (!ConvertsInParallel())
        options = std::move(record);

    ConversionPipeline pipeline(*this, bookOptions, source, target);
    const bool converted = pipeline.Run();
    if (!converted)
        SetFailureReason(pipeline.FailureReason());
    return converted;
}
