// The copy of one picture from the camera into the download drawer.
//
// The camera's file is often the only one, so a copy counts only when it is complete and
// proven: it is written under a temporary name beside its target, flushed, closed, read
// back and compared with what was read from the camera, and only then renamed to its
// target name. A failed copy leaves no partial file, and an older file of the target
// name stays as it was until the new copy replaces it whole.
#include "transfer/copyfile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>

#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "transfer/checksum.h"
#include "transfer/transferseam.h"

namespace transfer {

ReadBackTamper readBackTamper = nullptr;
StateObserver stateObserver = nullptr;
TempTag tempTag = nullptr;

bool joinPath(char* buf, size_t size, const char* drawer, const char* name)
{
    if (size == 0)
        return false;
    if (!platform::copyBounded(buf, drawer, size) || !platform::AddPart(buf, name, size)) {
        buf[0] = 0; // never a cut path
        return false;
    }
    return true;
}

} // namespace transfer

namespace {

using Failure = transfer::CopyFailure;

// The pending DOS error, or fallback when a call failed without leaving one.
long pendingCode(long fallback)
{
    long code = platform::IoErr();
    return code != 0 ? code : fallback;
}

long ioErrorCode()
{
    return platform::mapErrno(EIO, platform::Access::Read);
}

// Six characters for a temporary name; O_EXCL makes the name safe, these make it unlikely
// to be taken.
void uniqueTag(char* out)
{
    static uint64_t state = [] {
        std::random_device rd;
        uint64_t seed = (static_cast<uint64_t>(rd()) << 32) ^ rd();
        return seed ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    state += 0x9e3779b97f4a7c15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 6; ++i) {
        out[i] = alphabet[z % 62];
        z /= 62;
    }
    out[6] = 0;
}

// Host paths of one copy. Kept between calls so that a copy after the first makes no
// allocation (the program runs the transfer on its single task).
struct HostPaths {
    std::string source;
    std::string target;
    std::string drawer; // the folder of target, "." when target has none
    std::string temp;
};

HostPaths& hostPaths()
{
    static HostPaths paths;
    return paths;
}

// The folder of target and a temporary name in it: ".<name>.bildfuchs-part-XXXXXX".
void makeTempName(HostPaths& p)
{
    size_t slash = p.target.rfind('/');
    const char* name = p.target.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    // Keep the temporary name within the usual 255-byte limit of a file name, cut at a
    // character boundary.
    constexpr size_t MAX_NAME_PART = 200;
    const size_t nameLen = platform::utf8Prefix(name, std::strlen(name), MAX_NAME_PART);
    if (slash == std::string::npos)
        p.drawer.assign(".");
    else
        p.drawer.assign(p.target, 0, slash == 0 ? 1 : slash);
    char tag[7];
    if (transfer::tempTag)
        transfer::tempTag(tag);
    else
        uniqueTag(tag);
    p.temp.assign(p.drawer);
    p.temp.append("/.");
    p.temp.append(name, nameLen);
    p.temp.append(".bildfuchs-part-");
    p.temp.append(tag);
}

// A host path that no path rule can read as a volume path: relative ones get "./".
void anchor(std::string& host)
{
    if (!host.empty() && host[0] != '/')
        host.insert(0, "./");
}

bool createTemp(HostPaths& p, platform::File& out)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        makeTempName(p);
        if (out.openHost(p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666))
            return true;
        if (platform::IoErr() != platform::ERROR_OBJECT_EXISTS)
            return false;
    }
    return false;
}

// Removes the temporary file of a failed copy, keeping the copy's error code.
void discardTemp(const HostPaths& p)
{
    long code = platform::IoErr();
    platform::DeleteFile(p.temp.c_str());
    platform::SetIoErr(code);
}

