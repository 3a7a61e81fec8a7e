/*
 * Stands between the platform layer's file calls and their results while an injector exists. A
 * call enters through dispatch, which counts it, runs the matching hooks and then either returns
 * an error code or lets the call go ahead, perhaps with a smaller length. For a replaced result
 * the entry leaves a note in thread-local storage, and dispatchLeave on the same thread writes it
 * over the real outcome. Counts, rules, hooks and changes are shared by the threads under one
 * lock.
 */
#include "support/faultinjector.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {
// The static dispatch functions reach the object through this pointer; while it is null they
// change nothing.
FaultInjector* active = nullptr;
// The file calls of a running hook go ahead uncounted (on its own thread).
thread_local bool inHook = false;

// The result the call now being made on this thread is to report, decided when it entered.
struct Pending {
    // Set only for a replaced result; leave does nothing while it is false.
    bool armed = false;
    CallKind kind = CallKind::Count;
    long result = 0;
    int err = 0;
};
thread_local Pending pending;

bool hasLeave(CallKind kind)
{
    switch (kind) {
    case CallKind::Read:
    case CallKind::Write:
    case CallKind::Fsync:
    case CallKind::SyncDir:
    case CallKind::Writeback:
    case CallKind::Close:
        return true;
    default:
        return false;
    }
}

bool movesBytes(CallKind kind)
{
    return kind == CallKind::Read || kind == CallKind::Write;
}

[[noreturn]] void misuse(const char* what, CallKind kind)
{
    std::fprintf(stderr, "FaultInjector: %s (%s)\n", what, platform::seam::callKindName(kind));
    std::abort();
}
} // namespace

FaultInjector::FaultInjector()
{
    if (active) {
        std::fprintf(stderr, "FaultInjector: only one at a time\n");
        std::abort();
    }
    active = this;
    previous_ = platform::seam::installHooks({&FaultInjector::dispatch, &FaultInjector::dispatchLeave});
}

FaultInjector::~FaultInjector()
{
    platform::seam::installHooks(previous_);
    active = nullptr;
    pending = Pending();
}

void FaultInjector::failAt(CallKind kind, int nth, int err)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A single call is a range whose two ends are both nth, so enter needs one test for failAt and
    // failFrom.
    rules_.push_back({kind, nth, nth, err});
}

void FaultInjector::failFrom(CallKind kind, int nth, int err)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    rules_.push_back({kind, nth, INT_MAX, err});
}

void FaultInjector::onCall(CallKind kind, int nth, std::function<void()> hook)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    hooks_.push_back({kind, nth, std::move(hook)});
}

void FaultInjector::replaceAt(CallKind kind, int nth, long result, int err)
{
    if (!hasLeave(kind))
        misuse("this call's result is not examined, so it cannot be replaced", kind);
    if (movesBytes(kind) && result >= 0)
        misuse("a read or write reports fewer bytes through shortenAt", kind);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An error code is kept only with a negative result: replaceAt(CallKind::Fsync, 1, 0, EIO)
    // stores 0 as its error.
    changes_.push_back({kind, nth, false, 0, result, result < 0 ? err : 0});
}

void FaultInjector::shortenAt(CallKind kind, int nth, size_t bytes)
{
    if (!movesBytes(kind))
        misuse("only a read or write can be shortened", kind);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    changes_.push_back({kind, nth, true, bytes, 0, 0});
}

int FaultInjector::calls(CallKind kind) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return calls_[size_t(kind)];
}

int FaultInjector::failed(CallKind kind) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return failed_[size_t(kind)];
}

int FaultInjector::altered(CallKind kind) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return altered_[size_t(kind)];
}

int FaultInjector::dispatch(CallKind kind, size_t* length)
{
    return active ? active->enter(kind, length) : 0;
}

void FaultInjector::dispatchLeave(CallKind kind, long& result, int& err)
{
    if (active)
        active->leave(kind, result, err);
}

int FaultInjector::enter(CallKind kind, size_t* length)
{
    // Count is the number of kinds and no kind itself; used as an index it would lie past the end
    // of the arrays.
    if (inHook || kind >= CallKind::Count)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Drops a note that an earlier call on this thread left untaken, so that it cannot change the
    // result of this one.
    pending = Pending();
    const int n = ++calls_[size_t(kind)];
    if (recordLengths_ && length)
        lengths_[size_t(kind)].push_back(*length);
    // By index, and each hook copied: a hook may arm more hooks.
    for (size_t i = 0; i < hooks_.size(); ++i) {
        if (hooks_[i].kind != kind || hooks_[i].nth != n || !hooks_[i].run)
            continue;
        const std::function<void()> run = hooks_[i].run;
        inHook = true;
        run();
        inHook = false;
    }
    // The rules are read after the hooks have run, so a fault that a hook arms for the current
    // number, calls(kind), still hits this very call. The first matching rule in the order of
    // arming decides, and a call failed here never gets to the changes below.
    for (const auto& rule : rules_) {
        if (rule.kind == kind && n >= rule.from && n <= rule.to) {
            ++failed_[size_t(kind)];
            return rule.err;
        }
    }
    bool changed = false;
    for (const auto& change : changes_) {
        if (change.kind != kind || change.nth != n)
            continue;
        changed = true;
        if (change.shorten) {
            // A limit only lowers the length: with 100 bytes, a write of 4096 becomes one of 100
            // and a write of 60 stays as it is. Both count as altered.
            if (length && *length > change.bytes)
                *length = change.bytes;
            continue;
        }
        if (length && change.result < 0)
            *length = 0; // a failed read or write moves nothing
        // When several replacements name the same call, the one armed last wins, since each
        // overwrites the note before it.
        pending = {true, kind, change.result, change.err};
    }
    if (changed)
        ++altered_[size_t(kind)];
    return 0;
}

void FaultInjector::leave(CallKind kind, long& result, int& err)
{
    if (inHook || !pending.armed || pending.kind != kind)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    result = pending.result;
    err = pending.err;
    // A call replaced by -1 is counted twice over: as altered when it entered and as failed here.
    if (result < 0)
        ++failed_[size_t(kind)];
    pending = Pending();
}

void FaultInjector::recordLengths()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    recordLengths_ = true;
}

std::vector<size_t> FaultInjector::lengths(CallKind kind) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return lengths_[size_t(kind)];
}

} // namespace testsupport
