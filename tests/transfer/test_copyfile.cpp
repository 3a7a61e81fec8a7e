// The copy of one picture: contents, overwriting, the failure stages and what a failed
// copy leaves behind, the read-back check and its checksum.
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include "frame/requester.h"
#include "gui/myGUI.h"
#include "platform/doserror.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"
#include "transfer/checksum.h"
#include "transfer/transferfixture.h"
#include "transfer/transferseam.h"

using testsupport::CallKind;

namespace {

// The whole requester text a failed copy must show, built here so that a test can compare it in
// one go. FaultStr gives the middle line for the code, so the tests hold on to the code and not to
// its wording. copyError(205, "IMG_0004.JPG", 1) gives "Fehler 205 beim kopieren <IMG_0004.JPG>:",
// then the text for 205 and " [1]".
std::string copyError(long code, const char* name, long stage)
{
    return QString::asprintf("Fehler %ld beim kopieren <%s>:\n%s [%ld]", code, name, FaultStr(code), stage)
        .toStdString();
}

// Armed by the read-back rows of failureStages and used up by the first flip. cleanup() clears it
// as well, for a copy that failed before it read anything back.
bool tamperOnce = false;
// Hangs on transfer::readBackTamper and changes the lowest bit of the middle byte, once. The
// length stays the same, so only a look at the contents can notice it. With length 1 the byte at
// index 0 is hit; a call with length 0 leaves the flip armed for the next one.
void flipOneByte(unsigned char* data, long length)
{
    if (tamperOnce && length > 0) {
        data[length / 2] ^= 0x01;
        tamperOnce = false;
    }
}

// Feeds the bytes in pieces of chunk bytes, the last one cut to what is left: 100003 bytes in
// chunks of 4096 make 24 full pieces and one of 1699. Empty input makes no update at all and gives
// the value of a fresh sum. The chunk must not be 0 unless the input is empty too, or the loop
// would not end.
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
// Hangs on transfer::tempTag. The tag used is taken off the front, so what is left in tags tells a
// test how many names were asked for. The array holds six characters and the closing zero;
// snprintf cuts anything longer.
void nextTag(char tag[7])
{
    std::string t = tags.empty() ? "ZZZZZZ" : tags.front();
    if (!tags.empty())
        tags.erase(tags.begin());
    std::snprintf(tag, 7, "%s", t.c_str());
}

// What failureStages breaks. The first two come from leaving out a step of the set-up, the two
// volume faults need private mounts, and the last one uses the tamper hook.
enum Fault { MissingSource, MissingDrawer, ReadOnlyVolume, FullVolume, ReadBackMismatch };

} // namespace

