#pragma once

#include <QObject>

class QSocketNotifier;

// The desktop ends a program by a signal: SIGTERM when the user logs out or
// the system shuts down, SIGHUP when the session or the terminal that
// started it goes, SIGINT for Ctrl-C in that terminal. The handler only
// writes the signal's number into a pipe; ended() is emitted on the thread
// that made this object, where the window can stop its run and keep its
// settings. One object at a time; the signals' earlier handlers come back
// when it goes.
class SessionEndSignals : public QObject {
    Q_OBJECT

public:
    explicit SessionEndSignals(QObject* parent = nullptr);
    ~SessionEndSignals() override;
    SessionEndSignals(const SessionEndSignals&) = delete;
    SessionEndSignals& operator=(const SessionEndSignals&) = delete;

    // False when the pipe could not be made: the signals keep their
    // default effect.
    bool IsListening() const { return m_notifier != nullptr; }

signals:
    void ended(int signal);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};
