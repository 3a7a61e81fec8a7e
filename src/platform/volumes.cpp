/*
 * Builds the list of mounted volumes from two sources: the kernel's mount table, read anew for
 * each query, and a list that the desktop side hands in and a mutex guards. Each mount table line
 * is split, checked and decoded, kept only when it lies below a media root, and then merged with
 * the desktop list by mount point. Lookups by name run over that merged list with case folded.
 * Separately, a folder's mount can be stamped for later comparison, and a descriptor on the same
 * table can be kept open to learn of changes.
 */
#include "platform/volumes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/doserror.h"
#include "platform/paths.h"

namespace platform {

namespace {

const char* const kDefaultRoots[] = {"/media", "/run/media", "/mnt"};

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes blank, tab, newline and backslash in mount points as \ooo.
std::string decodeEscapes(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // Three octal digits must follow the backslash: "\040" gives 0*64 + 4*8 + 0 = 32, a blank.
        // A shorter or malformed sequence is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // "\400" would be 256, more than a byte holds, so it stays as literal text.
            if (value <= 0xFF) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Case folding for names: ASCII and the Latin-1 letters of UTF-8 (À..Þ without ×).
std::string foldName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out += asciiLower(static_cast<char>(c));
            continue;
        }
        if (c == 0xC3 && i + 1 < name.size()) {
            const auto d = static_cast<unsigned char>(name[i + 1]);
            // U+00C0..U+00DE is C3 80..C3 9E; U+00D7 (C3 97) has no lower case.
            out += static_cast<char>(c);
            // "Ä" is C3 84 and becomes C3 A4, which is "ä". The second byte is consumed here even
            // when it has no lower case, so it is not examined again as a lead byte.
            out += static_cast<char>(d >= 0x80 && d <= 0x9E && d != 0x97 ? d + 0x20 : d);
            ++i;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string stripTrailingSlashes(std::string s)
{
    // The size check keeps "/" itself from becoming an empty path.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Roots as the kernel names mount points: symbolic links resolved where the root exists.
std::vector<std::string> canonicalRoots()
{
    std::vector<std::string> roots;
    for (const std::string& root : mediaRoots()) {
        // With a null buffer realpath allocates the result, so it has to be freed here. A root
        // that cannot be resolved stays in the list as written.
        char* real = realpath(root.c_str(), nullptr);
        if (real != nullptr) {
            roots.emplace_back(real);
            std::free(real);
        } else {
            roots.push_back(root);
        }
    }
    return roots;
}

// A null text discards what is read, for callers that only need the descriptor at its end. On
// failure IoErr is set and text keeps what was appended before.
bool readToEnd(int fd, std::string* text)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setIoErrFromErrno(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (text != nullptr)
            text->append(buf, static_cast<size_t>(n));
    }
}

std::mutex g_desktopLock;
std::vector<Volume> g_desktop;

// Whether path is folder or lies inside it.
bool inside(const std::string& path, const std::string& folder)
{
    // The "/" after the prefix is what tells "/media/a/x" from "/media/ab": only the first lies
    // inside "/media/a".
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

std::string readMountInfo()
{
    std::string text;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setIoErrFromErrno(errno);
        return text;
    }
    readToEnd(fd, &text);
    ::close(fd);
    return text;
}

} // namespace

bool stampMount(const char* hostPath, MountStamp& stamp)
{
#ifndef STATX_MNT_ID_UNIQUE
    constexpr unsigned STATX_MNT_ID_UNIQUE = 0x4000U; // Linux 6.8
#endif
    struct statx sx;
    std::memset(&sx, 0, sizeof sx);
    // Both kinds of id are requested; the mask that comes back tells which one the kernel filled
    // in, and with neither the id stays 0.
    if (::statx(AT_FDCWD, hostPath, 0, STATX_MNT_ID_UNIQUE | STATX_MNT_ID, &sx) != 0) {
        setIoErrFromErrno(errno);
        return false;
    }
    struct statfs fs;
    if (::statfs(hostPath, &fs) != 0) {
        setIoErrFromErrno(errno);
        return false;
    }
    // Written only after both calls have succeeded, so a failure leaves the caller's stamp as it
    // was.
    stamp = MountStamp();
    stamp.uniqueId = (sx.stx_mask & STATX_MNT_ID_UNIQUE) != 0;
    stamp.mountId = (sx.stx_mask & (STATX_MNT_ID_UNIQUE | STATX_MNT_ID)) != 0 ? sx.stx_mnt_id : 0;
    stamp.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // Zeroed first because f_fsid may be smaller than 64 bits; the remaining bytes must not differ
    // between two stamps of the same mount.
    uint64_t fsid = 0;
    static_assert(sizeof fs.f_fsid <= sizeof fsid);
    std::memcpy(&fsid, &fs.f_fsid, sizeof fs.f_fsid);
    stamp.fsid = fsid;
    stamp.fsType = static_cast<long>(fs.f_type);
    size_t longest = 0;
    for (const Volume& v : desktopVolumes()) {
        // The deepest mount point wins when desktop volumes are nested. The comparison is textual,
        // so hostPath has to be spelled like the mount points.
        if (inside(hostPath, v.mountPoint) && v.mountPoint.size() >= longest) {
            longest = v.mountPoint.size();
            stamp.desktopSerial = v.serial;
        }
    }
    return true;
}

std::vector<std::string> mediaRoots()
{
    std::vector<std::string> roots;
    const char* env = std::getenv("BILDFUCHS_MEDIA");
    // An empty variable, or one holding only colons, falls through to the default roots. "/a::/b/"
    // gives "/a" and "/b".
    if (env != nullptr && env[0] != '\0') {
        std::string_view list(env);
        while (!list.empty()) {
            const size_t colon = list.find(':');
            const std::string_view item = list.substr(0, colon);
            if (!item.empty())
                roots.push_back(stripTrailingSlashes(std::string(item)));
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
        if (!roots.empty())
            return roots;
    }
    for (const char* root : kDefaultRoots)
        roots.emplace_back(root);
    return roots;
}

std::optional<std::string> parseMountInfoLine(std::string_view line)
{
    // mount ID, parent ID, major:minor, root, mount point, ...
    std::string_view fields[5];
    size_t count = 0;
    size_t pos = 0;
    while (count < 5) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size())
            return std::nullopt;
        size_t end = line.find_first_of(" \n", pos);
        if (end == std::string_view::npos)
            end = line.size();
        fields[count++] = line.substr(pos, end - pos);
        pos = end;
    }
    const std::string_view dev = fields[2];
    const size_t colon = dev.find(':');
    // "36 25 8:1 / /media/CARD rw" passes; a line with a non-numeric id, an incomplete device
    // number or a relative mount point is rejected.
    if (!allDigits(fields[0]) || !allDigits(fields[1]) || colon == std::string_view::npos ||
        !allDigits(dev.substr(0, colon)) || !allDigits(dev.substr(colon + 1)) || fields[4].empty() ||
        fields[4].front() != '/')
        return std::nullopt;
    // Decoding comes after the split, since a decoded blank would otherwise end the field early.
    return decodeEscapes(fields[4]);
}

std::vector<Volume> volumesFromMountInfo(std::string_view text, const std::vector<std::string>& roots)
{
    std::vector<Volume> volumes;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        std::optional<std::string> mp = parseMountInfoLine(line);
        if (!mp)
            continue;
        bool below = false;
        for (const std::string& rawRoot : roots) {
            const std::string root = stripTrailingSlashes(rawRoot);
            // Root "/media" gives the prefix "/media/", which "/media/CARD" matches but "/media"
            // and "/mediafoo" do not. "/" is kept as it is, because "//" would match nothing.
            const std::string prefix = root == "/" ? root : root + "/";
            if (mp->size() > prefix.size() && mp->compare(0, prefix.size(), prefix) == 0) {
                below = true;
                break;
            }
        }
        if (!below)
            continue;
        const std::string mountPoint = stripTrailingSlashes(*mp);
        bool seen = false; // a mount stacked on another one is still one volume
        for (const Volume& v : volumes)
            seen = seen || v.mountPoint == mountPoint;
        if (seen)
            continue;
        const size_t slash = mountPoint.rfind('/');
        // "/run/media/user/CARD" is named "CARD"; the serial stays 0.
        volumes.push_back({mountPoint.substr(slash + 1), mountPoint});
    }
    return volumes;
}

