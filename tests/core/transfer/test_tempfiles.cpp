// The copy's temporary files: which names are theirs, and the sweep that removes the ones a
// killed run left behind, and nothing else.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtTest>

#include "platform/files.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"
#include "core/transfer/tempfiles.h"

using testsupport::CallKind;

namespace {

const char* const LEFTOVER = ".IMG_0001.JPG.bildfuchs-part-Ab3dE9";

// The clock the file times come from, a moment after the files made before it.
timespec nowAfterAPause()
{
    QThread::msleep(30);
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    QThread::msleep(30);
    return t;
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// What stands under a swept name.
enum Kind {
    Leftover,       // a plain file of ours, older than the start, held by nobody
    Newer,          // the same, written after the start
    HeldShared,     // held by a running copy (its shared lock)
    HeldExclusive,  // held by someone with an exclusive lock
    OtherName,      // a leftover's content under a name that is no temporary's
    Picture,        // a picture of the same age
    LinkToOld,      // a symbolic link with a temporary's name to an old plain file
    Folder,         // a folder with a temporary's name
    Fifo,           // a FIFO with a temporary's name
    SecondLink,     // a second name of a picture (a hard link) with a temporary's name
    OtherUsers,     // a leftover of another user
    WriteProtected, // a leftover in a folder this user may not write
};

} // namespace

class TestTempFiles : public QObject {
    Q_OBJECT

private slots:
    void namesOfTemporaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("a copy's") << LEFTOVER << true;
        QTest::newRow("one-letter picture name, digits") << ".x.bildfuchs-part-000000" << true;
        QTest::newRow("five characters") << ".IMG_0001.JPG.bildfuchs-part-Ab3dE" << false;
        QTest::newRow("seven characters") << ".IMG_0001.JPG.bildfuchs-part-Ab3dE9x" << false;
        QTest::newRow("a character outside the tag's") << ".IMG_0001.JPG.bildfuchs-part-Ab3-E9" << false;
        QTest::newRow("no leading dot") << "IMG_0001.JPG.bildfuchs-part-Ab3dE9" << false;
        QTest::newRow("no picture name") << ".bildfuchs-part-Ab3dE9" << false;
        QTest::newRow("another tag") << ".IMG_0001.JPG.bildfuchs-prt-Ab3dE9" << false;
        QTest::newRow("something after it") << ".IMG_0001.JPG.bildfuchs-part-Ab3dE9.JPG" << false;
        QTest::newRow("a picture") << "IMG_0001.JPG" << false;
        QTest::newRow("empty") << "" << false;
    }
    void namesOfTemporaries()
    {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QCOMPARE(transfer::isTempName(name.toUtf8().constData()), temporary);
    }

