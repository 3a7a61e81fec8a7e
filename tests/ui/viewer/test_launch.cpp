// The external viewer start: every character of the path arrives literally, failures
// show the command requester, nothing is left behind as a zombie.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "ui/window/myGUI.h"
#include "platform/spawn.h"
#include "support/testsupport.h"
#include "ui/viewer/launch.h"
#include "stdoutcapture.h"

namespace {

// Processes whose parent is this test, in any state (a zombie among them).
int childProcesses()
{
    // Counts the /proc entries whose parent pid is ours. The state is parsed only to step over it,
    // so running children and zombies count alike.
    const pid_t self = ::getpid();
    int count = 0;
    DIR* proc = ::opendir("/proc");
    while (dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const std::string stat = testsupport::readFile(std::string("/proc/") + e->d_name + "/stat");
        // The command name stands in parentheses and may itself hold blanks or ")", so the fields
        // are counted from the last one: in "12 (a) b) Z 7" the scan starts at " Z 7" and reads
        // parent 7. Text without a ")" is skipped.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == self)
            ++count;
    }
    ::closedir(proc);
    return count;
}

// Builds the requester body the tests compare with, from the program's own text entries, so a
// reworded text does not break them. A null entry becomes an empty string, and so does the last
// place in the format.
std::string runprogText(const TextEntry* start, const TextEntry* output)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, tx(STR_TX_RunprogFailed), start ? tx(*start) : "",
                  output ? tx(*output) : "", "");
    return buf;
}

int spawnCalls = 0;
// Runs nothing but reports a started command with exit code 0, so a test can tell from spawnCalls
// alone whether a launch was attempted.
platform::SpawnResult countingSpawn(const std::string&, bool, const char*)
{
    ++spawnCalls;
    platform::SpawnResult r;
    r.started = true;
    r.exitCode = 0;
    return r;
}
// Hands back a default-made result, which startFailsThroughSeam() expects to be treated as a
// command that did not start.
platform::SpawnResult failingSpawn(const std::string&, bool, const char*)
{
    ++spawnCalls;
    return {};
}

} // namespace

