// The download history in SQLite: one table of proven copies, one index on what identifies a
// camera file (its name, size and modification time).
#include "core/history/downloadhistory.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <numeric>
#include <string_view>
#include <vector>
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
const char* const kRange = "SELECT name, size, mtime FROM downloads INDEXED BY downloads_key"
                           " WHERE name >= ?1 AND name <= ?2 LIMIT ?3";
// How many rows a batch's range may hold before its keys are sought one by one instead.
constexpr size_t RANGE_ROWS_PER_KEY = 4;
constexpr size_t RANGE_ROWS_EXTRA = 16;
const char* const kFind = "SELECT 1 FROM downloads WHERE name = ?1 AND size = ?2 AND mtime = ?3 LIMIT 1";

// LOOKUP_BATCH keys in one statement: the keys as a table of constant rows (their number in
// the batch, name, size, time), each looked up through the index.
std::string findManySql()
{
    std::string sql = "SELECT c.column1 FROM (VALUES ";
    for (size_t i = 0; i < LOOKUP_BATCH; ++i) {
        const size_t p = 3 * i + 1;
        sql += (i ? ",(" : "(") + std::to_string(i) + ",?" + std::to_string(p) + ",?" +
               std::to_string(p + 1) + ",?" + std::to_string(p + 2) + ")";
    }
    sql += ") AS c WHERE EXISTS (SELECT 1 FROM downloads d"
           " WHERE d.name = c.column2 AND d.size = c.column3 AND d.mtime = c.column4)";
    return sql;
}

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
    sqlite3_finalize(findMany_);
    sqlite3_finalize(findRange_);
    insert_ = find_ = findMany_ = findRange_ = nullptr;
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
        sqlite3_prepare_v3(db_, kFind, -1, SQLITE_PREPARE_PERSISTENT, &find_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, kRange, -1, SQLITE_PREPARE_PERSISTENT, &findRange_, nullptr) != SQLITE_OK)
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

namespace {

// The byte order of the keys (as SQLite's BINARY collation orders the names), then size, time.
int compareKey(std::string_view name, int64_t size, int64_t mtime, const Key& k)
{
    if (const int byName = name.compare(k.name))
        return byName;
    if (size != k.size)
        return size < k.size ? -1 : 1;
    return mtime == k.mtimeSec ? 0 : mtime < k.mtimeSec ? -1 : 1;
}

bool keyBefore(const Key& a, const Key& b)
{
    return compareKey(a.name, a.size, a.mtimeSec, b) < 0;
}

} // namespace

bool DownloadHistory::lookUp(const Key* keys, size_t count, bool* found)
{
    std::fill(found, found + count, false);
    if (count == 0)
        return true;
    const bool own = !reading_;
    if (own && !beginLookups())
        return false;
    // The keys in order, so that a batch covers a narrow range of the index.
    std::vector<uint32_t> order;
    try {
        order.resize(count);
    } catch (const std::bad_alloc&) {
        if (own)
            endLookups();
        error_ = "out of memory";
        return false;
    }
    std::iota(order.begin(), order.end(), 0u);
    auto before = [keys](uint32_t a, uint32_t b) { return keyBefore(keys[a], keys[b]); };
    if (!std::is_sorted(order.begin(), order.end(), before))
        std::sort(order.begin(), order.end(), before);

    // Once a batch's range was dense, the later batches seek their keys at once: a history
    // of names downloaded again and again is dense all along (a camera counts its names
    // round and round).
    bool dense = false;
    for (size_t first = 0; first < count; first += LOOKUP_BATCH) {
        const size_t n = std::min(LOOKUP_BATCH, count - first);
        const uint32_t* batch = order.data() + first;
        if ((!dense && !scanRange(keys, batch, n, found, dense)) ||
            (dense && !seekEach(keys, batch, n, found))) {
            std::fill(found, found + count, false);
            fail("cannot read");
            return false;
        }
    }
    if (own)
        endLookups();
    return true;
}

// The history's rows whose names lie between the batch's first and last name, read along the
// index and each found among the batch's keys. When the range holds many more rows than the
// batch has keys (names that were downloaded again and again, or a batch of far-apart names),
// it stops after RANGE_ROWS of them and says dense: then each key is sought by itself.
bool DownloadHistory::scanRange(const Key* keys, const uint32_t* batch, size_t n, bool* found, bool& dense)
{
    const int64_t limit = static_cast<int64_t>(RANGE_ROWS_PER_KEY * n + RANGE_ROWS_EXTRA);
    sqlite3_stmt* st = findRange_;
    sqlite3_bind_text(st, 1, keys[batch[0]].name, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, keys[batch[n - 1]].name, -1, SQLITE_STATIC);
    sqlite3_bind_int64(st, 3, limit);
    int64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        // Our schema stores texts and integers there; a value of another type matches no key.
        if (sqlite3_column_type(st, 0) != SQLITE_TEXT || sqlite3_column_type(st, 1) != SQLITE_INTEGER ||
            sqlite3_column_type(st, 2) != SQLITE_INTEGER)
            continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const std::string_view name(text, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        const int64_t size = sqlite3_column_int64(st, 1);
        const int64_t mtime = sqlite3_column_int64(st, 2);
        const uint32_t* at = std::lower_bound(
            batch, batch + n, 0, [&](uint32_t k, int) { return compareKey(name, size, mtime, keys[k]) > 0; });
        for (; at != batch + n && compareKey(name, size, mtime, keys[*at]) == 0; ++at)
            found[*at] = true;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    dense = rows >= limit;
    return rc == SQLITE_DONE;
}

// Each key of the batch sought through the index, LOOKUP_BATCH of them in one statement.
bool DownloadHistory::seekEach(const Key* keys, const uint32_t* batch, size_t n, bool* found)
{
    // Prepared on its first use: most lists never need it.
    if (!findMany_ && sqlite3_prepare_v3(db_, findManySql().c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                         &findMany_, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* st = findMany_;
    // A short batch asks for its last key again in the rows it does not fill.
    for (size_t i = 0; i < LOOKUP_BATCH; ++i) {
        const Key& k = keys[batch[std::min(i, n - 1)]];
        const int p = static_cast<int>(3 * i + 1);
        sqlite3_bind_text(st, p, k.name, -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, p + 1, k.size);
        sqlite3_bind_int64(st, p + 2, k.mtimeSec);
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto i = static_cast<size_t>(sqlite3_column_int64(st, 0));
        if (i < n)
            found[batch[i]] = true;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE;
}

void DownloadHistory::endLookups()
{
    if (reading_ && db_)
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    reading_ = false;
}

} // namespace history
