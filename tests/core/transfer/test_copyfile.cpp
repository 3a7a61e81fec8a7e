// The copy of one picture: contents, what stands under the target name, the failure stages and what a failed
// copy leaves behind, the read-back check and its checksum.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include "core/frame/texts.h"
#include "platform/doserror.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"
#include "core/card/checksum.h"
#include "core/transfer/copyfile.h"
#include "core/transfer/transferfixture.h"
#include "core/transfer/transferseam.h"

using testsupport::CallKind;

namespace {

// The copy buffer, as the window holds it for a run.
std::vector<unsigned char> copyBuffer;

transfer::CopyResult copy(const std::string& src, const std::string& dst)
{
    return transfer::copyFile(src.c_str(), dst.c_str(), copyBuffer.data(), copyBuffer.size());
}

// A failure as the copy reports it: the stage, the DOS error code and the text that tells
// more than the code's own, if any; empty for a copy that succeeded.
std::string failure(long stage, long code, const char* text = nullptr)
{
    if (stage == 0)
        return {};
    return "stage " + std::to_string(stage) + ", code " + std::to_string(code) +
           (text ? std::string(": ") + text : "");
}
std::string failureOf(const transfer::CopyResult& r)
{
    return failure(r.stage, r.code, r.text ? tx(*r.text) : nullptr);
}

// The lines of text, sorted, joined with "\n" (as filesBelow gives them).
std::string sortedLines(const std::string& text)
{
    QStringList lines = QString::fromStdString(text).split('\n');
    lines.sort();
    return lines.join('\n').toStdString();
}

bool tamperOnce = false;
void flipOneByte(unsigned char* data, long length)
{
    if (tamperOnce && length > 0) {
        data[length / 2] ^= 0x01;
        tamperOnce = false;
    }
}

uint64_t checksumInChunks(const std::string& bytes, size_t chunk)
{
    Checksum64 sum;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at < bytes.size(); at += chunk)
        sum.update(p + at, std::min(chunk, bytes.size() - at));
    return sum.value();
}

// Temporary-name tags handed out in turn, then "ZZZZZZ".
std::vector<std::string> tags;
void nextTag(char tag[7])
{
    std::string t = tags.empty() ? "ZZZZZZ" : tags.front();
    if (!tags.empty())
        tags.erase(tags.begin());
    std::snprintf(tag, 7, "%s", t.c_str());
}

// Pages of the file at path in the page cache; -1 when that cannot be seen.
long residentPages(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    long pages = -1;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        const size_t length = size_t(st.st_size);
        void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> in((length + size_t(page) - 1) / size_t(page));
            if (::mincore(map, length, in.data()) == 0) {
                pages = 0;
                for (unsigned char c : in)
                    pages += c & 1;
            }
            ::munmap(map, length);
        }
    }
    ::close(fd);
    return pages;
}

// Why the page cache of a folder's files cannot be watched being dropped, or empty when it can:
// a written and flushed file has pages in it, and after POSIX_FADV_DONTNEED none.
std::string whyNoDroppableCache(const std::string& dir)
{
    struct statfs fs {};
    if (::statfs(dir.c_str(), &fs) != 0)
        return "cannot look at the file system of " + dir;
    if (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC)
        return dir + " lies in memory (tmpfs), whose pages cannot be dropped";
    const std::string probe = dir + "/probe";
    if (!testsupport::writeFile(probe, pictureBytes(256 * 1024, 16)))
        return "cannot write " + probe;
    std::string why;
    const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        why = "cannot flush " + probe;
    else if (residentPages(probe) <= 0)
        why = "a file written to " + dir + " keeps no pages in the cache";
    else if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0 || residentPages(probe) != 0)
        why = "the pages of a flushed file in " + dir + " cannot be dropped";
    if (fd >= 0)
        ::close(fd);
    ::unlink(probe.c_str());
    return why;
}

void cacheTag(char tag[7])
{
    std::snprintf(tag, 7, "CACHE1");
}

enum Fault { MissingSource, MissingDrawer, ReadOnlyVolume, FullVolume, ReadBackMismatch };

} // namespace

class TestCopyFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { copyBuffer.assign(transfer::COPY_BUFFER_SIZE, 0); }
    void cleanupTestCase() { std::vector<unsigned char>().swap(copyBuffer); }
    void cleanup()
    {
        transfer::readBackTamper = nullptr;
        transfer::tempTag = nullptr;
        tamperOnce = false;
        tags.clear();
    }

    void copiesContents_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty file") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("16 KiB less one byte") << 16383;
        QTest::newRow("16 KiB") << 16384;
        QTest::newRow("16 KiB and one byte") << 16385;
        const int buffer = int(transfer::COPY_BUFFER_SIZE);
        QTest::newRow("one byte less than the buffer") << buffer - 1;
        QTest::newRow("exactly the buffer") << buffer;
        QTest::newRow("one byte more than the buffer") << buffer + 1;
        QTest::newRow("a few MiB") << 3 * 1024 * 1024 + 7;
    }
    void copiesContents()
    {
        QFETCH(int, size);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(static_cast<size_t>(size), 1);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0001.JPG", bytes));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));

        QCOMPARE(failureOf(copy(vol.camHost() + "/IMG_0001.JPG", vol.dlHost() + "/2025-12-24/ABC_0001.JPG")),
                 std::string());
        QCOMPARE(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_0001.JPG").size(), bytes.size());
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_0001.JPG") == bytes);
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/ABC_0001.JPG"));
        QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0001.JPG") == bytes);
    }

    // What stands under the target name is looked at on the disk and never replaced: an
    // identical file makes the copy unnecessary (nothing written, the file keeps its inode
    // and time), any other file stays and the picture takes the first free "-n" name.
    void existingTarget_data()
    {
        QTest::addColumn<QStringList>("older"); // files under ABC_0001.JPG, ABC_0001-2.JPG ...
        QTest::addColumn<QString>("landsAs");   // the new file, or empty when nothing is written
        QTest::newRow("target absent") << QStringList{} << "ABC_0001.JPG";
        QTest::newRow("identical target") << QStringList{"same"} << "";
        QTest::newRow("different target") << QStringList{"other"} << "ABC_0001-2.JPG";
        QTest::newRow("same size, other bytes") << QStringList{"other, same size"} << "ABC_0001-2.JPG";
        QTest::newRow("one byte longer") << QStringList{"longer"} << "ABC_0001-2.JPG";
        QTest::newRow("different, then -2 taken") << QStringList{"other", "longer"} << "ABC_0001-3.JPG";
        QTest::newRow("different, identical under -2") << QStringList{"other", "same"} << "";
        QTest::newRow("write-protected different file")
            << QStringList{"other, read-only"} << "ABC_0001-2.JPG";
    }
    void existingTarget()
    {
        QFETCH(QStringList, older);
        QFETCH(QString, landsAs);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(40000, 2);
        const std::string drawer = vol.dlHost() + "/2025-12-24/";
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0001.JPG", bytes));
        QVERIFY(QDir().mkpath(QString::fromStdString(drawer)));
        struct Older {
            std::string path, bytes;
            struct stat st;
        };
        std::vector<Older> olders;
        for (int i = 0; i < older.size(); ++i) {
            const std::string name = i == 0 ? "ABC_0001.JPG" : "ABC_0001-" + std::to_string(i + 1) + ".JPG";
            Older o{drawer + name, {}, {}};
            const QString kind = older[i];
            o.bytes = kind == "same" ? bytes : pictureBytes(kind == "longer" ? 40001 : 40000, 30 + i);
            if (kind == "other")
                o.bytes.resize(12345);
            QVERIFY(testsupport::writeFile(o.path, o.bytes));
            if (kind.endsWith("read-only"))
                QVERIFY(chmod(o.path.c_str(), 0444) == 0);
            QVERIFY(stat(o.path.c_str(), &o.st) == 0);
            olders.push_back(o);
        }
        // Let a rewrite show in the modification time.
        QTest::qWait(20);

        QCOMPARE(failureOf(copy(vol.camHost() + "/IMG_0001.JPG", drawer + "ABC_0001.JPG")), std::string());
        std::string expected;
        for (const Older& o : olders) {
            QVERIFY(testsupport::readFile(o.path) == o.bytes);
            struct stat now;
            QVERIFY(stat(o.path.c_str(), &now) == 0);
            QCOMPARE(now.st_ino, o.st.st_ino);
            QCOMPARE(now.st_mtim.tv_sec, o.st.st_mtim.tv_sec);
            QCOMPARE(now.st_mtim.tv_nsec, o.st.st_mtim.tv_nsec);
            expected += "2025-12-24/" + o.path.substr(drawer.size()) + "\n";
        }
        if (!landsAs.isEmpty()) {
            QVERIFY(testsupport::readFile(drawer + landsAs.toStdString()) == bytes);
            expected += "2025-12-24/" + landsAs.toStdString() + "\n";
        }
        expected.pop_back();
        QCOMPARE(filesBelow(vol.dlHost()), sortedLines(expected));
        QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0001.JPG") == bytes);
    }

    // The free name is made within the 300-byte path buffer and one file name, the stem
    // cut at a character boundary; when no stem can stay, the copy fails and nothing is lost.
    void numberedNames_data()
    {
        QTest::addColumn<QString>("dst");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected"); // empty: no name can be made
        QTest::newRow("extension kept")
            << "DL:2025-12-24/IMG_0001.JPG" << 300 << 2 << "DL:2025-12-24/IMG_0001-2.JPG";
        QTest::newRow("no extension")
            << "DL:2025-12-24/IMG_0128JPG" << 300 << 3 << "DL:2025-12-24/IMG_0128JPG-3";
        QTest::newRow("dot file keeps its name as stem") << "DL:x/.hidden" << 300 << 2 << "DL:x/.hidden-2";
        QTest::newRow("last dot only") << "DL:a.b.JPG" << 300 << 10 << "DL:a.b-10.JPG";
        QTest::newRow("stem cut to fit") << "DL:d/IMG_0001.JPG" << 18 << 2 << "DL:d/IMG_00-2.JPG";
        QTest::newRow("stem cut at a character boundary")
            << QString::fromUtf8("DL:d/Bär.JPG") << 14 << 2 << QString::fromUtf8("DL:d/B-2.JPG");
        QTest::newRow("no room for any stem") << "DL:d/A.JPG" << 11 << 2 << "";
        QTest::newRow("file name limit") << QString("DL:d/") + QString(250, 'x') + ".JPG" << 300 << 2
                                         << QString("DL:d/") + QString(249, 'x') + "-2.JPG";
    }
    void numberedNames()
    {
        QFETCH(QString, dst);
        QFETCH(int, size);
        QFETCH(int, n);
        QFETCH(QString, expected);
        char out[300];
        std::memset(out, 'z', sizeof out);
        const bool made = transfer::numberedName(out, static_cast<size_t>(size), dst.toUtf8().constData(),
                                                 static_cast<unsigned>(n));
        QCOMPARE(made, !expected.isEmpty());
        if (made)
            QCOMPARE(QString::fromUtf8(out), expected);
        QVERIFY(std::memchr(out, 0, static_cast<size_t>(size)) != nullptr);
    }

    // A different file under a target path that fills the buffer: no free name fits, the
    // copy fails clearly and both pictures stay as they were.
    void failsWhenNoFreeNameFits()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        std::string dl = tmp.path().toStdString() + "/";
        const std::string name = "A.JPG";
        while (dl.size() + 60 + 1 + name.size() < 299)
            dl += std::string(59, 'd') + "/";
        dl += std::string(299 - dl.size() - name.size() - 1, 'e');
        QVERIFY(QDir().mkpath(QString::fromStdString(dl)));
        const std::string dst = dl + "/" + name;
        QCOMPARE(dst.size(), size_t(299));
        const std::string older = pictureBytes(3000, 9);
        const std::string bytes = pictureBytes(4000, 10);
        QVERIFY(testsupport::writeFile(dst, older));
        QVERIFY(testsupport::writeFile(tmp.path().toStdString() + "/IMG_0001.JPG", bytes));

        QCOMPARE(failureOf(copy(tmp.path().toStdString() + "/IMG_0001.JPG", dst)),
                 failure(2, platform::mapErrno(ENAMETOOLONG, platform::Access::Write)));
        QVERIFY(testsupport::readFile(dst) == older);
        QCOMPARE(filesBelow(dl), name);
        QVERIFY(testsupport::readFile(tmp.path().toStdString() + "/IMG_0001.JPG") == bytes);
    }

    // The free-name search ends at "-9999": with the target name and "-2" ... "-9999" all
    // held by other files the copy fails as for a taken name and writes nothing; with only
    // "-9999" free the picture goes there.
    void freeNamesEndAt9999_data()
    {
        QTest::addColumn<bool>("lastFree");
        QTest::newRow("every name taken") << false;
        QTest::newRow("only -9999 free") << true;
    }
    void freeNamesEndAt9999()
    {
        QFETCH(bool, lastFree);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(100, 15);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0015.JPG", bytes));
        const std::string drawer = vol.dlHost() + "/2025-12-24";
        QVERIFY(QDir().mkpath(QString::fromStdString(drawer)));
        // Empty files: other than the picture, and cheap to make and to look at.
        const unsigned last = lastFree ? 9998 : 9999;
        for (unsigned n = 1; n <= last; ++n) {
            const std::string name =
                drawer + (n == 1 ? "/ABC_0015.JPG" : "/ABC_0015-" + std::to_string(n) + ".JPG");
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY2(fd >= 0, name.c_str());
            ::close(fd);
        }

        const transfer::CopyResult r = copy(TransferVolumes::below(vol.camRoot(), "IMG_0015.JPG"),
                                            TransferVolumes::below(vol.dlRoot(), "2025-12-24/ABC_0015.JPG"));
        QCOMPARE(failureOf(r),
                 lastFree ? std::string() : failure(2, platform::mapErrno(EEXIST, platform::Access::Write)));
        const QFileInfoList files =
            QDir(QString::fromStdString(drawer)).entryInfoList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 9999);
        qint64 bytesThere = 0;
        for (const QFileInfo& f : files)
            bytesThere += f.size();
        QCOMPARE(bytesThere, lastFree ? qint64(bytes.size()) : 0);
        if (lastFree) {
            QCOMPARE(r.name, std::string("ABC_0015-9999.JPG"));
            QVERIFY(testsupport::readFile(drawer + "/ABC_0015-9999.JPG") == bytes);
        }
        QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0015.JPG") == bytes);
    }

    // A file that appears under the target name after it was found free, just before the
    // proven copy is renamed there, is not replaced: the copy takes the next free name,
    // or counts as there when the newcomer holds the same bytes. On exFAT through FUSE the
    // rename cannot refuse to replace by itself; the look just before it does.
    void fileAppearsBeforeTheRename_data()
    {
        QTest::addColumn<bool>("exfat");
        QTest::addColumn<bool>("identical");
        QTest::newRow("tmpfs, another file") << false << false;
        QTest::newRow("tmpfs, the same bytes") << false << true;
        QTest::newRow("exFAT, another file") << true << false;
        QTest::newRow("exFAT, the same bytes") << true << true;
    }
    void fileAppearsBeforeTheRename()
    {
        QFETCH(bool, exfat);
        QFETCH(bool, identical);
        TransferVolumes vol({}, exfat ? TransferVolumes::Download::Exfat : TransferVolumes::Download::Tmpfs);
        QVERIFY(vol.ok());
        if (exfat && !vol.mounted())
            QSKIP(("needs an exFAT volume through FUSE: " + vol.why()).c_str());
        const std::string bytes = pictureBytes(50000, 11);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0001.JPG", bytes));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        const std::string newcomer = identical ? bytes : pictureBytes(777, 12);
        const std::string target = vol.dlHost() + "/2025-12-24/IMG_0001.JPG";
        const std::string src = TransferVolumes::below(vol.camRoot(), "IMG_0001.JPG");
        const std::string dst = TransferVolumes::below(vol.dlRoot(), "2025-12-24/IMG_0001.JPG");
        int renames = 0;
        {
            testsupport::FaultInjector faults;
            faults.onCall(CallKind::Rename, 1, [&] { QVERIFY(testsupport::writeFile(target, newcomer)); });
            QCOMPARE(failureOf(copy(src, dst)), std::string());
            renames = faults.calls(CallKind::Rename);
        }
        QCOMPARE(renames, identical ? 1 : 2);
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/IMG_0001.JPG") == newcomer);
        if (identical) {
            QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG"));
        } else {
            QCOMPARE(filesBelow(vol.dlHost()),
                     std::string("2025-12-24/IMG_0001-2.JPG\n2025-12-24/IMG_0001.JPG"));
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/IMG_0001-2.JPG") == bytes);
        }
    }

    // Every look the copy takes (the camera file, the two drawers, the target name) made to
    // fail: a clear failure, nothing written, the camera file whole.
    void failedLookLosesNothing_data()
    {
        QTest::addColumn<int>("nth");
        QTest::addColumn<long>("stage");
        QTest::newRow("the camera file") << 1 << 1L;
        QTest::newRow("the camera drawer") << 2 << 1L;
        QTest::newRow("the date drawer") << 3 << 2L;
        QTest::newRow("the target name") << 4 << 2L;
    }
    void failedLookLosesNothing()
    {
        QFETCH(int, nth);
        QFETCH(long, stage);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(30000, 13);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0001.JPG", bytes));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        {
            testsupport::FaultInjector faults;
            faults.failAt(CallKind::Stat, nth, EIO);
            QCOMPARE(failureOf(copy(TransferVolumes::below(vol.camRoot(), "IMG_0001.JPG"),
                                    TransferVolumes::below(vol.dlRoot(), "2025-12-24/IMG_0001.JPG"))),
                     failure(stage, platform::mapErrno(EIO)));
            QCOMPARE(faults.failed(CallKind::Stat), 1);
        }
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
        QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0001.JPG") == bytes);
    }

    // A FIFO (or any other non-file) under a camera name: a clear failure at once, never
    // an open that waits for a writer.
    void refusesAFifoAsSource()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string fifo = vol.camHost() + "/IMG_0001.JPG";
        QVERIFY(mkfifo(fifo.c_str(), 0644) == 0);
        alarm(30); // a hang ends the test instead of blocking the run
        const transfer::CopyResult r = copy(fifo, vol.dlHost() + "/IMG_0001.JPG");
        alarm(0);
        QCOMPARE(failureOf(r), failure(1, 212, "Das ist keine gewöhnliche Datei"));
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
    }

    // Every failure shows one requester naming the camera file, leaves the camera file as
    // it was, leaves no partial or temporary file, and keeps an older file of the target
    // name whole.
    void failureStages_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("olderFile");
        QTest::addColumn<long>("stage");
        QTest::addColumn<long>("code");
        const long eio = platform::mapErrno(EIO);
        QTest::newRow("missing source") << int(MissingSource) << false << 1L << 205L;
        QTest::newRow("missing download drawer") << int(MissingDrawer) << false << 2L << 205L;
        QTest::newRow("read-only download volume") << int(ReadOnlyVolume) << false << 2L << 214L;
        QTest::newRow("read-only download volume, older file") << int(ReadOnlyVolume) << true << 2L << 214L;
        QTest::newRow("download volume full") << int(FullVolume) << false << 3L << 221L;
        QTest::newRow("download volume full, older file") << int(FullVolume) << true << 3L << 221L;
        QTest::newRow("read-back differs") << int(ReadBackMismatch) << false << 3L << eio;
        QTest::newRow("read-back differs, older file") << int(ReadBackMismatch) << true << 3L << eio;
    }
    void failureStages()
    {
        QFETCH(int, fault);
        QFETCH(bool, olderFile);
        QFETCH(long, stage);
        QFETCH(long, code);
        const bool needsMount = fault == ReadOnlyVolume || fault == FullVolume;
        TransferVolumes vol(fault == FullVolume ? "size=256k" : "");
        QVERIFY(vol.ok());
        if (needsMount && !vol.mounted())
            QSKIP(("needs private tmpfs mounts: " + vol.why()).c_str());

        const std::string bytes = pictureBytes(fault == FullVolume ? 1024 * 1024 : 50000, 4);
        const std::string older = pictureBytes(3000, 5);
        if (fault != MissingSource)
            QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0004.JPG", bytes));
        const std::string drawer = fault == MissingDrawer ? "/2025-12-24" : "/2025-12-23";
        if (fault != MissingDrawer)
            QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + drawer)));
        if (olderFile)
            QVERIFY(testsupport::writeFile(vol.dlHost() + drawer + "/ABC_0004.JPG", older));
        const std::string before = filesBelow(vol.dlHost());
        if (fault == ReadOnlyVolume)
            QVERIFY(vol.remountReadOnly(false));
        if (fault == ReadBackMismatch) {
            transfer::readBackTamper = flipOneByte;
            tamperOnce = true;
        }

        const std::string src = TransferVolumes::below(vol.camRoot(), "IMG_0004.JPG");
        const std::string dst = TransferVolumes::below(vol.dlRoot(), drawer.substr(1) + "/ABC_0004.JPG");
        QCOMPARE(failureOf(copy(src, dst)), failure(stage, code));

        QCOMPARE(filesBelow(vol.dlHost()), before);
        if (olderFile)
            QVERIFY(testsupport::readFile(vol.dlHost() + drawer + "/ABC_0004.JPG") == older);
        if (fault != MissingSource)
            QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0004.JPG") == bytes);
    }

    // Each safety step made to fail on its own: the copy does not count, its failure stage
    // and code are shown, nothing stands under the target name and no temporary file is
    // left.
    void safetyStepFails_data() { addSafetyStepRows(); }
    void safetyStepFails()
    {
        const SafetyStep step = fetchSafetyStep();
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(50000, 9);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0009.JPG", bytes));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        const std::string src = TransferVolumes::below(vol.camRoot(), "IMG_0009.JPG");
        const std::string dst = TransferVolumes::below(vol.dlRoot(), "2025-12-24/ABC_0009.JPG");
        testsupport::FaultInjector faults;
        armSafetyStep(faults, step);

        QCOMPARE(failureOf(copy(src, dst)), failure(3, step.code));

        QVERIFY(faults.failed(step.kind >= 0 ? CallKind(step.kind) : CallKind::Read) >= 1);
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
        QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0009.JPG") == bytes);
    }

    // What a real call may report without anything being wrong, made to come after the real
    // call: the copy goes on as after the system's own result and lands whole. An interrupted
    // read or write is repeated, a short one continued, EINVAL of an fsync or early write-back
    // (a file system without them) taken as nothing to flush.
    void resultsTakenInStride_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("afterOpen"); // > 0: nth counts from this open on
        QTest::addColumn<int>("nth");
        QTest::addColumn<long>("bytes"); // -1: the call reports err; else it moves at most this many
        QTest::addColumn<int>("err");
        const int read = int(CallKind::Read), write = int(CallKind::Write);
        QTest::newRow("camera read interrupted") << read << 1 << 1 << -1L << EINTR;
        QTest::newRow("camera read interrupted later") << read << 1 << 3 << -1L << EINTR;
        QTest::newRow("short camera read") << read << 1 << 2 << 1000L << 0;
        QTest::newRow("write interrupted") << write << 0 << 2 << -1L << EINTR;
        QTest::newRow("short write") << write << 0 << 1 << 4097L << 0;
        QTest::newRow("write of one byte") << write << 0 << 3 << 1L << 0;
        QTest::newRow("read-back interrupted") << read << 3 << 1 << -1L << EINTR;
        QTest::newRow("short read-back") << read << 3 << 2 << 1234L << 0;
        QTest::newRow("fsync of the copy: nothing to flush")
            << int(CallKind::Fsync) << 0 << 1 << -1L << EINVAL;
        QTest::newRow("early write-back not known here")
            << int(CallKind::Writeback) << 0 << 2 << -1L << EINVAL;
        QTest::newRow("early write-back not supported")
            << int(CallKind::Writeback) << 0 << 1 << -1L << EOPNOTSUPP;
        QTest::newRow("fsync of the drawer: nothing to flush")
            << int(CallKind::SyncDir) << 0 << 1 << -1L << EINVAL;
    }
    void resultsTakenInStride()
    {
        QFETCH(int, kind);
        QFETCH(int, afterOpen);
        QFETCH(int, nth);
        QFETCH(long, bytes);
        QFETCH(int, err);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string picture = pictureBytes(3 * 1024 * 1024 + 7, 14);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0014.JPG", picture));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        int altered = 0;
        {
            testsupport::FaultInjector faults;
            auto arm = [&faults, kind, bytes, err](int at) {
                if (bytes < 0)
                    faults.replaceAt(CallKind(kind), at, -1, err);
                else
                    faults.shortenAt(CallKind(kind), at, size_t(bytes));
            };
            if (afterOpen > 0)
                faults.onCall(CallKind::Open, afterOpen,
                              [&faults, arm, kind, nth] { arm(faults.calls(CallKind(kind)) + nth); });
            else
                arm(nth);
            QCOMPARE(failureOf(copy(TransferVolumes::below(vol.camRoot(), "IMG_0014.JPG"),
                                    TransferVolumes::below(vol.dlRoot(), "2025-12-24/ABC_0014.JPG"))),
                     std::string());
            altered = faults.altered(CallKind(kind));
        }
        QCOMPARE(altered, 1);
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_0014.JPG") == picture);
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/ABC_0014.JPG"));
        QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0014.JPG") == picture);
    }

    // The flushed copy is read back from the medium, not from the cache that still holds what
    // was written: when its read-back is opened, none of its pages is in the cache (then the
    // kernel is asked to read it ahead). Needs a disk's file system (tmpfs keeps every page).
    void readBackComesFromTheMedium()
    {
        QTemporaryDir disk(QStringLiteral("/var/tmp/bildfuchs-cache-XXXXXX"));
        if (!disk.isValid())
            QSKIP("no temporary folder in /var/tmp, where the tests expect a disk");
        const std::string base = disk.path().toStdString();
        const std::string why = whyNoDroppableCache(base);
        if (!why.empty())
            QSKIP(("cannot watch the read-back's cache: " + why).c_str());
        QVERIFY(QDir().mkpath(QString::fromStdString(base + "/CAM")));
        QVERIFY(QDir().mkpath(QString::fromStdString(base + "/DL/2025-12-24")));
        const std::string picture = pictureBytes(2 * 1024 * 1024 + 5, 17);
        QVERIFY(testsupport::writeFile(base + "/CAM/IMG_0017.JPG", picture));
        const std::string temp = base + "/DL/2025-12-24/.ABC_0017.JPG.bildfuchs-part-CACHE1";
        transfer::tempTag = cacheTag;
        long beforeFlush = -2, atReadBack = -2;
        {
            testsupport::FaultInjector faults;
            faults.onCall(CallKind::Fsync, 1, [&] { beforeFlush = residentPages(temp); });
            // open 3: the read-back, after the flush, the cache drop and the close
            faults.onCall(CallKind::Open, 3, [&] { atReadBack = residentPages(temp); });
            QCOMPARE(failureOf(copy(base + "/CAM/IMG_0017.JPG", base + "/DL/2025-12-24/ABC_0017.JPG")),
                     std::string());
        }
        QVERIFY2(beforeFlush > 0, "the copy was in the cache before its flush");
        QCOMPARE(atReadBack, 0L);
        QVERIFY(testsupport::readFile(base + "/DL/2025-12-24/ABC_0017.JPG") == picture);
        QCOMPARE(filesBelow(base + "/DL"), std::string("2025-12-24/ABC_0017.JPG"));
    }

    // A temporary name that is taken is never opened: the next name is tried, and the file
    // that holds the taken one stays as it was.
    void takenTemporaryNameIsRetried()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(30000, 10);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0010.JPG", bytes));
        const std::string drawer = vol.dlHost() + "/2025-12-24";
        QVERIFY(QDir().mkpath(QString::fromStdString(drawer)));
        const std::string taken = drawer + "/.ABC_0010.JPG.bildfuchs-part-AAAAAA";
        QVERIFY(testsupport::writeFile(taken, "someone else's"));
        tags = {"AAAAAA", "BBBBBB"};
        transfer::tempTag = nextTag;
        testsupport::FaultInjector faults;

        QCOMPARE(failureOf(copy(TransferVolumes::below(vol.camRoot(), "IMG_0010.JPG"),
                                TransferVolumes::below(vol.dlRoot(), "2025-12-24/ABC_0010.JPG"))),
                 std::string());
        QVERIFY(tags.empty());
        QCOMPARE(faults.calls(CallKind::Open), 4); // source, two tries, read-back
        QCOMPARE(testsupport::readFile(taken), std::string("someone else's"));
        QVERIFY(testsupport::readFile(drawer + "/ABC_0010.JPG") == bytes);
        QCOMPARE(filesBelow(vol.dlHost()),
                 std::string("2025-12-24/.ABC_0010.JPG.bildfuchs-part-AAAAAA\n2025-12-24/ABC_0010.JPG"));
    }

    // A write-protected file under the target name is not replaced: it stays as it is and
    // the picture takes the next free name. Root may write every file, so this runs in the
    // unprivileged pass.
    void keepsWriteProtectedOlderFile()
    {
        if (geteuid() == 0)
            QSKIP("root may write every file; the unprivileged pass runs this");
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0011.JPG", pictureBytes(20000, 11)));
        const std::string older = pictureBytes(5000, 12);
        const std::string target = vol.dlHost() + "/ABC_0011.JPG";
        QVERIFY(testsupport::writeFile(target, older));
        QCOMPARE(chmod(target.c_str(), 0444), 0);

        QCOMPARE(failureOf(copy(TransferVolumes::below(vol.camRoot(), "IMG_0011.JPG"),
                                TransferVolumes::below(vol.dlRoot(), "ABC_0011.JPG"))),
                 std::string());
        QVERIFY(testsupport::readFile(target) == older);
        QVERIFY(testsupport::readFile(vol.dlHost() + "/ABC_0011-2.JPG") == pictureBytes(20000, 11));
        QCOMPARE(filesBelow(vol.dlHost()), std::string("ABC_0011-2.JPG\nABC_0011.JPG"));
    }

    // A copy onto its own source would leave one file for a picture that the delete run
    // then removes from the camera.
    void refusesCopyOntoItself()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(20000, 6);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0006.JPG", bytes));
        const std::string path = vol.camHost() + "/IMG_0006.JPG";
        QCOMPARE(copy(path, path).stage, 2L);
        QVERIFY(testsupport::readFile(path) == bytes);
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0006.JPG"));
    }

    // A drawer standing under the target name is not replaced: stage 2, wrong type, and
    // the text says that a folder stands there.
    void refusesDrawerAsTarget()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(20000, 7);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0007.JPG", bytes));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24/IMG_0007.JPG")));
        const std::string before = filesBelow(vol.dlHost());
        const std::string src = TransferVolumes::below(vol.camRoot(), "IMG_0007.JPG");
        const std::string dst = TransferVolumes::below(vol.dlRoot(), "2025-12-24/IMG_0007.JPG");
        QCOMPARE(failureOf(copy(src, dst)), failure(2, 212, "Unter dem Zielnamen steht ein Ordner"));
        QCOMPARE(filesBelow(vol.dlHost()), before);
        QVERIFY(QFileInfo(QString::fromStdString(vol.dlHost() + "/2025-12-24/IMG_0007.JPG")).isDir());
    }

    // A copy counts only when it is whole: the camera's reads must bring exactly the size the
    // file had when it was opened, and the file must still have that size and time after the
    // last read. Else it fails with a text that gives both sizes, and nothing of it stays.
    void provesTheCopyWhole_data()
    {
        QTest::addColumn<int>("change"); // what happens to the camera file after it was opened
        QTest::addColumn<QString>("text");
        const long long size = 3 * 1024 * 1024 + 7;
        QTest::newRow("its reads end early")
            << 0 << QString::asprintf("Von der Kamera kamen nur %lld von %lld Bytes", 1048576LL, size);
        QTest::newRow("it grows") << 1
                                  << QString::asprintf(
                                         "Die Datei hat sich beim Lesen verändert (%lld Bytes, vorher %lld)",
                                         size + 10, size);
        QTest::newRow("it is written anew, same size")
            << 2
            << QString::asprintf("Die Datei hat sich beim Lesen verändert (%lld Bytes, vorher %lld)", size,
                                 size);
    }
    void provesTheCopyWhole()
    {
        QFETCH(int, change);
        QFETCH(QString, text);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const size_t size = 3 * 1024 * 1024 + 7;
        const std::string src = vol.camHost() + "/IMG_0001.JPG";
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", size, 21));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        testsupport::FaultInjector faults;
        // The temporary file is opened after the camera file's size was taken, before its reads.
        faults.onCall(CallKind::Open, 2, [&] {
            if (change == 0) // the second read finds the end
                faults.shortenAt(CallKind::Read, faults.calls(CallKind::Read) + 2, 0);
            if (change == 1)
                QVERIFY(testsupport::writeFile(src, pictureBytes(size + 10, 21)));
            if (change == 2) {
                const struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 5}};
                QVERIFY(::utimensat(AT_FDCWD, src.c_str(), later, 0) == 0);
            }
        });

        const transfer::CopyResult r = copy(src, vol.dlHost() + "/2025-12-24/ABC_0001.JPG");
        QCOMPARE(r.stage, 3L);
        char shown[256];
        QVERIFY(transfer::copyFailureText(r, shown, sizeof shown));
        QCOMPARE(QString::fromUtf8(shown), text);
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
    }

    // The print a copy takes of the camera file's first and last 64 KiB, from the bytes as
    // they were read, is what reading those spans again gives.
    void printOfTheCopiedBytes_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {0, 1, 65535, 65536, 65537, 100000, 131071, 131072, 131073, 3 * 1024 * 1024 + 7})
            QTest::newRow(qPrintable(QString("%1 bytes").arg(size))) << size;
    }
    void printOfTheCopiedBytes()
    {
        QFETCH(int, size);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(size_t(size), 22);
        const std::string src = vol.camHost() + "/IMG_0001.JPG";
        QVERIFY(testsupport::writeFile(src, bytes));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        const transfer::CopyResult r = copy(src, vol.dlHost() + "/2025-12-24/ABC_0001.JPG");
        QCOMPARE(failureOf(r), std::string());

        const size_t span = std::min(bytes.size(), transfer::PRINT_SPAN);
        QCOMPARE(r.print.head, checksumInChunks(bytes.substr(0, span), 4096));
        QCOMPARE(r.print.tail, checksumInChunks(bytes.substr(bytes.size() - span), 4096));
        platform::File file;
        QVERIFY(file.openHostRegular(src.c_str()));
        transfer::ContentPrint again;
        QCOMPARE(transfer::readPrint(file, size, copyBuffer.data(), copyBuffer.size(), again), 1);
        QVERIFY(again == r.print);
        // A file that has become shorter has no print of that size.
        if (size > 0) {
            QCOMPARE(transfer::readPrint(file, size + 1, copyBuffer.data(), copyBuffer.size(), again), 0);
        }
    }

    void checksumIgnoresChunking_data()
    {
        QTest::addColumn<int>("chunk");
        for (int chunk : {1, 7, 31, 32, 33, 4096, 16384})
            QTest::newRow(qPrintable(QString("chunks of %1").arg(chunk))) << chunk;
    }
    void checksumIgnoresChunking()
    {
        QFETCH(int, chunk);
        const std::string bytes = pictureBytes(100003, 7);
        QCOMPARE(checksumInChunks(bytes, size_t(chunk)), checksumInChunks(bytes, bytes.size()));
    }

    void checksumSeesEveryByteAndTheLength()
    {
        const std::string bytes = pictureBytes(70001, 8);
        const uint64_t whole = checksumInChunks(bytes, 16384);
        for (size_t at : {size_t(0), size_t(31), size_t(32), size_t(16384), size_t(69999), size_t(70000)}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ 0x80);
            QVERIFY2(checksumInChunks(changed, 16384) != whole, qPrintable(QString::number(at)));
        }
        std::string zeros;
        std::vector<uint64_t> seen;
        for (int n = 0; n <= 40; ++n, zeros.push_back('\0')) {
            uint64_t v = checksumInChunks(zeros, 16384);
            QVERIFY2(std::find(seen.begin(), seen.end(), v) == seen.end(), qPrintable(QString::number(n)));
            seen.push_back(v);
        }
    }
};

QTEST_GUILESS_MAIN(TestCopyFile)
#include "test_copyfile.moc"
