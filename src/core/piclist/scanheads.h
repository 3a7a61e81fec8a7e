#pragma once
// The part of the camera drawer scan that needs no window: the listed names in name order, and
// what each listed file gives (its look, its head read and parsed) before it becomes an entry.
// A large drawer has its heads read by a few threads at once (HeadPool); nothing here touches a
// Qt object, a requester or a global of the program, so all of it may run on any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exif/exif.h"
#include "core/piclist/entry.h"
#include "core/card/picturesource.h"
#include "platform/datestamp.h"
#include "platform/dirlist.h"
#include "platform/files.h"

namespace scanheads {

constexpr size_t PATH_SIZE = 300;
constexpr size_t DATE_SIZE = 11;
constexpr size_t PSIZE_SIZE = 15;

// "%ld x %ld", cut to the size column's 15 bytes.
void formatSize(char* sizebuf, long width, long height);
// The date and size texts from an EXIF date and the pixel dimensions.
void fillTexts(const std::string& dateTimeOriginal, long width, long height, char* datebuf, char* sizebuf);

// The program path of the file name in drawer: false when it does not fit (path is then not
// to be used).
bool pathOf(char (&path)[PATH_SIZE], const char* drawer, const char* name);

// The plain files of a listing in name order (Stricmp), equal names in listing order: the
// order of a stable sort of the listing. The names lie one after the other in one buffer, and
// the sort moves small keys that hold each name's first 16 bytes folded to lower case, so that
// most comparisons do not go to the names. Sorted, the names are laid out again in their order:
// the walk in name order then reads keys and names in a row, as the listing read them. Nothing
// is allocated per name: the buffers grow by doubling.
class NameOrder {
public:
    // Takes a listed name. False when the names no longer fit the buffer's offsets; memory
    // that runs out ends the whole scan.
    bool add(const std::string& name);
    // Puts the names taken so far in name order.
    void sort();
    size_t size() const { return keys_.size(); }
    // The name at position i of the order (after sort), and its length.
    const char* name(size_t i) const { return names_.data() + keys_[i].at; }
    size_t length(size_t i) const { return keys_[i].length; }

private:
    struct Key {
        uint64_t head[2] = {}; // the first 16 bytes, compared as numbers compare the bytes
        uint32_t at = 0;       // where the name starts in names_; ascends in listing order
        uint32_t length = 0;
    };
    void layOutInOrder();

    std::vector<char> names_; // each name with its terminator
    std::vector<Key> keys_;
};

// What one listed file gave before it is listed: a few tens of bytes, with the texts in fixed
// arrays, so that the results of a whole drawer take one allocation.
struct HeadResult {
    enum Outcome : uint8_t {
        Looked,      // looked at; a plain file
        Gone,        // removed since the listing was read
        NotPlain,    // no longer a plain file
        Stops,       // cannot be looked at: the listing stops here with error
        OutOfMemory, // memory ran out while it was read
        Failed,      // another exception while it was read (HeadPool::failure)
    };
    // What its head gave (the result of HeadReader::read).
    enum Head : int8_t {
        NotRead = 0, // its path does not fit (only then): nothing is read through a wrong path
        Found = 1,   // date and size from its EXIF block
        NoExif = -1, // no EXIF block, or the head cannot be read
        Undecodable = -2,
        OtherFormat = 2, // it does not start like a JPEG: for the reader of other formats
        NoBuffer = 3,    // the head's buffer could not be had: to be read by its path
    };
    Outcome outcome = Looked;
    int8_t head = NotRead;
    bool hasDims = false;        // Found: the block gave both pixel dimensions
    char psize[PSIZE_SIZE] = {}; // Found: the size text
    // A JPEG without both pixel dimensions in an EXIF block: the size of its frame header,
    // where its walk vouches for it (exif::frame_size); 0 x 0 otherwise.
    uint16_t frameWidth = 0;
    uint16_t frameHeight = 0;
    ThumbPlace thumb;
    long error = 0; // Stops: the DOS error
    int64_t fileSize = 0;
    int64_t mtimeSec = 0; // the file's modification time, seconds since 1970
    platform::DateStamp date{};
};

// How many bytes the first read of each file of one folder takes. It starts at 16 KiB. A file
// that needed bytes beyond its first read (the rest of a longer EXIF block, a frame header
// further on) makes the first read of the files after it reach as far, rounded up to 4 KiB, at
// most 64 KiB: the pictures of one camera have blocks of nearly one length, and a card (a
// reader, a phone through its daemon) takes one read of a few tens of KiB in about the time of
// a short one, so that two reads of a file cost nearly twice one. Shared by the threads of the
// folder's scan.
class FirstRead {
public:
    static constexpr size_t START = 16 * 1024;
    static constexpr size_t MOST = 64 * 1024;

