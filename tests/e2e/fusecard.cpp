// bf_fusecard: a camera card of the tests' own, a FUSE file system over a backing folder that
// misbehaves the way card readers, FUSE drivers and phones seen through gvfs do.
//
// usage: bf_fusecard [--short-read NAME=BYTES]... [--rate BYTES_PER_SECOND] [--debug] BACKING MOUNTPOINT
//
// It runs in the foreground until the mount point is unmounted or it gets SIGTERM/SIGINT
// (then it unmounts). Read-write: lookup, getattr, setattr, open, create, read, write,
// fsync, unlink, mkdir, rmdir, rename, readdir, statfs.
//
// - --short-read NAME=BYTES: a read of that file (NAME is its path below the card or just its
//   name) ends at BYTES: the bytes below BYTES come, then reads give 0 bytes and no error,
//   while getattr keeps reporting the backing file's full size. The file is opened for direct
//   I/O, so the kernel's page cache neither hides nor repairs the early end, and attributes are
//   never cached, so fstat always asks and always sees the full size.
// - --rate BYTES_PER_SECOND: reads are served one at a time (the card runs one request
//   loop) and each takes as long as its bytes take at that rate, as a phone seen through
//   gvfs or a slow card reader serves them: a card for the benchmarks.
// - Inode numbers: every node the kernel looks up gets a number of its own from a counter
//   that never goes back, and a node the kernel forgets (its lookup count back to 0, e.g. after
//   `echo 2 > /proc/sys/vm/drop_caches`) is gone: the next lookup of the same file hands out a
//   new number. So a file's st_ino changes whenever the kernel forgets it, as on file systems
//   that keep no inode numbers on the medium.
// - The same card anew: a second bf_fusecard over another backing folder mounted at the same
//   place.
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <thread>
#include <vector>

namespace {

struct Node {
    fuse_ino_t parent = 0;
    std::string name; // empty once unlinked or renamed over: then only open files reach it
    uint64_t lookups = 0;
    bool linked = true;
};

struct OpenFile {
    int fd = -1;
    off_t limit = -1; // reads end here (--short-read), or -1
};

struct DirEntry {
    std::string name;
    mode_t type;
};

struct OpenDir {
    std::vector<DirEntry> entries;
};

int backing = -1; // the backing folder
std::unordered_map<fuse_ino_t, Node> nodes;
std::map<std::pair<fuse_ino_t, std::string>, fuse_ino_t> byName;
fuse_ino_t nextIno = FUSE_ROOT_ID + 1;
std::map<std::string, off_t> shortReads;
constexpr ino_t LISTED_INO = ino_t(1) << 40;
ino_t listedCount = 0;
bool debug = false;
double rate = 0; // --rate: bytes per second of the reads, 0 for as fast as the backing folder

// Attributes are never cached (fstat always asks); names for a second.
constexpr double ENTRY_TIMEOUT = 1.0;
constexpr double ATTR_TIMEOUT = 0.0;

void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void note(const char* fmt, ...)
{
    if (!debug)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::fputs("bf_fusecard: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    std::fputc('\n', stderr);
    va_end(ap);
}

// The node's path below the backing folder ("." for the root); false for a node that is
// unknown or no longer linked.
bool pathOf(fuse_ino_t ino, std::string& out)
{
    std::vector<const std::string*> parts;
    while (ino != FUSE_ROOT_ID) {
        auto it = nodes.find(ino);
        if (it == nodes.end() || !it->second.linked)
            return false;
        parts.push_back(&it->second.name);
        ino = it->second.parent;
    }
    if (parts.empty()) {
        out = ".";
        return true;
    }
    out.clear();
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!out.empty())
            out += '/';
        out += **it;
    }
    return true;
}

bool childPath(fuse_ino_t parent, const char* name, std::string& out)
{
    if (!pathOf(parent, out))
        return false;
    out = out == "." ? std::string(name) : out + "/" + name;
    return true;
}

