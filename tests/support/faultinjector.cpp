/*
 * Counts file calls by kind and makes chosen ones run a hook or fail. While an injector lives, the
 * platform seam calls dispatch, which hands over to enter; 0 lets the call go ahead, another value
 * is its error. Add rules and hooks before other threads make file calls, as adding takes no lock.
 */
#include "support/faultinjector.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {
FaultInjector* active = nullptr;
// The file calls of a running hook go ahead uncounted (on its own thread).
thread_local bool inHook = false;
} // namespace

FaultInjector::FaultInjector()
{
    if (active) {
        std::fprintf(stderr, "FaultInjector: only one at a time\n");
        std::abort();
    }
    active = this;
    previous_ = platform::seam::installHook(&FaultInjector::dispatch);
}

FaultInjector::~FaultInjector()
{
    platform::seam::installHook(previous_);
    active = nullptr;
}

void FaultInjector::failAt(CallKind kind, int nth, int err)
{
    // With nth 2 this rule fails the second call but not the third.
    rules_.push_back({kind, nth, nth, err});
}

void FaultInjector::failFrom(CallKind kind, int nth, int err)
{
    rules_.push_back({kind, nth, INT_MAX, err});
}

void FaultInjector::onCall(CallKind kind, int nth, std::function<void()> hook)
{
    hooks_.push_back({kind, nth, std::move(hook)});
}

int FaultInjector::calls(CallKind kind) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_[size_t(kind)];
}

int FaultInjector::failed(CallKind kind) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_[size_t(kind)];
}

int FaultInjector::dispatch(CallKind kind)
{
    return active ? active->enter(kind) : 0;
}

int FaultInjector::enter(CallKind kind)
{
    // Must come before the lock: a hook's own file calls arrive while this thread holds the mutex.
    if (inHook || kind >= CallKind::Count)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const int n = ++calls_[size_t(kind)];
    for (auto& hook : hooks_) {
        if (hook.kind != kind || hook.nth != n || !hook.run)
            continue;
        inHook = true;
        // The mutex is held here, so a hook must not ask calls() or failed().
        hook.run();
        inHook = false;
    }
    // The earliest added rule that matches decides the error.
    for (const auto& rule : rules_) {
        if (rule.kind == kind && n >= rule.from && n <= rule.to) {
            ++failed_[size_t(kind)];
            return rule.err;
        }
    }
    return 0;
}

} // namespace testsupport
