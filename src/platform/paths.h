#pragma once
// The program's own path syntax (VOL:drawer/file) and its resolution to host paths.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Appends name to the drawer in buf (a "/" is inserted unless buf is empty or ends in ":"
// or "/"). The name is always appended, whatever it holds. Returns false and leaves buf
// unchanged when the result (with its NUL) would not fit into size bytes.
bool AddPart(char* buf, const char* name, size_t size);
// The last component: the text after the last "/", or after the volume's ":" (the first
// ":" when it comes before every "/").
const char* FilePart(const char* path);
// Where the last component starts: after a ":" it is kept, a "/" before it is dropped.
// Returns a pointer into path; the drawer is [path, PathPart(path)).
const char* PathPart(const char* path);

// ASCII letters in lower case; every other byte as it is. Names compare without case this way.
constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Joins name to a host folder with one "/" between them: an empty folder gives name, an
// empty name the folder.
std::string joinHostPath(const std::string& drawer, std::string_view name);
// The folder part of a host path: "." when it has none, "/" for a name in the root.
void hostFolder(const std::string& path, std::string& folder);
std::string hostFolder(const std::string& path);
// Makes a relative host path one that no path rule reads as a volume path ("a:b" is one):
// "./" goes before it. An absolute or empty path stays.
void anchorHostPath(std::string& host);

// The length of the longest start of text (length bytes) that holds at most max bytes and
// does not end inside a UTF-8 sequence.
size_t utf8Prefix(const char* text, size_t length, size_t max);
// The number of bytes of text (NUL-terminated) that hold its first maxChars characters.
size_t utf8CharPrefix(const char* text, size_t maxChars);

// Copies src into dst (size bytes) without splitting a UTF-8 sequence; the result is
// always NUL-terminated. Returns true when src fitted whole.
bool copyBounded(char* dst, const char* src, size_t size);

// The folder of the running executable (PROGDIR:), without a trailing "/".
const std::string& programDir();
void setProgramDir(const std::string& dir); // tests

// Program path -> host path. "VOL:rest" resolves through the mounted volume named VOL
// (case ignored), "PROGDIR:rest" through programDir(), "/x" stays, anything else is
// relative to the current directory and stays relative. Returns false (IoErr 205) when
// the volume is not mounted.
bool toHostPath(const char* progPath, std::string& host);
// Host path -> program path: inside a mounted volume "NAME:rest", elsewhere the absolute
// host path (realpath). Returns false when the path does not exist.
bool fromHostPath(const char* hostPath, std::string& progPath);

} // namespace platform
