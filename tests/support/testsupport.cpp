/*
 * Gives the tests what they need from the system: a data folder of the program's own, private
 * mounts, and files whose bytes change behind unchanged times. The data folder is made by the
 * constructor of a static object and removed by its destructor. mountExfat enters the private
 * mount namespace by itself, while mountTmpfs and unmount act in whatever namespace the process is
 * in, so enterMountNamespace has to come before them.
 */
#include "support/testsupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every test program keeps its download history in a folder of its own, never in the user's.
struct OwnDataHome {
    std::string dir;
    OwnDataHome()
    {
        char name[] = "/tmp/bf-data-XXXXXX";
        // mkdtemp fills in the X's in place, so name then holds the real path. If it fails, dir
        // stays empty and the destructor removes nothing.
        if (mkdtemp(name)) {
            dir = name;
            setenv("XDG_DATA_HOME", name, 1);
        }
    }
    ~OwnDataHome()
    {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
} ownDataHome;

} // namespace

namespace testsupport {

bool enterMountNamespace(std::string* why)
{
    static int state = 0; // 0 untried, 1 inside, 2 impossible
    static std::string reason;
    // Tried once in a process; later callers get the kept outcome and reason.
    if (state == 0) {
        // A new namespace alone is not enough: where / is a shared mount, mounts would still
        // spread to the outside until it is made private, with all mounts below it.
        if (unshare(CLONE_NEWNS) != 0) {
            reason = std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
            state = 2;
        } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = std::string("making / private failed: ") + std::strerror(errno);
            state = 2;
        } else {
            state = 1;
        }
    }
    if (why)
        *why = reason;
    return state == 1;
}

bool mountTmpfs(const std::string& dir, const std::string& options)
{
    mkdir(dir.c_str(), 0755);
    return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.empty() ? nullptr : options.c_str()) == 0;
}

bool unmount(const std::string& dir)
{
    // MNT_DETACH takes the mount out of the tree at once, even while files on it are open.
    return umount2(dir.c_str(), MNT_DETACH) == 0;
}

namespace {

std::string quoted(const std::string& s)
{
    std::string q = "'";
    // Inside single quotes the shell has no escape, so a quote closes the text, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

bool mountExfat(const std::string& image, const std::string& dir, int sizeMiB, std::string* why)
{
    auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!enterMountNamespace(why))
        return false;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    {
        std::ofstream(image, std::ios::binary | std::ios::trunc);
    }
    // The cast comes first so that the product is not worked out as an int, which 2048 MiB would
    // already overflow.
    std::filesystem::resize_file(image, static_cast<uintmax_t>(sizeMiB) * 1024 * 1024, ec);
    if (ec)
        return fail("cannot make the image " + image);
    if (std::system(("mkfs.exfat " + quoted(image) + " >/dev/null 2>&1").c_str()) != 0)
        return fail("mkfs.exfat (exfatprogs) cannot make an exFAT image");
    const std::string mount =
        "mount -t exfat-fuse -o loop " + quoted(image) + " " + quoted(dir) + " >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0)
        return fail(
            "cannot mount an exFAT image through mount.exfat-fuse (exfat-fuse, a loop device, /dev/fuse)");
    return true;
}

bool rewriteInPlace(const std::string& path, size_t offset)
{
    struct stat before;
    if (::stat(path.c_str(), &before) != 0)
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char byte = 0;
    bool ok = ::pread(fd, &byte, 1, static_cast<off_t>(offset)) == 1;
    // The mask is not zero, so the byte always changes; a second call at the same offset brings
    // the old one back.
    byte ^= 0x5a;
    ok = ok && ::pwrite(fd, &byte, 1, static_cast<off_t>(offset)) == 1 && ::fsync(fd) == 0;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Set after the write, which moves the modification time itself. The calls stand left of "&&
    // ok" so that the times are set and the file is closed even when the write failed.
    ok = ::futimens(fd, times) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    struct stat after;
    return ok && ::stat(path.c_str(), &after) == 0 && after.st_ino == before.st_ino &&
           after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// The sync comes first because the kernel drops only pages already written back.
void dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)!::write(fd, "3", 1);
    ::close(fd);
}

} // namespace testsupport
