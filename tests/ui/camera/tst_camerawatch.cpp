// The camera watch with real mounts in a private mount namespace: a tmpfs filled with
// pictures is bound under the media root while the program runs.
#include <csignal>
#include <ctime>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "ui/window/drawerfield.h"
#include "ui/window/guitestutil.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "ui/prefs/myPrefs.h"
#include "core/prefs/viewprefs.h"
#include "support/jpegmaker.h"
#include "support/testsupport.h"
#include "testconfig.h"

using guitest::Script;

namespace {

// Set in main before the application object is built. While it is false, initTestCase skips the
// run, since the tests may mount only inside the private namespace, and cleanupTestCase leaves the
// stages alone.
bool g_namespace = false;
std::string g_why;

// A bind needs an existing mount point, so the directory is made first. The result of mkdir is
// ignored, because a directory left by an earlier mount of the same name does just as well; only
// the outcome of the mount counts. The volume then shows the very files of its source: what is
// written into stage_ appears on the mounted card too, and it outlives the unmounting.
bool bindMount(const std::string& from, const std::string& to)
{
    mkdir(to.c_str(), 0755);
    return mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Sets access and modification time alike to whole days of 24 hours before now: a daysAgo of 1
// gives a time 86400 seconds back. The cast to time_t comes first so that the product is computed
// in that type.
void setAge(const std::string& path, int daysAgo)
{
    const time_t when = time(nullptr) - time_t(daysAgo) * 24 * 3600;
    struct utimbuf t {
        when, when
    };
    utime(path.c_str(), &t);
}

// The pointer is tested first, since the dialog may not have been built yet. waitingAsIcon uses
// this as well, so that a program asking for its settings does not pass for an icon.
bool dialogOpen()
{
    return gb_Prefs.dialog() && gb_Prefs.dialog()->isVisible();
}

// The window object must exist (getWinObj) while the window does not count as open (getWin).
// Minimized and hidden are both accepted, as it depends on the platform which of the two an
// iconified window becomes.
bool waitingAsIcon()
{
    MainWindow* w = gb_GUI.getWinObj();
    return w && !gb_GUI.getWin() && !dialogOpen() && (w->isMinimized() || !w->isVisible());
}

// The names come in list order, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
        out.push_back(gb_GUI.liste().at(i)->text[COL_NAME]);
    return out;
}

std::vector<std::string> ticked()
{
    std::vector<std::string> out;
    for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
        if (gb_GUI.liste().at(i)->checked)
            out.push_back(gb_GUI.liste().at(i)->text[COL_NAME]);
    return out;
}

// A condition that holds once ms milliseconds have passed since it was first asked.
Script::Cond after(int ms)
{
    // The clock is held by a shared pointer so that copies of the condition count from the same
    // start. It starts at the first question, which is when the script reaches the step, not when
    // the script is put together: after(300) first asked at 1000 ms holds from 1300 ms on.
    auto clock = std::make_shared<QElapsedTimer>();
    return [clock, ms] {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed() >= ms;
    };
}

} // namespace

// Runs the program's real loop against volumes that come and go. The stages are filled once and
// stay mounted for the whole run; a test makes a camera appear by binding a stage under media_ and
// makes it leave by unmounting it. The tests share the global program objects, so each one writes
// its own settings first and cleanup takes away mounts, hooks and tracing.
class TestCameraWatch : public QObject {
    Q_OBJECT

    QTemporaryDir base_;
    // media_ is the folder in which volumes appear. stage_ holds five files in DCIM, emptyStage_ a
    // DCIM without files, and stage2_ has no DCIM at all and plays the foreign disk.
    std::string media_, stage_, stage2_, emptyStage_;

    std::string cam() const { return media_ + "/CAM"; }
    std::string other() const { return media_ + "/OTHER"; }
    // Named by its place on the stage rather than on the card, so that it can be written and
    // removed whether or not the card is mounted.
    std::string extraPicture() const { return stage_ + "/DCIM/IMG_0005.JPG"; }