std::vector<Volume> mergeVolumes(std::vector<Volume> table, const std::vector<Volume>& desktop)
{
    for (const Volume& d : desktop) {
        const std::string mountPoint = stripTrailingSlashes(d.mountPoint);
        bool seen = false;
        // The search covers entries appended in earlier rounds too, so two desktop volumes at one
        // mount point also give a single entry, the first.
        for (size_t i = 0; i < table.size() && !seen; ++i)
            seen = stripTrailingSlashes(table[i].mountPoint) == mountPoint;
        if (seen)
            continue;
        table.push_back(d);
        table.back().mountPoint = mountPoint;
    }
    return table;
}

void setDesktopVolumes(std::vector<Volume> volumes)
{
    const std::lock_guard<std::mutex> lock(g_desktopLock);
    g_desktop = std::move(volumes);
}

std::vector<Volume> desktopVolumes()
{
    const std::lock_guard<std::mutex> lock(g_desktopLock);
    // The copy is made under the lock, so callers can walk it while another thread replaces the
    // list.
    return g_desktop;
}

std::vector<Volume> mountedVolumes()
{
    // The roots are resolved first because the table lists real paths: a root reached through a
    // symbolic link would match no line.
    return mergeVolumes(volumesFromMountInfo(readMountInfo(), canonicalRoots()), desktopVolumes());
}

std::optional<std::string> findVolume(std::string_view name)
{
    const std::string wanted = foldName(name);
    // Mount table entries come before desktop ones, so they win when both carry the name.
    for (const Volume& v : mountedVolumes()) {
        if (foldName(v.name) == wanted)
            return v.mountPoint;
    }
    return std::nullopt;
}

int countVolumes(std::string_view name)
{
    const std::string wanted = foldName(name);
    int count = 0;
    for (const Volume& v : mountedVolumes()) {
        // A count above 1 means the name is ambiguous, and findVolume returns only the first of
        // them.
        if (foldName(v.name) == wanted)
            ++count;
    }
    return count;
}

MountWatch::~MountWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool MountWatch::open()
{
    if (fd_ >= 0)
        return true;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setIoErrFromErrno(errno);
        return false;
    }
    // fd_ is set only after a complete first read, so fd() gives either -1 or a descriptor already
    // read to its end.
    if (!readToEnd(fd, nullptr)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void MountWatch::acknowledge()
{
    if (fd_ < 0)
        return;
    // The previous read left the offset at the end; without going back, the next read would return
    // nothing at once.
    if (::lseek(fd_, 0, SEEK_SET) < 0) {
        setIoErrFromErrno(errno);
        return;
    }
    readToEnd(fd_, nullptr);
}

} // namespace platform