// Reads the fresh copy back (from the medium, not the cache) and compares it with the
// bytes that came from the camera.
Failure verifyCopy(const HostPaths& p, const Checksum64& expected, unsigned char* buf, size_t size)
{
    platform::File back;
    if (!back.openHost(p.temp.c_str(), O_RDONLY))
        return {3, pendingCode(ioErrorCode())};
    back.dropCache();
    Checksum64 seen;
    for (;;) {
        long n = back.read(buf, size);
        if (n < 0)
            return {3, pendingCode(ioErrorCode())};
        if (n == 0)
            break;
        if (transfer::readBackTamper)
            transfer::readBackTamper(buf, n);
        seen.update(buf, static_cast<size_t>(n));
        if (seen.length() > expected.length())
            break;
    }
    back.close();
    if (seen.length() != expected.length() || seen.value() != expected.value())
        return {3, ioErrorCode()};
    return {};
}

// Copies through the copy buffer into a temporary file, proves it and puts it in place.
Failure copyVerified(const char* src, const char* dst, unsigned char* buf, size_t size)
{
    if (!buf || size == 0)
        return {1, platform::ERROR_NO_FREE_STORE};
    HostPaths& p = hostPaths();

    platform::SetIoErr(0);
    platform::File source;
    if (!source.open(src, platform::MODE_OLDFILE))
        return {1, pendingCode(platform::ERROR_OBJECT_NOT_FOUND)};

    // A destination without a file name would be a drawer.
    const char* name = platform::FilePart(dst);
    if (!name || !*name)
        return {2, platform::mapErrno(EISDIR, platform::Access::Write)};
    if (!platform::toHostPath(dst, p.target))
        return {2, pendingCode(platform::ERROR_OBJECT_NOT_FOUND)};
    anchor(p.target);
    // A copy onto its own source would leave one file that the delete run then removes.
    if (platform::toHostPath(src, p.source)) {
        anchor(p.source);
        if (p.source == p.target)
            return {2, platform::mapErrno(EBUSY, platform::Access::Write)};
    }

    // What stands under the target name must be a file we may replace, as an open for
    // writing would demand: a drawer or a write-protected file fails here, untouched.
    if (!platform::CanReplace(p.target.c_str()))
        return {2, pendingCode(platform::ERROR_OBJECT_WRONG_TYPE)};

    platform::File dest;
    if (!createTemp(p, dest))
        return {2, pendingCode(ioErrorCode())};

    Failure f;
    Checksum64 sum;
    for (;;) {
        long n = source.read(buf, size);
        if (n < 0) {
            f = {3, pendingCode(ioErrorCode())};
            break;
        }
        if (n == 0)
            break;
        sum.update(buf, static_cast<size_t>(n));
        platform::SetIoErr(0);
        long written = dest.write(buf, static_cast<size_t>(n));
        if (written != n) {
            long code = platform::IoErr();
            f = code != 0 ? Failure{3, code} : Failure{4, 0};
            break;
        }
    }
    if (!f.failed() && !dest.sync())
        f = {3, pendingCode(ioErrorCode())};
    if (!f.failed())
        dest.dropCache();
    // Destination first, then the source.
    if (!dest.close() && !f.failed())
        f = {3, pendingCode(ioErrorCode())};
    source.close();

    if (!f.failed())
        f = verifyCopy(p, sum, buf, size);
    if (!f.failed() && !platform::Rename(p.temp.c_str(), p.target.c_str()))
        f = {3, pendingCode(ioErrorCode())};
    if (f.failed()) {
        platform::SetIoErr(f.code);
        discardTemp(p);
        return f;
    }
    // The copy stands under its name; make the name itself durable too. If that fails the
    // name may not outlive a crash: the copy is taken back and the run does not count it,
    // so the camera keeps its picture.
    if (!platform::SyncDir(p.drawer.c_str())) {
        f = {3, pendingCode(ioErrorCode())};
        platform::DeleteFile(p.target.c_str());
        platform::SetIoErr(f.code);
        return f;
    }
    return {};
}

} // namespace

namespace transfer {

CopyFailure copyFile(const char* src, const char* dst, unsigned char* buf, size_t size)
{
    return copyVerified(src, dst, buf, size);
}

} // namespace transfer
