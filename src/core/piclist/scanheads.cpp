#include "core/piclist/scanheads.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <system_error>

#include "core/frame/globals.h"
#include "core/piclist/thumbplace.h"
#include "platform/cpus.h"
#include "platform/doserror.h"
#include "platform/paths.h"

namespace scanheads {

namespace {

std::atomic<bool> oneThread{false};
std::atomic<size_t> lastScanThreads{0};

// Below this many files a drawer's heads are read on the scan's own thread.
constexpr size_t MANY_FILES = 512;
constexpr size_t MAX_THREADS = 4;

// Completes the listed file's data: opened from the listing's folder when its head is to be
// read and looked at through the open file, else looked at by its name. False with IoErr set
// when it cannot be looked at; opened is left closed when the file could not be opened.
bool openListed(const card::Folder& dir, platform::ExamineData& file, bool readHead, platform::File& opened)
{
    if (readHead && dir.openHead(file.name.c_str(), opened) && !file.examined &&
        !dir.examineOpen(opened, file))
        opened = platform::File();
    return file.examined || dir.examine(file);
}

// Reads the head of the file at position at of names into out; an exception goes on.
void readNamed(const card::Folder& dir, const char* drawer, const NameOrder& names, size_t at,
               HeadReader& heads, platform::ExamineData& file, HeadResult& out, FirstRead& sizes)
{
    char path[PATH_SIZE];
    const char* name = names.name(at);
    readListedHead(dir, name, names.length(at), pathOf(path, drawer, name), heads, file, out, &sizes);
}

} // namespace

void formatSize(char* sizebuf, long width, long height)
{
    char full[48];
    char* at = std::to_chars(full, full + 20, width).ptr;
    std::memcpy(at, " x ", 3);
    at = std::to_chars(at + 3, at + 23, height).ptr;
    *at = '\0';
    platform::copyBounded(sizebuf, full, PSIZE_SIZE);
}

void fillTexts(const std::string& dateTimeOriginal, long width, long height, char* datebuf, char* sizebuf)
{
    trace("Datum:  %s\n", dateTimeOriginal.c_str());
    trace("Größe:  %ld x %ld\n", width, height);
    formatSize(sizebuf, width, height);
    platform::copyBounded(datebuf, dateTimeOriginal.c_str(), DATE_SIZE);
    // 2025:12:24 becomes 2025-12-24; a shorter text keeps its end.
    size_t len = std::strlen(datebuf);
    if (len > 4)
        datebuf[4] = '-';
    if (len > 7)
        datebuf[7] = '-';
}

bool pathOf(char (&path)[PATH_SIZE], const char* drawer, const char* name)
{
    if (!platform::copyBounded(path, drawer, sizeof path))
        return false;
    return platform::AddPart(path, name, sizeof path);
}

// --- the names in order ---

bool NameOrder::add(const std::string& name)
{
    const size_t at = names_.size();
    if (at > UINT32_MAX || name.size() >= UINT32_MAX - at)
        return false;
    Key key;
    key.at = static_cast<uint32_t>(at);
    key.length = static_cast<uint32_t>(name.size());
    for (size_t n = 0; n < 16 && n < name.size(); ++n)
        key.head[n / 8] |= uint64_t(static_cast<unsigned char>(platform::asciiLower(name[n])))
                           << (56 - 8 * (n % 8));
    names_.insert(names_.end(), name.c_str(), name.c_str() + name.size() + 1);
    keys_.push_back(key);
    return true;
}

void NameOrder::sort()
{
    const char* names = names_.data();
    std::sort(keys_.begin(), keys_.end(), [names](const Key& a, const Key& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        // The same first 16 bytes: both names end within them (no 16th byte), or both go on.
        if ((a.head[1] & 0xFF) != 0)
            if (const int byRest = Stricmp(names + a.at + 16, names + b.at + 16); byRest != 0)
                return byRest < 0;
        return a.at < b.at;
    });
    layOutInOrder();
}

// Without memory for the second buffer the names stay where they are, in the same order.
void NameOrder::layOutInOrder()
{
    std::vector<char> ordered;
    try {
        ordered.resize(names_.size());
    } catch (const std::bad_alloc&) {
        return;
    }
    uint32_t to = 0;
    for (Key& key : keys_) {
        std::memcpy(ordered.data() + to, names_.data() + key.at, key.length + 1);
        key.at = to;
        to += key.length + 1;
    }
    names_.swap(ordered);
}

// --- one file's head ---

void FirstRead::reached(std::uint64_t end) noexcept
{
    constexpr std::uint64_t PAGE = 4096;
    const std::uint64_t rounded = end > MOST ? MOST : (end + PAGE - 1) / PAGE * PAGE;
    size_t now = bytes_.load(std::memory_order_relaxed);
    while (rounded > now && !bytes_.compare_exchange_weak(now, size_t(rounded), std::memory_order_relaxed)) {
    }
}

std::size_t HeadReader::FileSource::readAt(std::uint64_t offset, unsigned char* buf, std::size_t n)
{
    if (offset >= windowAt_ && n <= windowLength_ && offset - windowAt_ <= windowLength_ - n) {
        std::memcpy(buf, window_ + (offset - windowAt_), n);
        return n;
    }
    if (n <= UINT64_MAX - offset)
        furthest_ = std::max(furthest_, offset + n);
    if (n > WINDOW_SIZE / 4) {
        const long got = file_.readAt(buf, n, offset);
        return got < 0 ? 0 : static_cast<size_t>(got);
    }
    windowLength_ = 0;
    const long got = file_.readAt(window_, WINDOW_SIZE, offset);
    if (got < 0)
        return 0;
    windowAt_ = offset;
    windowLength_ = static_cast<size_t>(got);
    const size_t have = std::min(n, windowLength_);
    std::memcpy(buf, window_, have);
    return have;
}

// Parses the block that the walk found into info_: in place when it lies inside the head, or
// when all that is decoded of a longer one does (its thumbnail, often last, is only placed);
// else copied into block_ with the rest read from the file. 1 when it was decoded, -1 when the
// file ends inside it (no block), -2 when it cannot be decoded.
int HeadReader::parseBlock(FileSource& more, size_t headLength, const exif::Location& where, int64_t fileSize)
{
    info_ = blank_; // a fresh record, its buffers kept
    if (where.offset + where.length <= headLength)
        return info_.parse(head_.get() + where.offset, where.length) ? 1 : -2;
    if (where.offset < headLength && fileSize >= 0 && where.offset + where.length <= uint64_t(fileSize)) {
        const auto inHead = static_cast<unsigned>(headLength - where.offset);
        std::uint64_t reach = 0;
        const bool parsed = info_.parse(head_.get() + where.offset, inHead, where.length, reach);
        if (reach <= inHead)
            return parsed ? 1 : -2;
        info_ = blank_;
    }
    if (exif::read_exif(head_.get(), headLength, &more, block_) != exif::Location::Found)
        return -1;
    return info_.parse(block_) ? 1 : -2;
}

// The size of a JPEG's frame header, for a file whose EXIF block names none.
void HeadReader::readFrame(FileSource& more, size_t headLength, HeadResult& out)
{
    std::uint32_t width = 0, height = 0;
    if (exif::frame_size(head_.get(), headLength, &more, width, height)) {
        out.frameWidth = static_cast<uint16_t>(width);
        out.frameHeight = static_cast<uint16_t>(height);
    }
}

HeadResult::Head HeadReader::readHead(platform::File& file, FileSource& more, size_t firstRead,
                                      HeadResult& out)
{
    if (!head_)
        return HeadResult::NoBuffer;
    if (!file.isOpen())
        return HeadResult::NoExif;
    // Only the bytes asked for: the kernel's read-ahead would read a card on for each file.
    file.adviseRandom();
    const long n = file.readSome(head_.get(), firstRead);
    if (n < 0)
        return HeadResult::NoExif;
    const size_t length = static_cast<size_t>(n);
    const exif::Location where = exif::locate_exif(head_.get(), length, &more);
    if (where.kind == exif::Location::NotJpeg) {
        file.close();
        return HeadResult::OtherFormat;
    }
    if (where.kind != exif::Location::Found) {
        readFrame(more, length, out);
        return HeadResult::NoExif;
    }
    if (const int parsed = parseBlock(more, length, where, out.fileSize); parsed != 1) {
        readFrame(more, length, out);
        return parsed == -2 ? HeadResult::Undecodable : HeadResult::NoExif;
    }
    out.thumb = thumbPlaceOf(info_, where.offset); // only its place: the pixels are read when shown
    const long width = static_cast<long>(info_.PixelXDimension);
    const long height = static_cast<long>(info_.PixelYDimension);
    char date[DATE_SIZE]; // the date column shows the file's date: the EXIF date is only traced
    fillTexts(info_.DateTimeOriginal, width, height, date, out.psize);
    out.hasDims = width != 0 && height != 0;
    if (!out.hasDims)
        readFrame(more, length, out);
    return HeadResult::Found;
}

void HeadReader::read(platform::File& file, HeadResult& out, FirstRead* sizes)
{
    out.thumb = ThumbPlace();
    out.hasDims = false;
    out.psize[0] = '\0';
    out.frameWidth = 0;
    out.frameHeight = 0;
    const size_t firstRead = std::min(sizes ? sizes->bytes() : FirstRead::START, HEAD_SIZE);
    FileSource more(file, head_ ? head_.get() + HEAD_SIZE : nullptr);
    out.head = readHead(file, more, firstRead, out);
    if (sizes && more.furthest() > firstRead)
        sizes->reached(more.furthest());
}

void readListedHead(const card::Folder& dir, const char* name, size_t length, bool readHead,
                    HeadReader& heads, platform::ExamineData& file, HeadResult& out, FirstRead* sizes)
{
    out = HeadResult();
    file.name.assign(name, length);
    file.type = platform::ST_FILE;
    file.examined = false;
    platform::File opened;
    if (!openListed(dir, file, readHead, opened)) {
        out.error = platform::IoErr();
        out.outcome = out.error == platform::ERROR_OBJECT_NOT_FOUND ? HeadResult::Gone : HeadResult::Stops;
        return;
    }
    if ((file.type & 0xFF) != platform::ST_FILE) {
        out.outcome = HeadResult::NotPlain;
        return;
    }
    out.fileSize = file.fileSize;
    out.date = file.date;
    out.mtimeSec = file.mtimeSec;
    if (readHead)
        heads.read(opened, out, sizes);
}

// --- on the scan's thread ---

SerialHeads::SerialHeads(const card::Folder& dir, const char* drawer, const NameOrder& names)
    : dir_(dir), drawer_(drawer), names_(names), results_(new HeadResult[names.size()])
{
}

const HeadResult& SerialHeads::result(size_t at)
{
    while (read_ <= at && readNext()) {
    }
    return results_[at];
}

bool SerialHeads::readNext()
{
    if (read_ >= names_.size())
        return false;
    HeadResult& out = results_[read_++];
    try {
        readNamed(dir_, drawer_, names_, read_ - 1, heads_, file_, out, sizes_);
    } catch (const std::bad_alloc&) {
        out.outcome = HeadResult::OutOfMemory;
    } catch (...) {
        out.outcome = HeadResult::Failed;
        if (!failure_)
            failure_ = std::current_exception();
    }
    return true;
}

// --- the threads ---

HeadPool::HeadPool(const card::Folder& dir, const char* drawer, const NameOrder& names, size_t threads)
    : dir_(dir), drawer_(drawer), names_(names), chunks_((names.size() + CHUNK - 1) / CHUNK),
      results_(new HeadResult[names.size()]), chunkRead_(new std::atomic<bool>[chunks_])
{
    for (size_t c = 0; c < chunks_; ++c)
        chunkRead_[c].store(false, std::memory_order_relaxed);
    threads_.reserve(threads);
    for (size_t n = 0; n < threads; ++n) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break; // the threads started so far read it all
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    started_ = threads_.size();
}

HeadPool::~HeadPool()
{
    stop();
}

void HeadPool::stop() noexcept
{
    stopping_.store(true, std::memory_order_relaxed);
    join();
}

void HeadPool::join() noexcept
{
    threads_.clear(); // each one joined
}

void HeadPool::work() noexcept
{
    HeadReader heads;
    platform::ExamineData file;
    const size_t count = names_.size();
    while (!stopping_.load(std::memory_order_relaxed)) {
        const size_t chunk = nextChunk_.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= chunks_)
            return;
        const size_t end = std::min(count, (chunk + 1) * CHUNK);
        for (size_t at = chunk * CHUNK; at < end; ++at)
            readOne(at, heads, file);
        chunkDone(chunk);
    }
}

