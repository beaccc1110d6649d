/*
 * Turns SIGTERM, SIGHUP and SIGINT into a Qt signal through a pipe to itself: the handler writes
 * the signal's number as one byte into a non-blocking pipe, and a socket notifier on the read end
 * drains it later on the object's thread and emits ended. The constructor installs the handlers
 * and keeps the earlier ones; the destructor puts those back and closes the pipe.
 */
#include "ui/SessionEndSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

constexpr std::array kEndSignals = {SIGTERM, SIGHUP, SIGINT};

int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kEndSignals.size()];

void OnSignal(int signal)
{
    // The interrupted code may be reading errno, and write can change it.
    const int saved = errno;
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &number, 1);
    errno = saved;
}

} // namespace

SessionEndSignals::SessionEndSignals(QObject* parent)
    : QObject(parent)
{
    // An open pipe means another object is listening, so this one stays without a notifier.
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEndSignals::OnReadable);
    struct sigaction action { };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kEndSignals.size(); ++i)
        sigaction(kEndSignals[i], &action, &g_previous[i]);
}

SessionEndSignals::~SessionEndSignals()
{
    if (!m_notifier)
        return;
    for (size_t i = 0; i < kEndSignals.size(); ++i)
        sigaction(kEndSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SessionEndSignals::OnReadable()
{
    char number = 0;
    int last = 0;
    // Several signals may be queued; only the last number read is emitted.
    while (read(g_pipe[0], &number, 1) == 1)
        last = number;
    if (last != 0)
        emit ended(last);
}
