#pragma once
// The fault seam of the file calls.
//
// Every file call of the platform layer asks enterCall(kind) first. The program is built
// without the seam (BILDFUCHS_FAULT_SEAM undefined): there enterCall and leaveCall are
// constant no-ops and no hook can be installed. The tests' build of the layer has it; a test
// installs hooks (tests/support/faultinjector.h does that for it) which see every call by its
// kind. Before the call the enter hook may
//   - return an errno: the call then fails as if the system had returned that error
//     (nothing is written, synced, renamed or removed; a failed close still releases the
//     descriptor, as Linux does),
//   - run code of its own before the call goes ahead, such as making a file appear between
//     a check and a rename,
//   - lower the byte count of a read or write, so that the real call moves fewer bytes
//     (a short read or write; none at all: a read then finds the end of the file),
//   - return 0: the call goes ahead.
// Right after the real call the leave hook sees its result and errno and may replace both,
// so that what the wrapper does after a real failure runs too (a real fsync that reports
// EIO, a read that reports EINTR). Only the calls whose results the layer examines have a
// leave: read and pread, write, fsync (of a file and of a folder), sync_file_range, close.
//
// A new call: add its kind before CallKind::Count (and its name in callKindName), and let
// its wrapper begin with
//     if (const int err = seam::enterCall(seam::CallKind::Xyz)) return failWith(err, ...);
// and, where its result is examined, take errno into a variable at once and pass both on:
//     long r = ::xyz(...); int err = r < 0 ? errno : 0; seam::leaveCall(kind, r, err);
#include <cstddef>

namespace platform::seam {

enum class CallKind {
    Open,      // File::open, File::openHost, File::openAt, the opening of RemoveStale
    Read,      // File::read, File::readSome, File::readAt (each read(2) or pread(2))
    Write,     // File::write (each write(2))
    Fsync,     // File::sync
    Close,     // File::close (the explicit one; a destructor's close is not counted)
    Rename,    // Rename, RenameNoReplace
    SyncDir,   // SyncDir, the fsync of a folder
    Unlink,    // DeleteFile, DeleteIfSame, RemoveStale
    Mkdir,     // CreateDir
    Stat,      // Examine, ExamineAt, IdentityOf, File::identity, DirContext::examine; the looks of
               // DeleteIfSame and RemoveStale
    Writeback, // File::startWriteback (sync_file_range)
    Lock,      // File::lockShared, the lock RemoveStale takes (flock)
    Count
};

// Before a call: returns the errno the call must fail with, or 0. length points at the byte
// count of a read or write, which the hook may lower; it is null for every other call.
using Hook = int (*)(CallKind kind, size_t* length);
// After a call: its result (-1 on failure) and errno (0 when it succeeded), both changeable.
using LeaveHook = void (*)(CallKind kind, long& result, int& err);

struct Hooks {
    Hook enter = nullptr;
    LeaveHook leave = nullptr;
};

#ifdef BILDFUCHS_FAULT_SEAM
// Installs hooks (null members remove them) and returns the previous ones.
Hooks installHooks(Hooks hooks);

// The installed hook's verdict on one call; 0 when no hook is installed.
int enterCall(CallKind kind);
// The same for a read or write of length bytes; length may come back lower.
int enterCall(CallKind kind, size_t& length);
// Hands the result and errno of the call just made to the installed hook.
void leaveCall(CallKind kind, long& result, int& err);
#else
constexpr int enterCall(CallKind)
{
    return 0;
}
constexpr int enterCall(CallKind, size_t&)
{
    return 0;
}
constexpr void leaveCall(CallKind, long&, int&) {}
#endif

// Whether this build of the layer has the seam (the tests' build). Code that would make file
// calls from a thread of its own makes them on the calling thread there, so that the order of
// the calls a test counts stays the same from run to run.
bool built();

// "open", "write" ...: for test messages.
const char* callKindName(CallKind kind);

} // namespace platform::seam
