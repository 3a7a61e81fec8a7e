// TEMPORARY stubs so the tree links while the layer is written; removed when it lands.
#include "platform/datestamp.h"
#include "platform/dirlist.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/signals.h"
#include "platform/spawn.h"
#include "platform/volumes.h"

namespace platform {
long mapErrno(int, Access) { return 0; }
int errnoOf(long) { return 0; }
// No error state is kept: SetIoErr drops its value, so IoErr gives 0 even after one of the failing
// calls below.
long IoErr() { return 0; }
void SetIoErr(long) {}
long setIoErrFromErrno(int, Access) { return 0; }
// The terminator is written only when there is room for it, so a size of 0 leaves buf untouched.
size_t Fault(long, const char*, char* buf, size_t size) { if (size) buf[0] = 0; return 0; }
void PrintFault(long, const char*) {}
bool AddPart(char*, const char*, size_t) { return false; }
// The whole path counts as the last component. PathPart returns the same pointer, so the drawer in
// front of it is empty: "Work:a/b" gives the name "Work:a/b" and no drawer.
const char* FilePart(const char* p) { return p; }
const char* PathPart(const char* p) { return p; }
bool copyBounded(char* d, const char*, size_t s) { if (s) d[0] = 0; return false; }
// The result is a reference, so the string must be static to outlive the call. It stays empty
// because setProgramDir ignores its argument.
const std::string& programDir() { static std::string s; return s; }
void setProgramDir(const std::string&) {}
// The output string is left as it was, so callers must go by the return value.
bool toHostPath(const char*, std::string&) { return false; }
bool fromHostPath(const char*, std::string&) { return false; }
File::~File() {}
File::File(File&&) noexcept {}
File& File::operator=(File&&) noexcept { return *this; }
bool File::open(const char*, OpenMode) { return false; }
bool File::openHost(const char*, int, mode_t) { return false; }
// A result of -1 rather than 0 keeps a failed read apart from the usual sign for the end of a
// file.
long File::read(void*, size_t) { return -1; }
long File::write(const void*, size_t) { return -1; }
bool File::sync() { return false; }
bool File::close() { return false; }
void File::dropCache() {}
bool DeleteFile(const char*) { return false; }
bool CreateDir(const char*) { return false; }
bool Rename(const char*, const char*) { return false; }
bool SyncDir(const char*) { return false; }
DirContext::~DirContext() {}
bool DirContext::open(const char*) { return false; }
// False on the first call, so a loop over the entries ends without reading ExamineData.
bool DirContext::next(ExamineData&) { return false; }
DateStamp dateStampFromTime(time_t) { return {}; }
DateStamp DateStampNow() { return {}; }
// All three outputs are set, so no caller reads an uninitialised value; 0 is no valid month or
// day.
void dateOfStamp(const DateStamp&, int& y, int& m, int& d) { y = m = d = 0; }
std::vector<std::string> mediaRoots() { return {}; }
std::optional<std::string> parseMountInfoLine(std::string_view) { return {}; }
std::vector<Volume> volumesFromMountInfo(std::string_view, const std::vector<std::string>&) { return {}; }
// No volumes here, no match in findVolume and a count of 0 agree with each other.
std::vector<Volume> mountedVolumes() { return {}; }
std::optional<std::string> findVolume(std::string_view) { return {}; }
int countVolumes(std::string_view) { return 0; }
MountWatch::~MountWatch() {}
bool MountWatch::open() { return false; }
void MountWatch::acknowledge() {}
BreakSignal::~BreakSignal() {}
bool BreakSignal::open() { return false; }
bool BreakSignal::consume() { return false; }
std::string shellQuote(const std::string& t) { return t; }
// The default result reads as a failed start: started is false and exitCode is -1.
SpawnResult spawnShell(const std::string&, bool, const char*) { return {}; }
} // namespace platform