void HeadPool::readOne(size_t at, HeadReader& heads, platform::ExamineData& file) noexcept
{
    HeadResult& out = results_[at];
    try {
        readNamed(dir_, drawer_, names_, at, heads, file, out, sizes_);
    } catch (const std::bad_alloc&) {
        out.outcome = HeadResult::OutOfMemory;
    } catch (...) {
        out.outcome = HeadResult::Failed;
        try {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        } catch (...) {
            out.outcome = HeadResult::OutOfMemory; // not even the lock: nothing better to say
        }
    }
}

void HeadPool::chunkDone(size_t chunk) noexcept
{
    {
        // Under the lock, so that a waiter between its look and its wait cannot miss it.
        std::lock_guard<std::mutex> lock(mutex_);
        chunkRead_[chunk].store(true, std::memory_order_release);
        ++chunksDone_;
    }
    readyChanged_.notify_all();
}

bool HeadPool::waitFor(size_t at, std::chrono::milliseconds upTo)
{
    if (ready(at))
        return true;
    std::unique_lock<std::mutex> lock(mutex_);
    return readyChanged_.wait_for(lock, upTo, [this, at] { return ready(at); });
}

bool HeadPool::waitForAll(std::chrono::milliseconds upTo)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return readyChanged_.wait_for(lock, upTo, [this] { return chunksDone_ == chunks_; });
}

std::exception_ptr HeadPool::failure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

// --- how many ---

size_t threadsFor(size_t count)
{
    if (count < MANY_FILES || oneThread.load(std::memory_order_relaxed))
        return 0;
    // The CPUs this process may run on (its CPU set, its cgroup's quota), not those of the
    // machine.
    const size_t cores = platform::usableCpus();
    if (cores <= 1)
        return 0;
    return std::min<size_t>(MAX_THREADS, cores - 1);
}

void readOnOneThread(bool on)
{
    oneThread.store(on, std::memory_order_relaxed);
}

size_t threadsOfLastScan()
{
    return lastScanThreads.load(std::memory_order_relaxed);
}

void setThreadsOfLastScan(size_t threads)
{
    lastScanThreads.store(threads, std::memory_order_relaxed);
}

} // namespace scanheads
