#pragma once
// The fault seam of the file calls.
//
// Every file call of the platform layer asks enterCall(kind) first. In the program nothing is
// installed and the call goes ahead. A test installs a hook (tests/support/faultinjector.h
// does that for it) which sees every call by its kind and may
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
    Open,      // File::open, File::openHost, File::openAt
    Read,      // File::read, File::readSome, File::readAt (each read(2) or pread(2))
    Write,     // File::write (each write(2))
    Fsync,     // File::sync
    Close,     // File::close (the explicit one; a destructor's close is not counted)
    Rename,    // Rename, RenameNoReplace
    SyncDir,   // SyncDir, the fsync of a folder
    Unlink,    // DeleteFile, DeleteIfSame
    Mkdir,     // CreateDir
    Stat,      // Examine, ExamineAt, IdentityOf, File::identity; the look of DeleteIfSame
    Writeback, // File::startWriteback (sync_file_range)
    Count
};

// Returns the errno the call must fail with, or 0.
using Hook = int (*)(CallKind kind);

// Installs hook (nullptr removes it) and returns the previous one.
Hook installHook(Hook hook);

// The installed hook's verdict on one call; 0 when no hook is installed.
int enterCall(CallKind kind);

// "open", "write" ...: for test messages.
const char* callKindName(CallKind kind);

} // namespace platform::seam
