#pragma once
// The verified copy of one picture and the transfer's path joins.
#include <cstddef>

namespace transfer {

// Length of the path buffers of the transfer (at most 299 characters and the NUL).
constexpr size_t PATH_BUFFER = 300;

// Joins name to drawer into buf ("/" between them unless drawer is empty or ends in ":"
// or "/"). The name is always appended, never taken as a path of its own. False when the
// result would not fit; buf then holds no usable path.
bool joinPath(char* buf, size_t size, const char* drawer, const char* name);

// How a copy failed: stage 0 when it did not. 1 the source could not be opened, 2 the
// target could not be created, 3 a read, write or safety step failed with code, 4 a write
// stored less without an error code.
struct CopyFailure {
    long stage = 0;
    long code = 0;
    bool failed() const { return stage != 0; }
};

// Copies the file src to dst (program paths) through buf (size bytes). The copy is written
// under a temporary name beside dst, flushed, read back and compared, and only then renamed
// to dst; a failed copy leaves no partial file.
CopyFailure copyFile(const char* src, const char* dst, unsigned char* buf, size_t size);

} // namespace transfer
