/*
 * Checks on a detached thread whether the advertisement server can be reached, with no Qt object
 * used on that thread. Start turns the address into a plain-string Target, and the thread runs
 * ProbeTarget: it resolves the host, then tries each address with a non-blocking connect. For http
 * it also sends a HEAD request and reads back the status line. Every wait goes through WaitFor,
 * which polls in short slices so that an abandoned check is noticed. The object and the thread
 * share only a Cell of atomics; the thread stores reachable first and then clears running.
 */
#include "ui/AdsServerCheck.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// How often a waiting check looks whether it was abandoned.
constexpr int kSliceMs = 50;
// Enough of the answer to hold its status line.
constexpr std::size_t kStatusLineMax = 256;

// What a check needs, in plain strings: the thread uses no Qt object.
struct Target {
    std::string host;
    std::string port;
    std::string request; // empty: connecting is all that can be checked (https)
};

Target TargetOf(const QUrl& address)
{
    Target target;
    const QString scheme = address.scheme().toLower();
    if (address.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return target;
    target.host = address.host(QUrl::FullyEncoded).toStdString();
    target.port = std::to_string(address.port(scheme == QLatin1String("https") ? 443 : 80));
    if (scheme == QLatin1String("http")) {
        QString path = address.path(QUrl::FullyEncoded);
        if (path.isEmpty())
            path = QStringLiteral("/");
        if (address.hasQuery())
            path += QLatin1Char('?') + address.query(QUrl::FullyEncoded);
        const QString host = address.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded);
        target.request
            = QStringLiteral("HEAD %1 HTTP/1.0\r\nHost: %2\r\nUser-Agent: Tavistel\r\nConnection: close\r\n\r\n")
                  .arg(path, host)
                  .toStdString();
    }
    return target;
}

// Waits until `fd` is ready for `events` (or has an error); false at the
// deadline or once abandoned.
bool WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& abandoned)
{
    while (!abandoned) {
        // The time left is recomputed on each round, so retries after EINTR and repeated slices
        // never stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{fd, events, 0};
        // Capping the wait at kSliceMs means abandoned is read at least every 50 ms; with 120 ms
        // left it polls 50, 50 and then 20.
        const int n = poll(&ready, 1, int(std::min<long long>(left, kSliceMs)));
        // poll also counts an error or hang-up as ready, so callers find out the real outcome
        // through SO_ERROR or recv.
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

bool Connect(int fd, const addrinfo& address, Clock::time_point deadline, const std::atomic<bool>& abandoned)
{
    // On a non-blocking socket connect can succeed at once; otherwise EINPROGRESS means the result
    // comes once the socket becomes writable.
    if (connect(fd, address.ai_addr, address.ai_addrlen) == 0)
        return true;
    if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, deadline, abandoned))
        return false;
    // A socket also becomes writable when the connect failed, and SO_ERROR tells the two apart.
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline, const std::atomic<bool>& abandoned)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += std::size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else if (!WaitFor(fd, POLLOUT, deadline, abandoned))
            return false;
    }
    return true;
}

// True when the answer's status line reads "HTTP/x.y 2xx" or "3xx".
bool AnswersWithPage(int fd, Clock::time_point deadline, const std::atomic<bool>& abandoned)
{
    std::string answer;
    // Reading stops at the first CRLF, after 256 bytes, on close or on a hard error, and whatever
    // arrived is then judged.
    while (answer.find("\r\n") == std::string::npos && answer.size() < kStatusLineMax) {
        if (!WaitFor(fd, POLLIN, deadline, abandoned))
            return false;
        char buffer[kStatusLineMax];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (n > 0)
            answer.append(buffer, std::size_t(n));
    }
    // "HTTP/1.1 301 Moved" has its space at 8, so the kind is '3' and the answer is true;
    // "HTTP/1.0 503 x" gives false.
    if (answer.compare(0, 5, "HTTP/") != 0)
        return false;
    const std::size_t space = answer.find(' ');
    if (space == std::string::npos || space + 1 >= answer.size())
        return false;
    const char kind = answer[space + 1];
    return kind == '2' || kind == '3';
}

bool ProbeTarget(const Target& target, int timeoutMs, const std::atomic<bool>& abandoned)
{
    if (target.host.empty())
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The resolver has time limits of its own; the window never waits for it.
    if (getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) != 0)
        return false;
    bool reachable = false;
    // Resolved addresses are tried in order until one answers, the check is abandoned or the
    // deadline passes.
    for (const addrinfo* a = found; a && !reachable && !abandoned && Clock::now() < deadline; a = a->ai_next) {
        // Non-blocking sockets make connect, send and recv return at once, so all waiting happens
        // in WaitFor.
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (Connect(fd, *a, deadline, abandoned))
            reachable = target.request.empty()
                || (SendAll(fd, target.request, deadline, abandoned) && AnswersWithPage(fd, deadline, abandoned));
        close(fd);
    }
    freeaddrinfo(found);
    return reachable && !abandoned;
}

} // namespace

// The thread and the object each hold the Cell through a shared_ptr, so it outlives whichever of
// them goes first.
struct AdsServerCheck::Cell {
    std::atomic<bool> running{false};
    std::atomic<bool> reachable{false};
    std::atomic<bool> abandoned{false};
};

AdsServerCheck::AdsServerCheck(const QUrl& address, int timeoutMs)
    : m_address(address)
    , m_timeoutMs(timeoutMs)
    , m_cell(std::make_shared<Cell>())
{
}

AdsServerCheck::~AdsServerCheck()
{
    // Not waited for: a check that hangs must not hold up the window's close.
    m_cell->abandoned = true;
}

bool AdsServerCheck::Start()
{
    if (m_cell->running)
        return false;
    // running is set before the thread exists, so a second Start in the meantime returns false.
    m_cell->running = true;
    // The std::thread constructor throws std::system_error when no thread can be created.
    try {
        // The lambda captures the Cell and the Target by value and never uses this.
        std::thread([cell = m_cell, target = TargetOf(m_address), timeoutMs = m_timeoutMs] {
            cell->reachable = ProbeTarget(target, timeoutMs, cell->abandoned);
            cell->running = false;
        }).detach();
    } catch (const std::system_error&) {
        m_cell->running = false; // the next tick tries again
        return false;
    }
    return true;
}

bool AdsServerCheck::Running() const
{
    return m_cell->running;
}

bool AdsServerCheck::Reachable() const
{
    return m_cell->reachable;
}
