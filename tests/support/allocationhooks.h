#pragma once
// The global operator new and delete of one test program, replaced so that a test can make
// the next allocation fail or count the allocations of a piece of work. Include this header
// in one source file of the program only. Every form goes through malloc and free, so that
// the sanitizers see matching pairs.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

namespace testsupport {

// Set to n > 0: the n-th allocation from now throws std::bad_alloc (1: the next one).
inline std::atomic<int> failNextNew{0};
inline std::atomic<bool> countingNew{false};
inline std::atomic<long> newCount{0};
// The failures made so far on a thread other than the one that started the program.
inline std::atomic<long> failuresOffMain{0};
inline const std::thread::id mainThread = std::this_thread::get_id();

// The allocations that work makes.
inline long allocationsOf(const std::function<void()>& work)
{
    newCount = 0;
    countingNew = true;
    work();
    countingNew = false;
    return newCount;
}

// Counts failNextNew down by one while it is above 0; true for the allocation that takes it
// to 0. Never below 0, also when threads allocate at once: a plain decrement after a look
// could take it from 1 to -1, and then no allocation would be the failing one.
inline bool takeFailure()
{
    int left = failNextNew.load(std::memory_order_relaxed);
    while (left > 0 && !failNextNew.compare_exchange_weak(left, left - 1))
        ;
    return left == 1;
}

} // namespace testsupport

void* operator new(std::size_t n)
{
    if (testsupport::takeFailure()) {
        if (std::this_thread::get_id() != testsupport::mainThread)
            testsupport::failuresOffMain.fetch_add(1);
        throw std::bad_alloc();
    }
    if (testsupport::countingNew.load(std::memory_order_relaxed))
        testsupport::newCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return ::operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept
{
    return ::operator new(n, t);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