// The node of parent/name, made anew when the kernel does not know it (or forgot it).
fuse_ino_t lookupNode(fuse_ino_t parent, const char* name)
{
    auto key = std::make_pair(parent, std::string(name));
    auto it = byName.find(key);
    fuse_ino_t ino;
    if (it != byName.end()) {
        ino = it->second;
    } else {
        ino = nextIno++;
        Node node;
        node.parent = parent;
        node.name = name;
        nodes.emplace(ino, std::move(node));
        byName.emplace(std::move(key), ino);
        note("new node %lu for %s", static_cast<unsigned long>(ino), name);
    }
    ++nodes[ino].lookups;
    return ino;
}

void unlinkName(fuse_ino_t parent, const std::string& name)
{
    auto it = byName.find({parent, name});
    if (it == byName.end())
        return;
    auto node = nodes.find(it->second);
    if (node != nodes.end())
        node->second.linked = false;
    byName.erase(it);
}

void forgetNode(fuse_ino_t ino, uint64_t count)
{
    auto it = nodes.find(ino);
    if (it == nodes.end() || ino == FUSE_ROOT_ID)
        return;
    Node& node = it->second;
    node.lookups = count >= node.lookups ? 0 : node.lookups - count;
    if (node.lookups > 0)
        return;
    note("forgot node %lu (%s)", static_cast<unsigned long>(ino), node.name.c_str());
    if (node.linked) {
        auto named = byName.find({node.parent, node.name});
        if (named != byName.end() && named->second == ino)
            byName.erase(named);
    }
    nodes.erase(it);
}

