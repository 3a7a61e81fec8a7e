// The download history: what it records and finds, its schema, and that a file that cannot
// be used only fails its own calls (the copies never depend on it).
#include <QtTest>

#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/history/downloadhistory.h"
#include "support/testsupport.h"

namespace {

history::Download download(const char* name, int64_t size, int64_t mtime)
{
    history::Download d;
    d.name = name;
    d.size = size;
    d.mtimeSec = mtime;
    d.mtimeNsec = 250000000;
    d.date = "2025-12-24";
    d.print = {0x8000000000000001ull, 42};
    d.downloadPath = "/home/u/Bilder";
    d.target = "2025-12-24/ABC_0001.JPG";
    d.when = 1766570000;
    return d;
}

// One value of an SQL query on the file, through a connection of its own.
QString query(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    QString out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

class TestDownloadHistory : public QObject {
    Q_OBJECT

private slots:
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
        const QByteArray x = xdg.toUtf8(), h = home.toUtf8();
        QCOMPARE(QString::fromStdString(history::defaultPath(xdg.isEmpty() ? nullptr : x.constData(),
                                                             home.isEmpty() ? nullptr : h.constData())),
                 want);
    }

    void recordsAndFinds()
    {
        QTemporaryDir tmp;
        const std::string path = tmp.path().toStdString() + "/new/folder/history.sqlite";
        history::DownloadHistory h(path);
        // A look-up creates nothing, neither the folder nor, in a folder that exists, the file.
        QVERIFY(!h.beginLookups());
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        {
            history::DownloadHistory lookOnly(tmp.path().toStdString() + "/look.sqlite");
            QVERIFY(!lookOnly.beginLookups());
            QVERIFY(!lookOnly.contains("ABC_0001.JPG", 1234, 1766500000));
            lookOnly.endLookups();
            QVERIFY(!QFile::exists(tmp.path() + "/look.sqlite"));
        }

        QVERIFY2(h.record(download("ABC_0001.JPG", 1234, 1766500000)), h.error().c_str());
        QVERIFY(h.error().empty());
        QCOMPARE(query(path, "PRAGMA user_version"), QString::number(history::SCHEMA_VERSION));
        QCOMPARE(query(path, "PRAGMA journal_mode"), QStringLiteral("wal"));
        QCOMPARE(query(path,
                       "SELECT name||'|'||size||'|'||mtime||'|'||mtime_ns||'|'||date||'|'||print_head||'|'||"
                       "print_tail||'|'||download_path||'|'||target||'|'||copied_at FROM downloads"),
                 QStringLiteral("ABC_0001.JPG|1234|1766500000|250000000|2025-12-24|-9223372036854775807|42|"
                                "/home/u/Bilder|2025-12-24/ABC_0001.JPG|1766570000"));

        // Another connection sees it at once; name, size and time must all agree.
        history::DownloadHistory other(path);
        QVERIFY(other.beginLookups());
        QVERIFY(other.contains("ABC_0001.JPG", 1234, 1766500000));
        QVERIFY(!other.contains("abc_0001.jpg", 1234, 1766500000));
        QVERIFY(!other.contains("ABC_0001.JPG", 1235, 1766500000));
        QVERIFY(!other.contains("ABC_0001.JPG", 1234, 1766500002));
        QVERIFY(!other.contains("ABC_0002.JPG", 1234, 1766500000));
        other.endLookups();

        // Opened again, the schema is kept and rows are added.
        h.close();
        QVERIFY(h.record(download("ABC_0002.JPG", 99, 1)));
        QCOMPARE(query(path, "SELECT count(*) FROM downloads"), QStringLiteral("2"));
        QVERIFY(query(path, "SELECT sql FROM sqlite_master WHERE name='downloads_key'")
                    .contains("name, size, mtime"));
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
            history::DownloadHistory seed(path);
            QVERIFY(seed.record(download("OLD_0001.JPG", 10, 20)));
        }
        sqlite3* locker = nullptr;
        std::string mounted;
        std::string before;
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
            QCOMPARE(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        } else if (how == "garbage") {
            QFile::remove(QString::fromStdString(path));
            QFile::remove(QString::fromStdString(path + "-wal"));
            QFile::remove(QString::fromStdString(path + "-shm"));
            std::ofstream(path, std::ios::binary) << std::string(5000, '\x5a') << "not a database";
        } else if (how == "newer") {
            sqlite3* db = nullptr;
            sqlite3_open(path.c_str(), &db);
            sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        } else if (how == "file0444" || how == "folder0555" || how == "folder0555file") {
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
            std::ofstream(dir) << "x";
        } else if (how == "full") {
            std::string why;
            if (!testsupport::enterMountNamespace(&why))
                QSKIP(("no private mount namespace: " + why).c_str());
            mounted = tmp.path().toStdString() + "/full";
            if (!testsupport::mountTmpfs(mounted, "size=256k"))
                QSKIP("cannot mount a tmpfs");
            {
                history::DownloadHistory small(mounted + "/history.sqlite");
                QVERIFY(small.record(download("OLD_0001.JPG", 10, 20)));
            }
            // Fill what is left.
            std::ofstream fill(mounted + "/fill", std::ios::binary);
            const std::string block(1024, 'f');
            for (int i = 0; i < 512 && fill; ++i)
                fill << block << std::flush;
        }
        const std::string used = mounted.empty() ? path : mounted + "/history.sqlite";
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
        if (how == "newer" || how == "garbage") {
            QVERIFY(!h.beginLookups());
            QVERIFY(!h.contains("OLD_0001.JPG", 10, 20));
            h.endLookups();
        }
        if (how == "locked") {
            // Reading still works while another program writes.
            QVERIFY(h.beginLookups());
            QVERIFY(h.contains("OLD_0001.JPG", 10, 20));
            h.endLookups();
        }

        restore();
        if (!mounted.empty()) {
            QVERIFY(QFile::remove(QString::fromStdString(mounted + "/fill")));
        } else if (how == "notafolder") {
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
