/*
 * Lists a folder entry by entry through one directory stream, which open replaces and close or the
 * destructor releases. Both listing calls run through nextEntry: it either takes the type from the
 * listing, leaving examined false, or looks at the entry and lets fill complete it. examineOpen
 * and examine complete such a half-known entry later; examine needs the folder still open and the
 * entry's name unchanged. Failures return false with the reason in IoErr.
 */
#include "platform/dirlist.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/doserror.h"
#include "platform/faultseam.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace platform {

namespace {

constexpr long kNanosPerTick = 1000000000L / 50;

long typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return ST_FILE;
    if (S_ISDIR(mode))
        return ST_DIR;
    if (S_ISLNK(mode))
        return ST_LINK;
    return ST_OTHER;
}

long typeOfListed(unsigned char type)
{
    switch (type) {
    case DT_REG:
        return ST_FILE;
    case DT_DIR:
        return ST_DIR;
    case DT_LNK:
        return ST_LINK;
    default:
        return ST_OTHER;
    }
}

void fill(ExamineData& out, const struct stat& st)
{
    out.type = typeOf(st.st_mode);
    out.fileSize = static_cast<int64_t>(st.st_size);
    out.date = dateStampFromTime(st.st_mtim.tv_sec);
    // Adds the part of a second in steps of 20,000,000 ns: 500,000,000 ns gives 25 ticks, and the
    // most is 49.
    out.date.ds_Tick += st.st_mtim.tv_nsec / kNanosPerTick;
    out.mtimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
    out.examined = true;
}

bool isDotEntry(const char* name)
{
    // Each test stops at the terminator, so no short name is read past its end; "..a" is not
    // matched.
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

DirContext::~DirContext()
{
    close();
}

void DirContext::close()
{
    if (dir_ != nullptr)
        closedir(dir_);
    // Null marks the folder as closed, so a second close does nothing more.
    dir_ = nullptr;
}

bool DirContext::open(const char* path)
{
    close();
    std::string host;
    if (!toHostPath(path, host))
        return false;
    dir_ = opendir(host.c_str());
    if (dir_ == nullptr) {
        setIoErrFromErrno(errno, Access::Read);
        return false;
    }
    SetIoErr(0);
    return true;
}

int DirContext::fd() const
{
    return dir_ ? dirfd(dir_) : -1;
}

bool DirContext::next(ExamineData& out)
{
    return nextEntry(out, false);
}

bool DirContext::nextListed(ExamineData& out)
{
    return nextEntry(out, true);
}

bool DirContext::nextEntry(ExamineData& out, bool typeFromListing)
{
    if (dir_ == nullptr) {
        SetIoErr(ERROR_NO_MORE_ENTRIES);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared beforehand
        // tells the two apart.
        errno = 0;
        const dirent* entry = readdir(dir_);
        if (entry == nullptr) {
            if (errno != 0)
                setIoErrFromErrno(errno, Access::Read);
            else
                SetIoErr(ERROR_NO_MORE_ENTRIES);
            return false;
        }
        if (isDotEntry(entry->d_name))
            continue;
        if (typeFromListing && entry->d_type != DT_UNKNOWN) {
            out.name = entry->d_name;
            out.type = typeOfListed(entry->d_type);
            // Size and date are reset because out may still hold the values of an earlier entry.
            out.fileSize = 0;
            out.date = {};
            out.mtimeSec = 0;
            out.examined = false;
            SetIoErr(0);
            return true;
        }
        struct stat st {};
        if (fstatat(dirfd(dir_), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // removed since the listing was read
            setIoErrFromErrno(errno, Access::Read);
            return false;
        }
        out.name = entry->d_name;
        fill(out, st);
        SetIoErr(0);
        return true;
    }
}

bool DirContext::examineOpen(const File& file, ExamineData& out)
{
    struct stat st {};
    if (!file.isOpen() || fstat(file.fd(), &st) != 0) {
        // fstat is not reached for a file that is not open, so errno would be stale there and
        // EBADF stands in.
        setIoErrFromErrno(file.isOpen() ? errno : EBADF, Access::Read);
        return false;
    }
    fill(out, st);
    return true;
}

bool DirContext::examine(ExamineData& out) const
{
    if (const int err = seam::enterCall(seam::CallKind::Stat)) {
        setIoErrFromErrno(err, Access::Read);
        return false;
    }
    struct stat st {};
    if (dir_ == nullptr || fstatat(dirfd(dir_), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        setIoErrFromErrno(dir_ ? errno : EBADF, Access::Read);
        return false;
    }
    fill(out, st);
    return true;
}

} // namespace platform