    // Saves the settings through the program's own Save into the current directory, which is why
    // callers enter a TempCwd first. The second reset clears the values in memory again: the
    // program under test has to get them back from the file.
    void writeSettings(const char* campath, long select)
    {
        PrefsData& d = guitest::resetPrefs();
        guitest::setText(d.campath, sizeof d.campath, campath);
        guitest::setText(d.downloadpath, sizeof d.downloadpath, base_.path().toStdString());
        d.select = static_cast<uint8_t>(select);
        QVERIFY(gb_Prefs.Save());
        guitest::resetPrefs();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all test functions, so none of them has to ask for the
        // namespace itself.
        if (!g_namespace)
            QSKIP(("no private mount namespace: " + g_why).c_str());
        const std::string root = base_.path().toStdString();
        media_ = root + "/media";
        stage_ = root + "/stage";
        stage2_ = root + "/stage2";
        emptyStage_ = root + "/empty";
        mkdir(media_.c_str(), 0755);
        // Has to be set before a test starts the program's loop or calls checkdl, since the
        // volumes are bound below this folder.
        qputenv("BILDFUCHS_MEDIA", QByteArray::fromStdString(media_));
        QVERIFY(testsupport::mountTmpfs(stage_, "size=8m"));
        QVERIFY(testsupport::mountTmpfs(stage2_, "size=1m"));
        QVERIFY(testsupport::mountTmpfs(emptyStage_, "size=1m"));
        mkdir((stage_ + "/DCIM").c_str(), 0755);
        mkdir((emptyStage_ + "/DCIM").c_str(), 0755);
        // two of today's JPEGs, one of yesterday, an old one and a video of today
        const char* files[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "img_0004.jpg"};
        // The last name is in lower case on purpose, for the sort order that visitWhileIconified
        // expects.
        for (const char* f : files)
            QVERIFY(testsupport::writeFile(stage_ + "/DCIM/" + f, piclisttest::sampleJpeg()));
        QVERIFY(testsupport::writeFile(stage_ + "/DCIM/MVI_0001.MOV", "not a picture"));
        // The files just written carry today's time, so only the two exceptions are set back: one
        // day for yesterday's picture, 400 days for the old one.
        setAge(stage_ + "/DCIM/IMG_0001.JPG", 1);
        setAge(stage_ + "/DCIM/IMG_0002.JPG", 400);
    }
    void init() { gb_Debug = 0; }
    void cleanup()
    {
        // Runs after a failed test too, so it unmounts every point a test could have left behind;
        // "Cam" comes from the second row of volumeMatch. The results are not looked at, because
        // normally nothing is mounted any more.
        testsupport::unmount(cam());
        testsupport::unmount(other());
        testsupport::unmount(media_ + "/Cam");
        // A picture left over here would make the following tests count six files where they
        // expect five.
        std::remove(extraPicture().c_str());
        // The hooks capture local variables of their test by reference and must not outlive it.
        setRequesterHook(nullptr);
        gb_Debug = 0;
    }
    void cleanupTestCase()
    {
        // The dialog's widgets have to go while the QApplication of main still exists; gb_Prefs is
        // a global object and lives longer than that. It is done before the namespace is asked
        // for, so it happens in a skipped run as well.
        gb_Prefs.DestroyAllWinObjects();
        if (!g_namespace)
            return;
        // The stages are mounted below base_, so they are released before the temporary directory
        // is removed together with the test object.
        testsupport::unmount(stage_);
        testsupport::unmount(stage2_);
        testsupport::unmount(emptyStage_);
    }

