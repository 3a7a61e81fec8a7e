// The download history: what it records and finds, its schema, and that a file that cannot
// be used only fails its own calls (the copies never depend on it).
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <fstream>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/history/downloadhistory.h"
#include "support/testsupport.h"

namespace {

// Builds a download where only name, size and mtime vary, the three values a look-up compares. The
// rest is fixed, so a test can write out the whole expected row.
history::Download download(const char* name, int64_t size, int64_t mtime)
{
    history::Download d;
    d.name = name;
    d.size = size;
    d.mtimeSec = mtime;
    d.mtimeNsec = 250000000;
    d.date = "2025-12-24";
    // The first half has its top bit set, the case where an unsigned 64-bit value does not fit
    // SQLite's signed integer. recordsAndFinds() expects it back as -9223372036854775807, the same
    // bits read as signed.
    d.print = {0x8000000000000001ull, 42};
    d.downloadPath = "/home/u/Bilder";
    d.target = "2025-12-24/ABC_0001.JPG";
    d.when = 1766570000;
    return d;
}

// One value of an SQL query on the file, through a connection of its own.
QString query(const std::string& path, const char* sql)
{
    // Reads only the first column of the first row. A file that cannot be opened, a bad statement
    // or a result without rows gives an empty string, so a comparison with a real value fails
    // instead of crashing. Opening read-only also means the check itself can never create the
    // file.
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    // Runs after a failed open too, because sqlite3_open_v2 usually hands out a handle even then,
    // and that handle must be released.
    sqlite3_close(db);
    return out;
}

// The whole file as raw bytes, to compare before and after. A file that cannot be opened gives an
// empty string.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Each test works in its own temporary folder and checks a DownloadHistory from outside as well:
// through a second DownloadHistory, through plain SQLite connections, or by the bytes of the file.
// The slots ending in _data fill the table of rows for the slot of the same name, which then runs
// once for each row.
class TestDownloadHistory : public QObject {
    Q_OBJECT

private slots:
    // An empty cell stands for a variable that is not set, since defaultPath() turns it into a
    // null pointer. A relative data folder counts as none and falls back to the home folder; with
    // neither, the path is empty.
    void defaultPath_data()
    {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("want");
        QTest::newRow("data home") << "/d"
                                   << "/h"
                                   << "/d/bildfuchs/history.sqlite";
        QTest::newRow("none: home") << ""
                                    << "/h"
                                    << "/h/.local/share/bildfuchs/history.sqlite";
        QTest::newRow("relative: home") << "rel"
                                        << "/h"
                                        << "/h/.local/share/bildfuchs/history.sqlite";
        QTest::newRow("nowhere") << ""
                                 << ""
                                 << "";
    }
    void defaultPath()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, home);
        QFETCH(QString, want);
        // Named variables, because constData() points into them and they have to outlive the call
        // below.
        const QByteArray x = xdg.toUtf8(), h = home.toUtf8();
        QCOMPARE(QString::fromStdString(history::defaultPath(xdg.isEmpty() ? nullptr : x.constData(),
                                                             home.isEmpty() ? nullptr : h.constData())),
                 want);
    }

    void recordsAndFinds()
    {
        QTemporaryDir tmp;
        const std::string path = tmp.path().toStdString() + "/new/folder/history.sqlite";
        // Neither "new" nor "folder" exists yet, so the first record() has to create both on the
        // way to the file.
        history::DownloadHistory h(path);
        // A look-up creates nothing, neither the folder nor, in a folder that exists, the file.
        QVERIFY(!h.beginLookups());
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        {
            history::DownloadHistory lookOnly(tmp.path().toStdString() + "/look.sqlite");
            QVERIFY(!lookOnly.beginLookups());
            QVERIFY(!lookOnly.contains("ABC_0001.JPG", 1234, 1766500000));
            // Called although beginLookups() failed: ending look-ups that never began must do no
            // harm.
            lookOnly.endLookups();
            const history::Key key{"ABC_0001.JPG", 1234, 1766500000};
            // Starts as true, so the check below passes only if lookUp() clears the result even
            // when it fails.
            bool found = true;
            QVERIFY(!lookOnly.lookUp(&key, 1, &found));
            QVERIFY(!found);
            QVERIFY(!QFile::exists(tmp.path() + "/look.sqlite"));
        }

        QVERIFY2(h.record(download("ABC_0001.JPG", 1234, 1766500000)), h.error().c_str());
        QVERIFY(h.error().empty());
        // Read through a separate connection while h is still open, so these checks see what has
        // been committed to the file, not what h holds in memory.
        QCOMPARE(query(path, "PRAGMA user_version"), QString::number(history::SCHEMA_VERSION));
        QCOMPARE(query(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
        // The columns are joined into one text because query() returns a single value. In SQL,
        // joining with a NULL gives NULL, so one missing column would empty the whole result and
        // fail the comparison.
        QCOMPARE(query(path,
                       "SELECT name||'|'||size||'|'||mtime||'|'||mtime_ns||'|'||date||'|'||print_head||'|'||"
                       "print_tail||'|'||download_path||'|'||target||'|'||copied_at FROM downloads"),
                 QStringLiteral("ABC_0001.JPG|1234|1766500000|250000000|2025-12-24|-9223372036854775807|42|"
                                "/home/u/Bilder|2025-12-24/ABC_0001.JPG|1766570000"));

        // Another connection sees it at once; name, size and time must all agree.
        history::DownloadHistory other(path);
        QVERIFY(other.beginLookups());
        QVERIFY(other.contains("ABC_0001.JPG", 1234, 1766500000));
        // The near misses change one part at a time: the case of the name, the size by one byte,
        // the time by two seconds, the number in the name.
        QVERIFY(!other.contains("abc_0001.jpg", 1234, 1766500000));
        QVERIFY(!other.contains("ABC_0001.JPG", 1235, 1766500000));
        QVERIFY(!other.contains("ABC_0001.JPG", 1234, 1766500002));
        QVERIFY(!other.contains("ABC_0002.JPG", 1234, 1766500000));
        other.endLookups();

        // Opened again, the schema is kept and rows are added.
        h.close();
        // record() after close() has to open the file again by itself. The count of 2 shows that
        // the earlier row survived this.
        QVERIFY(h.record(download("ABC_0002.JPG", 99, 1)));
        QCOMPARE(query(path, "SELECT count(*) FROM downloads"), QStringLiteral("2"));
        // The order of the columns in the key matters as well: name comes first, so rows can be
        // sought by name and then narrowed by size and time.
        QVERIFY(query(path, "SELECT sql FROM sqlite_master WHERE name='downloads_key'")
                    .contains("name, size, mtime"));
    }

    // lookUp() finds a list of keys exactly as contains() finds each: in a history of sparse
    // names (the rows between a batch's names are read), of one name downloaded again and
    // again and of far-apart names (too many rows in a batch's range: each key is sought),
    // with keys out of order, twice, differing only in size or time, with bytes above 0x7f.
    void lookUpAgreesWithContains_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<int>("wantFound");
        QTest::newRow("sparse: every other name downloaded") << "sparse" << 300;
        QTest::newRow("dense: one name downloaded many times") << "repeated" << 3;
        QTest::newRow("dense: far-apart names in one batch") << "spread" << 300;
        QTest::newRow("empty history file") << "empty" << 0;
    }
    // contains() serves as the reference, and lookUp() must give the same answer for each key,
    // first on its own and then inside beginLookups() and endLookups(). The fixed number wantFound
    // guards against both being wrong in the same way.
    void lookUpAgreesWithContains()
    {
        QFETCH(QString, history);
        QFETCH(int, wantFound);
        QTemporaryDir tmp;
        const std::string path = tmp.path().toStdString() + "/history.sqlite";
        history::DownloadHistory h(path);
        std::vector<std::string> names;
        std::vector<history::Key> keys;
        // The name pointer stays null for now: names can still grow and move its strings, which
        // would leave earlier pointers dangling. They are filled in once the list is complete.
        auto key = [&](const std::string& name, int64_t size, int64_t mtime) {
            names.push_back(name);
            keys.push_back({nullptr, size, mtime});
        };
        char name[32];
        if (history == "sparse") {
            // 300 names, half of them downloaded; asked for backwards, with near misses
            for (int i = 0; i < 600; i += 2) {
                std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
                QVERIFY(h.record(download(name, 1000 + i, 5000 + i)));
            }
            for (int i = 599; i >= 0; --i) {
                std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
                key(name, 1000 + i, 5000 + i);
            }
            // Each of these five keys differs from the recorded IMG_0002.JPG, 1002, 5002 in one
            // respect: size, time, letter case, one character short, one character long. None may
            // be found, so the count stays at 300.
            key("IMG_0002.JPG", 1003, 5002);
            key("IMG_0002.JPG", 1002, 5003);
            key("img_0002.jpg", 1002, 5002);
            key("IMG_0002.JP", 1002, 5002);
            key("IMG_0002.JPGX", 1002, 5002);
        } else if (history == "repeated") {
            // the camera's counter went round many times: IMG_0001.JPG of 1,000 shots
            for (int i = 0; i < 1000; ++i)
                QVERIFY(h.record(download("IMG_0001.JPG", 2000 + i, 7000 + i)));
            // Row i has size 2000 + i and time 7000 + i, for i from 0 to 999. The first, last and
            // a middle row are found. 2500 with 7501 mixes two rows, 3000 with 8000 lies just past
            // the end, and IMG_0000.JPG was never recorded, which leaves 3.
            key("IMG_0001.JPG", 2000, 7000);
            key("IMG_0001.JPG", 2999, 7999);
            key("IMG_0001.JPG", 2500, 7500);
            key("IMG_0001.JPG", 2500, 7501);
            key("IMG_0001.JPG", 3000, 8000);
            key("IMG_0000.JPG", 2000, 7000);
        } else if (history == "spread") {
            // 3,000 rows; the card holds every tenth of their names and as many new ones
            for (int i = 0; i < 3000; ++i) {
                std::snprintf(name, sizeof name, "DSC_%04d.JPG", i);
                QVERIFY(h.record(download(name, 40 + i, 90 + i)));
            }
            // The byte 0xff never occurs in valid UTF-8, so this name must be stored and compared
            // byte for byte. The key ending in 0xfe further down differs in that byte alone.
            QVERIFY(h.record(download("\xc3\xa4\xff_0001.JPG", 7, 8)));
            for (int i = 0; i < 3000; i += 10) {
                std::snprintf(name, sizeof name, "DSC_%04d.JPG", i);
                key(name, 40 + i, 90 + i);
                std::snprintf(name, sizeof name, "PXL_%04d.JPG", i);
                key(name, 40 + i, 90 + i);
            }
            key("\xc3\xa4\xff_0001.JPG", 7, 8); // found; twice in the list: both
            key("\xc3\xa4\xff_0001.JPG", 7, 8);
            key("\xc3\xa4\xfe_0001.JPG", 7, 8);
            // The table's 300 covers the DSC names only; the name asked for twice adds one hit for
            // each time it is listed.
            wantFound += 2;
        } else {
            // Recording a row and deleting it leaves a file with its schema but no rows. Unlike a
            // missing file, it must let look-ups begin and simply find nothing.
            QVERIFY(h.record(download("X.JPG", 1, 1)));
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "DELETE FROM downloads", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            key("X.JPG", 1, 1);
        }
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i].name = names[i].c_str();

        history::DownloadHistory reader(path);
        QVERIFY(reader.beginLookups());
        std::vector<bool> want;
        for (const history::Key& k : keys)
            want.push_back(reader.contains(k.name, k.size, k.mtimeSec));
        reader.endLookups();
        QCOMPARE(int(std::count(want.begin(), want.end(), true)), wantFound);

        // A plain array, because lookUp() writes through a bool pointer and std::vector<bool>
        // packs its values into bits and has none to offer.
        std::unique_ptr<bool[]> found(new bool[keys.size()]);
        QVERIFY2(reader.lookUp(keys.data(), keys.size(), found.get()), reader.error().c_str());
        for (size_t i = 0; i < keys.size(); ++i)
            QVERIFY2(found[i] == want[i], names[i].c_str());
        // The same inside a read transaction of the caller's.
        QVERIFY(reader.beginLookups());
        // Overwrites the first round's answers with the opposite of the first expected one, so a
        // result that lookUp() leaves unwritten shows up as a mismatch.
        std::fill(found.get(), found.get() + keys.size(), !want[0]);
        QVERIFY(reader.lookUp(keys.data(), keys.size(), found.get()));
        // contains() must still work here: lookUp() may not end a read transaction that the caller
        // began.
        QVERIFY(reader.contains(names[0].c_str(), keys[0].size, keys[0].mtimeSec) == want[0]);
        reader.endLookups();
        for (size_t i = 0; i < keys.size(); ++i)
            QVERIFY2(found[i] == want[i], names[i].c_str());
    }

    // Each way the file can be unusable: the call fails with a reason, nothing is found,
    // the file is not replaced, and once the cause is gone it works again.
    void failures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("locked by another program") << "locked";
        QTest::newRow("a file of garbage") << "garbage";
        QTest::newRow("written by a newer version") << "newer";
        QTest::newRow("file read-only") << "file0444";
        QTest::newRow("folder read-only, no file") << "folder0555";
        QTest::newRow("folder read-only, file in it") << "folder0555file";
        QTest::newRow("place is a file") << "notafolder";
        QTest::newRow("disk full") << "full";
    }
    void failures()
    {
        QFETCH(QString, how);
        const bool root = geteuid() == 0;
        QTemporaryDir tmp;
        const std::string dir = tmp.path().toStdString() + "/data";
        const std::string path = dir + "/history.sqlite";
        QVERIFY(QDir().mkpath(QString::fromStdString(dir)));
        {
            // The inner scope closes this connection before the file is locked, damaged or
            // replaced below. The row it leaves is the one the look-ups ask for later.
            history::DownloadHistory seed(path);
            QVERIFY(seed.record(download("OLD_0001.JPG", 10, 20)));
        }
        sqlite3* locker = nullptr;
        std::string mounted;
        std::string before;
        // Takes away the lock and the permission changes whichever case ran. For the other cases
        // it changes nothing that matters, and chmod on a file that does not exist just fails.
        auto restore = [&] {
            if (locker) {
                sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(locker);
                locker = nullptr;
            }
            chmod(dir.c_str(), 0755);
            // SQLite gives its journal files the mode of the database file.
            for (const char* end : {"", "-wal", "-shm"})
                chmod((path + end).c_str(), 0644);
        };
        if (how == "locked") {
            QCOMPARE(sqlite3_open(path.c_str(), &locker), SQLITE_OK);
            // In WAL mode this keeps out other writers but not readers, which is why this case
            // expects record() to fail and the look-ups to succeed.
            QCOMPARE(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        } else if (how == "garbage") {
            QFile::remove(QString::fromStdString(path));
            // The side files go as well, so nothing of the old database is left beside the
            // garbage.
            QFile::remove(QString::fromStdString(path + "-wal"));
            QFile::remove(QString::fromStdString(path + "-shm"));
            std::ofstream(path, std::ios::binary) << std::string(5000, '\x5a') << "not a database";
        } else if (how == "newer") {
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            // Has to be higher than history::SCHEMA_VERSION for this case to mean anything; choose
            // a larger number before the schema reaches 7.
            sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else if (how == "file0444" || how == "folder0555" || how == "folder0555file") {
            // These cases rest on the system refusing access by permission bits, which it does not
            // do for root.
            if (root)
                QSKIP("root passes every permission check (run as bf_unprivileged)");
            if (how == "folder0555") {
                QFile::remove(QString::fromStdString(path));
                QFile::remove(QString::fromStdString(path + "-wal"));
                QFile::remove(QString::fromStdString(path + "-shm"));
            }
            if (how == "file0444")
                chmod(path.c_str(), 0444);
            else
                chmod(dir.c_str(), 0555);
        } else if (how == "notafolder") {
            QDir(QString::fromStdString(dir)).removeRecursively();
            // A plain file now stands where the folder should be, so the folder can neither be
            // used nor created.
            std::ofstream(dir) << "x";
        } else if (how == "full") {
            std::string why;
            if (!testsupport::enterMountNamespace(&why))
                QSKIP(("no private mount namespace: " + why).c_str());
            mounted = tmp.path().toStdString() + "/full";
            if (!testsupport::mountTmpfs(mounted, "size=256k"))
                QSKIP("cannot mount a tmpfs");
            {
                // The history is created while there is still room, so the failure comes from
                // adding to a working file and not from setting one up.
                history::DownloadHistory small(mounted + "/history.sqlite");
                QVERIFY(small.record(download("OLD_0001.JPG", 10, 20)));
            }
            // Fill what is left.
            std::ofstream fill(mounted + "/fill", std::ios::binary);
            const std::string block(1024, 'f');
            // Up to 512 blocks of 1 KB, twice the 256 KB of the file system, so the space runs out
            // before the loop does. The flush after each block makes a failed write show in the
            // stream at once and ends the loop.
            for (int i = 0; i < 512 && fill; ++i)
                fill << block << std::flush;
        }
        const std::string used = mounted.empty() ? path : mounted + "/history.sqlite";
        // Taken after the damage is done and before h touches the file, so any later difference
        // comes from h.
        before = fileBytes(used);

        history::DownloadHistory h(used);
        bool wrote = true;
        // Many copies: every one fails on its own; none throws or hangs.
        for (int i = 0; i < (how == "full" ? 200 : 3); ++i) {
            const std::string name = "NEW_" + std::to_string(1000 + i) + ".JPG";
            wrote = h.record(download(name.c_str(), 5000 + i, 7));
            if (!wrote)
                break;
        }
        QVERIFY2(!wrote, qPrintable(how));
        QVERIFY(!h.error().empty());
        qInfo("%s: %s", qPrintable(how), h.error().c_str());
        if (how == "garbage" || how == "newer")
            QCOMPARE(fileBytes(used), before); // never replaced by an empty history
        const history::Key old{"OLD_0001.JPG", 10, 20};
        // Starts as the opposite of the expected answer: false for the locked file, where the row
        // must be found, and true elsewhere, where it must not be. An answer that is never written
        // then fails the check.
        bool found = how != "locked";
        if (how == "newer" || how == "garbage") {
            QVERIFY(!h.beginLookups());
            QVERIFY(!h.contains("OLD_0001.JPG", 10, 20));
            h.endLookups();
            QVERIFY(!h.lookUp(&old, 1, &found));
            QVERIFY(!found);
        }
        if (how == "locked") {
            // Reading still works while another program writes.
            QVERIFY(h.beginLookups());
            QVERIFY(h.contains("OLD_0001.JPG", 10, 20));
            h.endLookups();
            QVERIFY(h.lookUp(&old, 1, &found));
            QVERIFY(found);
        }

        // The cause goes away but h stays the same object: the record() at the end must succeed on
        // the very history that has just failed, without making a new one.
        restore();
        if (!mounted.empty()) {
            QVERIFY(QFile::remove(QString::fromStdString(mounted + "/fill")));
        } else if (how == "notafolder") {
            // Only the blocking file is removed. The folder is not made again here, so record()
            // has to create it.
            QFile::remove(QString::fromStdString(dir));
        } else if (how == "garbage" || how == "newer") {
            return; // stays as it is: for the user to look at
        }
        QVERIFY2(h.record(download("LATE_0001.JPG", 1, 2)), h.error().c_str());
        if (!mounted.empty())
            testsupport::unmount(mounted);
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists: a private mount namespace for the full disk.
    testsupport::enterMountNamespace(nullptr);
    QCoreApplication app(argc, argv);
    TestDownloadHistory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_downloadhistory.moc"
