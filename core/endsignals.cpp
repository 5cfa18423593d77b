#include "core/endsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int SIGNAL_COUNT = int(sizeof SIGNALS / sizeof *SIGNALS);

// The handler writes into the first, the notifier reads the second.
int signalPair[2] = {-1, -1};
struct sigaction previous[SIGNAL_COUNT];
bool installed[SIGNAL_COUNT] = {};

// Nothing but one write, errno kept for the code it interrupted.
void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPair[0], &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(std::function<void()> end, QObject* parent)
    : QObject(parent)
    , end(std::move(end))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPair) != 0) {
        qWarning("EndSignals: no socket pair (errno %d): the signals end the program at once", errno);
        return;
    }
    // Neither end blocks: a flood of signals loses bytes rather than stalling a handler, and
    // the reader takes what is there. Neither goes to the processes the program starts.
    for (const int fd : signalPair) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    notifier = new QSocketNotifier(signalPair[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &EndSignals::onReadable);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        struct sigaction current = {};
        if (::sigaction(SIGNALS[i], nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            installed[i] = ::sigaction(SIGNALS[i], &action, &previous[i]) == 0;
        }
    }
}

EndSignals::~EndSignals()
{
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        if (installed[i]) {
            ::sigaction(SIGNALS[i], &previous[i], nullptr);
            installed[i] = false;
        }
    }
    delete notifier;
    for (int& fd : signalPair) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void EndSignals::onReadable()
{
    char bytes[64];
    while (::read(signalPair[1], bytes, sizeof bytes) > 0) {
    }
    end();
}