    // The whole visit of a camera while the program waits as an icon.
    void visitWhileIconified()
    {
        // Must stand before writeSettings, which saves into the current directory.
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM", SELECT_today);
        testsupport::RequesterRecorder rec;
        gb_Debug = 1;
        guitest::StdoutCapture capture;
        // Upper and lower case count the same in this order. Sorted by bytes, "img_0004.jpg" would
        // come behind "MVI_0001.MOV", as small letters follow the capitals.
        const std::vector<std::string> order = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG",
                                                "img_0004.jpg", "MVI_0001.MOV"};
        // IMG_0001 is one day old and IMG_0002 is 400 days old, so both drop out. IMG_0003 stays
        // in although it was already transferred: this selection goes by the date alone.
        const std::vector<std::string> today = {"IMG_0003.JPG", "img_0004.jpg", "MVI_0001.MOV"};
        // One picture already stands in the download drawer, under its target name.
        const std::string dateDrawer =
            base_.path().toStdString() + "/" + QDate::currentDate().toString("yyyy-MM-dd").toStdString();
        QVERIFY(QDir().mkpath(QString::fromStdString(dateDrawer)));
        QVERIFY(testsupport::writeFile(dateDrawer + "/IMG_0003.JPG", piclisttest::sampleJpeg()));
        // Removes the drawer even when a failing check leaves the test early. base_ is shared by
        // all tests, and the drawer would go on marking IMG_0003 as already there.
        struct RemoveDrawer {
            QString path;
            ~RemoveDrawer() { QDir(path).removeRecursively(); }
        } removeDrawer{QString::fromStdString(dateDrawer)};
        // The address of an entry tells an untouched list from one that was rebuilt with the same
        // names.
        PicEntry* firstEntry = nullptr;
        Script s;
        s.step("icon", waitingAsIcon, [&] {
            s.check(!gb_GUI.isCamPresent(), "no camera yet");
            s.check(bindMount(stage_, cam()), "mount the camera");
        });
        // Only waits, without an action. Window and presence come at the beginning of an arrival;
        // the 300 ms of the next step leave the scan time to fill the list.
        s.step(
            "arriving", [] { return gb_GUI.getWin() && gb_GUI.isCamPresent(); }, [] {});
        s.step("arrived", after(300), [&] {
            s.check(gb_GUI.isCamPresent(), "camera present");
            s.check(names() == order, "the drawer's files in name order");
            s.check(ticked() == today, "exactly today's pictures and video ticked");
            std::vector<std::string> present;
            for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
                if (gb_GUI.liste().at(i)->present)
                    present.push_back(gb_GUI.liste().at(i)->text[COL_NAME]);
            s.check(present == std::vector<std::string>{"IMG_0003.JPG"},
                    "the picture already there is marked");
            s.check(gb_GUI.getHighlighted() == nullptr, "no highlighted row");
            auto* view = gb_GUI.getWinObj()->findChild<QTreeView*>();
            const QRect last = view->visualRect(gb_GUI.model()->indexOfEntry(gb_GUI.liste().last()));
            s.check(view->viewport()->rect().intersects(last), "last entry in view");
            // One tick is added and one taken away, so the ticks now differ from the automatic
            // selection. When they equal it again after the second arrival, the list must have
            // been built anew.
            gb_GUI.liste().at(0)->checked = true; // by hand
            gb_GUI.liste().at(2)->checked = false;
            s.check(testsupport::unmount(cam()), "unmount the camera");
        });
        s.step(
            "removed", [] { return !gb_GUI.getWin(); },
            [&] {
                s.check(!gb_GUI.isCamPresent(), "camera gone");
                s.check(names() == order, "entries kept");
                s.check(bindMount(stage2_, other()), "another disk arrives");
            });
        // Nothing is supposed to happen here, so there is no state to wait for. The step lets
        // enough time pass for a wrong reaction to show.
        s.step("other disk", after(400), [&] {
            s.check(!gb_GUI.getWin(), "still an icon");
            s.check(testsupport::unmount(other()), "another disk leaves");
        });
        s.step("other gone", after(400), [&] {
            s.check(!gb_GUI.getWin() && names() == order, "nothing changed");
            s.check(bindMount(stage_, cam()), "mount the camera again");
        });
        s.step(
            "arriving again", [] { return gb_GUI.getWin() && gb_GUI.isCamPresent(); }, [] {});
        s.step("again", after(300), [&] {
            s.check(ticked() == today, "list rebuilt: hand-made ticks gone, selection applied again");
            // Remembered after the second arrival; the two following steps compare it while the
            // foreign disk comes and goes.
            firstEntry = gb_GUI.liste().first();
            gb_GUI.liste().at(0)->checked = true;
            s.check(bindMount(stage2_, other()), "another disk while the camera is there");
        });
        s.step("other while present", after(400), [&] {
            s.check(gb_GUI.getWin() && gb_GUI.liste().first() == firstEntry, "list untouched");
            s.check(gb_GUI.liste().at(0)->checked, "ticks untouched");
            s.check(testsupport::unmount(other()), "the other disk leaves");
        });
        s.step("other left", after(400), [&] {
            s.check(gb_GUI.getWin() && gb_GUI.liste().first() == firstEntry, "list still untouched");
            // SIGINT is the tests' way out of the loop: rungui returns 0 after it.
            std::raise(SIGINT);
        });
        s.start();
        const signed char result = gb_GUI.rungui();
        // The capture ends before the checks, so that their messages reach the real output and can
        // carry the trace.
        const std::string out = capture.stop();
        QCOMPARE(int(result), 0);
        QVERIFY2(s.failures.empty(), (guitest::joined(s.failures) + out).c_str());
        QVERIFY(s.finished());
        // The number is the index of the colon: in "CAM:DCIM" it stands at 3, and the three
        // characters before it are the volume's name.
        QVERIFY2(out.find("PFAD <CAM:DCIM> Doppelpunkt bei 3   NAME <CAM>\n") != std::string::npos,
                 out.c_str());
        QVERIFY(out.find("--- DosList notify signal !\n") != std::string::npos);
        QVERIFY(out.find("    Kamera angesteckt\n") != std::string::npos);
        QVERIFY(out.find("    Kamera entfernt\n") != std::string::npos);
    }

    // A camera that arrives while a command runs is handled after the command.
    void arrivalDuringCommandWaits()
    {
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM", SELECT_none);
        // Starts as true so that the test fails when the hook is not called or the mount inside it
        // does not succeed; only the look after the wait can turn it to false.
        bool openedInside = true;
        bool first = true;
        setRequesterHook([&](unsigned long, const char*, const char*) -> unsigned long {
            if (!first) // the scan's own requesters later
                return 0;
            first = false;
            if (!bindMount(stage_, cam()))
                return 0;
            // qWait runs the event loop, so the notification is delivered while the command still
            // waits for its requester. Without events being handled the check below would prove
            // nothing.
            QTest::qWait(300); // the mount notification arrives meanwhile
            openedInside = gb_GUI.getWin() != nullptr || gb_GUI.isCamPresent();
            return 0;
        });
        Script s;
        s.step("icon", waitingAsIcon, [] { gb_GUI.postInput({WinInput::Menu, MENU_PROJECT, ITEM_ABOUT}); });
        s.step(
            "after the requester", [] { return gb_GUI.getWin() && gb_GUI.isCamPresent(); }, [] {});
        s.step("filled", after(300), [&] {
            setRequesterHook(nullptr);
            s.check(gb_GUI.liste().size() == 5, "scanned after the command");
            std::raise(SIGINT);
        });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        setRequesterHook(nullptr);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(!openedInside);
    }

    // "Nur den Kamera-Ordner lesen" chosen while the camera is there: the choice is written at
    // once and the card is scanned again (a fresh list with the automatic selection). Chosen
    // while a command runs, it waits for the command's end.
    void oneFolderRescans()
    {
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM", SELECT_all);
        testsupport::RequesterRecorder rec;
        // Mounted before the loop starts, so the card is found at the start and no arrival has to
        // be awaited.
        QVERIFY(bindMount(stage_, cam()));
        gb_Debug = 1;
        guitest::StdoutCapture capture;
        // The item is looked up afresh at each use. The first step checks that it was found before
        // anything calls it.
        auto item = [] {
            return guitest::findAction(gb_GUI.getWinObj(), QStringLiteral("Nur den Kamera-Ordner lesen"));
        };
        bool waited = false;
        Script s;
        s.step(
            "open", [] { return gb_GUI.getWin() && gb_GUI.isCamPresent(); }, [] {});
        s.step("filled", after(300), [&] {
            s.check(gb_GUI.liste().size() == 5 && ticked().size() == 5, "the camera's pictures, ticked");
            s.check(gb_GUI.wholeCard() && item() && !item()->isChecked(), "the whole card at the start");
            gb_GUI.liste().at(0)->checked = false; // by hand
            // Written to the stage and thereby to the mounted card. Nothing but a new scan can
            // bring the list from five to six entries, which is what the next step waits for.
            s.check(testsupport::writeFile(extraPicture(), piclisttest::sampleJpeg()), "a new picture");
            item()->trigger();
        });
        s.step(
            "one folder", [] { return gb_GUI.liste().size() == 6; },
            [&] {
                s.check(!gb_GUI.wholeCard() && item()->isChecked(), "only the camera folder");
                s.check(testsupport::readFile(VIEW_FILE_NAME) == "thumbnails=small\nfolders=one\n",
                        "written at once");
                s.check(ticked().size() == 6, "scanned again: the hand-made tick gone, all ticked");
                // The way back is counted too: with the file gone, the scan of the whole card
                // gives five entries again.
                std::remove(extraPicture().c_str());
                // chosen while the About requester waits: nothing happens before it is answered
                setRequesterHook([&](unsigned long, const char* text, const char*) -> unsigned long {
                    // Only the About text starts like this; rfind with position 0 looks at the
                    // beginning alone. Other requesters are answered without choosing anything.
                    if (std::string(text).rfind("Bildfuchs 1.02", 0) != 0)
                        return 0; // the scan's own requesters
                    // The choice is made while the About command is still running. The 100 ms give
                    // it every chance to act too early; list, setting and file must all still be
                    // in the old state afterwards.
                    item()->trigger();
                    QTest::qWait(100);
                    waited = gb_GUI.liste().size() == 6 && !gb_GUI.wholeCard() &&
                             testsupport::readFile(VIEW_FILE_NAME) == "thumbnails=small\nfolders=one\n";
                    return 0;
                });
                gb_GUI.postInput({WinInput::Menu, MENU_PROJECT, ITEM_ABOUT});
            });
        s.step(
            "whole card", [] { return gb_GUI.liste().size() == 5; },
            [&] {
                setRequesterHook(nullptr);
                s.check(waited, "the choice waited for the requester");
                s.check(gb_GUI.wholeCard() && !item()->isChecked(), "the whole card again");
                s.check(testsupport::readFile(VIEW_FILE_NAME) == "thumbnails=small\nfolders=card\n",
                        "written again");
                std::raise(SIGINT);
            });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        // Repeated for a script that did not get to its last step; the hook uses the local
        // variable waited.
        setRequesterHook(nullptr);
        const std::string out = capture.stop();
        QVERIFY2(s.failures.empty(), (guitest::joined(s.failures) + out).c_str());
        QVERIFY2(s.finished(), out.c_str());
        QVERIFY2(out.find("Ganze Karte lesen: nein\n") != std::string::npos, out.c_str());
        QVERIFY2(out.find("Ganze Karte lesen: ja\n") != std::string::npos, out.c_str());
        // the rescans are no arrivals
        const size_t arrival = out.find("    Kamera angesteckt\n");
        QVERIFY(arrival != std::string::npos);
        // The search goes on one character behind the first hit, so a second arrival anywhere in
        // the trace would be found.
        QCOMPARE(out.find("    Kamera angesteckt\n", arrival + 1), std::string::npos);
    }

    // Which volume counts as the camera.
    void volumeMatch_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("campath");
        QTest::addColumn<bool>("match");
        // 26 letters and 6 digits. Neither a volume with the whole name nor one with its first 30
        // characters may count as this camera.
        const QString longName = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"); // 32
        QTest::newRow("same name") << "CAM"
                                   << "CAM:DCIM" << true;
        QTest::newRow("case differs") << "Cam"
                                      << "CAM:DCIM" << true;
        QTest::newRow("path in lower case") << "CAM"
                                            << "cam:DCIM/100PHOTO" << true;
        // Without ":" the path is a folder of the current one: the name is derived (and
        // traced) but never matches, since the scan would not look on the volume.
        QTest::newRow("no colon, whole path is the name") << "CAM"
                                                          << "CAM" << false;
        QTest::newRow("no colon, path with a drawer") << "CAM"
                                                      << "CAM/DCIM" << false;
        QTest::newRow("other name") << "CAM"
                                    << "CAMERA:DCIM" << false;
        QTest::newRow("long name") << longName << longName + ":DCIM" << false;
        QTest::newRow("long name, cut volume mounted") << longName.left(30) << longName + ":DCIM" << false;
    }
    void volumeMatch()
    {
        QFETCH(QString, volume);
        QFETCH(QString, campath);
        QFETCH(bool, match);
        testsupport::RequesterRecorder rec;
        PrefsData& d = guitest::resetPrefs();
        guitest::setText(d.campath, sizeof d.campath, campath.toStdString());
        // No loop runs here. The test makes the calls itself, in the order the result needs:
        // derive the name from the camera path, then compare the mounted volumes with it.
        QVERIFY(gb_GUI.CreateAllWinObjects());
        gb_GUI.deriveCamVolume();
        gb_GUI.checkdl();
        // The state before the mount, so that a presence found afterwards can only come from the
        // new volume.
        QVERIFY(!gb_GUI.isCamPresent());
        const std::string point = media_ + "/" + volume.toStdString();
        QVERIFY(bindMount(stage_, point));
        gb_GUI.checkdl();
        QCOMPARE(gb_GUI.isCamPresent(), match);
        QCOMPARE(gb_GUI.getWin() != nullptr, match);
        QVERIFY(testsupport::unmount(point));
        gb_GUI.checkdl();
        QVERIFY(!gb_GUI.isCamPresent());
        QVERIFY(!gb_GUI.getWin());
        gb_GUI.CloseWin(true);
        gb_GUI.DestroyAllWinObjects();
        // Takes away the mount point that bindMount made, so the next row starts with a media
        // folder without it; "CAM" and "Cam" would otherwise stand side by side.
        rmdir(point.c_str());
    }

    // A camera attached before the start opens the window with its pictures at once;
    // an empty drawer still opens it.
    void attachedAtStart_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("pictures") << false;
        QTest::newRow("empty drawer") << true;
    }
    void attachedAtStart()
    {
        QFETCH(bool, empty);
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM", SELECT_all);
        testsupport::RequesterRecorder rec;
        QVERIFY(bindMount(empty ? emptyStage_ : stage_, cam()));
        const size_t want = empty ? 0 : 5;
        Script s;
        s.step(
            "open", [] { return gb_GUI.getWin() && gb_GUI.isCamPresent(); }, [] {});
        // the arrival has run to its end once the loop waits again
        s.step("filled", after(300), [&] {
            s.check(gb_GUI.getWin() != nullptr, "window open");
            s.check(gb_GUI.liste().size() == want, "the camera's pictures");
            if (!empty)
                s.check(ticked().size() == 5, "SELECT_all ticks the pictures and the video");
            std::raise(SIGINT);
        });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
    }

    // A card that is there when the first-start dialog is accepted is listed at once.
    void firstStartListsTheCardAtOnce()
    {
        guitest::TempCwd cwd;
        // A fresh directory holds no settings file and the values in memory are reset, so the
        // program begins with its settings dialog.
        guitest::resetPrefs();
        testsupport::RequesterRecorder rec;
        QVERIFY(bindMount(stage_, cam()));
        Script s;
        s.step("dialog", dialogOpen, [&] {
            gb_Prefs.campathField()->setDrawer(QStringLiteral("CAM:DCIM"));
            gb_Prefs.downloadpathField()->setDrawer(cwd.path());
            gb_Prefs.useButton()->click();
        });
        s.step(
            "noticed", [] { return gb_GUI.getWin() && gb_GUI.isCamPresent(); }, [] {});
        s.step("filled", after(300), [&] {
            s.check(gb_GUI.liste().size() == 5, "the camera's pictures");
            std::raise(SIGINT);
        });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
    }

    // A camera path typed in the dialog counts from its acceptance, without a restart: a card
    // of the new path that is already there is listed at once; a path of another volume
    // empties the list, and that volume is noticed when it arrives.
    void typedCameraPathCountsAtOnce()
    {
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM", SELECT_all);
        testsupport::RequesterRecorder rec;
        // The card is there from the start but under a name the saved settings do not mean, so the
        // program waits as an icon.
        QVERIFY(bindMount(stage_, other()));
        gb_Debug = 1;
        guitest::StdoutCapture capture;
        auto typeCamPath = [](const char* path) {
            // Typed key by key into the line field, unlike setDrawer in the first-start test, so
            // the path takes the way of a user's input.
            QLineEdit* edit = gb_Prefs.campathField()->lineEdit();
            edit->clear();
            QTest::keyClicks(edit, QString::fromUtf8(path));
            gb_Prefs.useButton()->click();
        };
        // the dialog runs its own wait: opened from a timer of its own, not inside a step
        auto openPrefs = [] {
            QTimer::singleShot(0, gb_GUI.getWinObj(), [] {
                gb_GUI.postInput({WinInput::Menu, MENU_SETTINGS, ITEM_PREFS});
            });
        };
        Script s;
        s.step("icon", waitingAsIcon, openPrefs);
        s.step("dialog", dialogOpen, [&] {
            s.check(!gb_GUI.isCamPresent(), "OTHER is not the camera yet");
            typeCamPath("OTHER:DCIM");
        });
        // The dialog must be closed as well, since the new path counts from its acceptance.
        s.step(
            "listed", [] { return !dialogOpen() && gb_GUI.getWin() && gb_GUI.isCamPresent(); },
            [&] {
                s.check(gb_GUI.liste().size() == 5 && ticked().size() == 5,
                        "the card present at the acceptance, listed and ticked");
                openPrefs();
            });
        s.step("dialog again", dialogOpen, [&] { typeCamPath("CAM:DCIM"); });
        s.step(
            "another volume", [] { return !dialogOpen(); },
            [&] {
                s.check(!gb_GUI.isCamPresent(), "OTHER is no longer the camera");
                s.check(gb_GUI.liste().size() == 0, "its pictures are gone from the list");
                s.check(testsupport::unmount(other()), "OTHER leaves");
                // Only now does the volume of the new path appear, which shows that the watch
                // follows the path typed last.
                s.check(bindMount(stage_, cam()), "CAM arrives");
            });
        s.step(
            "noticed", [] { return gb_GUI.isCamPresent(); }, [] {});
        s.step("filled", after(300), [&] {
            s.check(gb_GUI.getWin() && gb_GUI.liste().size() == 5, "the new volume's pictures");
            std::raise(SIGINT);
        });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        const std::string out = capture.stop();
        QVERIFY2(s.failures.empty(), (guitest::joined(s.failures) + out).c_str());
        QVERIFY(s.finished());
        QVERIFY(rec.seen.empty());
        QVERIFY2(out.find("PFAD <OTHER:DCIM> Doppelpunkt bei 5   NAME <OTHER>\n") != std::string::npos,
                 out.c_str());
        // The search begins behind the line for OTHER, because the same CAM line may also stand at
        // the start of the trace, from the saved settings.
        QVERIFY2(out.find("PFAD <CAM:DCIM> Doppelpunkt bei 3   NAME <CAM>\n", out.find("NAME <OTHER>")) !=
                     std::string::npos,
                 out.c_str());
        QCOMPARE(std::string(gb_Prefs.getCampath()), std::string("CAM:DCIM"));
    }
};

// Written out instead of QTEST_MAIN because the namespace has to be entered before QApplication is
// constructed. When that fails, g_why keeps the reason for the skip message.
int main(int argc, char** argv)
{
    // Before any thread exists: a private mount namespace for the whole process.
    g_namespace = testsupport::enterMountNamespace(&g_why);
    QApplication app(argc, argv);
    TestCameraWatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_camerawatch.moc"
