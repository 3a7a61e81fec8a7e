// The copy of one picture from the camera into the download drawer.
//
// The camera's file is often the only one, so a copy counts only when it is complete and
// proven: it is written under a temporary name beside its target, flushed, closed, read
// back and compared with what was read from the camera, and only then renamed to its
// target name. A failed copy leaves no partial file. A file that stands under the target
// name is never replaced: a byte-identical one makes the copy unnecessary, any other one
// stays and the picture takes the next free name.
//
// A run of copies overlaps by one file (Copier): the next picture is written while the
// disk reads the one before it back, which a single file at a time leaves idle.
#include "core/transfer/copyfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "platform/doserror.h"
#include "platform/faultseam.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "core/card/checksum.h"
#include "core/transfer/cardreader.h"
#include "core/transfer/tempfiles.h"
#include "core/transfer/transferseam.h"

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

using transfer::CopyOutcome;
using transfer::CopyResult;
using transfer::PATH_BUFFER;

// The longest file name the file systems of download volumes take.
constexpr size_t NAME_MAX_BYTES = 255;
// How far the free-name search goes: "-2" to "-9999".
constexpr unsigned LAST_NUMBER = 9999;

struct Failure {
    long stage = 0;
    long code = 0;
    const TextEntry* text = nullptr;
    int64_t numbers[2] = {0, 0};
    bool stopped = false; // gave way to a stop between two reads
    bool failed() const { return stage != 0; }
};

long ioErrorCode()
{
    return platform::mapErrno(EIO, platform::Access::Read);
}

long writeCode(int err)
{
    return platform::mapErrno(err, platform::Access::Write);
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

// Host paths of one copy. Kept between copies of a run (a Copier holds one set per copy in
// flight), so that a copy after the first makes no allocation.
struct HostPaths {
    std::string source;
    std::string target;    // the host path of the target name as given
    std::string drawer;    // the folder of target, "." when target has none
    std::string candidate; // the host path of the name being looked at
    std::string temp;
    std::string camDrawer; // the folder of source
    // The temporary file's lock, held from its creation through its read-back (the write
    // descriptor is closed before that), so that no sweep takes it for a leftover.
    platform::File tempHold;
};

// A temporary name in the folder of target: ".<name>.bildfuchs-part-XXXXXX".
void makeTempName(HostPaths& p)
{
    size_t slash = p.target.rfind('/');
    const char* name = p.target.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    // Keep the temporary name within the usual 255-byte limit of a file name, cut at a
    // character boundary.
    constexpr size_t MAX_NAME_PART = 200;
    const size_t nameLen = platform::utf8Prefix(name, std::strlen(name), MAX_NAME_PART);
    char tag[7];
    if (transfer::tempTag)
        transfer::tempTag(tag);
    else
        uniqueTag(tag);
    p.temp.assign(p.drawer);
    p.temp.append("/.");
    p.temp.append(name, nameLen);
    p.temp.append(transfer::TEMP_TAG);
    p.temp.append(tag);
}

bool createTemp(HostPaths& p, platform::File& out)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        makeTempName(p);
        if (out.openHost(p.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666)) {
            // Where the file system has no locks, no sweep can take one either: it keeps the
            // file, and the copy goes on without.
            if (out.lockShared())
                p.tempHold.duplicateOf(out);
            platform::SetIoErr(0);
            return true;
        }
        if (platform::IoErr() != platform::ERROR_OBJECT_EXISTS)
            return false;
    }
    return false;
}

// Removes the temporary file of a failed or unneeded copy, keeping the last error code.
void discardTemp(const HostPaths& p)
{
    long code = platform::IoErr();
    platform::DeleteFile(p.temp.c_str());
    platform::SetIoErr(code);
}

// A failure to open the camera file; a FIFO, a device or a drawer is named as such.
Failure sourceFailure()
{
    const long code = platform::IoErrOr(platform::ERROR_OBJECT_NOT_FOUND);
    if (code == platform::ERROR_OBJECT_WRONG_TYPE)
        return {1, code, &STR_TX_Err_NotAFile};
    return {1, code};
}

