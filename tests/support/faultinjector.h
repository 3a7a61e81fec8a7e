#pragma once
// Makes the platform layer's file calls fail on demand (see platform/faultseam.h).
//
//     testsupport::FaultInjector faults;                        // counts from here on
//     faults.failAt(CallKind::Rename, 1, EIO);                 // the next rename fails
//     faults.failFrom(CallKind::Write, 3, ENOSPC);             // the 3rd write and all after
//     faults.onCall(CallKind::Rename, 1, [&] { makeFile(); }); // runs just before the call
//     QCOMPARE(faults.calls(CallKind::Open), 2);
//
// Counts start at 1 with the first call of that kind after the injector was made. A hook
// runs before the call is failed or let through; file calls it makes itself go ahead
// uncounted. One injector at a time; its destructor takes the seam away again.
// Calls may come from several threads (the scan reads the heads of a large drawer on a few):
// each call is counted and decided under a lock, and a hook runs on the thread of its call
// while the others wait for the lock. Which file such a call is for is then not fixed: the
// nth open is the nth to reach the seam, on whichever thread.
#include <array>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/faultseam.h"

namespace testsupport {

using platform::seam::CallKind;

class FaultInjector {
public:
    FaultInjector();
    ~FaultInjector();
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    // The nth call of kind fails with err.
    void failAt(CallKind kind, int nth, int err);
    // The nth call of kind and every later one fail with err.
    void failFrom(CallKind kind, int nth, int err);
    // hook runs when the nth call of kind is made, before it goes ahead or fails.
    void onCall(CallKind kind, int nth, std::function<void()> hook);

    // Calls of kind seen so far, and how many of them were made to fail.
    int calls(CallKind kind) const;
    int failed(CallKind kind) const;

private:
    struct Rule {
        CallKind kind;
        int from;
        int to; // inclusive; INT_MAX for every later call
        int err;
    };
    struct Hook {
        CallKind kind;
        int nth;
        std::function<void()> run;
    };
    static int dispatch(CallKind kind);
    int enter(CallKind kind);

    std::vector<Rule> rules_;
    std::vector<Hook> hooks_;
    std::array<int, size_t(CallKind::Count)> calls_{};
    std::array<int, size_t(CallKind::Count)> failed_{};
    mutable std::mutex mutex_; // for the counts; rules and hooks are set before the calls come
    platform::seam::Hook previous_ = nullptr;
};

} // namespace testsupport
