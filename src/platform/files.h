#pragma once
// Thin RAII wrappers on the POSIX file calls. Every failure sets the last DOS error.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <time.h>

namespace platform {

enum OpenMode : long { MODE_OLDFILE = 1005, MODE_NEWFILE = 1006 };

// What makes a file this file: its device and inode, and its size and modification time,
// which change when the file is written anew in the same place.
struct FileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    int64_t size = 0;
    int64_t mtimeSec = 0;
    long mtimeNsec = 0;
    // The same file on the disk (the same device and inode), whatever its contents.
    bool sameFile(const FileId& other) const { return dev == other.dev && ino == other.ino; }
    bool operator==(const FileId& other) const = default;
};

// What stands under a name, links not followed.
enum class FileType { None, Regular, Directory, Other };

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // path is a program path. MODE_OLDFILE reads, MODE_NEWFILE creates or truncates.
    // MODE_OLDFILE never blocks in the open (a FIFO would wait for a writer) and takes
    // only a regular file: anything else fails with IoErr 212.
    bool open(const char* path, OpenMode mode);
    // MODE_OLDFILE on a host path.
    bool openHostRegular(const char* hostPath);
    // Opens a host path as given, with open(2) flags (O_CLOEXEC is added).
    bool openHost(const char* hostPath, int flags, mode_t perm = 0666);
    // Opens name in the folder that dirFd refers to (openat, O_CLOEXEC added). name is one
    // name: a text with a "/" in it is refused as not found (205).
    bool openAt(int dirFd, const char* name, int flags);
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Like AmigaDOS Read/Write: the byte count, or -1 with IoErr set. Write repeats
    // after a short write until all bytes are out or an error comes.
    long read(void* buf, size_t len);
    long write(const void* buf, size_t len);
    // One read(2) of up to len bytes: fewer when the file has no more, 0 at its end.
    long readSome(void* buf, size_t len);
    // Up to len bytes from offset (pread), fewer only at the end of the file.
    long readAt(void* buf, size_t len, uint64_t offset);
    bool sync(); // fsync
    // Starts writing len bytes from offset to the medium without waiting for them
    // (sync_file_range with SYNC_FILE_RANGE_WRITE), so that a later sync has little left to
    // do. True also where the file system cannot do this (the sync then does it all); false
    // with IoErr set when the medium reports an error.
    bool startWriteback(uint64_t offset, size_t len);
    bool close();                    // false when close(2) reported an error
    void dropCache();                // posix_fadvise DONTNEED over the whole file
    bool identity(FileId& id) const; // fstat
    bool rewind();                   // back to the first byte
    // Asks the kernel to read the first len bytes into the cache now, without waiting for
    // them (posix_fadvise WILLNEED), so that reads that come later find them there. A hint:
    // where it is not done, those reads go to the medium themselves.
    void readAhead(uint64_t len);
    // Tells the kernel that the file is read here and there (posix_fadvise RANDOM): a read
    // then brings only the pages it asks for, no read-ahead after them. A hint.
    void adviseRandom();
    // A shared lock on the file (flock LOCK_SH): held while this opening lives, also in a
    // duplicate of it. RemoveStale leaves a file that someone holds so alone.
    bool lockShared();
    // Makes this a second descriptor of other's opening (dup), which shares its lock.
    bool duplicateOf(const File& other);

private:
    bool openRelative(int dirFd, const char* path, int flags, mode_t perm);
    int fd_ = -1;
};

bool DeleteFile(const char* path);
// Creates one drawer level. False when it exists already or cannot be made.
bool CreateDir(const char* path);
// Renames within one folder; replaces the target.
bool Rename(const char* from, const char* to);
// Renames host path from to host path to, never replacing what stands under to, not even
// a file that appeared a moment ago: fails with IoErr 203 when to is taken.
bool RenameNoReplace(const char* hostFrom, const char* hostTo);
// fsync on a drawer.
bool SyncDir(const char* path);

// What stands at hostPath (links not followed) and its identity. True with FileType::None
// when nothing is there; false with IoErr set when it cannot be looked at.
bool Examine(const char* hostPath, FileType& type, FileId& id);
// As Examine, for name in the folder that dirFd refers to (fstatat; an O_PATH descriptor
// will do).
bool ExamineAt(int dirFd, const char* name, FileType& type, FileId& id);
// The identity of the folder or file hostPath names, links followed.
bool IdentityOf(const char* hostPath, FileId& id);

// Whether the file system that fd lies on keeps a file's inode number for the file's whole
// life (ext2/3/4, btrfs, xfs, f2fs, tmpfs and the like). FAT, exFAT, NTFS drivers and FUSE
// hand out a new number when the kernel has forgotten a file; unknown types count as such.
bool keepsInodeNumbers(int fd);

// What DeleteIfSame asks of the file it is about to delete, opened for reading: 1 when it
// holds what was copied, 0 when not, -1 when it cannot be read (IoErr set).
using ContentCheck = int (*)(File& file, const FileId& now, void* context);

enum class DeleteResult { Deleted, Changed, Failed };
// Deletes the file at program path only when the file now standing there is still the one
// described by id, checked just before the unlink: a regular file of the same size and
// modification time, on a file system that keeps inode numbers also the same device and
// inode, and, when check is given, whose contents check accepts. Changed: another file
// stands there, kept. Failed: IoErr says why.
DeleteResult DeleteIfSame(const char* path, const FileId& id, ContentCheck check = nullptr,
                          void* context = nullptr);

// What RemoveStale did with one name.
enum class StaleResult { Removed, Kept, Failed };
// Removes name from the folder dirFd only when it is a leftover: a regular file of this user
// with one link, last written and changed before `before`, that nobody holds (a lock on it,
// LOCK_EX|LOCK_NB, is taken first), and only while the name still is that file. Nothing else
// is opened or touched: a link, a folder, a FIFO or a device is kept unopened. Failed: IoErr
// says why (the file is kept).
StaleResult RemoveStale(int dirFd, const char* name, const timespec& before);

// The room the file system holding hostPath has for this user (f_bavail * f_frsize), and
// the unit files take it in (f_frsize). A path that does not exist yet is asked through its
// nearest existing folder above. False with IoErr set when none can be asked.
struct FreeSpace {
    unsigned long long bytes = 0;
    unsigned long long unit = 1;
};
bool freeSpace(const char* hostPath, FreeSpace& out);

// When this program started, on the clock the file times are taken from (a file written
// after the start never looks older than it).
timespec programStart();

} // namespace platform
