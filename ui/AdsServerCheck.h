#pragma once

#include <QUrl>

#include <memory>

// Whether the advertisement server can be reached, found out on a thread of
// its own so that the window never waits: the page address's host is
// resolved and its port connected, and an http server must answer a HEAD
// request for the page with a 2xx or 3xx status (one that accepts and never
// answers, or answers with an error, cannot show the page). Everything
// happens within a time limit of the check's own.
//
// At most one check runs at a time. The thread shares nothing with this
// object but a small cell: when the object goes first, the thread notices
// within a few tens of milliseconds, ends by itself and touches nothing else.
class AdsServerCheck {
public:
    AdsServerCheck(const QUrl& address, int timeoutMs);
    ~AdsServerCheck();
    AdsServerCheck(const AdsServerCheck&) = delete;
    AdsServerCheck& operator=(const AdsServerCheck&) = delete;

    // Starts a check; false, starting nothing, while the previous one still
    // runs or when no thread could be started.
    bool Start();
    bool Running() const;
    // The answer of the last check that ended; false before the first.
    bool Reachable() const;

private:
    struct Cell;
    QUrl m_address;
    int m_timeoutMs;
    std::shared_ptr<Cell> m_cell;
};
