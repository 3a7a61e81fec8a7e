/*
 * Translates between program paths, in which a volume name and ":" may lead, and host paths, and
 * holds the small string helpers this needs. A program path is split at its volume colon, the
 * volume is turned into a folder and the rest is joined to it; the way back resolves a host path
 * and looks for the mounted volume around it. The folder behind PROGDIR is shared state, worked
 * out on first use and replaceable. The two translations and the null and size checks report
 * failure by return value, and the translations also set the DOS error.
 */
#include "platform/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "platform/doserror.h"
#include "platform/volumes.h"

namespace platform {

namespace {

// The position of the ":" that makes a path volume-relative, or npos.
size_t volumeColon(std::string_view path)
{
    const size_t colon = path.find(':');
    if (colon == std::string_view::npos)
        return colon;
    const size_t slash = path.find('/');
    // A colon counts only before the first slash: "Work:a/b" gives 4, while "a/b:c" gives npos
    // because that colon belongs to a file name.
    return (slash == std::string_view::npos || colon < slash) ? colon : std::string_view::npos;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

std::string exeFolder()
{
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return exe.substr(0, slash);
}

std::string& programDirStore()
{
    // Runs once, on the first call; later calls return the same string, so a reference from
    // programDir() sees what setProgramDir stores.
    static std::string dir = exeFolder();
    return dir;
}

} // namespace

std::string joinHostPath(const std::string& drawer, std::string_view name)
{
    if (drawer.empty())
        return std::string(name);
    std::string out = drawer;
    // An empty name adds no slash, so "Work:" alone becomes the mount point itself.
    if (!name.empty() && out.back() != '/')
        out += '/';
    out += name;
    return out;
}

void hostFolder(const std::string& path, std::string& folder)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        folder.assign(".");
    else
        folder.assign(path, 0, slash == 0 ? 1 : slash);
}

std::string hostFolder(const std::string& path)
{
    std::string folder;
    hostFolder(path, folder);
    return folder;
}

void anchorHostPath(std::string& host)
{
    // A relative "-x" becomes "./-x", which no longer starts with a dash; empty and absolute paths
    // stay as they are.
    if (!host.empty() && host[0] != '/')
        host.insert(0, "./");
}

size_t utf8Prefix(const char* text, size_t length, size_t max)
{
    if (length <= max)
        return length;
    // text[cut] exists: back up while it continues the sequence before it.
    size_t cut = max;
    // With the bytes 61 C3 A9 and max 2, text[2] is a continuation byte, so the cut moves back to
    // 1 and the split character is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

size_t utf8CharPrefix(const char* text, size_t maxChars)
{
    size_t at = 0;
    for (size_t chars = 0; text[at] != '\0'; ++at) {
        // a byte that starts a character (not a continuation byte) begins one more
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && chars++ == maxChars)
            break;
    }
    return at;
}

bool copyBounded(char* dst, const char* src, size_t size)
{
    if (dst == nullptr || size == 0)
        return false;
    const size_t len = std::strlen(src);
    // One byte is kept back for the terminating zero; a shortened copy is still terminated, but
    // the result is false.
    const size_t cut = utf8Prefix(src, len, size - 1);
    std::memmove(dst, src, cut);
    dst[cut] = '\0';
    return cut == len;
}

bool AddPart(char* buf, const char* name, size_t size)
{
    if (buf == nullptr || name == nullptr || size == 0)
        return false;
    // The name is always joined, never taken as a path of its own: a file on the camera
    // called "Work:x" must not address another volume.
    const size_t nameLen = std::strlen(name);
    const size_t len = std::strlen(buf);
    if (nameLen == 0)
        return len < size;
    const bool needSlash = len > 0 && buf[len - 1] != ':' && buf[len - 1] != '/';
    const size_t total = len + (needSlash ? 1 : 0) + nameLen;
    // "Work:" and "a" make 6 characters and need a size of 7. The check precedes any write, so buf
    // is unchanged on failure.
    if (total + 1 > size)
        return false;
    size_t at = len;
    if (needSlash)
        buf[at++] = '/';
    std::memcpy(buf + at, name, nameLen + 1);
    return true;
}

const char* FilePart(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // Only the volume's ":" separates; a ":" inside a name is part of the name.
    const size_t colon = volumeColon(path);
    const char* part = colon == std::string_view::npos ? path : path + colon + 1;
    for (const char* p = part; *p; ++p) {
        if (*p == '/')
            part = p + 1;
    }
    return part;
}

const char* PathPart(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* file = FilePart(path);
    if (file == path)
        return path; // no drawer at all
    // file lies past path here, so the byte before it exists and is the separator. "Work:a/b"
    // returns the "/" and leaves "Work:a" as the drawer; "Work:a" returns the "a" and leaves
    // "Work:".
    const char* sep = file - 1;
    if (*sep == ':')
        return file; // a volume root stays part of the drawer
    // "/name" on the host: the drawer is "/", not the empty (current) drawer.
    if (sep == path)
        return file;
    return sep;
}

const std::string& programDir()
{
    return programDirStore();
}

void setProgramDir(const std::string& dir)
{
    std::string d = dir;
    // Stops at one character so that "/" survives.
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    programDirStore() = d;
}

bool toHostPath(const char* progPath, std::string& host)
{
    if (progPath == nullptr) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    const std::string_view path(progPath);
    if (path.empty()) {
        host = "."; // the current drawer
        return true;
    }
    // Tested before the colon, so an absolute host path passes through unchanged.
    if (path.front() == '/') {
        host = path;
        return true;
    }
    const size_t colon = volumeColon(path);
    if (colon == std::string_view::npos) {
        host = path;
        return true;
    }
    const std::string_view volume = path.substr(0, colon);
    const std::string_view rest = path.substr(colon + 1);
    if (equalsNoCase(volume, "PROGDIR")) {
        host = joinHostPath(programDir(), rest);
        return true;
    }
    // Whatever follows "NIL:" is ignored.
    if (equalsNoCase(volume, "NIL")) {
        host = "/dev/null";
        return true;
    }
    std::optional<std::string> mountPoint;
    // An empty volume name, as in ":x", is not looked up and ends as not found.
    if (!volume.empty())
        mountPoint = findVolume(volume);
    if (!mountPoint) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    host = joinHostPath(*mountPoint, rest);
    return true;
}

bool fromHostPath(const char* hostPath, std::string& progPath)
{
    if (hostPath == nullptr) {
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    // Resolves links and "..", so the prefix comparison below works on the real location; it fails
    // for a path that does not exist.
    char* resolved = realpath(hostPath, nullptr);
    if (resolved == nullptr) {
        setIoErrFromErrno(errno);
        progPath = hostPath; // unchanged, as the caller gave it
        return false;
    }
    const std::string real(resolved);
    std::free(resolved);

    const Volume* best = nullptr;
    const std::vector<Volume> volumes = mountedVolumes();
    for (const Volume& v : volumes) {
        const std::string& mp = v.mountPoint;
        // The slash after the prefix is required, or "/media/ab" would count as inside "/media/a".
        const bool inside = real == mp || (real.size() > mp.size() && real.compare(0, mp.size(), mp) == 0 &&
                                           real[mp.size()] == '/');
        // The longest mount point wins: with volumes at "/media/a" and "/media/a/b", the file
        // "/media/a/b/c" belongs to the second. best points into the local vector, which must
        // outlive it.
        if (inside && (best == nullptr || mp.size() > best->mountPoint.size()))
            best = &v;
    }
    if (best == nullptr) {
        progPath = real;
        return true;
    }
    progPath = best->name + ":";
    if (real.size() > best->mountPoint.size())
        progPath += real.substr(best->mountPoint.size() + 1);
    return true;
}

} // namespace platform