    size_t bytes() const noexcept { return bytes_.load(std::memory_order_relaxed); }
    // A file of the folder needed its bytes up to end.
    void reached(std::uint64_t end) noexcept;

private:
    std::atomic<size_t> bytes_{START};
};

// The head of each file of a scan, read with one read (FirstRead) into a buffer held for the
// whole scan, with the kernel's read-ahead off for the file: a card reads only the bytes asked
// for. A block that lies inside the head is parsed where it is, and so is a longer one whose
// decoded entries all lie inside the head and which ends inside the file (its thumbnail, often
// last, is only placed); only of the others the rest is read (pread). A JPEG whose block gives
// no pixel dimensions has its frame header read, from the head where it lies there, else a few
// bytes further on. Nothing here allocates per file: the record and the block keep their
// buffers from one file to the next. One reader per thread.
class HeadReader {
public:
    // The bytes the head's buffer holds: the longest first read.
    static constexpr size_t HEAD_SIZE = FirstRead::MOST;

    // Reads the head of file (opened from the listing's folder; not open when it could not be
    // opened) into the size text of out and its thumbnail's place: out.head, out.hasDims,
    // out.psize, out.thumb, out.frameWidth and out.frameHeight; out.fileSize must be the
    // file's size. The first read takes sizes->bytes() (16 KiB without sizes), and a file that
    // needs more tells sizes. The file is closed when it is not JPEG.
    void read(platform::File& file, HeadResult& out, FirstRead* sizes = nullptr);

private:
    static constexpr size_t WINDOW_SIZE = 4096;

    // The bytes beyond the head: a short request (a segment's header, a frame header) reads a
    // window of 4 KiB from there, which the next ones of the same file may find their bytes
    // in; a longer one (the rest of a block) is read as asked.
    class FileSource : public exif::Source {
    public:
        FileSource(platform::File& file, unsigned char* window) : file_(file), window_(window) {}
        std::size_t readAt(std::uint64_t offset, unsigned char* buf, std::size_t n) override;
        // The end of the furthest bytes asked of the file (0: none).
        std::uint64_t furthest() const { return furthest_; }

    private:
        platform::File& file_;
        unsigned char* window_;
        std::uint64_t windowAt_ = 0;
        std::size_t windowLength_ = 0;
        std::uint64_t furthest_ = 0;
    };

    HeadResult::Head readHead(platform::File& file, FileSource& more, size_t firstRead, HeadResult& out);
    int parseBlock(FileSource& more, size_t headLength, const exif::Location& where, int64_t fileSize);
    void readFrame(FileSource& more, size_t headLength, HeadResult& out);

    std::unique_ptr<unsigned char[]> head_{new (std::nothrow) unsigned char[HEAD_SIZE + WINDOW_SIZE]};
    size_t headLength_ = 0;
    std::string block_;
    const exif::Info blank_{};
    exif::Info info_;
};

// Looks at the file name (length bytes) of the listing dir and, when readHead, reads its head:
// opened from the listing's folder (never through a link or into a pipe that took the listed
// file's place) and looked at through the open file, else looked at by its name. file is the
// caller's record, kept from one file to the next; sizes is the folder's first read
// (HeadReader::read).
void readListedHead(const card::Folder& dir, const char* name, size_t length, bool readHead,
                    HeadReader& heads, platform::ExamineData& file, HeadResult& out, FirstRead* sizes);

// The heads of a drawer of few files, read on the scan's own thread in name order: each one
// when the scan comes to it, or all that are left at once (readNext until false) before the
// scan waits for the user. The results are kept as a HeadPool keeps them, one allocation for
// the drawer; an exception while a head is read is kept in its result too (OutOfMemory,
// Failed with failure()).
class SerialHeads {
public:
    // names (sorted) of the listing dir in drawer (a program path); all three must outlive
    // it. Memory that runs out here throws std::bad_alloc.
    SerialHeads(const card::Folder& dir, const char* drawer, const NameOrder& names);

