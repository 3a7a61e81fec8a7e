#pragma once
// Thin RAII wrappers on the POSIX file calls. Every failure sets the last DOS error.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace platform {

enum OpenMode : long { MODE_OLDFILE = 1005, MODE_NEWFILE = 1006 };

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // path is a program path. MODE_OLDFILE reads, MODE_NEWFILE creates or truncates.
    bool open(const char* path, OpenMode mode);
    // Opens a host path as given, with open(2) flags (O_CLOEXEC is added).
    bool openHost(const char* hostPath, int flags, mode_t perm = 0666);
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Like AmigaDOS Read/Write: the byte count, or -1 with IoErr set. Write repeats
    // after a short write until all bytes are out or an error comes.
    long read(void* buf, size_t len);
    long write(const void* buf, size_t len);
    bool sync();      // fsync
    bool close();     // false when close(2) reported an error
    void dropCache(); // posix_fadvise DONTNEED over the whole file

private:
    int fd_ = -1;
};

bool DeleteFile(const char* path);
// Creates one drawer level. False when it exists already or cannot be made.
bool CreateDir(const char* path);
// Renames within one folder; replaces the target.
bool Rename(const char* from, const char* to);
// fsync on a drawer.
bool SyncDir(const char* path);
// Whether a new file may take the place of hostPath: true when nothing is there or a file
// we may write; false with IoErr set for a drawer (212) or a write-protected file (223).
bool CanReplace(const char* hostPath);

} // namespace platform
