// The download history in SQLite: one table of proven copies, one index on what identifies a
// camera file (its name, size and modification time).
#include "core/history/downloadhistory.h"

#include <filesystem>
#include <sqlite3.h>
#include <system_error>

namespace history {

namespace {

// Version 1. The date is the one the target name was made with; the print is the copy's
// (core/card/checksum.h), stored as signed 64-bit integers of the same bits.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS downloads ("
                            " id INTEGER PRIMARY KEY,"
                            " name TEXT NOT NULL,"
                            " size INTEGER NOT NULL,"
                            " mtime INTEGER NOT NULL,"
                            " mtime_ns INTEGER NOT NULL,"
                            " date TEXT NOT NULL,"
                            " print_head INTEGER NOT NULL,"
                            " print_tail INTEGER NOT NULL,"
                            " download_path TEXT NOT NULL,"
                            " target TEXT NOT NULL,"
                            " copied_at INTEGER NOT NULL);"
                            "CREATE INDEX IF NOT EXISTS downloads_key ON downloads (name, size, mtime);"
                            "PRAGMA user_version = 1;";

const char* const kInsert =
    "INSERT INTO downloads (name, size, mtime, mtime_ns, date, print_head, print_tail,"
    " download_path, target, copied_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
const char* const kFind = "SELECT 1 FROM downloads WHERE name = ?1 AND size = ?2 AND mtime = ?3 LIMIT 1";

int64_t asSigned(uint64_t v)
{
    return static_cast<int64_t>(v);
}

} // namespace

std::string defaultPath(const char* xdgDataHome, const char* home)
{
    std::string dir;
    if (xdgDataHome && *xdgDataHome == '/')
        dir = xdgDataHome;
    else if (home && *home == '/')
        dir = std::string(home) + "/.local/share";
    else
        return {};
    return dir + "/bildfuchs/history.sqlite";
}

DownloadHistory::~DownloadHistory()
{
    close();
}

void DownloadHistory::close()
{
    sqlite3_finalize(insert_);
    sqlite3_finalize(find_);
    insert_ = find_ = nullptr;
    reading_ = false;
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool DownloadHistory::fail(const char* what)
{
    error_ = db_ ? sqlite3_errmsg(db_) : what;
    if (error_.empty())
        error_ = what;
    // A file that failed is opened anew on the next use: it may have been repaired or unlocked.
    close();
    return false;
}

bool DownloadHistory::open(bool create)
{
    if (db_)
        return true;
    error_.clear();
    if (path_.empty()) {
        error_ = "no place for the history";
        return false;
    }
    std::error_code ec;
    if (!create && !std::filesystem::exists(path_, ec))
        return false; // nothing downloaded yet; nothing to create for a look-up
    if (create) {
        const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            std::filesystem::create_directories(folder, ec);
            if (ec) {
                error_ = ec.message();
                return false;
            }
        }
    }
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK)
        return fail("cannot open");
    sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
    sqlite3_extended_result_codes(db_, 1);

    // The version first: it reads the file (a damaged one fails here) and says what it holds.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK)
        return fail("cannot read");
    int version = -1;
    if (sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (version < 0)
        return fail("cannot read");
    if (version > SCHEMA_VERSION) {
        // Written by a newer program: left as it is.
        close();
        error_ = "written by a newer version (schema " + std::to_string(version) + ")";
        return false;
    }
    // WAL: a look-up of the list never waits for a copy being recorded, nor the other way.
    if (sqlite3_exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;", nullptr, nullptr,
                     nullptr) != SQLITE_OK &&
        create)
        return fail("cannot set the journal");
    if (version < SCHEMA_VERSION) {
        if (!create) {
            close(); // an empty file: nothing in it yet
            return false;
        }
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail("cannot lock");
        if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail("cannot create the table");
        }
    }
    return prepare();
}

bool DownloadHistory::prepare()
{
    if (sqlite3_prepare_v3(db_, kInsert, -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, kFind, -1, SQLITE_PREPARE_PERSISTENT, &find_, nullptr) != SQLITE_OK)
        return fail("cannot prepare");
    return true;
}

bool DownloadHistory::record(const Download& d)
{
    if (!open(true)) {
        if (error_.empty())
            error_ = "cannot open";
        return false;
    }
    sqlite3_stmt* st = insert_;
    sqlite3_bind_text(st, 1, d.name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, d.size);
    sqlite3_bind_int64(st, 3, d.mtimeSec);
    sqlite3_bind_int64(st, 4, d.mtimeNsec);
    sqlite3_bind_text(st, 5, d.date, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 6, asSigned(d.print.head));
    sqlite3_bind_int64(st, 7, asSigned(d.print.tail));
    sqlite3_bind_text(st, 8, d.downloadPath, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 9, d.target, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 10, d.when);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc != SQLITE_DONE)
        return fail("cannot write");
    error_.clear();
    return true;
}

bool DownloadHistory::beginLookups()
{
    if (!open(false))
        return false;
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("cannot read");
    reading_ = true;
    return true;
}

bool DownloadHistory::contains(const char* name, int64_t size, int64_t mtimeSec)
{
    if (!reading_)
        return false;
    sqlite3_stmt* st = find_;
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, size);
    sqlite3_bind_int64(st, 3, mtimeSec);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        fail("cannot read");
        return false;
    }
    return false;
}

void DownloadHistory::endLookups()
{
    if (reading_ && db_)
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    reading_ = false;
}

} // namespace history
