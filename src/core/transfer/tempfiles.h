#pragma once
// The copy's temporary files: their names, and the sweep that removes the ones a killed run
// left behind.
#include <cstddef>
#include <time.h>

namespace transfer {

// A copy is written beside its target as ".<name>.bildfuchs-part-XXXXXX" (six letters or
// digits), which no camera names a picture.
inline constexpr char TEMP_TAG[] = ".bildfuchs-part-";
inline constexpr size_t TEMP_TAG_CHARS = 6;

// Whether name (one file name) has the form of a copy's temporary name.
bool isTempName(const char* name);

// Removes from drawer (a program path) the temporary files of copies that no longer run:
// names of that form only, and of those only what platform::RemoveStale takes (a plain file
// of this user, untouched since before `before`, that nobody holds locked; a copy holds its
// own locked for as long as it exists). Returns how many went; a drawer that cannot be
// listed is left as it is.
long sweepTemporaries(const char* drawer, const timespec& before);

} // namespace transfer
