#pragma once
// The list's look and the scan's reach, kept in a small file of its own beside
// "Bildfuchs.prefs" (whose 656 bytes stay as they are). Lines of text "key=value":
//   thumbnails=none|small|large   the size of the thumbnails (default small)
//   folders=one|card              "one": only the camera path's own folder is read; a missing
//                                 line or any other value: every picture folder of the card
// An older file of the single thumbnails line reads as it always did.
#include <cstddef>

enum class ThumbSize { None, Small, Large };

constexpr const char* VIEW_FILE_NAME = "Bildfuchs.view";
constexpr const char* VIEW_TEMP_NAME = "Bildfuchs.view.tmp";
constexpr ThumbSize THUMBS_DEFAULT = ThumbSize::Small;
// Far longer than the lines of ours: a file of this length or longer is broken.
constexpr size_t VIEW_FILE_LIMIT = 256;

struct ViewPrefs {
    ThumbSize thumbs = THUMBS_DEFAULT;
    bool oneFolder = false; // only the camera path's own folder, not the whole card
    bool operator==(const ViewPrefs&) const = default;
};

// The side of the square a thumbnail fills: 0, 32 or 64 pixels.
int thumbEdge(ThumbSize size);

// The file's bytes for the choices (both lines, each with its newline); 0 when out is too
// small.
size_t viewPrefsBytes(const ViewPrefs& prefs, char* out, size_t outSize);
// The choices of a file's bytes. A broken file gives the defaults: one that is too long,
// has a line that is not "key=value" (a key of lowercase letters, digits, '_', '-' or '.', a
// value without control characters), or names one of our keys twice. A line may end in
// CR LF; empty lines and the lines of other keys are passed over. A value of ours that is
// not known gives that key's default.
ViewPrefs viewPrefsFromBytes(const char* bytes, size_t length);

// Reads the file at hostPath; a missing, unreadable or broken file gives the defaults.
ViewPrefs readViewPrefs(const char* hostPath);
// Writes the choices whole through tempPath (see writeWholeFile). 0, or the DOS error code.
long writeViewPrefs(const char* hostPath, const char* tempPath, const ViewPrefs& prefs);
