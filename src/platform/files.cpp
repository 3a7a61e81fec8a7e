#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/doserror.h"
#include "platform/faultseam.h"
#include "platform/paths.h"

namespace platform {

namespace {

bool failWith(int err, Access access)
{
    setIoErrFromErrno(err, access);
    return false;
}

bool writes(int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

using seam::CallKind;
using seam::enterCall;

} // namespace

File::~File()
{
    // An implicit close leaves the caller's last error alone.
    if (fd_ >= 0)
        ::close(fd_);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool File::open(const char* path, OpenMode mode)
{
    int flags = 0;
    switch (mode) {
    case MODE_OLDFILE:
        flags = O_RDONLY;
        break;
    case MODE_NEWFILE:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    default:
        return failWith(EINVAL, Access::Read);
    }
    std::string host;
    if (!toHostPath(path, host))
        return false;
    return openHost(host.c_str(), flags);
}

bool File::openHost(const char* hostPath, int flags, mode_t perm)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (const int err = enterCall(CallKind::Open))
        return failWith(err, writes(flags) ? Access::Write : Access::Read);
    int fd;
    do {
        fd = ::open(hostPath, flags | O_CLOEXEC, perm);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failWith(errno, writes(flags) ? Access::Write : Access::Read);
    fd_ = fd;
    SetIoErr(0);
    return true;
}

long File::read(void* buf, size_t len)
{
    if (len > LONG_MAX)
        len = LONG_MAX;
    auto* out = static_cast<char*>(buf);
    size_t done = 0;
    // Fill the buffer unless the end of the file comes first, like a DOS Read.
    while (done < len) {
        if (const int err = enterCall(CallKind::Read)) {
            failWith(err, Access::Read);
            return -1;
        }
        const ssize_t n = ::read(fd_, out + done, len - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failWith(errno, Access::Read);
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    SetIoErr(0);
    return static_cast<long>(done);
}

long File::write(const void* buf, size_t len)
{
    if (len > LONG_MAX) {
        failWith(EFBIG, Access::Write);
        return -1;
    }
    const auto* in = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < len) {
        if (const int err = enterCall(CallKind::Write)) {
            failWith(err, Access::Write);
            return -1;
        }
        const ssize_t n = ::write(fd_, in + done, len - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failWith(errno, Access::Write);
            return -1;
        }
        if (n == 0) { // no progress and no error: the medium takes nothing more
            failWith(ENOSPC, Access::Write);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    SetIoErr(0);
    return static_cast<long>(done);
}

bool File::sync()
{
    if (const int err = enterCall(CallKind::Fsync))
        return failWith(err, Access::Write);
    if (::fsync(fd_) == 0)
        return true;
    if (errno == EINVAL) // pipes, /dev/null and the like have nothing to flush
        return true;
    return failWith(errno, Access::Write);
}

bool File::close()
{
    if (fd_ < 0)
        return true;
    const int fd = std::exchange(fd_, -1);
    const int injected = enterCall(CallKind::Close);
    // Linux releases the descriptor even when close fails; never retry it.
    if (::close(fd) != 0)
        return failWith(errno, Access::Write);
    if (injected)
        return failWith(injected, Access::Write);
    return true;
}

void File::dropCache()
{
    if (fd_ >= 0)
        (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

bool DeleteFile(const char* path)
{
    std::string host;
    if (!toHostPath(path, host))
        return false;
    if (const int err = enterCall(CallKind::Unlink))
        return failWith(err, Access::Write);
    if (::unlink(host.c_str()) == 0)
        return true;
    if (errno != EISDIR)
        return failWith(errno, Access::Write);
    // A DOS delete takes an empty drawer too.
    if (::rmdir(host.c_str()) == 0)
        return true;
    return failWith(errno, Access::Write);
}

bool CreateDir(const char* path)
{
    std::string host;
    if (!toHostPath(path, host))
        return false;
    if (const int err = enterCall(CallKind::Mkdir))
        return failWith(err, Access::Write);
    if (::mkdir(host.c_str(), 0777) == 0)
        return true;
    return failWith(errno, Access::Write);
}

bool Rename(const char* from, const char* to)
{
    std::string hostFrom;
    std::string hostTo;
    if (!toHostPath(from, hostFrom) || !toHostPath(to, hostTo))
        return false;
    if (const int err = enterCall(CallKind::Rename))
        return failWith(err, Access::Write);
    if (::rename(hostFrom.c_str(), hostTo.c_str()) == 0)
        return true;
    return failWith(errno, Access::Write);
}

bool SyncDir(const char* path)
{
    std::string host;
    if (!toHostPath(path, host))
        return false;
    if (const int err = enterCall(CallKind::SyncDir))
        return failWith(err, Access::Write);
    const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failWith(errno, Access::Read);
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(fd);
    return ok ? true : failWith(err, Access::Write);
}

bool CanReplace(const char* hostPath)
{
    struct stat st;
    if (::lstat(hostPath, &st) != 0)
        return errno == ENOENT ? true : failWith(errno, Access::Write);
    if (S_ISDIR(st.st_mode))
        return failWith(EISDIR, Access::Write);
    if (S_ISREG(st.st_mode) && ::access(hostPath, W_OK) != 0)
        return failWith(errno, Access::Write);
    return true;
}

} // namespace platform
