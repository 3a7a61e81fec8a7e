#pragma once
// The settings record: 656 bytes, byte for byte the file "Bildfuchs.prefs", and that file.
#include <cstddef>
#include <cstdint>

enum : long { SELECT_none = 0, SELECT_all = 1, SELECT_today = 2, SELECT_yesterday = 3 };
enum : long { WINPOS_center = 0, WINPOS_lefttop = 1, WINPOS_save = 2 };
enum : long { WINSIZE_auto = 0, WINSIZE_save = 1 };

constexpr size_t PREFS_FILE_SIZE = 656;
constexpr const char* PREFS_FILE_NAME = "Bildfuchs.prefs";
constexpr const char* PREFS_TEMP_NAME = "Bildfuchs.prefs.tmp"; // beside it while it is written

// The record in native form; Load and Save convert to and from the big-endian file image.
struct PrefsData {
    char formId[4];
    uint32_t formSize;
    char formType[4];
    char chunkId[4];
    uint32_t chunkSize;
    char campath[301];
    char downloadpath[301];
    char prefix[4];
    uint8_t delpic;
    uint8_t select;
    int32_t offset;
    int32_t winpos;
    int32_t winsize;
    int32_t boxLeft;
    int32_t boxTop;
    int32_t boxWidth;
    int32_t boxHeight;
};

// File image <-> record.
void prefsToBytes(const PrefsData& d, unsigned char out[PREFS_FILE_SIZE]);
void prefsFromBytes(const unsigned char in[PREFS_FILE_SIZE], PrefsData& d);
bool prefsHeaderValid(const unsigned char in[PREFS_FILE_SIZE]);

// The record of a first start: the header words set, no drawers, no prefix, no window box.
void prefsDefaults(PrefsData& d);

enum class PrefsRead {
    Loaded,    // the record holds the file's settings
    Unread,    // no file, or one that cannot be read: nothing changed
    WrongType, // a file that is not a settings file of ours: nothing changed
};
// Reads the first 656 bytes of the file at hostPath into d.
PrefsRead readPrefsFile(const char* hostPath, PrefsData& d);

// Writes d to hostPath through tempPath, a temporary file in the same folder that replaces
// the old file only when every byte is on the disk, so that a failed save leaves the
// previous settings whole. A file of that name that may not be written is left alone.
// Returns 0, or the DOS error code of the step that failed. The last step, the fsync of the
// folder that makes the new name durable, fails the save too, though the new file then
// stands under the name.
long writePrefsFile(const char* hostPath, const char* tempPath, const PrefsData& d);
// The same for any bytes: the way every settings file of ours is written.
long writeWholeFile(const char* hostPath, const char* tempPath, const unsigned char* bytes, size_t length);

// The name a drawer of the settings is kept under, into out (size bytes): inside a mounted
// volume "NAME:rest", elsewhere its absolute host path; a drawer that does not exist (or
// whose volume is not mounted) stays as given. A name that does not fit is never cut: the
// drawer as given is kept when it fits, otherwise out is empty and the last DOS error says
// why. An empty drawer stays empty.
void volumeName(const char* path, char* out, size_t size);

// The longest volume name the camera watch can match.
constexpr size_t CAMERA_VOLUME_MAX = 30;

// A camera path the watch can find: NAME:folder, with a volume part of 1 to 30 bytes and
// no "/" in it, and a folder after the ":". A host folder ("/...", as the chooser gives
// one outside any volume) passes as well.
bool cameraPathWellFormed(const char* path);
