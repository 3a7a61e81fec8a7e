/*
 * Keeps one hook for before a file call and one for after it, in two atomics that installHooks
 * swaps. Without BILDFUCHS_FAULT_SEAM only built and callKindName are compiled here.
 */
#include "platform/faultseam.h"

#include <atomic>
#include <cstddef>

namespace platform::seam {

#ifdef BILDFUCHS_FAULT_SEAM
namespace {
std::atomic<Hook> entering{nullptr};
std::atomic<LeaveHook> leaving{nullptr};
} // namespace

Hooks installHooks(Hooks hooks)
{
    Hooks previous;
    previous.enter = entering.exchange(hooks.enter);
    previous.leave = leaving.exchange(hooks.leave);
    return previous;
}

int enterCall(CallKind kind)
{
    // Loaded once into a local, so a hook removed between the test and the call cannot lead to a
    // call through null.
    const Hook hook = entering.load(std::memory_order_relaxed);
    return hook ? hook(kind, nullptr) : 0;
}

int enterCall(CallKind kind, size_t& length)
{
    const Hook hook = entering.load(std::memory_order_relaxed);
    return hook ? hook(kind, &length) : 0;
}

void leaveCall(CallKind kind, long& result, int& err)
{
    if (const LeaveHook hook = leaving.load(std::memory_order_relaxed))
        hook(kind, result, err);
}
#endif

bool built()
{
#ifdef BILDFUCHS_FAULT_SEAM
    return true;
#else
    return false;
#endif
}

const char* callKindName(CallKind kind)
{
    static const char* const names[] = {
        "open",
        "read",
        "write",
        "fsync",
        "close",
        "rename",
        "fsync of a folder",
        "unlink",
        "mkdir",
        "stat",
        "early write-back",
        "lock",
    };
    // This checks the count alone: the names must also stand in the order of CallKind, whose value
    // is the index.
    static_assert(sizeof names / sizeof names[0] == size_t(CallKind::Count), "a name for every call");
    const auto at = static_cast<size_t>(kind);
    return at < size_t(CallKind::Count) ? names[at] : "?";
}

} // namespace platform::seam
