#include "core/transfer/cardreader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <system_error>

#include "platform/doserror.h"

namespace transfer {

void CardReader::FreeMemory::operator()(unsigned char* p) const
{
    std::free(p);
}

CardReader::CardReader(size_t chunk, size_t ring, bool concurrent) : chunk_(chunk), concurrent_(concurrent)
{
    if (chunk == 0)
        return;
    // A few thousand slots at most, however small the chunks.
    count_ = std::clamp<size_t>(ring / chunk, 2, 4096);
    if (count_ > SIZE_MAX / chunk)
        return;
    // In huge pages where the kernel has them: a fresh ring then costs a few dozen page
    // faults on its first round, not one for every 4 KiB.
    constexpr size_t HUGE_PAGE = 2u << 20;
    const size_t bytes = count_ * chunk;
    if (bytes <= SIZE_MAX - HUGE_PAGE) {
        const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        memory_.reset(static_cast<unsigned char*>(std::aligned_alloc(HUGE_PAGE, rounded)));
        if (memory_)
            (void)::madvise(memory_.get(), rounded, MADV_HUGEPAGE);
    }
    std::unique_ptr<Slot[]> slots(new (std::nothrow) Slot[count_]);
    if (!memory_ || !slots) {
        memory_.reset();
        return;
    }
    for (size_t i = 0; i < count_; ++i)
        slots[i].data = memory_.get() + i * chunk;
    if (concurrent_) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            memory_.reset();
            return;
        }
    }
    slots_ = std::move(slots);
}

CardReader::~CardReader()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

uint64_t CardReader::add(const platform::File& file)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!usable() || end_ - first_ >= MAX_FILES)
        return 0;
    Entry& e = files_[end_ % MAX_FILES];
    const long code = platform::IoErr();
    const bool ok = e.file.duplicateOf(file);
    platform::SetIoErr(code);
    if (!ok)
        return 0;
    e.offset = 0;
    changed_.notify_all();
    return end_++;
}

uint64_t CardReader::front() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return first_ < end_ ? first_ : 0;
}

bool CardReader::caughtUp() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return concurrent_ && reading_ == end_;
}

bool CardReader::canRead() const
{
    return reading_ < end_ && filled_ - taken_ < count_;
}

// Reads the next chunk of the file at reading_ into the next free slot. Called with the lock
// held, which is let go during the read: only this thread touches that slot and that file's
// entry meanwhile (clear waits for it, add uses another entry).
void CardReader::readOne(std::unique_lock<std::mutex>& lock)
{
    const uint64_t ticket = reading_;
    Entry& e = files_[ticket % MAX_FILES];
    Slot& s = slots_[filled_ % count_];
    const uint64_t generation = generation_;
    busy_ = true;
    lock.unlock();
    const long n = e.file.readAt(s.data, chunk_, e.offset);
    const long code = n < 0 ? platform::IoErrOr(platform::mapErrno(EIO, platform::Access::Read)) : 0;
    lock.lock();
    busy_ = false;
    if (generation == generation_) {
        s.length = n;
        s.code = code;
        ++filled_;
        if (n > 0) {
            e.offset += static_cast<uint64_t>(n);
        } else {
            // Its end or its failure: the file is read, the next one follows.
            e.file = platform::File();
            ++reading_;
        }
    }
    changed_.notify_all();
}

void CardReader::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || canRead(); });
        if (quit_)
            return;
        readOne(lock);
    }
}

CardReader::Chunk CardReader::next()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!concurrent_) {
        if (filled_ == taken_ && canRead())
            readOne(lock);
    } else {
        changed_.wait(lock, [this] { return filled_ != taken_ || reading_ == end_; });
    }
    if (filled_ == taken_ || first_ == end_) // nothing queued
        return {nullptr, -1, platform::mapErrno(EIO, platform::Access::Read)};
    const Slot& s = slots_[taken_ % count_];
    const Chunk c{s.data, s.length, s.code};
    if (c.length <= 0) {
        ++taken_;
        ++first_;
        changed_.notify_all();
    }
    return c;
}

void CardReader::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (taken_ != filled_)
            ++taken_;
    }
    changed_.notify_all();
}

void CardReader::clear()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Nothing left to read at once, so that the thread starts no further read; the one it
    // may be in is waited for (its bytes are dropped) before its descriptor goes.
    ++generation_;
    const uint64_t from = first_, to = end_;
    first_ = reading_ = end_;
    taken_ = filled_;
    changed_.wait(lock, [this] { return !busy_; });
    for (uint64_t t = from; t < to; ++t)
        files_[t % MAX_FILES].file = platform::File();
}

} // namespace transfer
