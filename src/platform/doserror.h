#pragma once
// The last DOS error of the calling thread, in AmigaDOS numbers, and its texts.
#include <cstddef>

namespace platform {

// Codes the program relies on.
enum : long {
    ERROR_NO_FREE_STORE = 103,
    ERROR_REQUIRED_ARG_MISSING = 116,
    ERROR_TOO_MANY_ARGS = 118,
    ERROR_BAD_NUMBER = 115,
    ERROR_LINE_TOO_LONG = 120,
    ERROR_OBJECT_IN_USE = 202,
    ERROR_OBJECT_EXISTS = 203,
    ERROR_OBJECT_NOT_FOUND = 205,
    ERROR_OBJECT_WRONG_TYPE = 212,
    ERROR_DISK_WRITE_PROTECTED = 214,
    ERROR_RENAME_ACROSS_DEVICES = 215,
    ERROR_DIRECTORY_NOT_EMPTY = 216,
    ERROR_DISK_FULL = 221,
    ERROR_DELETE_PROTECTED = 222, // kept for completeness
    ERROR_WRITE_PROTECTED = 223,
    ERROR_READ_PROTECTED = 224,
    ERROR_NO_MORE_ENTRIES = 232,
};

// Which way an access went; EACCES/EPERM map differently for reads and writes.
enum class Access { Read, Write };

// errno -> AmigaDOS code. An errno without a row gets 1000 + errno (outside 100..299).
long mapErrno(int err, Access access = Access::Read);
// The errno a code stands for (0 when it has none, e.g. 232 or the argument errors).
int errnoOf(long code);

long IoErr();
// The last DOS error, or fallback when a call failed without leaving one.
long IoErrOr(long fallback);
void SetIoErr(long code);
// Sets the last DOS error from errno and returns the code.
long setIoErrFromErrno(int err, Access access = Access::Read);

// Writes "header: text" (or the text alone when header is null or empty) into buf,
// cut to size-1 bytes at a UTF-8 character boundary. Returns the length written.
size_t Fault(long code, const char* header, char* buf, size_t size);
// Prints the Fault text with header and a newline to standard error.
void PrintFault(long code, const char* header);

} // namespace platform
