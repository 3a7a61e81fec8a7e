#include "platform/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/doserror.h"

namespace platform {

namespace {

constexpr int kBreakSignals[] = {SIGINT, SIGTERM};
constexpr int kForwarderBit = 1 << 8; // in blockedHere_: this object installed the forwarder

// The mask blocks the break signals only in the threads that inherit it. A thread started
// earlier (Qt starts some with the application object) would otherwise take a SIGINT sent
// to the process and die of it; the forwarder hands it on to the thread that reads the fd.
pthread_t g_reader;
struct sigaction g_previous[std::size(kBreakSignals)];
bool g_forwarding = false;
// Forwarders still running: the descriptor may already have woken for the signal (while it
// was pending for the whole process) before another thread took it and now hands it on.
std::atomic<int> g_inFlight{0};
// Cleared when the forwarder is removed: a thread may have taken a signal before that and only
// enter the handler afterwards, when g_inFlight was already seen at 0. Such a signal is dropped
// instead of reaching the reader after its mask is lifted. (Both atomics are sequentially
// consistent: a handler is either counted in time or sees the flag cleared.)
std::atomic<bool> g_handOn{false};

void forwardBreak(int sig)
{
    ++g_inFlight;
    if (g_handOn.load()) {
        const int saved = errno;
        pthread_kill(g_reader, sig);
        errno = saved;
    }
    --g_inFlight;
}

sigset_t breakSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kBreakSignals)
        sigaddset(&set, sig);
    return set;
}

bool installForwarder()
{
    if (g_forwarding)
        return false;
    g_reader = pthread_self();
    g_handOn.store(true);
    struct sigaction action {};
    action.sa_handler = forwardBreak;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kBreakSignals); ++i)
        sigaction(kBreakSignals[i], &action, &g_previous[i]);
    g_forwarding = true;
    return true;
}

// First step of removing the forwarder: from here on a signal that another thread takes is
// dropped, and the ones being handed on are waited for (a signal handed on after this would
// still be pending when the mask is lifted). The handler stays until the mask is lifted, so
// that a signal pending for the whole process meanwhile is not taken by the previous
// (default: fatal) action of another thread.
void stopForwarding()
{
    g_handOn.store(false);
    while (g_inFlight.load() > 0)
        sched_yield();
}

void restorePrevious()
{
    for (size_t i = 0; i < std::size(kBreakSignals); ++i)
        sigaction(kBreakSignals[i], &g_previous[i], nullptr);
    g_forwarding = false;
}

} // namespace

BreakSignal::~BreakSignal()
{
    if (fd_ < 0)
        return;
    const bool forwarder = (blockedHere_ & kForwarderBit) != 0;
    if (forwarder)
        stopForwarding();
    consume(); // a break that is still pending must not kill us once unblocked
    ::close(fd_);
    fd_ = -1;
    sigset_t restore;
    sigemptyset(&restore);
    for (size_t i = 0; i < std::size(kBreakSignals); ++i) {
        if (blockedHere_ & (1 << i))
            sigaddset(&restore, kBreakSignals[i]);
    }
    pthread_sigmask(SIG_UNBLOCK, &restore, nullptr);
    if (forwarder)
        restorePrevious();
}

bool BreakSignal::open()
{
    if (fd_ >= 0)
        return true;
    const sigset_t set = breakSet();
    sigset_t old;
    const int rc = pthread_sigmask(SIG_BLOCK, &set, &old);
    if (rc != 0) {
        setIoErrFromErrno(rc);
        return false;
    }
    int blocked = 0;
    for (size_t i = 0; i < std::size(kBreakSignals); ++i) {
        if (sigismember(&old, kBreakSignals[i]) == 0)
            blocked |= 1 << i;
    }
    const int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        setIoErrFromErrno(err);
        return false;
    }
    fd_ = fd;
    if (installForwarder())
        blocked |= kForwarderBit;
    blockedHere_ = blocked;
    return true;
}

bool BreakSignal::pending() const
{
    if (fd_ < 0)
        return false;
    pollfd p{fd_, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLIN) != 0;
}

int BreakSignal::consume()
{
    if (fd_ < 0)
        return 0;
    int kinds = 0;
    signalfd_siginfo info;
    for (;;) {
        const ssize_t n = ::read(fd_, &info, sizeof info);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof info))
            return kinds;
        kinds |= info.ssi_signo == SIGTERM ? BREAK_TERMINATE : BREAK_INTERRUPT;
    }
}

} // namespace platform