// The tests call gb_GUI.CopyFile directly, without the picture list or the transfer loop, and
// judge it by three things: its result, the requesters recorded, and the files found on both
// volumes afterwards.
class TestCopyFile : public QObject {
    Q_OBJECT

private slots:
    // One buffer serves every copy of this class. If this check fails, Qt Test runs none of the
    // test functions.
    void initTestCase() { QVERIFY(gb_GUI.allocCopyBuffer()); }
    void cleanupTestCase() { gb_GUI.freeCopyBuffer(); }
    // Qt Test calls this after every function and every data row, also when a check has ended the
    // test early. The hooks are global, so without it a tampered read or a fixed tag would reach
    // into the next row.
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
        // The three sizes around 16384 catch a copy loop that is off by one at the end of a full
        // piece. The last row, 3145735 bytes, makes 192 full pieces of 16384 and a rest of 7.
        QTest::newRow("one byte less than the buffer") << 16383;
        QTest::newRow("exactly the buffer") << 16384;
        QTest::newRow("one byte more than the buffer") << 16385;
        QTest::newRow("a few MiB") << 3 * 1024 * 1024 + 7;
    }
    void copiesContents()
    {
        QFETCH(int, size);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(static_cast<size_t>(size), 1);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0001.JPG", bytes));
        // CopyFile does not make the drawer itself: without it the copy fails at stage 2, as the
        // row "missing download drawer" shows.
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        testsupport::RequesterRecorder rec;

        QVERIFY(gb_GUI.CopyFile((vol.camHost() + "/IMG_0001.JPG").c_str(),
                                (vol.dlHost() + "/2025-12-24/ABC_0001.JPG").c_str()));
        QVERIFY(rec.seen.empty());
        // The sizes are compared first because QCOMPARE prints both numbers when they differ,
        // while the QVERIFY on the contents could only say that it failed.
        QCOMPARE(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_0001.JPG").size(), bytes.size());
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_0001.JPG") == bytes);
        // The full list of files also shows that no temporary file was left beside the copy.
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/ABC_0001.JPG"));
        QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0001.JPG") == bytes);
    }

    void overwritesExistingDestination()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string fresh = pictureBytes(100, 2);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0002.JPG", fresh));
        // The older file is longer on purpose. Writing 100 bytes over it without cutting it would
        // leave 39900 old bytes behind, and the comparison below would fail.
        QVERIFY(testsupport::writeFile(vol.dlHost() + "/IMG_0002.JPG", pictureBytes(40000, 3)));
        testsupport::RequesterRecorder rec;

        QVERIFY(gb_GUI.CopyFile((vol.camHost() + "/IMG_0002.JPG").c_str(),
                                (vol.dlHost() + "/IMG_0002.JPG").c_str()));
        QVERIFY(rec.seen.empty());
        QVERIFY(testsupport::readFile(vol.dlHost() + "/IMG_0002.JPG") == fresh);
        QCOMPARE(filesBelow(vol.dlHost()), std::string("IMG_0002.JPG"));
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
        // Across these rows stage 1 stands for the camera file, stage 2 for the target before any
        // data goes there, and stage 3 for trouble while the data is written or read back.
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
        // Just these two faults need a volume of the test's own. The other rows go on when no
        // mount could be made.
        const bool needsMount = fault == ReadOnlyVolume || fault == FullVolume;
        // A picture of 1 MiB is four times what this volume holds, so it runs full in the middle
        // of the copy, while the older file of 3000 bytes still fits.
        TransferVolumes vol(fault == FullVolume ? "size=256k" : "");
        QVERIFY(vol.ok());
        if (needsMount && !vol.mounted())
            QSKIP(("needs private tmpfs mounts: " + vol.why()).c_str());

        const std::string bytes = pictureBytes(fault == FullVolume ? 1024 * 1024 : 50000, 4);
        const std::string older = pictureBytes(3000, 5);
        if (fault != MissingSource)
            QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0004.JPG", bytes));
        // For MissingDrawer this is a drawer that is named in the target path but not made.
        const std::string drawer = fault == MissingDrawer ? "/2025-12-24" : "/2025-12-23";
        if (fault != MissingDrawer)
            QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + drawer)));
        if (olderFile)
            QVERIFY(testsupport::writeFile(vol.dlHost() + drawer + "/ABC_0004.JPG", older));
        // Taken after the older file is written and before the fault is set, so the same list
        // after the copy means that nothing was added or lost.
        const std::string before = filesBelow(vol.dlHost());
        // The argument false picks the download volume, true the camera's. This has to follow the
        // writes above, which would fail on a read-only volume.
        if (fault == ReadOnlyVolume)
            QVERIFY(vol.remountReadOnly(false));
        if (fault == ReadBackMismatch) {
            transfer::readBackTamper = flipOneByte;
            tamperOnce = true;
        }
        testsupport::RequesterRecorder rec;

        const std::string src = TransferVolumes::below(vol.camRoot(), "IMG_0004.JPG");
        // below() gets a path relative to the volume root, so the leading slash goes:
        // "/2025-12-23" becomes "2025-12-23/ABC_0004.JPG".
        const std::string dst = TransferVolumes::below(vol.dlRoot(), drawer.substr(1) + "/ABC_0004.JPG");
        QVERIFY(!gb_GUI.CopyFile(src.c_str(), dst.c_str()));

        // The count comes first because a failed QCOMPARE leaves the function; seen[0] is then not
        // read from an empty list.
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, copyError(code, "IMG_0004.JPG", stage));
        QCOMPARE(rec.seen[0].buttons, std::string("_Ok"));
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
        testsupport::RequesterRecorder rec;
        // Made and armed after the set-up, so that the fault meets the copy and not the files the
        // test writes itself.
        testsupport::FaultInjector faults;
        armSafetyStep(faults, step);

        QVERIFY(!gb_GUI.CopyFile(src.c_str(), dst.c_str()));

        // Proves that the fault really struck; otherwise the copy might have failed for another
        // reason. A step with a negative kind has no call kind of its own and is looked for among
        // the failed reads.
        QVERIFY(faults.failed(step.kind >= 0 ? CallKind(step.kind) : CallKind::Read) >= 1);
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, copyError(step.code, "IMG_0009.JPG", 3));
        // The date drawer is still there, but filesBelow lists files and not empty drawers, so
        // nothing left means an empty string.
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
        QVERIFY(testsupport::readFile(vol.camHost() + "/IMG_0009.JPG") == bytes);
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
        // This must match the name the copy builds itself: a dot, the target name,
        // ".bildfuchs-part-" and the tag. If the two drift apart, the first try meets no taken
        // name and "BBBBBB" stays unused in tags.
        const std::string taken = drawer + "/.ABC_0010.JPG.bildfuchs-part-AAAAAA";
        QVERIFY(testsupport::writeFile(taken, "someone else's"));
        tags = {"AAAAAA", "BBBBBB"};
        transfer::tempTag = nextTag;
        testsupport::RequesterRecorder rec;
        testsupport::FaultInjector faults;

        QVERIFY(gb_GUI.CopyFile(TransferVolumes::below(vol.camRoot(), "IMG_0010.JPG").c_str(),
                                TransferVolumes::below(vol.dlRoot(), "2025-12-24/ABC_0010.JPG").c_str()));
        QVERIFY(rec.seen.empty());
        QVERIFY(tags.empty());
        QCOMPARE(faults.calls(CallKind::Open), 4); // source, two tries, read-back
        QCOMPARE(testsupport::readFile(taken), std::string("someone else's"));
        QVERIFY(testsupport::readFile(drawer + "/ABC_0010.JPG") == bytes);
        QCOMPARE(filesBelow(vol.dlHost()),
                 std::string("2025-12-24/.ABC_0010.JPG.bildfuchs-part-AAAAAA\n2025-12-24/ABC_0010.JPG"));
    }

    // A write-protected file under the target name is not replaced. Root may write every
    // file, so this runs in the unprivileged pass.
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
        // Replacing a file by a rename needs write permission on its folder, not on the file, so
        // this mode alone would not keep the older file from being replaced. Stage 2 below shows
        // the refusal comes before any data is written.
        QCOMPARE(chmod(target.c_str(), 0444), 0);
        testsupport::RequesterRecorder rec;

        QVERIFY(!gb_GUI.CopyFile(TransferVolumes::below(vol.camRoot(), "IMG_0011.JPG").c_str(),
                                 TransferVolumes::below(vol.dlRoot(), "ABC_0011.JPG").c_str()));
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, copyError(223, "IMG_0011.JPG", 2));
        QVERIFY(testsupport::readFile(target) == older);
        QCOMPARE(filesBelow(vol.dlHost()), std::string("ABC_0011.JPG"));
    }

    // A copy onto its own source would leave one file for a picture that the delete run
    // then removes from the camera.
    void refusesCopyOntoItself()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(20000, 6);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0006.JPG", bytes));
        testsupport::RequesterRecorder rec;
        const std::string path = vol.camHost() + "/IMG_0006.JPG";
        QVERIFY(!gb_GUI.CopyFile(path.c_str(), path.c_str()));
        QCOMPARE(rec.seen.size(), size_t(1));
        // Only the stage is pinned here, not the code. The next check matters most: a target
        // opened for writing before the two are compared would already have emptied the picture.
        QVERIFY(QString::fromStdString(rec.seen[0].body).endsWith("[2]"));
        QVERIFY(testsupport::readFile(path) == bytes);
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0006.JPG"));
    }

    // A drawer standing under the target name is not replaced: stage 2, wrong type.
    void refusesDrawerAsTarget()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string bytes = pictureBytes(20000, 7);
        QVERIFY(testsupport::writeFile(vol.camHost() + "/IMG_0007.JPG", bytes));
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24/IMG_0007.JPG")));
        const std::string before = filesBelow(vol.dlHost());
        testsupport::RequesterRecorder rec;
        const std::string src = TransferVolumes::below(vol.camRoot(), "IMG_0007.JPG");
        const std::string dst = TransferVolumes::below(vol.dlRoot(), "2025-12-24/IMG_0007.JPG");
        QVERIFY(!gb_GUI.CopyFile(src.c_str(), dst.c_str()));
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, copyError(212, "IMG_0007.JPG", 2));
        QCOMPARE(filesBelow(vol.dlHost()), before);
        // The list of files does not name an empty drawer, so it could not show that the drawer
        // was gone.
        QVERIFY(QFileInfo(QString::fromStdString(vol.dlHost() + "/2025-12-24/IMG_0007.JPG")).isDir());
    }

    void checksumIgnoresChunking_data()
    {
        QTest::addColumn<int>("chunk");
        // 31, 32 and 33 lie around a 32-byte boundary, and 7 cuts the input out of step with it.
        // With 100003 bytes every chunk but 1 leaves a shorter last piece, for instance 3 bytes
        // with chunks of 32.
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
        // The first byte, both sides of the 32-byte boundary, the first byte of the second chunk,
        // and the last two bytes. 70001 is 2187 times 32 and 17 more, so those last two lie in the
        // incomplete block at the end.
        for (size_t at : {size_t(0), size_t(31), size_t(32), size_t(16384), size_t(69999), size_t(70000)}) {
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ 0x80);
            QVERIFY2(checksumInChunks(changed, 16384) != whole, qPrintable(QString::number(at)));
        }
        std::string zeros;
        std::vector<uint64_t> seen;
        // Inputs of 0 to 40 zero bytes differ in nothing but their length, so 41 different sums
        // show that the length counts. The loop adds the next zero after its body, so n is the
        // length under test.
        for (int n = 0; n <= 40; ++n, zeros.push_back('\0')) {
            uint64_t v = checksumInChunks(zeros, 16384);
            QVERIFY2(std::find(seen.begin(), seen.end(), v) == seen.end(), qPrintable(QString::number(n)));
            seen.push_back(v);
        }
    }
};

// No window is made here, as the requesters go to the recorder, so a program object without a GUI
// is enough.
QTEST_GUILESS_MAIN(TestCopyFile)
#include "test_copyfile.moc"
