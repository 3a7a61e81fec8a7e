#include "platform/faultseam.h"

#include <atomic>
#include <cstddef>

namespace platform::seam {

#ifdef BILDFUCHS_FAULT_SEAM
namespace {
std::atomic<Hook> installed{nullptr};
}

Hook installHook(Hook hook)
{
    return installed.exchange(hook);
}

int enterCall(CallKind kind)
{
    const Hook hook = installed.load(std::memory_order_relaxed);
    return hook ? hook(kind) : 0;
}
#endif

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
    static_assert(sizeof names / sizeof names[0] == size_t(CallKind::Count), "a name for every call");
    const auto at = static_cast<size_t>(kind);
    return at < size_t(CallKind::Count) ? names[at] : "?";
}

} // namespace platform::seam