bool statPath(const std::string& path, struct stat& st)
{
    return ::fstatat(backing, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void replyEntry(fuse_req_t req, fuse_ino_t ino, const struct stat& st)
{
    fuse_entry_param e;
    std::memset(&e, 0, sizeof e);
    e.ino = ino;
    e.attr = st;
    e.attr.st_ino = ino;
    e.attr_timeout = ATTR_TIMEOUT;
    e.entry_timeout = ENTRY_TIMEOUT;
    fuse_reply_entry(req, &e);
}

void replyAttr(fuse_req_t req, fuse_ino_t ino, struct stat st)
{
    st.st_ino = ino;
    fuse_reply_attr(req, &st, ATTR_TIMEOUT);
}

OpenFile* openFile(fuse_file_info* fi)
{
    return reinterpret_cast<OpenFile*>(static_cast<uintptr_t>(fi->fh));
}

off_t shortReadLimit(const std::string& path)
{
    auto it = shortReads.find(path);
    if (it == shortReads.end()) {
        const size_t slash = path.rfind('/');
        it = shortReads.find(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return it == shortReads.end() ? -1 : it->second;
}

// --- the operations

void cardInit(void*, fuse_conn_info* conn)
{
    // plain readdir (the kernel then looks up what it needs), no cached writes
    conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO | FUSE_CAP_WRITEBACK_CACHE);
}

void cardLookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    std::string path;
    struct stat st;
    if (!childPath(parent, name, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (!statPath(path, st)) {
        fuse_reply_err(req, errno);
        return;
    }
    replyEntry(req, lookupNode(parent, name), st);
}

void cardForget(fuse_req_t req, fuse_ino_t ino, uint64_t nlookup)
{
    forgetNode(ino, nlookup);
    fuse_reply_none(req);
}

void cardForgetMulti(fuse_req_t req, size_t count, fuse_forget_data* forgets)
{
    for (size_t i = 0; i < count; ++i)
        forgetNode(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void cardGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    struct stat st;
    if (fi && fi->fh) {
        if (::fstat(openFile(fi)->fd, &st) != 0) {
            fuse_reply_err(req, errno);
            return;
        }
    } else {
        std::string path;
        if (!pathOf(ino, path)) {
            fuse_reply_err(req, ENOENT);
            return;
        }
        if (!statPath(path, st)) {
            fuse_reply_err(req, errno);
            return;
        }
    }
    replyAttr(req, ino, st);
}

void cardSetattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int to_set, fuse_file_info* fi)
{
    std::string path;
    const int fd = fi && fi->fh ? openFile(fi)->fd : -1;
    if (fd < 0 && !pathOf(ino, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    auto fail = [&] { fuse_reply_err(req, errno); };
    if (to_set & FUSE_SET_ATTR_MODE) {
        if ((fd >= 0 ? ::fchmod(fd, attr->st_mode) : ::fchmodat(backing, path.c_str(), attr->st_mode, 0)) !=
            0)
            return fail();
    }
    if (to_set & (FUSE_SET_ATTR_UID | FUSE_SET_ATTR_GID)) {
        const uid_t uid = (to_set & FUSE_SET_ATTR_UID) ? attr->st_uid : static_cast<uid_t>(-1);
        const gid_t gid = (to_set & FUSE_SET_ATTR_GID) ? attr->st_gid : static_cast<gid_t>(-1);
        if ((fd >= 0 ? ::fchown(fd, uid, gid)
                     : ::fchownat(backing, path.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW)) != 0)
            return fail();
    }
    if (to_set & FUSE_SET_ATTR_SIZE) {
        int r;
        if (fd >= 0) {
            r = ::ftruncate(fd, attr->st_size);
        } else {
            const int tmp = ::openat(backing, path.c_str(), O_WRONLY | O_CLOEXEC);
            r = tmp < 0 ? -1 : ::ftruncate(tmp, attr->st_size);
            if (tmp >= 0)
                ::close(tmp);
        }
        if (r != 0)
            return fail();
    }
    if (to_set & (FUSE_SET_ATTR_ATIME | FUSE_SET_ATTR_MTIME)) {
        timespec times[2];
        times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
        times[0].tv_sec = times[1].tv_sec = 0;
        if (to_set & FUSE_SET_ATTR_ATIME_NOW)
            times[0].tv_nsec = UTIME_NOW;
        else if (to_set & FUSE_SET_ATTR_ATIME)
            times[0] = attr->st_atim;
        if (to_set & FUSE_SET_ATTR_MTIME_NOW)
            times[1].tv_nsec = UTIME_NOW;
        else if (to_set & FUSE_SET_ATTR_MTIME)
            times[1] = attr->st_mtim;
        if ((fd >= 0 ? ::futimens(fd, times)
                     : ::utimensat(backing, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) != 0)
            return fail();
    }
    cardGetattr(req, ino, fi);
}

void openReply(fuse_req_t req, const std::string& path, int fd, fuse_file_info* fi,
               const struct stat* created, fuse_ino_t createdIno)
{
    auto file = std::make_unique<OpenFile>();
    file->fd = fd;
    file->limit = shortReadLimit(path);
    if (file->limit >= 0) {
        fi->direct_io = 1;
        note("%s reads end at %lld", path.c_str(), static_cast<long long>(file->limit));
    }
    fi->keep_cache = 0;
    fi->fh = reinterpret_cast<uintptr_t>(file.get());
    if (created) {
        fuse_entry_param e;
        std::memset(&e, 0, sizeof e);
        e.ino = createdIno;
        e.attr = *created;
        e.attr.st_ino = createdIno;
        e.attr_timeout = ATTR_TIMEOUT;
        e.entry_timeout = ENTRY_TIMEOUT;
        if (fuse_reply_create(req, &e, fi) == 0)
            file.release();
        return;
    }
    if (fuse_reply_open(req, fi) == 0)
        file.release();
}

void cardOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    std::string path;
    if (!pathOf(ino, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const int fd = ::openat(backing, path.c_str(), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC);
    if (fd < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    openReply(req, path, fd, fi, nullptr, 0);
}

void cardCreate(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi)
{
    std::string path;
    if (!childPath(parent, name, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const int fd = ::openat(backing, path.c_str(), fi->flags | O_CREAT | O_CLOEXEC, mode);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        fuse_reply_err(req, err);
        return;
    }
    openReply(req, path, fd, fi, &st, lookupNode(parent, name));
}

void cardRead(fuse_req_t req, fuse_ino_t, size_t size, off_t off, fuse_file_info* fi)
{
    OpenFile* file = openFile(fi);
    if (file->limit >= 0) {
        // the early end: nothing more, and no error
        if (off >= file->limit)
            size = 0;
        else if (static_cast<off_t>(size) > file->limit - off)
            size = static_cast<size_t>(file->limit - off);
    }
    std::vector<char> buf(size);
    const auto began = std::chrono::steady_clock::now();
    ssize_t n = size ? ::pread(file->fd, buf.data(), size, off) : 0;
    if (n < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    if (rate > 0 && n > 0)
        std::this_thread::sleep_until(began +
                                      std::chrono::nanoseconds(static_cast<long long>(n * 1e9 / rate)));
    fuse_reply_buf(req, buf.data(), static_cast<size_t>(n));
}

void cardWrite(fuse_req_t req, fuse_ino_t, const char* data, size_t size, off_t off, fuse_file_info* fi)
{
    const ssize_t n = ::pwrite(openFile(fi)->fd, data, size, off);
    if (n < 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_write(req, static_cast<size_t>(n));
}

void cardFlush(fuse_req_t req, fuse_ino_t, fuse_file_info*)
{
    fuse_reply_err(req, 0);
}

void cardRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    std::unique_ptr<OpenFile> file(openFile(fi));
    ::close(file->fd);
    fuse_reply_err(req, 0);
}

void cardFsync(fuse_req_t req, fuse_ino_t, int datasync, fuse_file_info* fi)
{
    const int fd = openFile(fi)->fd;
    fuse_reply_err(req, (datasync ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : errno);
}

void cardUnlink(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    std::string path;
    if (!childPath(parent, name, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (::unlinkat(backing, path.c_str(), 0) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    unlinkName(parent, name);
    fuse_reply_err(req, 0);
}

void cardRmdir(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    std::string path;
    if (!childPath(parent, name, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (::unlinkat(backing, path.c_str(), AT_REMOVEDIR) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    unlinkName(parent, name);
    fuse_reply_err(req, 0);
}

void cardMkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode)
{
    std::string path;
    struct stat st;
    if (!childPath(parent, name, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (::mkdirat(backing, path.c_str(), mode) != 0 || !statPath(path, st)) {
        fuse_reply_err(req, errno);
        return;
    }
    replyEntry(req, lookupNode(parent, name), st);
}

void cardRename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t newparent,
                const char* newname, unsigned int flags)
{
    std::string from, to;
    if (!childPath(parent, name, from) || !childPath(newparent, newname, to)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (::renameat2(backing, from.c_str(), backing, to.c_str(), flags) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    auto moved = byName.find({parent, name});
    fuse_ino_t ino = moved == byName.end() ? 0 : moved->second;
    if (moved != byName.end())
        byName.erase(moved);
    if (flags & RENAME_EXCHANGE) {
        auto other = byName.find({newparent, newname});
        if (other != byName.end()) {
            const fuse_ino_t otherIno = other->second;
            byName.erase(other);
            nodes[otherIno].parent = parent;
            nodes[otherIno].name = name;
            byName[{parent, name}] = otherIno;
        }
    } else {
        unlinkName(newparent, newname);
    }
    if (ino) {
        nodes[ino].parent = newparent;
        nodes[ino].name = newname;
        byName[{newparent, newname}] = ino;
    }
    fuse_reply_err(req, 0);
}

void cardOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    std::string path;
    if (!pathOf(ino, path)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const int fd = ::openat(backing, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        fuse_reply_err(req, err);
        return;
    }
    auto listing = std::make_unique<OpenDir>();
    while (dirent* d = ::readdir(dir))
        listing->entries.push_back({d->d_name, static_cast<mode_t>(DTTOIF(d->d_type))});
    ::closedir(dir);
    fi->fh = reinterpret_cast<uintptr_t>(listing.get());
    if (fuse_reply_open(req, fi) == 0)
        listing.release();
}

void cardReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info* fi)
{
    const auto* listing = reinterpret_cast<OpenDir*>(static_cast<uintptr_t>(fi->fh));
    std::vector<char> buf(size);
    size_t used = 0;
    for (size_t i = static_cast<size_t>(off); i < listing->entries.size(); ++i) {
        const DirEntry& entry = listing->entries[i];
        struct stat st;
        std::memset(&st, 0, sizeof st);
        st.st_mode = entry.type;
        // The number of a node the kernel knows; any other entry gets one from a range of its
        // own, so that a listing hands out no node numbers (they follow the lookups alone).
        auto known = byName.find({ino, entry.name});
        st.st_ino = entry.name == "."       ? ino
                    : known != byName.end() ? known->second
                                            : LISTED_INO + listedCount++;
        const size_t need = fuse_add_direntry(req, buf.data() + used, size - used, entry.name.c_str(), &st,
                                              static_cast<off_t>(i + 1));
        if (need > size - used)
            break;
        used += need;
    }
    fuse_reply_buf(req, buf.data(), used);
}

void cardReleasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi)
{
    delete reinterpret_cast<OpenDir*>(static_cast<uintptr_t>(fi->fh));
    fuse_reply_err(req, 0);
}

void cardFsyncdir(fuse_req_t req, fuse_ino_t, int, fuse_file_info*)
{
    fuse_reply_err(req, 0);
}

void cardStatfs(fuse_req_t req, fuse_ino_t)
{
    struct statvfs st;
    if (::fstatvfs(backing, &st) != 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_statfs(req, &st);
}

int usage()
{
    std::fprintf(
        stderr, "usage: bf_fusecard [--short-read NAME=BYTES]... [--rate BYTES_PER_SECOND] [--debug] BACKING "
                "MOUNTPOINT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--short-read" && i + 1 < argc) {
            const std::string value = argv[++i];
            const size_t eq = value.rfind('=');
            char* end = nullptr;
            const long long bytes =
                eq == std::string::npos ? -1 : std::strtoll(value.c_str() + eq + 1, &end, 10);
            if (eq == 0 || bytes < 0 || !end || *end) {
                std::fprintf(stderr, "bf_fusecard: --short-read wants NAME=BYTES, not %s\n", value.c_str());
                return 2;
            }
            shortReads[value.substr(0, eq)] = static_cast<off_t>(bytes);
        } else if (arg == "--rate" && i + 1 < argc) {
            rate = std::strtod(argv[++i], nullptr);
            if (rate <= 0) {
                std::fprintf(stderr, "bf_fusecard: --rate wants bytes per second\n");
                return 2;
            }
        } else if (arg == "--debug") {
            debug = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2)
        return usage();
    backing = ::open(positional[0], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (backing < 0) {
        std::fprintf(stderr, "bf_fusecard: %s: %s\n", positional[0], std::strerror(errno));
        return 1;
    }
    nodes[FUSE_ROOT_ID].lookups = 1;

    fuse_lowlevel_ops ops;
    std::memset(&ops, 0, sizeof ops);
    ops.init = cardInit;
    ops.lookup = cardLookup;
    ops.forget = cardForget;
    ops.forget_multi = cardForgetMulti;
    ops.getattr = cardGetattr;
    ops.setattr = cardSetattr;
    ops.open = cardOpen;
    ops.create = cardCreate;
    ops.read = cardRead;
    ops.write = cardWrite;
    ops.flush = cardFlush;
    ops.release = cardRelease;
    ops.fsync = cardFsync;
    ops.unlink = cardUnlink;
    ops.rmdir = cardRmdir;
    ops.mkdir = cardMkdir;
    ops.rename = cardRename;
    ops.opendir = cardOpendir;
    ops.readdir = cardReaddir;
    ops.releasedir = cardReleasedir;
    ops.fsyncdir = cardFsyncdir;
    ops.statfs = cardStatfs;

    std::string fsname = std::string("fsname=bfcard:") + positional[0] + ",subtype=bfcard";
    std::vector<char*> fargs;
    std::vector<std::string> strings = {argv[0], "-o", fsname};
    if (debug)
        strings.push_back("-d");
    for (std::string& s : strings)
        fargs.push_back(s.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(fargs.size()), fargs.data());
    fuse_session* se = fuse_session_new(&args, &ops, sizeof ops, nullptr);
    if (!se)
        return 1;
    int rc = 1;
    if (fuse_set_signal_handlers(se) == 0) {
        if (fuse_session_mount(se, positional[1]) == 0) {
            rc = fuse_session_loop(se) == 0 ? 0 : 1;
            fuse_session_unmount(se);
        }
        fuse_remove_signal_handlers(se);
    }
    fuse_session_destroy(se);
    return rc;
}
