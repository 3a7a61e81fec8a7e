/*
 * Runs a command line through /bin/sh, either waiting for its exit code or leaving it detached.
 * spawnShell opens the descriptors for stdin and stdout and then picks the route: runAndWait uses
 * posix_spawn and waits, while startDetached forks twice and learns of a failed start through a
 * pipe. Both routes give the shell an empty signal mask and default signal actions. The
 * descriptors opened here are close-on-exec, so only the copies placed on 0 and 1 reach the
 * command.
 */
#include "platform/spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "platform/doserror.h"

extern char** environ;

namespace platform {

namespace {

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives up ownership: the destructor then finds -1 and closes nothing.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Signals whose handling a started command gets back in its default state: our own
// mask blocks the break signals, and a viewer must stay stoppable.
constexpr int kDefaultSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD};

int waitFor(pid_t pid, int* status)
{
    for (;;) {
        if (::waitpid(pid, status, 0) == pid)
            return 0;
        // A signal handler may interrupt the wait; giving up then would leave the child unreaped.
        if (errno != EINTR)
            return errno;
    }
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // The shell's own convention: death by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// dup2 onto the same number would keep close-on-exec set.
bool placeFd(int fd, int target)
{
    // Happens when our own stdin or stdout was closed, so that open() handed out that very number.
    if (fd == target)
        return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

// In the child of a fork: only async-signal-safe calls from here on.
[[noreturn]] void execShell(char* const argv[], int inFd, int outFd, int errPipe)
{
    sigset_t none;
    sigemptyset(&none);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // The actions are reset before the mask is lifted; otherwise a signal already pending in this
    // child would run the handler inherited from the parent.
    for (int sig : kDefaultSignals)
        sigaction(sig, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!placeFd(inFd, STDIN_FILENO) || (outFd >= 0 && !placeFd(outFd, STDOUT_FILENO))) {
        // errno is saved first because write may change it.
        const int err = errno;
        (void)!::write(errPipe, &err, sizeof err);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be flushed a second time.
        _exit(127);
    }
    ::execve("/bin/sh", argv, environ);
    // Reached only when execve failed. On success the close-on-exec pipe end closes by itself and
    // the reader sees the end of the pipe.
    const int err = errno;
    (void)!::write(errPipe, &err, sizeof err);
    _exit(127);
}

// Detached start: the intermediate child forks the shell and leaves at once, so the shell
// is inherited by init and never stays as our zombie. The pipe reports a failed exec.
bool startDetached(char* const argv[], int inFd, int outFd)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        setIoErrFromErrno(errno);
        return false;
    }
    Fd readEnd(pipeFds[0]);
    Fd writeEnd(pipeFds[1]);
    const pid_t middle = ::fork();
    if (middle < 0) {
        setIoErrFromErrno(errno);
        return false;
    }
    if (middle == 0) {
        ::setsid(); // a CTRL-C in our terminal is not meant for the viewer
        const pid_t shell = ::fork();
        if (shell == 0)
            execShell(argv, inFd, outFd, writeEnd.get());
        if (shell < 0) {
            const int err = errno;
            (void)!::write(writeEnd.get(), &err, sizeof err);
            _exit(1);
        }
        _exit(0);
    }
    // Our own write end must be closed before the read below, or the pipe would never report its
    // end.
    writeEnd.reset();
    int status = 0;
    const int waitErr = waitFor(middle, &status);
    int childErr = 0;
    ssize_t n;
    do {
        // Waits until the shell has been executed (0 bytes) or a child has sent its errno.
        n = ::read(readEnd.get(), &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        setIoErrFromErrno(childErr);
        return false;
    }
    // Checked after the pipe, because a failed second fork gives both an errno and exit status 1,
    // and the errno says more. This catches a middle process that ended without a message.
    if (waitErr != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        setIoErrFromErrno(waitErr != 0 ? waitErr : ECHILD);
        return false;
    }
    return true;
}

SpawnResult runAndWait(char* const argv[], int inFd, int outFd)
{
    SpawnResult result;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, inFd, STDIN_FILENO);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : kDefaultSignals)
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Without these flags posix_spawn ignores the mask and the default set stored in attr.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno.
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        setIoErrFromErrno(rc);
        return result;
    }
    // Set before the wait, so a failed wait still reports a started command, with exitCode left at
    // -1.
    result.started = true;
    int status = 0;
    const int waitErr = waitFor(pid, &status);
    if (waitErr != 0) {
        setIoErrFromErrno(waitErr);
        return result;
    }
    result.exitCode = exitCodeOf(status);
    return result;
}

} // namespace

std::string shellQuote(const std::string& text)
{
    // Empty text becomes '', which the shell still takes as one argument.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

SpawnResult spawnShell(const std::string& command, bool async, const char* outputFile)
{
    Fd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        setIoErrFromErrno(errno);
        return {};
    }
    Fd out;
    if (outputFile != nullptr) {
        // O_TRUNC empties an existing file before the command starts, so its old content is gone
        // even if the start fails.
        Fd file(::open(outputFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (file.get() < 0) {
            setIoErrFromErrno(errno, Access::Write);
            return {};
        }
        out.reset(file.release());
    }
    // argv needs writable char pointers, so these local strings own the text and must outlive the
    // start.
    std::string shell = "sh";
    std::string dashC = "-c";
    std::string cmd = command;
    char* const argv[] = {shell.data(), dashC.data(), cmd.data(), nullptr};
    if (!async)
        return runAndWait(argv, in.get(), out.get());
    SpawnResult result;
    // Nobody waits for a detached command, so exitCode stays -1.
    result.started = startDetached(argv, in.get(), out.get());
    return result;
}

} // namespace platform