// Whether the file at hostPath holds exactly the bytes of source (read from its start).
// The two halves of the copy buffer take one chunk of each. Sets failed on a read error, and
// when stop, asked between the chunks of a large file, says so.
bool sameContents(platform::File& source, const char* hostPath, unsigned char* buf, size_t size,
                  const std::function<bool()>& stop, Failure& failed)
{
    const size_t half = size / 2;
    unsigned char* mine = buf;
    unsigned char* theirs = buf + half;
    platform::File other;
    if (!other.openHostRegular(hostPath)) {
        failed = {2, platform::IoErrOr(ioErrorCode())};
        return false;
    }
    if (!source.rewind()) {
        failed = {3, platform::IoErrOr(ioErrorCode())};
        return false;
    }
    for (;;) {
        const long a = source.read(mine, half);
        const long b = a < 0 ? 0 : other.read(theirs, half);
        if (a < 0 || b < 0) {
            failed = {3, platform::IoErrOr(ioErrorCode())};
            return false;
        }
        if (a != b || std::memcmp(mine, theirs, static_cast<size_t>(a)) != 0)
            return false;
        if (a == 0)
            return true;
        // A large file from a slow source: a stop need not wait for the whole comparison.
        if (static_cast<size_t>(a) == half && stop && stop()) {
            failed = {3, 0};
            failed.stopped = true;
            return false;
        }
    }
}

// The name being looked at: the target name, then "<stem>-n<ext>".
struct Candidate {
    const char* dst = nullptr;   // the target name as given (program path)
    unsigned number = 1;         // 1: the target name itself
    char path[PATH_BUFFER] = {}; // the program path of this name
};

// Fills c.path and p.candidate for c.number. False when the name cannot be made.
bool setCandidate(Candidate& c, HostPaths& p)
{
    if (c.number == 1) {
        if (!platform::copyBounded(c.path, c.dst, sizeof c.path))
            return false;
    } else if (!transfer::numberedName(c.path, sizeof c.path, c.dst, c.number)) {
        return false;
    }
    p.candidate.assign(p.drawer);
    p.candidate.append("/");
    p.candidate.append(platform::FilePart(c.path));
    return true;
}

enum class Verdict { Free, Identical, Failed };

// Looks at the names from c.number on, on the disk, until one is free or holds a
// byte-identical copy of the picture. Files found on the way are never touched.
Verdict findName(Candidate& c, HostPaths& p, platform::File& source, const platform::FileId& sourceId,
                 unsigned char* buf, size_t size, const std::function<bool()>& stop, Failure& f)
{
    for (; c.number <= LAST_NUMBER; ++c.number) {
        if (!setCandidate(c, p)) {
            f = {2, writeCode(ENAMETOOLONG)};
            return Verdict::Failed;
        }
        platform::FileType type;
        platform::FileId id;
        if (!platform::Examine(p.candidate.c_str(), type, id)) {
            f = {2, platform::IoErrOr(ioErrorCode())};
            return Verdict::Failed;
        }
        switch (type) {
        case platform::FileType::None:
            return Verdict::Free;
        case platform::FileType::Directory:
            if (c.number == 1) {
                f = {2, writeCode(EISDIR), &STR_TX_Err_FolderAtTarget};
                return Verdict::Failed;
            }
            continue;
        case platform::FileType::Other: // a link, a FIFO ...: left alone
            continue;
        case platform::FileType::Regular:
            break;
        }
        // The camera file itself under another spelling of its path.
        if (id.sameFile(sourceId)) {
            f = {2, writeCode(EBUSY)};
            return Verdict::Failed;
        }
        if (id.size != sourceId.size)
            continue;
        if (sameContents(source, p.candidate.c_str(), buf, size, stop, f))
            return Verdict::Identical;
        if (f.failed())
            return Verdict::Failed;
    }
    f = {2, writeCode(EEXIST)};
    return Verdict::Failed;
}

