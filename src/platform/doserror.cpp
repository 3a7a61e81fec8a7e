/*
 * Keeps one DOS error code per thread and translates between errno values and these codes.
 * mapErrno tries the protection errors, then kRows, and otherwise adds 1000, which errnoOf can
 * take off again. Fault builds its message through faultText, which prefers the texts written here
 * and then asks the system for the text of the matching errno. Reading the code does not clear it;
 * it stays until the next setter call on that thread.
 */
#include "platform/doserror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"

namespace platform {

namespace {

thread_local long t_lastError = 0;

// Codes at or above this carry an errno without a row of its own.
constexpr long kErrnoBase = 1000;
constexpr long kErrnoLimit = 1000 + 4096;

struct ErrnoRow {
    int err;
    long code;
};

// Order matters where errnos share a code, because errnoOf takes the first match: ENOSPC and
// EDQUOT both become 221, but 221 turns back into ENOSPC.
constexpr ErrnoRow kRows[] = {
    {ENOENT, ERROR_OBJECT_NOT_FOUND},
    {EEXIST, ERROR_OBJECT_EXISTS},
    {ENOTDIR, ERROR_OBJECT_WRONG_TYPE},
    {EISDIR, ERROR_OBJECT_WRONG_TYPE},
    {ENOTEMPTY, ERROR_DIRECTORY_NOT_EMPTY},
    {EROFS, ERROR_DISK_WRITE_PROTECTED},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOMEM, ERROR_NO_FREE_STORE},
    {EBUSY, ERROR_OBJECT_IN_USE},
    {EXDEV, ERROR_RENAME_ACROSS_DEVICES},
};

// Codes that stand for no errno get texts of our own.
const char* ownText(long code)
{
    switch (code) {
    case ERROR_NO_MORE_ENTRIES:
        return "no more entries in directory";
    case ERROR_REQUIRED_ARG_MISSING:
        return "required argument missing";
    case ERROR_TOO_MANY_ARGS:
        return "wrong number of arguments";
    case ERROR_LINE_TOO_LONG:
        return "line too long";
    case ERROR_BAD_NUMBER:
        return "bad number";
    default:
        return nullptr;
    }
}

std::string faultText(long code)
{
    if (code == 0)
        return {};
    if (const char* own = ownText(code))
        return own;
    // A code with neither a text here nor an errno is shown as its number: 300 gives "error code
    // 300".
    const int err = errnoOf(code);
    if (err == 0)
        return "error code " + std::to_string(code);
    char buf[256];
    // GNU strerror_r: returns the text, which may or may not live in buf.
    return strerror_r(err, buf, sizeof buf);
}

} // namespace

long mapErrno(int err, Access access)
{
    if (err == 0)
        return 0;
    // These two depend on the direction of the access, so they cannot be plain rows. The way back
    // yields EACCES for both.
    if (err == EACCES || err == EPERM)
        return access == Access::Write ? ERROR_WRITE_PROTECTED : ERROR_READ_PROTECTED;
    for (const ErrnoRow& row : kRows) {
        if (row.err == err)
            return row.code;
    }
    // Keeps the errno recoverable: EINVAL, 22 on Linux, becomes 1022, and errnoOf(1022) gives 22
    // again.
    return kErrnoBase + err;
}

int errnoOf(long code)
{
    if (code >= kErrnoBase && code < kErrnoLimit)
        return static_cast<int>(code - kErrnoBase);
    switch (code) {
    case ERROR_DELETE_PROTECTED:
    case ERROR_WRITE_PROTECTED:
    case ERROR_READ_PROTECTED:
        return EACCES;
    default:
        break;
    }
    for (const ErrnoRow& row : kRows) {
        if (row.code == code)
            return row.err; // the first row of a code is its errno (212 -> ENOTDIR)
    }
    return 0;
}

long IoErr()
{
    return t_lastError;
}

long IoErrOr(long fallback)
{
    const long code = IoErr();
    return code != 0 ? code : fallback;
}

void SetIoErr(long code)
{
    t_lastError = code;
}

long setIoErrFromErrno(int err, Access access)
{
    t_lastError = mapErrno(err, access);
    return t_lastError;
}

size_t Fault(long code, const char* header, char* buf, size_t size)
{
    if (buf == nullptr || size == 0)
        return 0;
    std::string text;
    // Code 0 yields an empty text even with a header, and PrintFault relies on that to print
    // nothing. With header "Save", code 232 gives "Save: no more entries in directory".
    if (code != 0) {
        if (header != nullptr && header[0] != '\0') {
            text = header;
            text += ": ";
        }
        text += faultText(code);
    }
    copyBounded(buf, text.c_str(), size);
    // Measured after the copy, so a cut message reports its cut length.
    return std::strlen(buf);
}

void PrintFault(long code, const char* header)
{
    char buf[512];
    if (Fault(code, header, buf, sizeof buf) == 0)
        return;
    std::fprintf(stderr, "%s\n", buf);
}

} // namespace platform
