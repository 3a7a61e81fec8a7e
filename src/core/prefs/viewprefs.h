#pragma once
// The list's look, kept in a small file of its own beside "Bildfuchs.prefs" (whose 656 bytes
// stay as they are): the size of the thumbnails. One line of text, "thumbnails=small".
#include <cstddef>

enum class ThumbSize { None, Small, Large };

constexpr const char* VIEW_FILE_NAME = "Bildfuchs.view";
constexpr const char* VIEW_TEMP_NAME = "Bildfuchs.view.tmp";
constexpr ThumbSize THUMBS_DEFAULT = ThumbSize::Small;

// The side of the square a thumbnail fills: 0, 32 or 64 pixels.
int thumbEdge(ThumbSize size);

// The file's bytes for a choice, and the choice of a file's bytes: anything but one of the
// three lines (a missing or broken file) is the default.
size_t viewPrefsBytes(ThumbSize size, char* out, size_t outSize);
ThumbSize viewPrefsFromBytes(const char* bytes, size_t length);

// Reads the file at hostPath; a missing, unreadable or broken file gives the default.
ThumbSize readViewPrefs(const char* hostPath);
// Writes the choice whole through tempPath (see writeWholeFile). 0, or the DOS error code.
long writeViewPrefs(const char* hostPath, const char* tempPath, ThumbSize size);
