#pragma once
// Makes the platform layer's file calls fail on demand (see platform/faultseam.h).
//
//     testsupport::FaultInjector faults;                        // counts from here on
//     faults.failAt(CallKind::Rename, 1, EIO);                 // the next rename fails
//     faults.failFrom(CallKind::Write, 3, ENOSPC);             // the 3rd write and all after
//     faults.onCall(CallKind::Rename, 1, [&] { makeFile(); }); // runs just before the call
//     faults.replaceAt(CallKind::Fsync, 1, -1, EIO);           // the fsync runs, then says EIO
//     faults.shortenAt(CallKind::Write, 2, 100);               // the 2nd write stores <= 100 bytes
//     QCOMPARE(faults.calls(CallKind::Open), 2);
//
// Counts start at 1 with the first call of that kind after the injector was made. A hook
// runs before the call is failed or let through; file calls it makes itself go ahead
// uncounted. A hook may arm more faults and ask the counts (to arm one relative to its own
// call: faults.failAt(kind, faults.calls(kind) + 1, err) is the next call of kind).
// One injector at a time; its destructor takes the seam away again.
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
    // The nth call of kind is really made, then reports result (0, or -1 with errno err) in
    // place of its own, so that what follows a real failure runs: a real fsync that then says
    // EIO, or EINVAL as on a file system without it. Only for the calls with a leave (read,
    // write, fsync, fsync of a folder, early write-back, close). A read or write that is to
    // report an error is made for 0 bytes, since a failed call moves none: a read reported as
    // EINTR loses nothing, and the repeated call reads the bytes.
    void replaceAt(CallKind kind, int nth, long result, int err);
    // The nth read or write is made for at most bytes bytes: a real short read or write.
    // A read made for 0 bytes returns 0, an end of the file before its end.
    void shortenAt(CallKind kind, int nth, size_t bytes);

    // Calls of kind seen so far, how many of them were made to fail (by failAt, failFrom or a
    // result replaced by -1), and how many were shortened or had their result replaced.
    int calls(CallKind kind) const;
    int failed(CallKind kind) const;
    int altered(CallKind kind) const;
    // From here on the byte count each read and write asks for is kept (before a change
    // lowers it), in the order of the calls: lengths(kind).
    void recordLengths();
    std::vector<size_t> lengths(CallKind kind) const;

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
    struct Change {
        CallKind kind;
        int nth;
        bool shorten; // else replace
        size_t bytes;
        long result;
        int err;
    };
    static int dispatch(CallKind kind, size_t* length);
    static void dispatchLeave(CallKind kind, long& result, int& err);
    int enter(CallKind kind, size_t* length);
    void leave(CallKind kind, long& result, int& err);

    std::vector<Rule> rules_;
    std::vector<Hook> hooks_;
    std::vector<Change> changes_;
    std::array<int, size_t(CallKind::Count)> calls_{};
    std::array<int, size_t(CallKind::Count)> failed_{};
    std::array<int, size_t(CallKind::Count)> altered_{};
    bool recordLengths_ = false;
    std::array<std::vector<size_t>, size_t(CallKind::Count)> lengths_;
    // For the counts and the rules (a hook may arm more while its call is decided).
    mutable std::recursive_mutex mutex_;
    platform::seam::Hooks previous_;
};

} // namespace testsupport