// Most tests start real processes: BILDFUCHS_VIEWER names a small script that writes its arguments
// to a file, and recorded() reads them back. The others put countingSpawn or failingSpawn in place
// of the real start. Camera volumes are tmpfs mounts in a private mount namespace; where that
// cannot be had, the tests and rows needing it are skipped.
class TestLaunch : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::string base, media, record;
    bool haveVolumes = false;
    // Filled by enterMountNamespace() and shown as the reason when a test is skipped.
    std::string noNamespace;

    // The arguments the recorder got, or an empty list when it did not run in time.
    QStringList recorded()
    {
        // The viewer runs on its own after the call returns, so its file has to be waited for, up
        // to 10 seconds.
        if (!QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(record)); }, 10000))
            return {};
        const std::string bytes = testsupport::readFile(record);
        QStringList args;
        size_t from = 0;
        // Each argument ends with a NUL, the one byte an argument cannot contain, so blanks and
        // line breaks survive: "a b\0c\0" gives "a b" and "c".
        for (size_t nul; (nul = bytes.find('\0', from)) != std::string::npos; from = nul + 1)
            args << QString::fromStdString(bytes.substr(from, nul - from));
        return args;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        base = dir.path().toStdString();
        QVERIFY(QDir::setCurrent(dir.path())); // a command that got through would act here
        record = base + "/args";
        // The script takes its first argument as the output file and records the rest. It writes
        // to a ".part" file and renames it at the end, so once the record exists it is complete
        // and recorded() cannot read half of it.
        const std::string script = base + "/record.sh";
        QVERIFY(testsupport::writeFile(script,
                                       "#!/bin/sh\n"
                                       "out=\"$1\"; shift\n"
                                       "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
                                       "mv \"$out.part\" \"$out\"\n"));
        // Read permission is needed besides execute, because the shell named in the "#!" line
        // opens the script itself.
        QVERIFY(QFile::setPermissions(QString::fromStdString(script),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Set by the user like $EDITOR: a command word with an argument of its own.
        qputenv("BILDFUCHS_VIEWER", QByteArray::fromStdString(script + " " + record));

        media = base + "/media";
        QDir().mkpath(QString::fromStdString(media));
        qputenv("BILDFUCHS_MEDIA", QByteArray::fromStdString(media));
        // The namespace comes first: && stops when it cannot be entered, so no tmpfs is mounted
        // outside it. Only all three successes make the volumes usable.
        haveVolumes = testsupport::enterMountNamespace(&noNamespace) &&
                      testsupport::mountTmpfs(media + "/CAM") && testsupport::mountTmpfs(media + "/My Cam");
    }
    void cleanupTestCase()
    {
        // Runs before the QTemporaryDir member is destroyed; a folder that is still a mount point
        // could not be deleted.
        if (haveVolumes) {
            testsupport::unmount(media + "/CAM");
            testsupport::unmount(media + "/My Cam");
        }
    }
    void init()
    {
        QFile::remove(QString::fromStdString(record));
        gb_Debug = 0;
        viewer::setSpawnForTests(nullptr);
        spawnCalls = 0;
    }

    void literalArgument_data()
    {
        QTest::addColumn<QString>("drawer");   // camera path; "@" stands for the temp folder
        QTest::addColumn<QString>("name");     // file name in it
        QTest::addColumn<QString>("expected"); // the one argument the viewer gets; "@" as above
        QTest::addColumn<bool>("volume");      // needs the mounted camera volumes
        QTest::newRow("plain") << "@/DCIM"
                               << "IMG_0042.JPG"
                               << "@/DCIM/IMG_0042.JPG" << false;
        QTest::newRow("blanks") << "@/DCIM/100 CANON"
                                << "IMG 0001 .JPG"
                                << "@/DCIM/100 CANON/IMG 0001 .JPG" << false;
        QTest::newRow("double quotes") << "@/D\"C\"IM"
                                       << "say \"cheese\".jpg"
                                       << "@/D\"C\"IM/say \"cheese\".jpg" << false;
        // A shell that expanded this would create the file "pwned" in the current folder, which
        // literalArgument() looks for at the end.
        QTest::newRow("command substitution") << "@/$(touch pwned)"
                                              << "$(touch pwned).jpg"
                                              << "@/$(touch pwned)/$(touch pwned).jpg" << false;
        QTest::newRow("backticks") << "@/`touch pwned`"
                                   << "`touch pwned`.jpg"
                                   << "@/`touch pwned`/`touch pwned`.jpg" << false;
        // After C++ unescaping the name is c\\d\n.jpg, with a backslash and the letter n, not a
        // line break.
        QTest::newRow("backslashes") << "@/a\\b"
                                     << "c\\\\d\\n.jpg"
                                     << "@/a\\b/c\\\\d\\n.jpg" << false;
        // The apostrophe matters most here, since it would end a single-quoted shell word and
        // expose what follows it.
        QTest::newRow("variables and quote") << "@/$HOME"
                                             << "it's ${PATH};&|.jpg"
                                             << "@/$HOME/it's ${PATH};&|.jpg" << false;
        QTest::newRow("line break") << "@/x"
                                    << "two\nlines.jpg"
                                    << "@/x/two\nlines.jpg" << false;
        QTest::newRow("camera volume") << "CAM:DCIM/100X"
                                       << "IMG_0042.JPG"
                                       << "@/media/CAM/DCIM/100X/IMG_0042.JPG" << true;
        // The volume name is matched without regard to case, and a bare volume must give a single
        // slash before the file name.
        QTest::newRow("volume root") << "cam:"
                                     << "IMG_0042.JPG"
                                     << "@/media/CAM/IMG_0042.JPG" << true;
        QTest::newRow("volume with blank, odd drawer")
            << "My Cam:DCIM/\"$(touch pwned)\""
            << "`x` \\ 'y'.JPG"
            << "@/media/My Cam/DCIM/\"$(touch pwned)\"/`x` \\ 'y'.JPG" << true;
    }
    void literalArgument()
    {
        QFETCH(QString, drawer);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(bool, volume);
        // Skips this row only; the rows without a volume still run.
        if (volume && !haveVolumes)
            QSKIP(("no private mounts for a camera volume: " + noNamespace).c_str());
        const QString tmp = QString::fromStdString(base);
        drawer.replace("@", tmp);
        expected.replace("@", tmp);

        gb_GUI.setCamDrawer(drawer.toStdString());
        gb_Debug = 1;
        testsupport::RequesterRecorder rec;
        // Starts after the recorders are set up and ends with text(), ahead of the checks, so that
        // Qt Test's own messages go to the real standard output and not into the compared text.
        StdoutCapture out(base + "/stdout");
        gb_GUI.doBildAnzeigen(name.toUtf8().constData());
        const QStringList args = recorded();
        const std::string traced = out.text();

        QVERIFY(rec.seen.empty());
        QCOMPARE(args, QStringList{expected});
        // The whole captured text is compared, so any extra output fails too. The trace shows the
        // path in its quoted form, while the viewer must get it unquoted.
        QCOMPARE(traced, "Bild anzeigen: " + platform::shellQuote(expected.toStdString()) + "\n");
        QVERIFY(!QFile::exists("pwned"));
    }

    // The start leaves no child behind, neither running nor as a zombie.
    void noZombie()
    {
        gb_GUI.setCamDrawer(base);
        for (int i = 0; i < 3; ++i) {
            // init() runs once for the whole function, so each turn has to remove the previous
            // record itself.
            QFile::remove(QString::fromStdString(record));
            gb_GUI.doBildAnzeigen("IMG.JPG");
            // Checked as soon as the call returns, before waiting for the viewer: even one that is
            // still running must not be our child.
            QCOMPARE(childProcesses(), 0);
            // Proves that the viewer really ran; with no start at all, the count of 0 would mean
            // nothing.
            QVERIFY(!recorded().isEmpty());
        }
        QTest::qWait(100);
        QCOMPARE(childProcesses(), 0);
    }

    void launchResult_data()
    {
        QTest::addColumn<bool>("async");
        QTest::addColumn<QString>("output"); // "" none; "@" the temp folder
        QTest::addColumn<QString>("command");
        // The value LaunchIt() returns: true stands for failure.
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("requester"); // 0 none, 1 output handle
        QTest::addColumn<QString>("written");
        QTest::newRow("sync ok into file") << false << "@/out.txt"
                                           << "echo hello" << false << 0 << "hello\n";
        // A command that ran and returned non-zero counts as failed but brings up no requester.
        QTest::newRow("sync non-zero") << false << ""
                                       << "exit 3" << true << 0 << "";
        // The shell itself starts and only then fails to find the command, so this is a non-zero
        // exit and not a failed start.
        QTest::newRow("sync missing command") << false << "@/out2.txt"
                                              << "no-such-command-here 2>/dev/null" << true << 0 << "";
        // Same command as the synchronous row above, but here only the start is judged, so the
        // exit code 3 is not reported.
        QTest::newRow("async counts as started") << true << ""
                                                 << "exit 3" << false << 0 << "";
        // The command would succeed, so the failure and the requester can only come from opening
        // the output.
        QTest::newRow("output in missing folder") << true << "@/missing/out.txt"
                                                  << "true" << true << 1 << "";
        QTest::newRow("output on a vanished volume") << false << "NOVOL:out.txt"
                                                     << "true" << true << 1 << "";
    }
    void launchResult()
    {
        QFETCH(bool, async);
        QFETCH(QString, output);
        QFETCH(QString, command);
        QFETCH(bool, failed);
        QFETCH(int, requester);
        QFETCH(QString, written);
        output.replace("@", QString::fromStdString(base));
        testsupport::RequesterRecorder rec;
        // Kept in a variable because LaunchIt() gets a pointer into these bytes. No output is
        // passed as a null pointer, not as an empty name.
        const QByteArray out = output.toUtf8();
        QCOMPARE(gb_GUI.LaunchIt(async, output.isEmpty() ? nullptr : out.constData(),
                                 command.toUtf8().constData()),
                 failed);
        if (requester == 0) {
            QVERIFY(rec.seen.empty());
        } else {
            QCOMPARE(rec.seen.size(), size_t(1));
            QCOMPARE(rec.seen[0].body, runprogText(nullptr, &STR_TX_Err_CantOpenOutput));
            QCOMPARE(rec.seen[0].buttons, std::string(tx(STR_TX_Ok)));
        }
        if (!written.isEmpty())
            QCOMPARE(QString::fromStdString(testsupport::readFile(out.toStdString())), written);
    }

    // A shell that cannot be started at all: first for real (the shell hidden in a
    // private mount), then through the seam.
    void shellMissing()
    {
        if (!haveVolumes)
            QSKIP(("no private mounts to hide the shell: " + noNamespace).c_str());
        // /bin/sh is often a symbolic link, so the bind mount goes over the file it finally leads
        // to.
        char real[PATH_MAX];
        QVERIFY(::realpath("/bin/sh", real));
        const std::string blocker = base + "/not-a-shell";
        QVERIFY(testsupport::writeFile(blocker, "")); // not executable
        QVERIFY(::mount(blocker.c_str(), real, nullptr, MS_BIND, nullptr) == 0);
        testsupport::RequesterRecorder rec;
        // Both results are stored and the mount is taken away before any check, because a failing
        // QVERIFY leaves the function at once and would keep the shell hidden from later tests.
        const bool asyncFailed = gb_GUI.LaunchIt(true, nullptr, "true");
        const bool syncFailed = gb_GUI.LaunchIt(false, nullptr, "true");
        ::umount2(real, MNT_DETACH);
        QVERIFY(asyncFailed);
        QVERIFY(syncFailed);
        // One requester for each of the two calls: the synchronous and the asynchronous start
        // report the failure alike.
        QCOMPARE(rec.seen.size(), size_t(2));
        for (const auto& r : rec.seen)
            QCOMPARE(r.body, runprogText(&STR_TX_Err_CantStartCommand, nullptr));
        QCOMPARE(childProcesses(), 0);
    }
    void startFailsThroughSeam()
    {
        viewer::setSpawnForTests(&failingSpawn);
        gb_GUI.setCamDrawer(base);
        testsupport::RequesterRecorder rec;
        gb_GUI.doBildAnzeigen("IMG.JPG");
        // Exactly one attempt: a failed start is not tried again.
        QCOMPARE(spawnCalls, 1);
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, runprogText(&STR_TX_Err_CantStartCommand, nullptr));
        QCOMPARE(rec.seen[0].buttons, std::string(tx(STR_TX_Ok)));
    }

    // Paths that cannot be handed over whole are not handed over at all.
    void notLaunched_data()
    {
        QTest::addColumn<QString>("drawer"); // empty: the temp folder and a drawer too long by overBy
        QTest::addColumn<int>("overBy");     // bytes beyond the 300-byte path
        QTest::newRow("path one byte too long") << "" << 1;
        QTest::newRow("path far too long") << "" << 200;
        QTest::newRow("camera volume not mounted") << "NOCAM:DCIM" << 0;
    }
    void notLaunched()
    {
        QFETCH(QString, drawer);
        QFETCH(int, overBy);
        const std::string name = "IMG_0042.JPG";
        std::string cam = drawer.toStdString();
        // The drawer comes to 286 + overBy bytes whatever the length of base. With "/", the
        // 12-byte name and the closing NUL, overBy 1 gives 287 + 1 + 12 + 1 = 301, one more than
        // fits. base has to be shorter than 285 bytes, or the unsigned subtraction wraps.
        if (cam.empty())
            cam = base + "/" + std::string(300 - base.size() - 1 - 1 - name.size() - 1 + overBy, 'd');
        viewer::setSpawnForTests(&countingSpawn);
        gb_GUI.setCamDrawer(cam);
        testsupport::RequesterRecorder rec;
        gb_GUI.doBildAnzeigen(name.c_str());
        QCOMPARE(spawnCalls, 0);
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, runprogText(&STR_TX_Err_CantStartCommand, nullptr));
    }

    // The longest path that fits is handed over whole.
    void longestPathFits()
    {
        // Counterpart to the row that is one byte too long: 286 for the drawer, 1 for "/", 12 for
        // the name and 1 for the NUL make exactly 300.
        const std::string drawer = base + "/" + std::string(300 - 1 - base.size() - 1 - 1 - 12, 'd');
        // Used only for its size, to confirm the sum before the launch is judged.
        char check[300];
        QCOMPARE(drawer.size() + 1 + 12 + 1, sizeof check);
        viewer::setSpawnForTests(&countingSpawn);
        gb_GUI.setCamDrawer(drawer);
        testsupport::RequesterRecorder rec;
        gb_GUI.doBildAnzeigen("IMG_0042.JPG");
        QCOMPARE(spawnCalls, 1);
        QVERIFY(rec.seen.empty());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included below it.
QTEST_MAIN(TestLaunch)
#include "test_launch.moc"