    // The result of the file at position at of the name order, read now with every file
    // before it that is not read yet.
    const HeadResult& result(size_t at);
    // Reads the next file that is not read yet; false when every file is read.
    bool readNext();
    std::exception_ptr failure() const { return failure_; }

private:
    const card::Folder& dir_;
    const char* drawer_;
    const NameOrder& names_;
    std::unique_ptr<HeadResult[]> results_;
    size_t read_ = 0; // the files before this one are read
    FirstRead sizes_;
    HeadReader heads_;
    platform::ExamineData file_;
    std::exception_ptr failure_;
};

// The heads of the files of a listing read by a few threads, which take the name order in
// chunks. The scan takes the results in name order with ready / waitFor; a result never
// changes once its chunk is ready. waitForAll and join let the scan wait until every file is
// read and every thread has ended (nothing of the card open on them); the destructor stops the
// threads and waits for them, on every way out of the scan.
class HeadPool {
public:
    // Starts up to threads threads over names (sorted) of the listing dir in drawer (a
    // program path); all three must outlive the pool. started() tells how many started: a
    // thread that cannot be started leaves the work to the others, and with none the heads
    // are to be read without the pool. Memory that runs out here throws std::bad_alloc.
    HeadPool(const card::Folder& dir, const char* drawer, const NameOrder& names, size_t threads);
    ~HeadPool();
    HeadPool(const HeadPool&) = delete;
    HeadPool& operator=(const HeadPool&) = delete;

    size_t started() const { return started_; }
    // The result of the file at position at of the name order, read or not.
    const HeadResult& result(size_t at) const { return results_[at]; }
    bool ready(size_t at) const { return chunkRead_[at / CHUNK].load(std::memory_order_acquire); }
    // Waits until the file at is read, at most for upTo; true when it is.
    bool waitFor(size_t at, std::chrono::milliseconds upTo);
    // Waits until every file is read, at most for upTo; true when they are.
    bool waitForAll(std::chrono::milliseconds upTo);
    // Waits for the threads to end (at once when every file is read); the results stay.
    void join() noexcept;
    // The exception that a Failed result stands for.
    std::exception_ptr failure();

private:
    static constexpr size_t CHUNK = 32;

    void work() noexcept;
    void readOne(size_t at, HeadReader& heads, platform::ExamineData& file) noexcept;
    void chunkDone(size_t chunk) noexcept;
    void stop() noexcept;

    const card::Folder& dir_;
    const char* drawer_;
    const NameOrder& names_;
    const size_t chunks_;
    std::unique_ptr<HeadResult[]> results_;
    std::unique_ptr<std::atomic<bool>[]> chunkRead_;
    std::atomic<size_t> nextChunk_{0};
    FirstRead sizes_;
    size_t chunksDone_ = 0; // under mutex_
    size_t started_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_; // for readyChanged_ and failure_
    std::condition_variable readyChanged_;
    std::exception_ptr failure_;
    std::vector<std::jthread> threads_; // last: the threads end before the rest goes
};

// The threads a drawer of count files has its heads read on: none below a few hundred files
// (a thread costs more than it saves there), on one core, or while heads are read on one
// thread for a test; else up to 4, one of the CPUs the process may use left to the window.
size_t threadsFor(size_t count);

// For tests: every drawer's heads read on the scan's own thread (true), or a large drawer's on
// several (false, the default).
void readOnOneThread(bool on);
// The threads that read the heads of the last scan (0: its own thread).
size_t threadsOfLastScan();
void setThreadsOfLastScan(size_t threads);

} // namespace scanheads
