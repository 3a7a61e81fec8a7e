#pragma once
// The camera files of a copy run read ahead into a bounded ring of chunks, by a thread of its
// own, while the copy thread writes, flushes, reads back and renames. The copy thread opens
// every camera file itself, in list order, and hands the reader a descriptor of it; the reader
// only reads. What it reads, and a read's failure, waits in the ring in the order of the files,
// so that the copy thread meets a failure only when it comes to that file.
//
// Where the file calls are counted by a test (the layer with the fault seam), no thread is
// started: each chunk is read by next() itself, when the copy thread asks for it, so that
// the calls come in the same order as without a ring.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/files.h"

namespace transfer {

class CardReader {
public:
    struct Chunk {
        const unsigned char* data = nullptr;
        long length = 0; // > 0: bytes; 0: the end of the file; -1: a read failed (code)
        long code = 0;
    };

    // chunk: the bytes each read asks for; ring: the bytes of the whole ring (at least two
    // chunks are kept). concurrent: a thread reads ahead; else next() reads. usable() is
    // false when the ring or the thread could not be had.
    CardReader(size_t chunk, size_t ring, bool concurrent);
    // Ends the thread (after the read it may be in) and closes the descriptors it holds.
    ~CardReader();
    CardReader(const CardReader&) = delete;
    CardReader& operator=(const CardReader&) = delete;

    bool usable() const { return slots_ != nullptr; }
    // Queues file to be read from its first byte, after the files queued before it. The
    // reader takes a descriptor of its own (the caller may go on using and close its own).
    // Returns the file's ticket, or 0 when it is not taken (too many queued, no descriptor);
    // IoErr stays as it was.
    uint64_t add(const platform::File& file);
    // The ticket of the file whose chunks next() gives, 0 when none is queued.
    uint64_t front() const;
    // The next chunk of the front file, waiting for it. A chunk with data stays valid until
    // release(); after the end or a failure the file is no longer queued.
    Chunk next();
    void release();
    // Every queued file has been read to its end (or its failure): the card would idle
    // now. Always false where next() does the reads.
    bool caughtUp() const;
    // Forgets every queued file and what was read of it; returns once the thread reads none
    // of them any more.
    void clear();

private:
    struct Slot {
        unsigned char* data = nullptr;
        long length = 0;
        long code = 0;
    };
    struct Entry {
        platform::File file;
        uint64_t offset = 0;
    };
    static constexpr uint64_t MAX_FILES = 4;

    void run();
    bool canRead() const;
    void readOne(std::unique_lock<std::mutex>& lock);

    const size_t chunk_;
    const bool concurrent_;
    size_t count_ = 0; // slots
    struct FreeMemory {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char, FreeMemory> memory_;
    std::unique_ptr<Slot[]> slots_;
    Entry files_[MAX_FILES];

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Queued files are the tickets [first_, end_); the reader is at reading_ among them.
    uint64_t first_ = 1, reading_ = 1, end_ = 1;
    // Slots filled and taken so far; the ring holds [taken_, filled_).
    uint64_t filled_ = 0, taken_ = 0;
    uint64_t generation_ = 0; // counts the clears: a read from before one is dropped
    bool busy_ = false;       // the thread is in a read
    bool quit_ = false;
    std::thread thread_;
};

} // namespace transfer
