#pragma once
// The fault seam of the file calls.
//
// Every file call of the platform layer asks enterCall(kind) first. The program is built
// without the seam (BILDFUCHS_FAULT_SEAM undefined): there enterCall is a constant 0 and no
// hook can be installed. The tests' build of the layer has it; a test installs a hook
// (tests/support/faultinjector.h does that for it) which sees every call by its kind and may
//   - return an errno: the call then fails as if the system had returned that error
//     (nothing is written, synced, renamed or removed; a failed close still releases the
//     descriptor, as Linux does),
//   - run code of its own before the call goes ahead, such as making a file appear between
//     a check and a rename,
//   - return 0: the call goes ahead.
//
// A new call: add its kind before CallKind::Count (and its name in callKindName), and let
// its wrapper begin with
//     if (const int err = seam::enterCall(seam::CallKind::Xyz)) return failWith(err, ...);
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

// Returns the errno the call must fail with, or 0.
using Hook = int (*)(CallKind kind);

#ifdef BILDFUCHS_FAULT_SEAM
// Installs hook (nullptr removes it) and returns the previous one.
Hook installHook(Hook hook);

// The installed hook's verdict on one call; 0 when no hook is installed.
int enterCall(CallKind kind);
#else
constexpr int enterCall(CallKind)
{
    return 0;
}
#endif

// "open", "write" ...: for test messages.
const char* callKindName(CallKind kind);

} // namespace platform::seam
