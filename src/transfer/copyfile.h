#pragma once
// The verified copy of one picture and the transfer's path joins: what the copy did, or why
// it failed. myGUI::CopyFile and the transfer loop report on top of it.
#include <cstddef>
#include <string>

#include "platform/files.h"

struct TextEntry;

namespace transfer {

// The copy buffer: allocated once per run, every read asks for all of it.
constexpr size_t COPY_BUFFER_SIZE = 1024 * 1024;

// Length of the path buffers of the transfer (at most 299 characters and the NUL).
constexpr size_t PATH_BUFFER = 300;

// Joins name to drawer into buf ("/" between them unless drawer is empty or ends in ":"
// or "/"). The name is always appended, never taken as a path of its own. False when the
// result would not fit; buf then holds no usable path.
bool joinPath(char* buf, size_t size, const char* drawer, const char* name);

enum class CopyOutcome {
    Copied,       // stored under its target name
    AlreadyThere, // a byte-identical file stood under the target name (or a free name): nothing written
    NewName,      // another file held the target name; stored under "<stem>-n<ext>"
};

struct CopyResult {
    long stage = 0; // 0: done; else 1 source, 2 destination, 3 copy or proof, 4 short write
    long code = 0;  // the DOS error code of a failure
    // A text that tells more than the code's own text (for the failure requester), or null.
    const TextEntry* text = nullptr;
    CopyOutcome outcome = CopyOutcome::Copied;
    std::string name;        // the file name the picture stands under in its date drawer
    platform::FileId source; // the camera file as it was read and proven
    bool failed() const { return stage != 0; }
};

// Copies the camera file src into dst (both program paths), never replacing a file:
//  - nothing under dst: the copy goes to a temporary name, is flushed, read back and
//    compared, then renamed to dst (a rename that never replaces) and the drawer flushed;
//  - a byte-identical file under dst: nothing is written, the picture counts as copied;
//  - another file under dst: it stays untouched and the picture goes to the first free
//    name "<stem>-2<ext>", "<stem>-3<ext>" ... (or counts as copied when one of those
//    holds it already).
// A dst that is the source file itself, or whose drawer is the camera's drawer, is refused
// (stage 2, 202). buf (size bytes, at least 2) is the copy buffer; comparisons use its halves.
CopyResult copyFile(const char* src, const char* dst, unsigned char* buf, size_t size);

// Writes dst with "-n" put before the extension of its file name into out (size bytes).
// The stem is cut at a character boundary when the whole would not fit into size bytes or
// the file name would be longer than 255 bytes. False when no byte of the stem could stay.
bool numberedName(char* out, size_t size, const char* dst, unsigned n);

} // namespace transfer
