#pragma once

#include <QString>

// What a run shows, worked out from the job reports without any widget: the
// status text of a row, whether the run controls (Stop and the bar) show, and
// the window title with the run's count ("Tavistel — 3/10").
class CRunPresenter {
public:
    // "Converting...", "Stopped", "Finished", "Failed"; empty for the rest.
    static QString StatusText(int jobStatus);

    void Begin(int jobCount);
    // Takes job `index`'s new status; true while the run controls show.
    bool OnJobStatus(int index, int value);
    // The run is over (its final engine status).
    void End();

    bool Running() const { return running; }
    QString Title() const;

private:
    int jobCount = 0;
    int ended = 0;
    bool running = false;
};
