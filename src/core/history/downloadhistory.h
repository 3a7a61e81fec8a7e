#pragma once
// The download history: a record of every copy proven in the download drawer, kept in an
// SQLite file apart from the pictures, so that a picture already downloaded is known again
// after its copy was moved, renamed or stored under another target name. Nothing of it is
// needed to copy safely: every failure of the file is reported to the caller and otherwise
// ignored. The file is opened on first use, never at start-up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/card/checksum.h"

struct sqlite3;
struct sqlite3_stmt;

namespace history {

// The schema this program writes (PRAGMA user_version).
constexpr int SCHEMA_VERSION = 1;
// How long a write waits for another program's lock before it gives up.
constexpr int BUSY_TIMEOUT_MS = 5;

// One proven copy. The texts are borrowed for the call.
struct Download {
    const char* name = ""; // the camera file's name, without its folder
    int64_t size = 0;      // the camera file's size and modification time (seconds, UTC)
    int64_t mtimeSec = 0;
    long mtimeNsec = 0;
    const char* date = ""; // the date the target name was made with (YYYY-MM-DD)
    transfer::ContentPrint print;
    const char* downloadPath = ""; // the download drawer of the run (a program path)
    const char* target = "";       // the name used there, relative to it
    int64_t when = 0;              // seconds since 1970
};

// What identifies a camera file in the history: its name (without its folder, compared byte
// for byte), size and modification time in seconds. The name is borrowed for the call.
struct Key {
    const char* name = "";
    int64_t size = 0;
    int64_t mtimeSec = 0;
};

// How many keys one statement of lookUp() asks for.
constexpr size_t LOOKUP_BATCH = 128;

// $XDG_DATA_HOME/bildfuchs/history.sqlite, or ~/.local/share/bildfuchs/history.sqlite when
// XDG_DATA_HOME is not set or not absolute. Empty when neither gives a place.
std::string defaultPath(const char* xdgDataHome, const char* home);

class DownloadHistory {
public:
    explicit DownloadHistory(std::string path) : path_(std::move(path)) {}
    ~DownloadHistory();
    DownloadHistory(const DownloadHistory&) = delete;
    DownloadHistory& operator=(const DownloadHistory&) = delete;

    const std::string& path() const { return path_; }

    // Writes one proven copy at once (its own transaction). Opens, and when needed creates,
    // the file and its folder. False when it could not be written; error() says why.
    bool record(const Download& d);

    // Looks up many pictures in one read transaction: begin(), then contains() for each,
    // then end(). Without a history file nothing is created and nothing is contained.
    // A failure (a lock, a damaged file) makes every picture count as not contained.
    bool beginLookups();
    bool contains(const char* name, int64_t size, int64_t mtimeSec);
    void endLookups();

    // Looks up a whole list at once: found[i] tells whether keys[i] is in the history, with
    // the same meaning as contains(). One read transaction (or the one begun); the keys in
    // byte order, LOOKUP_BATCH at a time: the rows of the index between a batch's first and
    // last name are read in one go, or, when that range holds many more rows than the batch
    // has keys, the batch's keys are sought in one statement. False, with nothing found, when
    // there is no history file or it cannot be read; a look-up never creates the file.
    bool lookUp(const Key* keys, size_t count, bool* found);

    // Why the last call failed (the SQLite error text), empty after a success.
    const std::string& error() const { return error_; }

    // Lets go of the file (it is opened again on the next use).
    void close();

private:
    bool open(bool create);
    bool fail(const char* what);
    bool prepare();
    bool scanRange(const Key* keys, const uint32_t* batch, size_t n, bool* found, bool& dense);
    bool seekEach(const Key* keys, const uint32_t* batch, size_t n, bool* found);

    std::string path_;
    std::string error_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* findMany_ = nullptr;
    sqlite3_stmt* findRange_ = nullptr;
    bool reading_ = false;
};

} // namespace history
