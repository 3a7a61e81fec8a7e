#pragma once
// Target names: date drawer, "/" and the camera name with a new prefix and a shifted number.
#include <cstddef>

// Room for the longest name the transfer can be given: a 10-character date drawer, "/" and
// a camera file name of up to 255 bytes, which is kept whole when nothing is renamed.
constexpr size_t TARGET_NAME_SIZE = 10 + 1 + 255 + 1;

// Writes the target name of the camera file name into out (size bytes, at most
// TARGET_NAME_SIZE are used). prefix: "" or up to three characters that replace the
// camera's; offset is added to the picture number. A renamed result is limited to the
// date drawer, "/" and 12 positions; a kept name that does not fit leaves out empty.
void makeTargetName(char* out, size_t size, const char* prefix, long offset, const char* datedrawer,
                    const char* name);