    // Only our own leftovers go: a plain file of ours with a temporary's name, older than
    // the start and held by nobody. Everything else stays as it was, unopened where it is
    // no plain file.
    void sweepsOnlyLeftovers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("our leftover") << int(Leftover) << true;
        QTest::newRow("newer than the start") << int(Newer) << false;
        QTest::newRow("held by a running copy") << int(HeldShared) << false;
        QTest::newRow("held with an exclusive lock") << int(HeldExclusive) << false;
        QTest::newRow("a name that is no temporary's") << int(OtherName) << false;
        QTest::newRow("a picture") << int(Picture) << false;
        QTest::newRow("a link to an old file") << int(LinkToOld) << false;
        QTest::newRow("a folder") << int(Folder) << false;
        QTest::newRow("a FIFO") << int(Fifo) << false;
        QTest::newRow("a second name of a picture") << int(SecondLink) << false;
        QTest::newRow("another user's") << int(OtherUsers) << false;
        QTest::newRow("in a folder we may not write") << int(WriteProtected) << false;
    }
    void sweepsOnlyLeftovers()
    {
        QFETCH(int, kind);
        QFETCH(bool, removed);
        if (kind == OtherUsers && geteuid() != 0)
            QSKIP("only root can make a file of another user");
        if (kind == WriteProtected && geteuid() == 0)
            QSKIP("root writes every folder: the unprivileged run takes this row");
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string dir = tmp.path().toStdString();
        const std::string name = kind == OtherName ? ".IMG_0001.JPG.bildfuchs-part-Ab3dE"
                                 : kind == Picture ? "IMG_0001.JPG"
                                                   : LEFTOVER;
        const std::string path = dir + "/" + name;
        const std::string old = dir + "/IMG_0002.JPG"; // a picture the link or second name is of
        timespec start{};
        if (kind == Newer)
            start = nowAfterAPause();
        switch (Kind(kind)) {
        case LinkToOld:
            QVERIFY(testsupport::writeFile(old, "picture"));
            QCOMPARE(symlink(old.c_str(), path.c_str()), 0);
            break;
        case SecondLink:
            QVERIFY(testsupport::writeFile(old, "picture"));
            QCOMPARE(link(old.c_str(), path.c_str()), 0);
            break;
        case Folder:
            QCOMPARE(mkdir(path.c_str(), 0755), 0);
            break;
        case Fifo:
            QCOMPARE(mkfifo(path.c_str(), 0644), 0);
            break;
        default:
            QVERIFY(testsupport::writeFile(path, "half a picture"));
            break;
        }
        if (kind == OtherUsers)
            QCOMPARE(chown(path.c_str(), 65533, 65533), 0);
        int holder = -1;
        if (kind == HeldShared || kind == HeldExclusive) {
            holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            QVERIFY(holder >= 0);
            QCOMPARE(flock(holder, kind == HeldShared ? LOCK_SH : LOCK_EX), 0);
        }
        if (kind != Newer)
            start = nowAfterAPause();
        if (kind == WriteProtected)
            QCOMPARE(chmod(dir.c_str(), 0555), 0);

        const long count = transfer::sweepTemporaries(dir.c_str(), start);
        if (kind == WriteProtected)
            chmod(dir.c_str(), 0755);
        if (holder >= 0)
            close(holder);
        QCOMPARE(count, removed ? 1L : 0L);
        QCOMPARE(exists(path), !removed);
        if (kind == LinkToOld || kind == SecondLink)
            QCOMPARE(testsupport::readFile(old), std::string("picture"));
        if (!removed &&
            (kind == Leftover || kind == Newer || kind == HeldShared || kind == HeldExclusive ||
             kind == OtherName || kind == Picture || kind == OtherUsers || kind == WriteProtected))
            QCOMPARE(testsupport::readFile(path), std::string("half a picture"));
    }

    // Of several names in one folder exactly the leftovers go.
    void sweepsAFolderOfMany()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string dir = tmp.path().toStdString();
        for (const char* n : {".IMG_0001.JPG.bildfuchs-part-aaaaaa", ".IMG_0001.JPG.bildfuchs-part-bbbbbb",
                              ".IMG_0002.JPG.bildfuchs-part-cccccc", "IMG_0001.JPG", ".hidden"})
            QVERIFY(testsupport::writeFile(dir + "/" + n, n));
        const timespec start = nowAfterAPause();
        QVERIFY(testsupport::writeFile(dir + "/.IMG_0003.JPG.bildfuchs-part-dddddd", "running"));
        QCOMPARE(transfer::sweepTemporaries(dir.c_str(), start), 3L);
        QDir d(tmp.path());
        QCOMPARE(d.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{".IMG_0003.JPG.bildfuchs-part-dddddd", ".hidden", "IMG_0001.JPG"}));
    }

    // Another file put under the leftover's name while the sweep takes its lock: the name
    // is no longer the file that was looked at, and the new file stays.
    void keepsAFileThatTookTheName()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string dir = tmp.path().toStdString();
        const std::string path = dir + "/" + LEFTOVER;
        const std::string other = dir + "/IMG_0009.JPG";
        QVERIFY(testsupport::writeFile(path, "half a picture"));
        QVERIFY(testsupport::writeFile(other, "another file"));
        const timespec start = nowAfterAPause();
        long count = -1;
        {
            testsupport::FaultInjector faults;
            faults.onCall(CallKind::Lock, 1, [&] { std::rename(other.c_str(), path.c_str()); });
            count = transfer::sweepTemporaries(dir.c_str(), start);
            QCOMPARE(faults.calls(CallKind::Lock), 1);
        }
        QCOMPARE(count, 0L);
        QCOMPARE(testsupport::readFile(path), std::string("another file"));
    }

    // A step of the sweep that fails keeps the file; the sweep goes on with the next name.
    void keepsWhatItCannotTake_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("err");
        QTest::newRow("the look") << int(CallKind::Stat) << EIO;
        QTest::newRow("the opening") << int(CallKind::Open) << EACCES;
        QTest::newRow("the lock") << int(CallKind::Lock) << ENOLCK;
        QTest::newRow("the unlink") << int(CallKind::Unlink) << EACCES;
    }
    void keepsWhatItCannotTake()
    {
        QFETCH(int, kind);
        QFETCH(int, err);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string dir = tmp.path().toStdString();
        QVERIFY(testsupport::writeFile(dir + "/" + LEFTOVER, "half a picture"));
        const timespec start = nowAfterAPause();
        long count = -1;
        {
            testsupport::FaultInjector faults;
            faults.failFrom(CallKind(kind), 1, err);
            count = transfer::sweepTemporaries(dir.c_str(), start);
            QVERIFY(faults.failed(CallKind(kind)) >= 1);
        }
        QCOMPARE(count, 0L);
        QCOMPARE(testsupport::readFile(dir + "/" + LEFTOVER), std::string("half a picture"));
    }

    // A folder that cannot be listed, or is not there, is left alone.
    void leavesAnUnlistableFolder()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QCOMPARE(transfer::sweepTemporaries((tmp.path() + "/missing").toUtf8().constData(), nowAfterAPause()),
                 0L);
    }
};

QTEST_GUILESS_MAIN(TestTempFiles)
#include "test_tempfiles.moc"
