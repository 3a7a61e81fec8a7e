// The transfer loop and the transfer command on real camera and download folders: paths,
// date drawers, the stop at a failed copy, the deletion and its failures, the messages.
#include <cerrno>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include "frame/requester.h"
#include "gui/mainwindow.h"
#include "gui/myGUI.h"
#include "platform/doserror.h"
#include "piclist/piclistmodel.h"
#include "platform/files.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"
#include "transfer/transferfixture.h"
#include "transfer/transferseam.h"

namespace {

// Filled by recordState through transfer::stateObserver and emptied by init(), so it holds the
// switches of one test.
std::vector<std::string> stateChanges;
void recordState(const char* what, bool on)
{
    stateChanges.push_back(std::string(what) + (on ? " on" : " off"));
}
// What one doCopy must report, in this order: the state switched on first is switched back last,
// so "busy" covers the whole run. The whole list is compared, so a switch that is missing, doubled
// or out of order fails the test. The same four are expected after success, after a failed copy
// and with nothing to transfer.
const std::vector<std::string> idleRestored{"busy on", "copy off", "copy on", "busy off"};

// The message of the failed copy as the loop passes it on: the camera's file name, the code with
// its text, and the stage in brackets.
std::string copyError(long code, const char* name, long stage)
{
    return QString::asprintf("Fehler %ld beim kopieren <%s>:\n%s [%ld]", code, name, FaultStr(code), stage)
        .toStdString();
}

// The deletion gives one message for a whole run: how many pictures stayed, the name of the first
// and its reason. The reason comes from the code unless text is given; then the code is not used,
// which is why keepsASwappedCard passes 0.
std::string deleteError(long count, const char* name, long code, const char* text = nullptr)
{
    return QString::asprintf("%ld Bilder konnten nicht von der Kamera gelöscht werden.\nDas erste: <%s>\n%s",
                             count, name, text ? text : baueErrorStr(code))
        .toStdString();
}

// The reason used when no system call failed but the file found under the name is not the one that
// was copied.
const char* const NOT_THE_COPIED = "Die Datei auf der Kamera ist nicht die kopierte";

// The closing message. Its second line appears as soon as one of the two counts is above 0 and
// then names both: summary(2, true, 0, 2) ends with "Davon waren 0 schon im Download-Ordner, 2
// unter neuem Namen gespeichert."
std::string summary(long n, bool deleted, long already = 0, long renamed = 0)
{
    std::string s =
        "Alle " + std::to_string(n) + " Bilder wurden kopiert" + (deleted ? " und gelöscht." : ".");
    if (already > 0 || renamed > 0)
        s += "\nDavon waren " + std::to_string(already) + " schon im Download-Ordner, " +
             std::to_string(renamed) + " unter neuem Namen gespeichert.";
    return s;
}

// Gives the listed entry the identity of the camera file, as a proven copy does.
bool markCopied(const std::string& name, const std::string& hostPath)
{
    // Takes the first entry of that name. This lets a test run LOOP_delete without a copy before
    // it; the result is false when no entry has the name or no identity could be read, so callers
    // check it.
    for (size_t i = 0; i < gb_GUI.liste().size(); ++i) {
        PicEntry* e = gb_GUI.liste().at(i);
        if (name == e->column(COL_NAME)) {
            e->copied = platform::IdentityOf(hostPath.c_str(), e->copiedId);
            return e->copied;
        }
    }
    return false;
}

// The target as the list shows it at this moment. After a run this may be another name than the
// one the entry was made with. Empty when no entry has the name.
std::string targetOf(const std::string& name)
{
    for (size_t i = 0; i < gb_GUI.liste().size(); ++i) {
        if (name == gb_GUI.liste().at(i)->column(COL_NAME))
            return gb_GUI.liste().at(i)->column(COL_DEST);
    }
    return {};
}

// Both values are needed to show that a file was left alone: a new file put in its place has
// another inode, and writing into the old one moves its time.
struct FileState {
    ino_t ino = 0;
    timespec mtime{};
};
// The result of stat is not looked at, so the caller has to name a file that exists.
FileState fileState(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}
bool sameState(const FileState& a, const FileState& b)
{
    return a.ino == b.ino && a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// It stands first in the expected messages of a run that offers the deletion, before any report of
// failed deletions and before the summary.
const char* const DELETE_QUESTION =
    "Bilder wurden korrekt kopiert.\nSollen sie jetzt von der Kamera gelöscht werden ?";

// The names in list order. Pictures deleted from the camera leave the list, so this is compared
// beside the files on the camera.
std::vector<std::string> namesInList()
{
    std::vector<std::string> names;
    for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
        names.push_back(gb_GUI.liste().at(i)->column(COL_NAME));
    return names;
}

// The texts in the order they were shown. Comparing the whole list also proves that no further
// requester came up.
std::vector<std::string> bodies(const testsupport::RequesterRecorder& rec)
{
    std::vector<std::string> all;
    for (const auto& r : rec.seen)
        all.push_back(r.body);
    return all;
}

// The same size and seed give the same bytes again, so a test need not keep the contents: it calls
// pictureBytes with the two numbers once more and compares.
bool writePicture(const std::string& dir, const std::string& name, size_t size, unsigned seed)
{
    return testsupport::writeFile(dir + "/" + name, pictureBytes(size, seed));
}

} // namespace

// The tests fill the global list, point gb_GUI at a camera and a download folder, and then run
// either one pass with doLoop or the whole command with doCopy. The messages, the files on both
// sides, the list and the state log are checked against each other, because a deletion must follow
// from a proven copy.
class TestTransferLoop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(gb_GUI.allocCopyBuffer());
        transfer::stateObserver = recordState;
    }
    void cleanupTestCase()
    {
        transfer::stateObserver = nullptr;
        gb_GUI.freeCopyBuffer();
    }
    // Called before every function and every data row. The list and the deletion option belong to
    // the global gb_GUI, so without this a row would start with the pictures and the choice of the
    // one before it. A test that wants the deletion offered turns it on itself.
    void init()
    {
        gb_GUI.liste().clear();
        stateChanges.clear();
        gb_GUI.setDelpic(false);
    }
    void cleanup() { gb_GUI.liste().clear(); }

    // The destination is the download path joined with the target name; the date drawer
    // is made when it is missing, the copy lands whole.
    void joinsPathsAndMakesDateDrawer_data()
    {
        QTest::addColumn<QString>("camDrawer");
        QTest::addColumn<QString>("dlDrawer");
        // An empty drawer name stands for the volume root itself, where joining the parts is
        // easiest to get wrong by one slash.
        QTest::newRow("download at the volume root") << "DCIM"
                                                     << "";
        QTest::newRow("download below the root") << "DCIM"
                                                 << "Fotos";
        QTest::newRow("camera at the volume root") << ""
                                                   << "Fotos";
        QTest::newRow("both two levels down") << "DCIM/100CANON"
                                              << "Fotos/Urlaub";
    }
    void joinsPathsAndMakesDateDrawer()
    {
        QFETCH(QString, camDrawer);
        QFETCH(QString, dlDrawer);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string cam = camDrawer.toStdString(), dl = dlDrawer.toStdString();
        const std::string camDir = vol.camHost() + (cam.empty() ? "" : "/" + cam);
        const std::string dlDir = vol.dlHost() + (dl.empty() ? "" : "/" + dl);
        QVERIFY(QDir().mkpath(QString::fromStdString(camDir)));
        // The download folder is made, but not the date drawer in it: making that one is the
        // loop's work, as CopyFile alone fails without it.
        QVERIFY(QDir().mkpath(QString::fromStdString(dlDir)));
        QVERIFY(writePicture(camDir, "IMG_1234.JPG", 30000, 11));
        gb_GUI.setCamDrawer(TransferVolumes::below(vol.camRoot(), cam));
        gb_GUI.setDownloadDrawer(TransferVolumes::below(vol.dlRoot(), dl));
        // The target has another name than the camera file, so mixing up the two columns would
        // show in the list of files below.
        addEntry("IMG_1234.JPG", "2025-12-24/ABC_1234.JPG", true);
        testsupport::RequesterRecorder rec;

        // doLoop gives false when the pass went through and true when a picture failed. The number
        // is the count of pictures to transfer and comes back in the gauge text as "von 1".
        QVERIFY(!gb_GUI.doLoop(LOOP_copy, 1));
        QVERIFY(rec.seen.empty());
        // A single pass leaves its last text in the gauge; the whole command ends with an empty
        // one, as the next test shows.
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string("1 von 1 kopiert"));
        QVERIFY(testsupport::readFile(dlDir + "/2025-12-24/ABC_1234.JPG") == pictureBytes(30000, 11));
        QCOMPARE(filesBelow(dlDir), std::string("2025-12-24/ABC_1234.JPG"));
    }

    // The default target "<date>/<camera name>": several pictures of one day share one
    // date drawer, each under its own name; the summary follows.
    void storesEachPictureOfADay()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        // Three pictures share one day and the fourth lies on the next. Numbering or overwriting
        // within a day would show in the first drawer, a drawer kept from the picture before in
        // the second.
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"};
        const char* dates[] = {"2025-12-24", "2025-12-24", "2025-12-24", "2025-12-25"};
        for (unsigned i = 0; i < 4; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 20000 + i * 5000, 20 + i));
            PicEntry* entry = gb_GUI.CreateEntry(dates[i], names[i], "", "1", dates[i]);
            QVERIFY(entry);
            // The entry joins date and camera name by itself, here "2025-12-24/IMG_0001.JPG" for
            // the first picture.
            QCOMPARE(std::string(entry->column(COL_DEST)), std::string(dates[i]) + "/" + names[i]);
            entry->checked = true;
        }
        useVolumes(vol);
        testsupport::RequesterRecorder rec;

        gb_GUI.doCopy();
        QCOMPARE(bodies(rec), std::vector<std::string>{"Alle 4 Bilder wurden kopiert."});
        QCOMPARE(rec.seen[0].buttons, std::string("_Ok"));
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG\n"
                                                       "2025-12-24/IMG_0003.JPG\n2025-12-25/IMG_0004.JPG"));
        for (unsigned i = 0; i < 4; ++i) {
            // The sizes run from 20000 to 35000 and the seeds from 20 to 23, so no two pictures
            // are alike and contents stored under a wrong name would be found.
            QVERIFY(testsupport::readFile(vol.dlHost() + "/" + dates[i] + "/" + names[i]) ==
                    pictureBytes(20000 + i * 5000, 20 + i));
        }
        // The deletion option is off, so the copied pictures stay in the list.
        QCOMPARE(namesInList().size(), size_t(4));
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string());
        QCOMPARE(stateChanges, idleRestored);
    }

    // A download volume too small for the second of three pictures: the walk stops there.
    void stopsAtTheFirstFailedCopy_data()
    {
        QTest::addColumn<bool>("wholeCommand");
        QTest::newRow("transfer loop") << false;
        QTest::newRow("transfer command with deletion") << true;
    }
    void stopsAtTheFirstFailedCopy()
    {
        QFETCH(bool, wholeCommand);
        // The first picture of 64 KiB fits, the second of 2 MiB cannot, and the third would fit
        // again. If the walk went on after the failure, IMG_0003.JPG would turn up in the download
        // drawer.
        TransferVolumes vol("size=1m");
        BF_NEED_MOUNTS(vol);
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 64 * 1024, 31));
        QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 2 * 1024 * 1024, 32));
        QVERIFY(writePicture(vol.camHost(), "IMG_0003.JPG", 64 * 1024, 33));
        for (const char* n : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
            addEntry(n, (std::string("2025-12-24/") + n).c_str(), true);
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        // Ja to anything asked: if the deletion were offered after a failed copy, the camera files
        // would go and the checks below would see it.
        rec.answers = {1, 1, 1};

        if (wholeCommand) {
            gb_GUI.doCopy();
            QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string());
            QCOMPARE(stateChanges, idleRestored);
        } else {
            QVERIFY(gb_GUI.doLoop(LOOP_copy, 3));
            // The gauge counts finished copies, so the picture that failed is not in it.
            QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string("1 von 3 kopiert"));
        }
        // A single message, so neither the deletion question nor a summary follows the failure.
        QCOMPARE(bodies(rec), std::vector<std::string>{copyError(221, "IMG_0002.JPG", 3)});
        // The picture copied before the failure stays, and nothing of the broken copy does.
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG"));
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/IMG_0001.JPG") ==
                pictureBytes(64 * 1024, 31));
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG\nIMG_0003.JPG"));
        QCOMPARE(namesInList().size(), size_t(3));
    }

    // The deletion question and what each answer does; unticked pictures stay anyway.
    void deletesOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        // The answer is Ja here although nothing may be asked, so a question shown by mistake
        // would also delete files.
        QTest::newRow("option off") << false << 1 << false;
        QTest::newRow("answer Nein") << true << 0 << false;
        QTest::newRow("answer Ja") << true << 1 << true;
    }
    void deletesOnlyWhenAsked()
    {
        QFETCH(bool, option);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        for (unsigned i = 1; i <= 3; ++i) {
            const std::string n = "IMG_000" + std::to_string(i) + ".JPG";
            QVERIFY(writePicture(vol.camHost(), n, 10000 * i, 40 + i));
            // The second picture is not ticked. It must be missing from the download drawer, stay
            // on the camera and in the list, and not be counted, hence the "2" in the summary.
            addEntry(n.c_str(), ("2025-12-24/" + n).c_str(), i != 2);
        }
        useVolumes(vol);
        gb_GUI.setDelpic(option);
        testsupport::RequesterRecorder rec;
        // 1 is the left button, Ja, and 0 the right one, Nein. The second answer closes the
        // summary, which has just "_Ok"; with the option off the summary comes first and takes the
        // first answer.
        rec.answers = {static_cast<unsigned long>(answer), 0};

        gb_GUI.doCopy();
        // The question is expected before the summary, since the summary says whether the pictures
        // were deleted.
        std::vector<std::string> expected;
        if (option)
            expected.push_back(DELETE_QUESTION);
        expected.push_back(deleted ? "Alle 2 Bilder wurden kopiert und gelöscht."
                                   : "Alle 2 Bilder wurden kopiert.");
        QCOMPARE(bodies(rec), expected);
        if (option)
            QCOMPARE(rec.seen[0].buttons, std::string("_Ja|_Nein"));
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0003.JPG"));
        if (deleted) {
            QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0002.JPG"));
            QCOMPARE(namesInList(), std::vector<std::string>{"IMG_0002.JPG"});
        } else {
            QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG\nIMG_0003.JPG"));
            QCOMPARE(namesInList().size(), size_t(3));
        }
        QCOMPARE(stateChanges, idleRestored);
    }

    // A safety step of the copy fails: the run stops there, the failure is the only
    // message, no deletion is offered, the camera file stays and no copy is left.
    void failedSafetyStepOffersNoDeletion_data() { addSafetyStepRows(); }
    // The same steps that test_copyfile breaks for a single copy, here with the deletion turned on
    // and Ja ready as the answer, to show that the whole command keeps the camera file.
    void failedSafetyStepOffersNoDeletion()
    {
        const SafetyStep step = fetchSafetyStep();
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 20000, 61));
        addEntry("IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        gb_GUI.setCamDrawer(vol.camRoot());
        gb_GUI.setDownloadDrawer(vol.dlRoot());
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 1, 1};
        {
            // The inner block ends the injector before the checks below read the folders and files
            // themselves.
            testsupport::FaultInjector faults;
            armSafetyStep(faults, step);
            gb_GUI.doCopy();
        }
        QCOMPARE(bodies(rec), std::vector<std::string>{copyError(step.code, "IMG_0001.JPG", 3)});
        // The date drawer may stand, but there is no file in it, neither under the target name nor
        // under a temporary one.
        QCOMPARE(filesBelow(vol.dlHost()), std::string());
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG"));
        QCOMPARE(namesInList().size(), size_t(1));
        QCOMPARE(stateChanges, idleRestored);
    }

    // A camera that may not be written: nothing can be deleted, so every entry stays, the
    // user is told, and the summary does not claim a deletion. A read-only volume needs a
    // private mount; a write-protected drawer means nothing to root, so the unprivileged
    // pass runs that row.
    void reportsFailedDeletions_data()
    {
        QTest::addColumn<bool>("readOnlyVolume");
        QTest::addColumn<long>("code");
        QTest::newRow("read-only camera volume") << true << 214L;
        QTest::newRow("write-protected camera drawer") << false << 223L;
    }
    void reportsFailedDeletions()
    {
        QFETCH(bool, readOnlyVolume);
        QFETCH(long, code);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        if (readOnlyVolume && !vol.mounted())
            QSKIP(("needs private tmpfs mounts: " + vol.why()).c_str());
        if (!readOnlyVolume && geteuid() == 0)
            QSKIP("root may delete every file; the unprivileged pass runs this");
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 12000, 51));
        QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 13000, 52));
        // This comes after the pictures are written. In the other row the camera drawer gets mode
        // 0555: removing a file needs write permission on its folder, so the deletion fails while
        // the copy can still read the pictures.
        if (readOnlyVolume)
            QVERIFY(vol.remountReadOnly(true));
        else
            QCOMPARE(chmod(vol.camHost().c_str(), 0555), 0);
        addEntry("IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        addEntry("IMG_0002.JPG", "2025-12-24/IMG_0002.JPG", true);
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 0, 0};

        gb_GUI.doCopy();
        // Done before the first check, because a failed check leaves the function and the
        // write-protected drawer could then not be cleared away. On the read-only volume the call
        // fails, which does no harm as its result is not used.
        chmod(vol.camHost().c_str(), 0755);
        // Two failed deletions give one requester with the count 2, and the summary after it ends
        // without "und gelöscht". The copies themselves count as done.
        QCOMPARE(bodies(rec), (std::vector<std::string>{DELETE_QUESTION, deleteError(2, "IMG_0001.JPG", code),
                                                        "Alle 2 Bilder wurden kopiert."}));
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG"));
        QCOMPARE(namesInList(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0002.JPG"));
        QCOMPARE(stateChanges, idleRestored);
    }

    // Nothing to transfer: one message, the gauge as it was.
    void nothingToTransfer_data()
    {
        QTest::addColumn<bool>("withEntry");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << false << "Es ist kein Bild auf der Kamera vorhanden.";
        QTest::newRow("nothing ticked") << true << "Es ist kein Bild ausgewählt zum Übertragen.";
    }
    void nothingToTransfer()
    {
        QFETCH(bool, withEntry);
        QFETCH(QString, message);
        // No file of this name is written anywhere, as a picture without a tick must not be
        // touched.
        if (withEntry)
            addEntry("IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", false);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 1};
        // This pass gives the gauge a text that can be told from the empty one. The command below
        // has nothing to do and must leave it there, unlike a real run, which empties the gauge at
        // its end.
        QVERIFY(!gb_GUI.doLoop(LOOP_copy, 0)); // touches nothing, sets the gauge
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string("0 von 0 kopiert"));

        gb_GUI.doCopy();
        QCOMPARE(bodies(rec), std::vector<std::string>{message.toStdString()});
        QCOMPARE(rec.seen[0].buttons, std::string("_Ok"));
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string("0 von 0 kopiert"));
        // The window is switched to busy and back even when the command stops at its first
        // message.
        QCOMPARE(stateChanges, idleRestored);
    }

    // A path that does not fit its buffer is never used cut: a file named like the cut
    // path stays untouched, the copy fails, the deletion counts as failed.
    void neverUsesACutPath_data()
    {
        QTest::addColumn<bool>("deleteMode");
        QTest::addColumn<bool>("longSource");
        QTest::newRow("copy, source too long") << false << true;
        QTest::newRow("copy, destination too long") << false << false;
        QTest::newRow("delete, source too long") << true << true;
    }
    void neverUsesACutPath()
    {
        QFETCH(bool, deleteMode);
        QFETCH(bool, longSource);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string base = tmp.path().toStdString();
        // Each folder name stays below the usual limit of 255 characters, so the folders can be
        // made; only the joined path gets too long. With a base of 20 characters the drawer has
        // 242, and with the slash and the 94 of longName the path has 337, above the 299 that are
        // kept when it is cut.
        const std::string cam = base + "/" + std::string(120, 'c') + "/" + std::string(100, 'd');
        const std::string dl = base + "/" + std::string(140, 'e') + "/" + std::string(120, 'f');
        QVERIFY(QDir().mkpath(QString::fromStdString(cam)));
        QVERIFY(QDir().mkpath(QString::fromStdString(dl)));
        const std::string shortName = "IMG_0001.JPG";
        const std::string longName = std::string(90, 'n') + ".JPG";
        const std::string name = longSource ? longName : shortName;
        QVERIFY(cam.size() + 1 + longName.size() > 299);
        QVERIFY(writePicture(cam, name, 5000, 61));
        QVERIFY(writePicture(cam, shortName, 6000, 62));
        // The file a cut source path would name.
        const std::string cutSource = (cam + "/" + longName).substr(0, 299);
        // What remains of the name after the cut: in the example with a base of 20 characters, 56
        // times "n" without ".JPG". A file of this name really exists, so a cut path would find
        // something to copy or to delete instead of failing by itself.
        const std::string decoy = cutSource.substr(cutSource.rfind('/') + 1);
        QVERIFY(writePicture(cam, decoy, 7000, 63));
        // The target part has 51 characters when the destination is to be too long and 23
        // otherwise. For a long source the length of the destination does not matter, as that copy
        // already fails at stage 1.
        const std::string target = "2025-12-24/" + std::string(longSource ? 12 : 40, 't');
        QVERIFY(dl.size() + 1 + target.size() > 299 || longSource);
        addEntry(name.c_str(), target.c_str(), true);
        gb_GUI.setCamDrawer(cam);
        gb_GUI.setDownloadDrawer(dl);
        const long tooLong = platform::mapErrno(ENAMETOOLONG);
        testsupport::RequesterRecorder rec;

        if (deleteMode) {
            // An ordinary entry beside the long one: it is deleted, which shows that a failed
            // deletion does not stop the walk.
            addEntry(shortName.c_str(), "2025-12-24/IMG_0001.JPG", true);
            QVERIFY(markCopied(shortName, cam + "/" + shortName));
            QVERIFY(gb_GUI.doLoop(LOOP_delete, 0));
            // The long entry was not marked as copied, and still the message gives the length of
            // its path as the reason, so its path fails before any question of identity.
            QCOMPARE(bodies(rec), std::vector<std::string>{deleteError(1, name.c_str(), tooLong)});
            QCOMPARE(namesInList(), std::vector<std::string>{name});
            // Both files with the long names remain, and only the picture that could be named in
            // full is gone. min and max put the two into the sorted order of filesBelow.
            QCOMPARE(filesBelow(cam), std::min(decoy, name) + "\n" + std::max(decoy, name));
        } else {
            QVERIFY(gb_GUI.doLoop(LOOP_copy, 1));
            // The stage tells which path was too long: 1 for the source, 2 for the destination.
            QCOMPARE(bodies(rec),
                     std::vector<std::string>{copyError(tooLong, name.c_str(), longSource ? 1 : 2)});
            QCOMPARE(filesBelow(dl), std::string());
            QVERIFY(testsupport::readFile(cam + "/" + decoy) == pictureBytes(7000, 63));
        }
    }

    // An entry that cannot be stored safely: an empty target name would be the download
    // drawer itself. The run stops before any harm and nothing is deleted.
    void refusesUnsafeTargets_data()
    {
        QTest::addColumn<QString>("secondTarget");
        QTest::addColumn<long>("code");
        // The expected code is worked out with the same mapping as in the program, for a folder
        // met when writing.
        QTest::newRow("empty target name") << "" << platform::mapErrno(EISDIR, platform::Access::Write);
    }
    void refusesUnsafeTargets()
    {
        QFETCH(QString, secondTarget);
        QFETCH(long, code);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(writePicture(vol.camHost(), "DSC_1234.JPG", 9000, 71));
        QVERIFY(writePicture(vol.camHost(), "IMG_1234.JPG", 9500, 72));
        // A sound entry stands before the bad one, so that the test also sees what happens to a
        // finished copy: it stays in the download drawer, and its camera file is kept although the
        // deletion is on and Ja is ready.
        addEntry("DSC_1234.JPG", "2025-12-24/ABC_1234.JPG", true);
        addEntry("IMG_1234.JPG", secondTarget.toStdString().c_str(), true);
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 1};

        gb_GUI.doCopy();
        QCOMPARE(bodies(rec), std::vector<std::string>{copyError(code, "IMG_1234.JPG", 2)});
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/ABC_1234.JPG"));
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_1234.JPG") == pictureBytes(9000, 71));
        QCOMPARE(filesBelow(vol.camHost()), std::string("DSC_1234.JPG\nIMG_1234.JPG"));
        QCOMPARE(stateChanges, idleRestored);
    }

    // Two ticked entries that meet at one target file: the second follows the same rule as
    // any file found there. Names that differ only in case are two files on a
    // case-sensitive volume and one on exFAT (the file system of SDXC cards).
    void sameTargetInOneRun_data()
    {
        QTest::addColumn<bool>("exfat");
        QTest::addColumn<QString>("secondName");
        QTest::addColumn<QString>("secondTarget");
        QTest::addColumn<bool>("sameBytes");
        QTest::addColumn<QString>("files"); // in the download drawer afterwards
        QTest::addColumn<QString>("secondStored");
        // The second picture gets "-2" before the ending. That name comes first in the expected
        // list because "-" sorts before "." in byte order.
        QTest::newRow("one target") << false << "IMG_1234.JPG"
                                    << "2025-12-24/ABC_1234.JPG" << false
                                    << "2025-12-24/ABC_1234-2.JPG\n2025-12-24/ABC_1234.JPG"
                                    << "2025-12-24/ABC_1234-2.JPG";
        QTest::newRow("one target, the same bytes")
            << false << "IMG_1234.JPG"
            << "2025-12-24/ABC_1234.JPG" << true << "2025-12-24/ABC_1234.JPG"
            << "2025-12-24/ABC_1234.JPG";
        QTest::newRow("case differs, case-sensitive volume")
            << false << "img_1234.jpg"
            << "2025-12-24/abc_1234.jpg" << false << "2025-12-24/ABC_1234.JPG\n2025-12-24/abc_1234.jpg"
            << "2025-12-24/abc_1234.jpg";
        QTest::newRow("case differs, exFAT")
            << true << "img_1234.jpg"
            << "2025-12-24/abc_1234.jpg" << false << "2025-12-24/ABC_1234.JPG\n2025-12-24/abc_1234-2.jpg"
            << "2025-12-24/abc_1234-2.jpg";
    }
    void sameTargetInOneRun()
    {
        QFETCH(bool, exfat);
        QFETCH(QString, secondName);
        QFETCH(QString, secondTarget);
        QFETCH(bool, sameBytes);
        QFETCH(QString, files);
        QFETCH(QString, secondStored);
        // A tmpfs tells upper from lower case, exFAT does not, so the same two targets are two
        // files on the one and a clash on the other.
        TransferVolumes vol({}, exfat ? TransferVolumes::Download::Exfat : TransferVolumes::Download::Tmpfs);
        QVERIFY(vol.ok());
        if (exfat && !vol.mounted())
            QSKIP(("needs an exFAT volume through FUSE: " + vol.why()).c_str());
        const std::string second = secondName.toStdString();
        QVERIFY(writePicture(vol.camHost(), "DSC_1234.JPG", 9000, 71));
        // Both pictures have 9000 bytes in every row. The size can then not tell them apart, and
        // whether the second one is skipped or renamed hangs on the bytes alone.
        QVERIFY(writePicture(vol.camHost(), second, 9000, sameBytes ? 71 : 72));
        addEntry("DSC_1234.JPG", "2025-12-24/ABC_1234.JPG", true);
        addEntry(second.c_str(), secondTarget.toStdString().c_str(), true);
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 0};

        gb_GUI.doCopy();
        // Worked out from the row: a stored name other than the wanted one means the summary must
        // count one renamed picture. In the case-sensitive row both counts are 0 and the summary
        // has no second line.
        const bool renamed = secondStored != secondTarget;
        QCOMPARE(bodies(rec), (std::vector<std::string>{
                                  DELETE_QUESTION, summary(2, true, sameBytes ? 1 : 0, renamed ? 1 : 0)}));
        QCOMPARE(filesBelow(vol.dlHost()), files.toStdString());
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/ABC_1234.JPG") == pictureBytes(9000, 71));
        // On exFAT the new name keeps the spelling of the second target, "abc_1234-2.jpg", not
        // that of the file it ran into.
        QVERIFY(testsupport::readFile(vol.dlHost() + "/" + secondStored.toStdString()) ==
                pictureBytes(9000, sameBytes ? 71 : 72));
        // Both camera files may go, also in the row with the same bytes, where the one stored file
        // is the copy of both.
        QCOMPARE(filesBelow(vol.camHost()), std::string());
        QCOMPARE(stateChanges, idleRestored);
    }

    // A picture already in the download drawer costs one comparison and no write; the
    // deletion is still offered and removes only what this run proved.
    void deletesAfterAnIdenticalSkip()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        for (unsigned i = 1; i <= 3; ++i) {
            const std::string n = "IMG_000" + std::to_string(i) + ".JPG";
            QVERIFY(writePicture(vol.camHost(), n, 10000 * i, 90 + i));
            addEntry(n.c_str(), ("2025-12-24/" + n).c_str(), i != 2);
        }
        const std::string there = vol.dlHost() + "/2025-12-24/IMG_0001.JPG";
        QVERIFY(QDir().mkpath(QString::fromStdString(vol.dlHost() + "/2025-12-24")));
        // Size 10000 and seed 91 are those the loop above gave the camera's first picture, so the
        // two files are the same byte for byte.
        QVERIFY(writePicture(vol.dlHost() + "/2025-12-24", "IMG_0001.JPG", 10000, 91));
        const FileState before = fileState(there);
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 0};

        gb_GUI.doCopy();
        QCOMPARE(bodies(rec), (std::vector<std::string>{DELETE_QUESTION, summary(2, true, 1, 0)}));
        // The same inode and time after the run show that the file was neither replaced nor
        // written again. Comparing the contents could not show this, as a new copy would have the
        // same bytes.
        QVERIFY(sameState(fileState(there), before));
        QCOMPARE(filesBelow(vol.dlHost()), std::string("2025-12-24/IMG_0001.JPG\n2025-12-24/IMG_0003.JPG"));
        QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/IMG_0003.JPG") == pictureBytes(30000, 93));
        // The first picture was skipped and the third copied, and both are deleted; the second had
        // no tick and stays.
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0002.JPG"));
        QCOMPARE(namesInList(), std::vector<std::string>{"IMG_0002.JPG"});
    }

    // The download path names the camera's drawer in another spelling, and the camera's
    // drawer is named like a date drawer: every copy would be the camera file itself. The
    // files are compared, not the paths: refused (stage 2, 202), nothing deleted.
    void refusesAliasedDownloadPath_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("target");
        // In the first five rows the target is the camera file itself under another path. In the
        // last one the target does not exist yet, so comparing it with the camera file finds
        // nothing; the refusal has to come from the folder being the camera's own.
        QTest::newRow("/./") << "dot"
                             << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("//") << "slashes"
                            << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("x/..") << "up"
                              << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("symbolic link") << "link"
                                       << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("bind mount") << "bind"
                                    << "2025-12-24/IMG_0001.JPG";
        QTest::newRow("/./, another target name") << "dot"
                                                  << "2025-12-24/ABC_0001.JPG";
    }
    void refusesAliasedDownloadPath()
    {
        QFETCH(QString, alias);
        QFETCH(QString, target);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The camera drawer is DCIM/2025-12-24 and the download path leads to DCIM. Joined with a
        // target of "2025-12-24/IMG_0001.JPG" it ends at the picture it is to be copied from.
        const std::string dcim = vol.camHost() + "/DCIM";
        QVERIFY(QDir().mkpath(QString::fromStdString(dcim + "/2025-12-24")));
        // Needed for the "x/.." spelling, as the system resolves it by going through x, which must
        // exist.
        QVERIFY(QDir().mkpath(QString::fromStdString(dcim + "/x")));
        QVERIFY(writePicture(dcim + "/2025-12-24", "IMG_0001.JPG", 25000, 101));
        std::string download;
        const std::string a = alias.toStdString();
        if (a == "dot")
            download = vol.camHost() + "/./DCIM";
        else if (a == "slashes")
            download = vol.camHost() + "//DCIM";
        else if (a == "up")
            download = dcim + "/x/..";
        else if (a == "link") {
            download = tmp.path().toStdString() + "/link";
            QVERIFY(symlink(dcim.c_str(), download.c_str()) == 0);
        } else {
            // Only this row needs the right to mount; the other spellings are tried without it.
            if (!vol.mounted())
                QSKIP(("needs private mounts: " + vol.why()).c_str());
            download = tmp.path().toStdString() + "/bind";
            QVERIFY(QDir().mkpath(QString::fromStdString(download)));
            // A bind mount is the hardest case: there is no link to follow, and resolving the path
            // gives a name that has nothing in common with the camera's. Device and inode still
            // agree.
            QVERIFY(mount(dcim.c_str(), download.c_str(), nullptr, MS_BIND, nullptr) == 0);
        }
        gb_GUI.setCamDrawer(TransferVolumes::below(vol.camRoot(), "DCIM/2025-12-24"));
        gb_GUI.setDownloadDrawer(download);
        addEntry("IMG_0001.JPG", target.toStdString().c_str(), true);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 1};

        gb_GUI.doCopy();
        // Taken off before the checks, because a failed check leaves the function and the mount
        // would still hang in the folder that QTemporaryDir clears at the end, with the camera's
        // pictures behind it.
        if (a == "bind")
            testsupport::unmount(download);
        // One message and nothing after it: the deletion, though turned on, is not offered.
        QCOMPARE(bodies(rec), std::vector<std::string>{copyError(202, "IMG_0001.JPG", 2)});
        QCOMPARE(filesBelow(dcim), std::string("2025-12-24/IMG_0001.JPG"));
        QVERIFY(testsupport::readFile(dcim + "/2025-12-24/IMG_0001.JPG") == pictureBytes(25000, 101));
        QCOMPARE(namesInList(), std::vector<std::string>{"IMG_0001.JPG"});
    }

    // Another card of the same volume name put in while the deletion question is open:
    // none of its pictures was copied, so none is deleted; the requester names the first.
    void keepsASwappedCard()
    {
        TransferVolumes vol;
        BF_NEED_MOUNTS(vol);
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
        for (unsigned i = 0; i < 3; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 11000 + i, 110 + i));
            addEntry(names[i], (std::string("2025-12-24/") + names[i]).c_str(), true);
        }
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        bool swapped = false;
        // This hook files the requesters into rec and answers them itself, so rec.answers is not
        // used here.
        setRequesterHook([&](unsigned long kind, const char* body, const char* buttons) -> unsigned long {
            rec.seen.push_back({kind, body, buttons});
            // The first requester is the deletion question. That is the moment between the
            // finished copies and the first unlink; whatever comes later is just closed.
            if (rec.seen.size() != 1)
                return 0;
            // The new card has the same names and the same sizes, 11000 to 11002, but seeds from
            // 120 instead of 110. Neither the name nor the size can give it away, so the deletion
            // has to know the very file that was copied.
            swapped = vol.swapCard();
            for (unsigned i = 0; i < 3 && swapped; ++i)
                swapped = writePicture(vol.camHost(), names[i], 11000 + i, 120 + i);
            return 1; // Ja
        });

        gb_GUI.doCopy();
        // Checked out here because QVERIFY leaves with a plain return, which a lambda that gives
        // back a number cannot do.
        QVERIFY(swapped);
        QCOMPARE(bodies(rec),
                 (std::vector<std::string>{DELETE_QUESTION, deleteError(3, "IMG_0001.JPG", 0, NOT_THE_COPIED),
                                           summary(3, false)}));
        for (unsigned i = 0; i < 3; ++i) {
            // The camera folder must hold the new card's pictures, the download drawer those of
            // the card that was there at the copy.
            QVERIFY(testsupport::readFile(vol.camHost() + "/" + names[i]) ==
                    pictureBytes(11000 + i, 120 + i));
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + names[i]) ==
                    pictureBytes(11000 + i, 110 + i));
        }
        QCOMPARE(namesInList().size(), size_t(3));
        QCOMPARE(stateChanges, idleRestored);
    }

    // The look just before the unlink fails: the file counts as not deleted and stays.
    void keepsAFileItCannotLookAt()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 8000, 150));
        QVERIFY(writePicture(vol.camHost(), "IMG_0002.JPG", 8100, 151));
        addEntry("IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        addEntry("IMG_0002.JPG", "2025-12-24/IMG_0002.JPG", true);
        useVolumes(vol);
        testsupport::RequesterRecorder rec;
        // A real copy pass first, as the deletion acts on the pictures this pass has proven. It
        // runs before the injector exists and so without a fault.
        QVERIFY(!gb_GUI.doLoop(LOOP_copy, 2));
        {
            testsupport::FaultInjector faults;
            // The first stat of the deletion pass fails, which hits the first picture. The second
            // one is looked at as usual and deleted.
            faults.failAt(testsupport::CallKind::Stat, 1, EIO);
            // One failed deletion is enough for true, even though the other picture was removed.
            QVERIFY(gb_GUI.doLoop(LOOP_delete, 0));
        }
        QCOMPARE(bodies(rec),
                 std::vector<std::string>{deleteError(1, "IMG_0001.JPG", platform::mapErrno(EIO))});
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG"));
        QCOMPARE(namesInList(), std::vector<std::string>{"IMG_0001.JPG"});
    }

    // A write-protected download volume without the date drawer: the drawer's creation
    // says why (214), not the missing drawer that follows from it.
    void reportsWhyTheDateDrawerIsMissing()
    {
        TransferVolumes vol;
        BF_NEED_MOUNTS(vol);
        QVERIFY(writePicture(vol.camHost(), "IMG_0001.JPG", 5000, 130));
        // The date drawer is not made before this, so the loop tries to make it on a read-only
        // volume.
        QVERIFY(vol.remountReadOnly(false));
        addEntry("IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        useVolumes(vol);
        testsupport::RequesterRecorder rec;
        QVERIFY(gb_GUI.doLoop(LOOP_copy, 1));
        // Had the loop gone on and let the copy find the drawer missing, the code would be 205 at
        // the same stage, as in test_copyfile.
        QCOMPARE(bodies(rec), std::vector<std::string>{copyError(214, "IMG_0001.JPG", 2)});
    }

    // Two cards with the same picture names imported on one day into one download drawer,
    // then the second card once more: every picture of both cards stands there, byte for
    // byte; the second import of a card writes nothing.
    void secondCardSameDay()
    {
        TransferVolumes vol;
        BF_NEED_MOUNTS(vol);
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG"};
        // Puts in an empty card and fills the list and the card anew. The seed goes into size and
        // contents: 200 gives 7200 and 7210 bytes, 300 gives 7300 and 7310. Calling it twice with
        // 300 therefore makes the same pictures again as new files. The swap comes first, or the
        // pictures would land on the old card.
        auto insertCard = [&](unsigned seed) {
            bool ok = vol.swapCard();
            gb_GUI.liste().clear();
            for (unsigned i = 0; i < 2 && ok; ++i) {
                ok = writePicture(vol.camHost(), names[i], 7000 + 10 * i + seed, seed + i);
                addEntry(names[i], (std::string("2025-12-24/") + names[i]).c_str(), true);
            }
            return ok;
        };
        testsupport::RequesterRecorder rec;

        QVERIFY(insertCard(200));
        rec.answers = {1, 0};
        gb_GUI.doCopy();
        // The same names with other contents: both targets are taken, so both pictures are stored
        // under a new name.
        QVERIFY(insertCard(300));
        rec.answers = {1, 0};
        gb_GUI.doCopy();
        // Kept from before the third import, which must leave this list as it is.
        const std::string afterTwo = filesBelow(vol.dlHost());
        QVERIFY(insertCard(300));
        rec.answers = {0, 0}; // keep the card this time
        gb_GUI.doCopy();
        // The target column shows the name the picture stands under.
        QCOMPARE(targetOf("IMG_0002.JPG"), std::string("2025-12-24/IMG_0002-2.JPG"));

        // One question and one summary for each of the three imports. In the third, both pictures
        // count as already there although the files under their plain names belong to the first
        // card: the search must go on to the "-2" names before it makes up another one.
        QCOMPARE(bodies(rec), (std::vector<std::string>{DELETE_QUESTION, summary(2, true), DELETE_QUESTION,
                                                        summary(2, true, 0, 2), DELETE_QUESTION,
                                                        summary(2, false, 2, 0)}));
        QCOMPARE(afterTwo, std::string("2025-12-24/IMG_0001-2.JPG\n2025-12-24/IMG_0001.JPG\n"
                                       "2025-12-24/IMG_0002-2.JPG\n2025-12-24/IMG_0002.JPG"));
        QCOMPARE(filesBelow(vol.dlHost()), afterTwo);
        for (unsigned i = 0; i < 2; ++i) {
            // The first eight characters, "IMG_0001" of "IMG_0001.JPG", to build the numbered
            // name.
            const std::string stem = std::string(names[i]).substr(0, 8);
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + names[i]) ==
                    pictureBytes(7000 + 10 * i + 200, 200 + i));
            QVERIFY(testsupport::readFile(vol.dlHost() + "/2025-12-24/" + stem + "-2.JPG") ==
                    pictureBytes(7000 + 10 * i + 300, 300 + i));
        }
        // The last question was answered with Nein, so the card keeps its pictures.
        QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0001.JPG\nIMG_0002.JPG"));
    }

    // Entries whose target file already stands in the download drawer with their size are
    // greyed with a tip; nothing else changes, and the mark follows a transfer.
    void marksPicturesAlreadyThere()
    {
        TransferVolumes vol;
        QVERIFY(vol.ok());
        const std::string dateDir = vol.dlHost() + "/2025-12-24";
        QVERIFY(QDir().mkpath(QString::fromStdString(dateDir)));
        const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};
        for (unsigned i = 0; i < 3; ++i) {
            QVERIFY(writePicture(vol.camHost(), names[i], 4000, 140 + i));
            // Built by hand because the size column must be filled: it is what the file in the
            // download drawer is measured against. Only the third picture is ticked. The list
            // takes over the entry with the move.
            auto entry = std::make_unique<PicEntry>();
            entry->checked = i == 2;
            entry->text[COL_NAME] = names[i];
            entry->text[COL_DEST] = std::string("2025-12-24/") + names[i];
            entry->text[COL_FSIZE] = "4000";
            gb_GUI.liste().insertSorted(std::move(entry));
        }
        QVERIFY(writePicture(dateDir, "IMG_0001.JPG", 4000, 140)); // there
        QVERIFY(writePicture(dateDir, "IMG_0002.JPG", 3999, 141)); // another size: not there
        useVolumes(vol);
        // The model reads the same list that markPresent changes, so its answers below follow the
        // flags without a copy between them.
        PicListModel model(&gb_GUI.liste());
        auto present = [&](int row) { return gb_GUI.liste().at(static_cast<size_t>(row))->present; };

        gb_GUI.markPresent();
        // The first has its file there in full size, the second has one of 3999 bytes instead of
        // 4000, the third has none.
        QCOMPARE((std::vector<bool>{present(0), present(1), present(2)}),
                 (std::vector<bool>{true, false, false}));
        const QColor grey = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
        QCOMPARE(model.data(model.index(0, COL_NAME), Qt::ForegroundRole).value<QColor>(), grey);
        QCOMPARE(model.data(model.index(0, COL_DEST), Qt::ToolTipRole).toString(),
                 QStringLiteral("Dieses Bild ist schon im Download-Ordner."));
        // An invalid value leaves colour and tip to the view, so an entry that is not there looks
        // as usual.
        QVERIFY(!model.data(model.index(1, COL_NAME), Qt::ForegroundRole).isValid());
        QVERIFY(!model.data(model.index(1, COL_NAME), Qt::ToolTipRole).isValid());
        // The mark does not touch the tick: the entry was made without one and still has none.
        QCOMPARE(model.data(model.index(0, COL_TICK), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        testsupport::RequesterRecorder rec;
        gb_GUI.doCopy();
        QCOMPARE(bodies(rec), std::vector<std::string>{summary(1, false)});
        // The flags are worked out again by the transfer: the third picture was just copied and
        // now counts as there. The second was not ticked, so the file with the other size remains
        // and so does its answer.
        QCOMPARE((std::vector<bool>{present(0), present(1), present(2)}),
                 (std::vector<bool>{true, false, true}));
    }

    // With the real window: the button comes back enabled and the gauge empty after a run
    // that deleted pictures and after one that failed; the list shows what is left with
    // no row highlighted.
    void restoresTheWindow_data()
    {
        QTest::addColumn<bool>("failing");
        QTest::newRow("copied and deleted") << false;
        QTest::newRow("failed copy") << true;
    }
    void restoresTheWindow()
    {
        QFETCH(bool, failing);
        TransferVolumes vol;
        QVERIFY(vol.ok());
        QVERIFY(gb_GUI.CreateAllWinObjects());
        // A failed check leaves the function at once, so the window and the two paths are put back
        // by a destructor. It is declared after vol and therefore runs first, while the folders
        // are still there.
        struct Teardown {
            ~Teardown()
            {
                gb_GUI.DestroyAllWinObjects();
                gb_GUI.setCamDrawer({});
                gb_GUI.setDownloadDrawer({});
            }
        } teardown;
        QWidget* window = gb_GUI.getWinObj();
        QVERIFY(window);
        QPushButton* button = nullptr;
        // Looked up by a part of its label, without the first letter. Should several buttons
        // match, the last one is taken.
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (b->text().contains(QStringLiteral("bertragung")))
                button = b;
        }
        auto* gauge = window->findChild<QProgressBar*>();
        auto* view = window->findChild<QTreeView*>();
        QVERIFY(button && gauge && view);

        for (unsigned i = 1; i <= 3; ++i) {
            const std::string n = "IMG_000" + std::to_string(i) + ".JPG";
            QVERIFY(writePicture(vol.camHost(), n, 15000 * i, 80 + i));
        }
        // The window is already showing the list. A Qt view must not have rows change behind its
        // model, so the list is taken off before the entries are added and put back after them.
        gb_GUI.detachList();
        addEntry("IMG_0001.JPG", "2025-12-24/IMG_0001.JPG", true);
        // The empty target makes the second copy fail, as in refusesUnsafeTargets, and needs no
        // small or read-only volume for it.
        addEntry("IMG_0002.JPG", failing ? "" : "2025-12-24/IMG_0002.JPG", true);
        addEntry("IMG_0003.JPG", "2025-12-24/IMG_0003.JPG", false);
        gb_GUI.attachList(false);
        // Highlights the one picture that survives the run, so that the empty selection at the end
        // is the work of the run and not simply how the window began.
        view->setCurrentIndex(view->model()->index(2, 1));
        useVolumes(vol);
        gb_GUI.setDelpic(true);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 0};
        // The gauge as the first requester meets it: after every copy that was made.
        int levelSeen = -1, maxSeen = -1;
        QString textSeen;
        // The gauge is emptied at the end of the command, so its level can be read only while a
        // requester is open. The first one is the deletion question or the failure message, and
        // both come after the last copy. The answers are handed out in turn, 0 when there are none
        // left.
        setRequesterHook([&](unsigned long kind, const char* body, const char* buttons) -> unsigned long {
            if (rec.seen.empty()) {
                levelSeen = gauge->value();
                maxSeen = gauge->maximum();
                textSeen = gauge->text();
            }
            rec.seen.push_back({kind, body, buttons});
            const unsigned long answer = rec.answers.empty() ? 0 : rec.answers.front();
            if (!rec.answers.empty())
                rec.answers.erase(rec.answers.begin());
            return answer;
        });

        gb_GUI.doCopy();
        // With the failure the gauge stops at the one finished copy. The maximum is 2 and not 3,
        // as the third picture is not ticked.
        QCOMPARE(levelSeen, failing ? 1 : 2);
        QCOMPARE(maxSeen, 2);
        QCOMPARE(textSeen, failing ? QStringLiteral("1 von 2 kopiert") : QStringLiteral("2 von 2 kopiert"));
        QVERIFY(button->isEnabled());
        QCOMPARE(gauge->value(), 0);
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string());
        if (failing) {
            QCOMPARE(rec.seen.size(), size_t(1));
            // After the failure nothing was deleted, so all three rows are still there.
            QCOMPARE(view->model()->rowCount(), 3);
        } else {
            QCOMPARE(bodies(rec), (std::vector<std::string>{DELETE_QUESTION,
                                                            "Alle 2 Bilder wurden kopiert und gelöscht."}));
            QCOMPARE(view->model()->rowCount(), 1);
            QCOMPARE(view->model()->index(0, COL_NAME).data().toString(), QStringLiteral("IMG_0003.JPG"));
            // The surviving picture moved from row 2 to row 0, and the highlight must not have
            // moved along with it or landed on it.
            QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
            QCOMPARE(filesBelow(vol.camHost()), std::string("IMG_0003.JPG"));
        }
    }
};

// Unlike test_copyfile this needs the full application object, for the real window and for the
// palette that marksPicturesAlreadyThere asks for.
QTEST_MAIN(TestTransferLoop)
#include "test_transferloop.moc"