// Reads the flushed copy back through back (opened after the flush, its cache dropped) and
// compares it with the bytes that came from the camera.
Failure verifyCopy(platform::File& back, const Checksum64& expected, unsigned char* buf, size_t size)
{
    Checksum64 seen;
    for (;;) {
        long n = back.read(buf, size);
        if (n < 0)
            return {3, platform::IoErrOr(ioErrorCode())};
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

// The camera's reads have ended after read bytes: the copy is whole only when that is the
// size the file had when it was opened, and the file still has that size and time. A card
// reader, a FUSE driver or a phone may end a read early without an error.
Failure proveWhole(platform::File& source, const platform::FileId& opened, uint64_t read)
{
    const auto want = static_cast<uint64_t>(opened.size);
    if (read < want)
        return {3, ioErrorCode(), &STR_TX_Err_CopyCutShort, {static_cast<int64_t>(read), opened.size}};
    if (read > want)
        return {3, ioErrorCode(), &STR_TX_Err_CopyChanged, {static_cast<int64_t>(read), opened.size}};
    platform::FileId now;
    if (!source.identity(now))
        return {3, platform::IoErrOr(ioErrorCode())};
    if (now.size != opened.size || now.mtimeSec != opened.mtimeSec || now.mtimeNsec != opened.mtimeNsec)
        return {3, ioErrorCode(), &STR_TX_Err_CopyChanged, {now.size, opened.size}};
    return {};
}

// Copies the source from its start into dest, a fresh temporary file, with the checksum and
// the print of what was read, and proves that all of it came. What is written goes on to
// the medium at once. With a ring the bytes come from it (the source is its front file, read
// by the reader in chunks of size bytes), else from reads of the source into buf; ahead is
// asked before each chunk from the ring.
Failure writeTemp(HostPaths& p, platform::File& source, const platform::FileId& sourceId,
                  platform::File& dest, Checksum64& sum, transfer::PrintBuilder& print, unsigned char* buf,
                  size_t size, transfer::CardReader* ring, const std::function<bool()>& stop,
                  const std::function<void(uint64_t, uint64_t)>& reading,
                  const std::function<void()>& lastRead, const std::function<void()>& ahead)
{
    if (!createTemp(p, dest))
        return {2, platform::IoErrOr(ioErrorCode())};
    if (!source.rewind())
        return {1, platform::IoErrOr(ioErrorCode())};
    uint64_t written = 0;
    bool more = false; // the last read filled the buffer: a large file, read on
    for (;;) {
        // A large file from a slow source (a phone through the desktop's FUSE folder) takes
        // long: between its reads the window is told how far it came, and a stop is looked
        // for, not only at the next file.
        if (more && reading)
            reading(written, static_cast<uint64_t>(sourceId.size));
        if (more && stop && stop()) {
            Failure f{3, 0};
            f.stopped = true;
            return f;
        }
        const unsigned char* data = buf;
        long n;
        if (ring) {
            if (ahead)
                ahead();
            const transfer::CardReader::Chunk c = ring->next();
            if (c.length < 0)
                return {3, c.code};
            data = c.data;
            n = c.length;
        } else {
            n = source.read(buf, size);
            if (n < 0)
                return {3, platform::IoErrOr(ioErrorCode())};
        }
        // The end: the size and time are looked at once more, here.
        if (n == 0)
            return proveWhole(source, sourceId, written);
        more = static_cast<size_t>(n) == size;
        // The file's last bytes have come: the card may go on with the next one.
        if (lastRead && written + static_cast<uint64_t>(n) >= static_cast<uint64_t>(sourceId.size))
            lastRead();
        sum.update(data, static_cast<size_t>(n));
        print.update(written, data, static_cast<size_t>(n));
        platform::SetIoErr(0);
        long stored = dest.write(data, static_cast<size_t>(n));
        if (ring)
            ring->release(); // the bytes are in the page cache now
        if (stored != n) {
            long code = platform::IoErr();
            return code != 0 ? Failure{3, code} : Failure{4, 0};
        }
        // So that the flush has little left to wait for.
        if (!dest.startWriteback(written, static_cast<size_t>(n)))
            return {3, platform::IoErrOr(ioErrorCode())};
        written += static_cast<uint64_t>(n);
    }
}

// How much of a flushed copy the kernel is asked to read ahead while the next one is written.
constexpr uint64_t READ_AHEAD_LIMIT = 64u << 20;

// Flushes and closes dest and opens the copy again for its read-back (back): the cache is
// dropped, so that what is read comes from the medium, and the kernel starts reading.
Failure flushTemp(const HostPaths& p, platform::File& dest, platform::File& back, uint64_t length)
{
    Failure f;
    if (!dest.sync())
        f = {3, platform::IoErrOr(ioErrorCode())};
    if (!f.failed())
        dest.dropCache();
    if (!dest.close() && !f.failed())
        f = {3, platform::IoErrOr(ioErrorCode())};
    if (f.failed())
        return f;
    if (!back.openHost(p.temp.c_str(), O_RDONLY))
        return {3, platform::IoErrOr(ioErrorCode())}; // the cache was dropped above
    back.readAhead(std::min(length, READ_AHEAD_LIMIT));
    return {};
}

// Refuses a date drawer that is the camera's drawer under another spelling (".", "//",
// "x/..", a link or a second mount). A date drawer that is not there yet is no such drawer
// (its copy fails later); a drawer that cannot be looked at is a failure.
Failure checkDrawers(const HostPaths& p, std::string& camDrawer)
{
    platform::hostFolder(p.source, camDrawer);
    platform::FileId cam;
    platform::FileId dl;
    if (!platform::IdentityOf(camDrawer.c_str(), cam))
        return {1, platform::IoErrOr(ioErrorCode())};
    if (!platform::IdentityOf(p.drawer.c_str(), dl)) {
        const long code = platform::IoErrOr(ioErrorCode());
        return code == platform::ERROR_OBJECT_NOT_FOUND ? Failure{} : Failure{2, code};
    }
    if (cam.sameFile(dl))
        return {2, writeCode(EBUSY)};
    return {};
}

// Sets up the host paths of a copy of src (a path of source) to dst. Fails for a target that
// is a drawer, lies on no mounted volume or is the camera's drawer.
Failure preparePaths(HostPaths& p, card::PictureSource& source, const char* src, const char* dst)
{
    const char* name = platform::FilePart(dst);
    if (!name || !*name)
        return {2, writeCode(EISDIR)};
    if (!platform::toHostPath(dst, p.target))
        return {2, platform::IoErrOr(platform::ERROR_OBJECT_NOT_FOUND)};
    platform::anchorHostPath(p.target);
    platform::hostFolder(p.target, p.drawer);
    if (!source.hostPath(src, p.source))
        return {1, platform::IoErrOr(platform::ERROR_OBJECT_NOT_FOUND)};
    platform::anchorHostPath(p.source);
    return checkDrawers(p, p.camDrawer);
}

// Puts the proven temporary file in place under the first free name from c on. Another
// file may appear under that name at any moment; then the search goes on from there.
Failure placeTemp(Candidate& c, HostPaths& p, platform::File& source, const platform::FileId& sourceId,
                  unsigned char* buf, size_t size, bool& identical)
{
    identical = false;
    for (;;) {
        if (platform::RenameNoReplace(p.temp.c_str(), p.candidate.c_str()))
            return {};
        if (platform::IoErr() != platform::ERROR_OBJECT_EXISTS)
            return {3, platform::IoErrOr(ioErrorCode())};
        Failure f;
        const Verdict v = findName(c, p, source, sourceId, buf, size, {}, f);
        if (v == Verdict::Failed)
            return f;
        if (v == Verdict::Identical) {
            identical = true;
            return {};
        }
    }
}

CopyResult result(const Failure& f)
{
    CopyResult r;
    r.stage = f.stage;
    r.code = f.code;
    r.text = f.text;
    r.numbers[0] = f.numbers[0];
    r.numbers[1] = f.numbers[1];
    r.stopped = f.stopped;
    return r;
}

} // namespace

namespace transfer {

bool copyFailureText(const CopyResult& r, char* buf, size_t size)
{
    if (!r.text || size == 0)
        return false;
    // Every text of a copy failure takes at most the two numbers, in this order.
    std::snprintf(buf, size, tx(*r.text), static_cast<long long>(r.numbers[0]),
                  static_cast<long long>(r.numbers[1]));
    return true;
}

bool numberedName(char* out, size_t size, const char* dst, unsigned n)
{
    if (size == 0)
        return false;
    const char* name = platform::FilePart(dst);
    const size_t drawerLen = static_cast<size_t>(name - dst);
    const size_t nameLen = std::strlen(name);
    const char* dot = std::strrchr(name, '.');
    const size_t stemLen = dot && dot != name ? static_cast<size_t>(dot - name) : nameLen;
    char suffix[16];
    const int suffixLen = std::snprintf(suffix, sizeof suffix, "-%u", n);
    const size_t extLen = nameLen - stemLen;
    // Room for the stem: within the buffer (with its NUL) and within one file name.
    const size_t fixed = drawerLen + static_cast<size_t>(suffixLen) + extLen;
    if (fixed + 1 >= size || static_cast<size_t>(suffixLen) + extLen >= NAME_MAX_BYTES) {
        out[0] = 0;
        return false;
    }
    size_t room = size - 1 - fixed;
    room = std::min(room, NAME_MAX_BYTES - static_cast<size_t>(suffixLen) - extLen);
    const size_t keep = platform::utf8Prefix(name, stemLen, room);
    if (keep == 0) {
        out[0] = 0;
        return false;
    }
    char* at = out;
    std::memcpy(at, dst, drawerLen + keep);
    at += drawerLen + keep;
    std::memcpy(at, suffix, static_cast<size_t>(suffixLen));
    at += suffixLen;
    std::memcpy(at, name + stemLen, extLen);
    at[extLen] = 0;
    return true;
}

CopyResult copyFile(const char* src, const char* dst, unsigned char* buf, size_t size,
                    card::PictureSource& source)
{
    Copier copier(buf, size, source);
    CopyResult r = copier.start(src, dst);
    if (r.failed() || !copier.written())
        return r;
    r = copier.flush();
    if (r.failed())
        return r;
    return copier.finish();
}

// One copy in flight: from the camera file's opening to its proven name.
struct Copier::Job {
    HostPaths paths;
    char dst[PATH_BUFFER] = {}; // the target name as given (program path)
    Candidate name;
    platform::File source;
    platform::FileId sourceId;
    platform::File temp; // the temporary file while it is written
    platform::File back; // the same file for its read-back
    Checksum64 sum;
    transfer::PrintBuilder print;
    bool hasTemp = false; // a temporary file of this copy stands on the disk
    uint64_t ticket = 0;  // source queued in the reader

    Job()
    {
        // Room for the usual paths at once, so that the copies of a run make no allocation.
        for (std::string* s :
             {&paths.source, &paths.target, &paths.drawer, &paths.candidate, &paths.temp, &paths.camDrawer})
            s->reserve(2 * PATH_BUFFER);
    }

    // Removes the temporary file, if any, keeping the last error code. The descriptors go
    // without an explicit close: nothing of them is kept.
    void discard()
    {
        temp = platform::File();
        back = platform::File();
        if (hasTemp)
            discardTemp(paths);
        hasTemp = false;
    }

    // Ready for the next copy: files closed, paths kept.
    void reset()
    {
        discard();
        source = platform::File();
        sum = Checksum64();
        print = transfer::PrintBuilder();
        name = Candidate();
    }
};

Copier::Copier(unsigned char* buf, size_t size, card::PictureSource& source, size_t ring)
    : buf_(buf), size_(size), source_(source)
{
    jobs_[0] = std::make_unique<Job>();
    jobs_[1] = std::make_unique<Job>();
    // Where a test counts the file calls, the reads are made when the copy asks for them.
    if (ring > 0 && buf && size >= 2) {
        auto reader = std::make_unique<CardReader>(size, ring, !platform::seam::built());
        if (reader->usable())
            reader_ = std::move(reader);
    }
}

Copier::~Copier()
{
    drop();
    if (pending_)
        pending_->discard();
    reader_.reset(); // its thread joined before the files go
}

void Copier::forgetReader()
{
    if (reader_)
        reader_->clear();
    aheadTicket_ = 0;
}

Copier::Job& Copier::freeJob()
{
    return pending_ == jobs_[0].get() ? *jobs_[1] : *jobs_[0];
}

CopyResult Copier::start(const char* src, const char* dst)
{
    if (!buf_ || size_ < 2)
        return result({1, platform::ERROR_NO_FREE_STORE});
    dropStarted();
    Job& j = freeJob();
    j.reset();
    CopyResult r = startJob(j, src, dst);
    // Whatever did not end in a written copy leaves nothing in the reader: the run ends
    // there, or the next copy opens its own file.
    if (r.failed() || (j.ticket && !written()))
        forgetReader();
    j.ticket = 0;
    return r;
}

CopyResult Copier::startJob(Job& j, const char* src, const char* dst)
{
    platform::SetIoErr(0);
    if (const int ahead = takeAhead(src, j);
        ahead < 0 || (ahead == 0 && !source_.openForCopy(src, j.source, j.sourceId)))
        return result(sourceFailure());

    Failure f = preparePaths(j.paths, source_, src, dst);
    if (f.failed())
        return result(f);
    if (!platform::copyBounded(j.dst, dst, sizeof j.dst))
        return result({2, writeCode(ENAMETOOLONG)});

    j.name.dst = j.dst;
    const Verdict v = findName(j.name, j.paths, j.source, j.sourceId, buf_, size_, stop_, f);
    if (v == Verdict::Failed)
        return result(f);
    CopyResult r;
    r.source = j.sourceId;
    r.name = platform::FilePart(j.name.path);
    if (v == Verdict::Identical) {
        // Compared whole with the copy that stands there; the print for the deletion comes
        // from the camera file once more.
        const int got = transfer::readPrint(j.source, j.sourceId.size, buf_, size_, r.print);
        if (got <= 0)
            return result({3, got < 0 ? platform::IoErrOr(ioErrorCode()) : ioErrorCode()});
        r.outcome = CopyOutcome::AlreadyThere;
        trace("already there <%s>\n", j.name.path);
        return r;
    }
    j.print = transfer::PrintBuilder(j.sourceId.size);
    CardReader* ring = nullptr;
    if (reader_) {
        if (j.ticket == 0 || reader_->front() != j.ticket) {
            forgetReader();
            j.ticket = reader_->add(j.source);
        }
        if (j.ticket != 0)
            ring = reader_.get();
    }
    // The reader has read all it has: the next camera file is opened now, not only once
    // its last bytes are written.
    std::function<void()> ahead;
    if (ring)
        ahead = [this] {
            if (next_[0] && reader_->caughtUp())
                openAhead();
        };
    f = writeTemp(
        j.paths, j.source, j.sourceId, j.temp, j.sum, j.print, buf_, size_, ring, stop_, reading_,
        [this] { openAhead(); }, ahead);
    next_[0] = 0;
    j.hasTemp = j.temp.isOpen();
    if (f.failed()) {
        platform::SetIoErr(f.code);
        j.discard();
        return result(f);
    }
    started_ = &j;
    return r;
}

void Copier::readNext(const char* src)
{
    if (!src || !platform::copyBounded(next_, src, sizeof next_))
        next_[0] = 0;
}

void Copier::openAhead()
{
    if (!next_[0])
        return;
    std::memcpy(ahead_, next_, sizeof ahead_);
    next_[0] = 0;
    const long code = platform::IoErr();
    platform::SetIoErr(0);
    aheadCode_ = 0;
    if (source_.openForCopy(ahead_, aheadFile_, aheadId_)) {
        // The reader reads it now; the kernel's read-ahead only where there is none (beside
        // the reader it puts requests of its own in the way of the reader's on a FUSE card).
        if (reader_)
            aheadTicket_ = reader_->add(aheadFile_);
        if (!aheadTicket_)
            aheadFile_.readAhead(READ_AHEAD_LIMIT);
    } else
        aheadCode_ = platform::IoErrOr(platform::ERROR_OBJECT_NOT_FOUND);
    platform::SetIoErr(code);
}

// The camera file src as it was opened ahead into j.source (1), the failure of that opening
// (-1, IoErr set), or 0 when src was not opened ahead.
int Copier::takeAhead(const char* src, Job& j)
{
    if (!ahead_[0])
        return 0;
    const bool same = std::strcmp(ahead_, src) == 0;
    ahead_[0] = 0;
    platform::File opened = std::move(aheadFile_);
    const uint64_t ticket = std::exchange(aheadTicket_, 0);
    if (!same) {
        if (ticket)
            forgetReader();
        return 0;
    }
    if (aheadCode_ != 0) {
        platform::SetIoErr(aheadCode_);
        return -1;
    }
    j.source = std::move(opened);
    j.sourceId = aheadId_;
    j.ticket = ticket;
    return 1;
}

CopyResult Copier::flush()
{
    Job* j = std::exchange(started_, nullptr);
    if (!j)
        return result({3, ioErrorCode()});
    const Failure f = flushTemp(j->paths, j->temp, j->back, j->sum.length());
    if (f.failed()) {
        platform::SetIoErr(f.code);
        j->discard();
        return result(f);
    }
    pending_ = j;
    CopyResult r;
    r.source = j->sourceId;
    r.print = j->print.value();
    r.name = platform::FilePart(j->name.path);
    return r;
}

void Copier::dropStarted()
{
    if (Job* j = std::exchange(started_, nullptr))
        j->discard();
}

void Copier::drop()
{
    dropStarted();
    forgetReader();
}

CopyResult Copier::finish()
{
    Job* j = std::exchange(pending_, nullptr);
    if (!j)
        return result({3, ioErrorCode()});
    bool identical = false;
    Failure f = verifyCopy(j->back, j->sum, buf_, size_);
    if (!f.failed())
        f = placeTemp(j->name, j->paths, j->source, j->sourceId, buf_, size_, identical);
    if (f.failed() || identical) {
        platform::SetIoErr(f.code);
        j->discard();
    }
    j->hasTemp = false; // renamed, or removed just now
    if (f.failed())
        return result(f);

    CopyResult r;
    r.source = j->sourceId;
    r.print = j->print.value();
    r.name = platform::FilePart(j->name.path);
    if (identical) {
        r.outcome = CopyOutcome::AlreadyThere;
        trace("already there <%s>\n", j->name.path);
        return r;
    }
    r.outcome = j->name.number == 1 ? CopyOutcome::Copied : CopyOutcome::NewName;
    // The copy stands under its name; make the name itself durable too. If that fails the
    // name may not outlive a crash: the copy is taken back and the run does not count it,
    // so the camera keeps its picture.
    if (!platform::SyncDir(j->paths.drawer.c_str())) {
        f = {3, platform::IoErrOr(ioErrorCode())};
        platform::DeleteFile(j->paths.candidate.c_str());
        return result(f);
    }
    return r;
}

} // namespace transfer
