#pragma once

#include "engine/ToolRunner.h"

#include <QString>

// What the pipeline of one book needs of the engine converting it (all on
// the worker): whether the run goes on, the tool runner, the job's progress,
// notices, the user's word on the target and the stage timer.
class PipelineEngine {
public:
    virtual ~PipelineEngine() = default;

    // False once a stop was requested.
    virtual bool Converting() const = 0;
    // Runs a command line to its end within `timeoutMs`, `heldFd` open in its
    // processes; false when it did not run to its end or a stop was
    // requested. LastCommand() tells the rest.
    virtual bool RunCommand(const QString& command, int timeoutMs, int heldFd) = 0;
    virtual const ToolRunReport& LastCommand() const = 0;
    // One step of the job's progress (the first as the book begins).
    virtual void TickProgress() = 0;
    virtual void Notice(const QString& text) = 0;
    // Whether an entry at the job's target may be replaced.
    virtual bool MayReplace() const = 0;
    // A stage of the book ended after `seconds` of wall time.
    virtual void StageTimed(const QString& stage, double seconds) = 0;
};
