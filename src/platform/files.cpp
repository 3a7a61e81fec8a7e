#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#include <utility>

#include "platform/doserror.h"
#include "platform/faultseam.h"
#include "platform/paths.h"

namespace platform {

namespace {

// Always returns false, so a caller can record the error and leave in one statement.
bool failWith(int err, Access access)
{
    setIoErrFromErrno(err, access);
    return false;
}

// Decides whether a refused open is reported as 223 or 224. O_RDONLY is 0 on Linux and cannot be
// tested as a bit, so the test looks for the flags that create or change a file.
bool writes(int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

using seam::CallKind;
using seam::enterCall;
using seam::leaveCall;

// The errno of a call that returned result, or 0 when it succeeded.
int callErrno(long result)
{
    return result < 0 ? errno : 0;
}

FileId idFromStat(const struct stat& st)
{
    FileId id;
    id.dev = static_cast<uint64_t>(st.st_dev);
    id.ino = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.mtimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.mtimeNsec = st.st_mtim.tv_nsec;
    return id;
}

// Given a stat that did not follow links, a symbolic link comes out as Other.
FileType typeFromStat(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return FileType::Regular;
    if (S_ISDIR(st.st_mode))
        return FileType::Directory;
    return FileType::Other;
}

// A descriptor closed on every way out.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Two copies would close the same descriptor number twice, the second time perhaps hitting a
    // file opened since.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Fills buf unless the end of the file comes first, like a DOS Read: from the file's position,
// or with pread from offset when it is not negative. The byte count, or -1 with IoErr set.
long readFully(int fd, void* buf, size_t len, off_t offset)
{
    auto* out = static_cast<char*>(buf);
    size_t done = 0;
    while (done < len) {
        size_t ask = len - done;
        if (const int err = enterCall(CallKind::Read, ask)) {
            failWith(err, Access::Read);
            return -1;
        }
        long n = offset < 0 ? ::read(fd, out + done, ask)
                            : ::pread(fd, out + done, ask, offset + static_cast<off_t>(done));
        int err = callErrno(n);
        leaveCall(CallKind::Read, n, err);
        if (n < 0 && err == EINTR)
            continue;
        if (n < 0) {
            failWith(err, Access::Read);
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n); // a short read goes on for the rest
    }
    SetIoErr(0);
    return static_cast<long>(done);
}

} // namespace

File::~File()
{
    // An implicit close leaves the caller's last error alone.
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left at -1, so its destructor closes nothing.
File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test a self-move would close the descriptor and keep its dead number.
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
    // Only an existing file gets the regular-file check. A new one is created with the default
    // mode 0666, less the umask.
    if (mode == MODE_OLDFILE)
        return openHostRegular(host.c_str());
    return openHost(host.c_str(), flags);
}

bool File::openHostRegular(const char* hostPath)
{
    // O_NONBLOCK: an open of a FIFO would otherwise wait for a writer, deaf to signals.
    if (!openHost(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY))
        return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        // errno is saved because close may change it, and failWith runs after close so that the
        // reason for the refusal is the error that remains.
        const int err = errno;
        close();
        return failWith(err, Access::Read);
    }
    if (!S_ISREG(st.st_mode)) {
        close();
        // Both errnos map to 212, so callers see one code for whatever is not a regular file.
        return failWith(S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR, Access::Read);
    }
    // Reads of a regular file never block anyway; clear the flag so they behave plainly.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    SetIoErr(0);
    return true;
}

bool File::openHost(const char* hostPath, int flags, mode_t perm)
{
    return openRelative(AT_FDCWD, hostPath, flags, perm);
}

bool File::openAt(int dirFd, const char* name, int flags)
{
    if (name && *name && !std::strchr(name, '/'))
        return openRelative(dirFd, name, flags, 0666);
    // A refused name also closes the file held before, so a failed openAt leaves the object closed
    // just as a failed openRelative does.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return failWith(ENOENT, Access::Read);
}

bool File::openRelative(int dirFd, const char* path, int flags, mode_t perm)
{
    // The previous file is closed before the new one is tried; if the open fails, the object holds
    // nothing.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (const int err = enterCall(CallKind::Open))
        return failWith(err, writes(flags) ? Access::Write : Access::Read);
    int fd;
    // A signal can interrupt the open, which is then simply repeated. The seam is not asked again
    // for the repeat.
    do {
        fd = ::openat(dirFd, path, flags | O_CLOEXEC, perm);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failWith(errno, writes(flags) ? Access::Write : Access::Read);
    fd_ = fd;
    SetIoErr(0);
    return true;
}

long File::readSome(void* buf, size_t len)
{
    if (len > LONG_MAX)
        len = LONG_MAX;
    for (;;) {
        size_t ask = len;
        if (const int err = enterCall(CallKind::Read, ask)) {
            failWith(err, Access::Read);
            return -1;
        }
        long n = ::read(fd_, buf, ask);
        int err = callErrno(n);
        leaveCall(CallKind::Read, n, err);
        if (n < 0 && err == EINTR)
            continue;
        if (n < 0) {
            failWith(err, Access::Read);
            return -1;
        }
        SetIoErr(0);
        return static_cast<long>(n);
    }
}

long File::readAt(void* buf, size_t len, uint64_t offset)
{
    if (len > LONG_MAX)
        len = LONG_MAX;
    // Keeps offset + len within a signed file offset. Written as a subtraction because the sum
    // could wrap; with len 10 the highest offset accepted is LLONG_MAX - 10.
    if (offset > static_cast<uint64_t>(LLONG_MAX) - len) {
        failWith(EINVAL, Access::Read);
        return -1;
    }
    return readFully(fd_, buf, len, static_cast<off_t>(offset));
}

long File::read(void* buf, size_t len)
{
    if (len > LONG_MAX)
        len = LONG_MAX;
    // The negative offset selects read(2), which starts at the file position and advances it.
    return readFully(fd_, buf, len, -1);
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
        size_t ask = len - done;
        if (const int err = enterCall(CallKind::Write, ask)) {
            failWith(err, Access::Write);
            return -1;
        }
        long n = ::write(fd_, in + done, ask);
        int err = callErrno(n);
        leaveCall(CallKind::Write, n, err);
        if (n < 0 && err == EINTR)
            continue;
        if (n < 0) {
            failWith(err, Access::Write);
            return -1;
        }
        if (n == 0) { // no progress and no error: the medium takes nothing more
            failWith(ENOSPC, Access::Write);
            return -1;
        }
        done += static_cast<size_t>(n); // a short write goes on with the rest
    }
    SetIoErr(0);
    return static_cast<long>(done);
}

bool File::sync()
{
    if (const int err = enterCall(CallKind::Fsync))
        return failWith(err, Access::Write);
    long r = ::fsync(fd_);
    int err = callErrno(r);
    leaveCall(CallKind::Fsync, r, err);
    if (r == 0)
        return true;
    if (err == EINVAL) // pipes, /dev/null and the like have nothing to flush
        return true;
    return failWith(err, Access::Write);
}

bool File::startWriteback(uint64_t offset, size_t len)
{
    if (const int err = enterCall(CallKind::Writeback))
        return failWith(err, Access::Write);
    if (offset > static_cast<uint64_t>(LLONG_MAX) || len > static_cast<uint64_t>(LLONG_MAX) - offset)
        return true; // beyond what the call can name: the sync covers it
    long r = ::sync_file_range(fd_, static_cast<off64_t>(offset), static_cast<off64_t>(len),
                               SYNC_FILE_RANGE_WRITE);
    int err = callErrno(r);
    leaveCall(CallKind::Writeback, r, err);
    if (r == 0)
        return true;
    // Pipes and file systems without it: the sync does the whole work.
    if (err == EINVAL || err == ESPIPE || err == ENOSYS || err == EOPNOTSUPP)
        return true;
    return failWith(err, Access::Write);
}

bool File::close()
{
    if (fd_ < 0)
        return true;
    const int fd = std::exchange(fd_, -1);
    const int injected = enterCall(CallKind::Close);
    // Linux releases the descriptor even when close fails; never retry it.
    long r = ::close(fd);
    int err = callErrno(r);
    leaveCall(CallKind::Close, r, err);
    if (r != 0)
        return failWith(err, Access::Write);
    if (injected)
        return failWith(injected, Access::Write);
    return true;
}

void File::dropCache()
{
    // Offset 0 with length 0 means the whole file. Linux keeps pages not yet written, so this has
    // its full effect only after a sync.
    if (fd_ >= 0)
        (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

void File::readAhead(uint64_t len)
{
    // One request reads at most the device's read-ahead window; ask in pieces.
    constexpr uint64_t PIECE = 2u << 20;
    // For a len of 5 MiB the requests start at 0, 2 and 4 MiB, the last reaching past len. The
    // bound on at keeps the end of a piece within a signed offset.
    for (uint64_t at = 0; fd_ >= 0 && at < len && at <= static_cast<uint64_t>(LLONG_MAX - PIECE); at += PIECE)
        (void)::posix_fadvise(fd_, static_cast<off_t>(at), static_cast<off_t>(PIECE), POSIX_FADV_WILLNEED);
}

void File::adviseRandom()
{
    if (fd_ >= 0)
        (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
}

bool File::lockShared()
{
    if (const int err = enterCall(CallKind::Lock))
        return failWith(err, Access::Write);
    int rc;
    do {
        rc = ::flock(fd_, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || failWith(errno, Access::Write);
}

bool File::duplicateOf(const File& other)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    const int fd = other.fd_ >= 0 ? ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0)
        return failWith(other.fd_ >= 0 ? errno : EBADF, Access::Read);
    fd_ = fd;
    return true;
}

bool File::identity(FileId& id) const
{
    if (const int err = enterCall(CallKind::Stat))
        return failWith(err, Access::Read);
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return failWith(errno, Access::Read);
    id = idFromStat(st);
    return true;
}

bool File::rewind()
{
    // Matters for read and readSome, which use the file position; readAt does not.
    if (::lseek(fd_, 0, SEEK_SET) == 0)
        return true;
    return failWith(errno, Access::Read);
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
    // Linux answers EISDIR when unlink meets a folder, and only then is rmdir tried. A folder with
    // contents fails there and gives 216.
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
    // Makes one level only: a missing parent gives 205, and a name already taken gives 203.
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
    // Replaces an existing target in one step. Source and target must be on the same file system,
    // otherwise the result is 215.
    if (::rename(hostFrom.c_str(), hostTo.c_str()) == 0)
        return true;
    return failWith(errno, Access::Write);
}

bool RenameNoReplace(const char* hostFrom, const char* hostTo)
{
    if (const int err = enterCall(CallKind::Rename))
        return failWith(err, Access::Write);
    if (::renameat2(AT_FDCWD, hostFrom, AT_FDCWD, hostTo, RENAME_NOREPLACE) == 0)
        return true;
    // Other errors are final, among them EEXIST for a taken name, which becomes 203. Only a
    // missing feature leads to the fallback below.
    if (errno != EINVAL && errno != ENOSYS)
        return failWith(errno, Access::Write);
    // Some FAT and FUSE drivers know no RENAME_NOREPLACE. There only a look just before
    // the rename keeps an existing file from being replaced; a file made in the short time
    // between the look and the rename is not seen. Better than a plain rename, which
    // would replace whatever stands there.
    struct stat st;
    // lstat does not follow links, so a link pointing nowhere also counts as a taken name.
    if (::lstat(hostTo, &st) == 0)
        return failWith(EEXIST, Access::Write);
    // Only ENOENT shows that the name is free; after any other error the rename is not attempted.
    if (errno != ENOENT)
        return failWith(errno, Access::Write);
    if (::rename(hostFrom, hostTo) == 0)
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
    long r = ::fsync(fd);
    int err = callErrno(r);
    leaveCall(CallKind::SyncDir, r, err);
    ::close(fd);
    // A file system that cannot sync a folder (EINVAL) keeps its names its own way.
    return r == 0 || err == EINVAL ? true : failWith(err, Access::Write);
}

bool ExamineAt(int dirFd, const char* name, FileType& type, FileId& id)
{
    if (const int err = enterCall(CallKind::Stat))
        return failWith(err, Access::Read);
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing name is a valid answer, not a failure: the result is true, with type None and
        // an empty id.
        if (errno != ENOENT)
            return failWith(errno, Access::Read);
        type = FileType::None;
        id = {};
        return true;
    }
    type = typeFromStat(st);
    id = idFromStat(st);
    return true;
}

bool Examine(const char* hostPath, FileType& type, FileId& id)
{
    return ExamineAt(AT_FDCWD, hostPath, type, id); // lstat
}

bool IdentityOf(const char* hostPath, FileId& id)
{
    if (const int err = enterCall(CallKind::Stat))
        return failWith(err, Access::Read);
    struct stat st;
    // Follows links and needs something to be there: a missing name fails with 205, where Examine
    // would return true.
    if (::stat(hostPath, &st) != 0)
        return failWith(errno, Access::Read);
    id = idFromStat(st);
    return true;
}

bool keepsInodeNumbers(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4 alike
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case 0x3153464a: // jfs
    case REISERFS_SUPER_MAGIC:
    case 0x2fc12fc1: // zfs
    case 0xca451a4e: // bcachefs
        return true;
    default:
        return false;
    }
}

namespace {

// The file under name is still the one of id: on every file system its size and time, on
// one that keeps inode numbers also its device and inode. On FAT, exFAT and FUSE a file
// the kernel forgot comes back under a new number, so there the number says nothing.
bool sameAsCopied(const struct stat& st, const FileId& id, bool inodesKept)
{
    const FileId now = idFromStat(st);
    if (now.size != id.size || now.mtimeSec != id.mtimeSec || now.mtimeNsec != id.mtimeNsec)
        return false;
    return !inodesKept || now.sameFile(id);
}

} // namespace

DeleteResult DeleteIfSame(const char* path, const FileId& id, ContentCheck check, void* context)
{
    std::string host;
    if (!toHostPath(path, host))
        return DeleteResult::Failed;
    const std::string folder = hostFolder(host);
    const size_t slash = host.rfind('/');
    const char* name = host.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    if (!*name) {
        failWith(EISDIR, Access::Write);
        return DeleteResult::Failed;
    }
    // The checks and the unlink go through one descriptor of the folder, so all of them see
    // the same folder even when the path's volume is mounted anew meanwhile.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        failWith(errno, Access::Write);
        return DeleteResult::Failed;
    }
    // The file itself, opened without following a link and without waiting for a FIFO's
    // writer: what is checked is what is read.
    File file;
    if (!file.openAt(dir.get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)) {
        if (errnoOf(IoErr()) == ELOOP) {
            SetIoErr(0);
            return DeleteResult::Changed; // a link stands there now
        }
        return DeleteResult::Failed;
    }
    struct stat st;
    if (const int err = enterCall(CallKind::Stat)) {
        failWith(err, Access::Write);
        return DeleteResult::Failed;
    }
    if (::fstat(file.fd(), &st) != 0) {
        failWith(errno, Access::Write);
        return DeleteResult::Failed;
    }
    if (!S_ISREG(st.st_mode) || !sameAsCopied(st, id, keepsInodeNumbers(dir.get()))) {
        SetIoErr(0);
        return DeleteResult::Changed;
    }
    if (check) {
        const int same = check(file, idFromStat(st), context);
        if (same < 0)
            return DeleteResult::Failed;
        if (same == 0) {
            SetIoErr(0);
            return DeleteResult::Changed;
        }
    }
    // The name must still lead to the file that was checked (while it is open its number
    // holds, on every file system).
    struct stat named;
    if (::fstatat(dir.get(), name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        failWith(errno, Access::Write);
        return DeleteResult::Failed;
    }
    if (named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
        SetIoErr(0);
        return DeleteResult::Changed;
    }
    file = File(); // closed before the unlink: some FUSE volumes refuse to remove an open file
    if (const int err = enterCall(CallKind::Unlink)) {
        failWith(err, Access::Write);
        return DeleteResult::Failed;
    }
    if (::unlinkat(dir.get(), name, 0) != 0) {
        failWith(errno, Access::Write);
        return DeleteResult::Failed;
    }
    return DeleteResult::Deleted;
}

namespace {

bool before(const timespec& t, const timespec& limit)
{
    return t.tv_sec < limit.tv_sec || (t.tv_sec == limit.tv_sec && t.tv_nsec < limit.tv_nsec);
}

// A leftover as RemoveStale means it: a plain file of this user, one name, untouched since
// before limit.
bool leftover(const struct stat& st, const timespec& limit)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() && before(st.st_mtim, limit) &&
           before(st.st_ctim, limit);
}

bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The result of a failed call: a name that went away meanwhile is simply no leftover.
StaleResult staleFailure(int err, Access access)
{
    if (err == ENOENT) {
        SetIoErr(0);
        return StaleResult::Kept;
    }
    failWith(err, access);
    return StaleResult::Failed;
}

timespec coarseNow()
{
    // The coarse clock is the one the file times come from: a file written after this
    // moment never carries an earlier time.
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}

const timespec g_programStart = coarseNow();

} // namespace

StaleResult RemoveStale(int dirFd, const char* name, const timespec& limit)
{
    if (!name || !*name || std::strchr(name, '/') || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return staleFailure(EINVAL, Access::Write);
    // Looked at first without opening: only what may be a leftover is ever opened, so that
    // a FIFO or a device under such a name is not touched at all.
    if (const int err = enterCall(CallKind::Stat))
        return staleFailure(err, Access::Read);
    struct stat named;
    if (::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return staleFailure(errno, Access::Read);
    SetIoErr(0);
    if (!leftover(named, limit))
        return StaleResult::Kept;

    if (const int err = enterCall(CallKind::Open))
        return staleFailure(err, Access::Read);
    Fd file(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ELOOP) // became a link
            return StaleResult::Kept;
        return staleFailure(errno, Access::Read);
    }
    if (const int err = enterCall(CallKind::Stat))
        return staleFailure(err, Access::Read);
    struct stat opened;
    if (::fstat(file.get(), &opened) != 0)
        return staleFailure(errno, Access::Read);
    if (!sameInode(opened, named) || !leftover(opened, limit))
        return StaleResult::Kept;

    // A copy that is still writing or proving the file holds a lock on it for as long as
    // the file exists; so does another program of ours that copies into this folder.
    if (const int err = enterCall(CallKind::Lock))
        return staleFailure(err, Access::Write);
    int rc;
    do {
        rc = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EWOULDBLOCK)
            return StaleResult::Kept;
        return staleFailure(errno, Access::Write);
    }

    // Held now: the name must still be this file, as it was, when it goes.
    if (const int err = enterCall(CallKind::Stat))
        return staleFailure(err, Access::Read);
    struct stat now;
    if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return staleFailure(errno, Access::Read);
    if (!sameInode(now, opened) || !leftover(now, limit))
        return StaleResult::Kept;
    if (const int err = enterCall(CallKind::Unlink))
        return staleFailure(err, Access::Write);
    if (::unlinkat(dirFd, name, 0) != 0)
        return staleFailure(errno, Access::Write);
    SetIoErr(0);
    return StaleResult::Removed;
}

timespec programStart()
{
    return g_programStart;
}

bool freeSpace(const char* hostPath, FreeSpace& out)
{
    std::string path = hostPath && *hostPath ? hostPath : ".";
    for (;;) {
        struct statvfs fs {};
        if (statvfs(path.c_str(), &fs) == 0) {
            out.unit = fs.f_frsize ? fs.f_frsize : (fs.f_bsize ? fs.f_bsize : 1);
            out.bytes = static_cast<unsigned long long>(fs.f_bavail) * out.unit;
            return true;
        }
        const int err = errno;
        const std::string above = hostFolder(path);
        if (err != ENOENT || above.empty() || above == path)
            return failWith(err, Access::Read);
        path = above;
    }
}

} // namespace platform
