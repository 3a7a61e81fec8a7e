// The program's main loop from start to end: first start, start as an icon, quitting.
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <QTimer>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/drawerfield.h"
#include "ui/window/guitestutil.h"
#include "ui/window/myGUI.h"
#include "ui/prefs/myPrefs.h"
#include "support/jpegmaker.h"
#include "support/testsupport.h"
#include "core/transfer/transferseam.h"

using guitest::Script;

namespace {

// Shows of top-level windows other than requesters: the main window, the dialog.
class WindowShows : public QObject {
public:
    WindowShows() { qApp->installEventFilter(this); }
    ~WindowShows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && !qobject_cast<QMessageBox*>(widget))
            ++count;
        return false;
    }
};

// The signal of a row sent to this process as a terminal or a session manager does.
int breakSignalOf(const QString& name)
{
    return name == QLatin1String("SIGTERM") ? SIGTERM : SIGINT;
}

// Sends sig once, at the first chunk read back of a fresh copy (the proof of the first
// picture): the copy run meets it at its next file boundary.
int g_signalAtReadBack = 0;
void signalAtReadBack(unsigned char*, long)
{
    if (const int sig = std::exchange(g_signalAtReadBack, 0))
        kill(getpid(), sig);
}

// The picture bytes of camera file i.
std::string cameraBytes(int i)
{
    std::string bytes(256 * 1024, '\0');
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = char((k * 131 + size_t(i) * 17) >> 3);
    return bytes;
}

bool dialogOpen()
{
    return gb_Prefs.dialog() && gb_Prefs.dialog()->isVisible();
}

bool waitingAsIcon()
{
    MainWindow* w = gb_GUI.getWinObj();
    return w && !gb_GUI.getWin() && !dialogOpen() && (w->isMinimized() || !w->isVisible());
}

// A settings file with the camera path and the window's placement (-1 = not saved).
void writeSettings(const char* campath, int winpos = WINPOS_save, const QList<int>& box = {-1, -1, -1, -1})
{
    PrefsData& d = guitest::resetPrefs();
    guitest::setText(d.campath, sizeof d.campath, campath);
    guitest::setText(d.downloadpath, sizeof d.downloadpath, "/tmp");
    d.winpos = winpos;
    d.boxLeft = box.value(0);
    d.boxTop = box.value(1);
    d.boxWidth = box.value(2);
    d.boxHeight = box.value(3);
    QVERIFY(gb_Prefs.Save());
    guitest::resetPrefs(); // the start must read them from the file
}

// Counts the paints of the main window's widgets while the window is open and not minimized
// (count), and all of them, minimized too (all).
class OpenPaints : public QObject {
public:
    OpenPaints() { qApp->installEventFilter(this); }
    ~OpenPaints() override { qApp->removeEventFilter(this); }
    int count = 0;
    int all = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        MainWindow* w = gb_GUI.getWinObj();
        if (!widget || !w || widget->window() != w)
            return false;
        ++all;
        if (!w->isMinimized())
            ++count;
        return false;
    }
};

// Watches the main window: how it is first shown, and whether its box changes while it
// is minimized (on X11 a move or resize of a minimized window opens it again). The watch
// starts when the program minimizes a shown window.
class MinimizedWatch : public QObject {
public:
    MinimizedWatch() { qApp->installEventFilter(this); }
    ~MinimizedWatch() override { qApp->removeEventFilter(this); }
    int shows = 0;
    bool firstShowMinimized = false;
    int boxChanges = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // only these: the window is not asked for while it is being destroyed
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::WindowStateChange && type != QEvent::Move &&
            type != QEvent::Resize)
            return false;
        MainWindow* w = gb_GUI.getWinObj();
        if (!w || watched != w)
            return false;
        switch (type) {
        case QEvent::Show:
            if (!event->spontaneous() && shows++ == 0)
                firstShowMinimized = w->isMinimized();
            break;
        case QEvent::WindowStateChange:
            // from the program's own minimize of a shown window until it is opened again
            if (!w->isMinimized())
                armed_ = false;
            else if (!event->spontaneous() && w->isVisible() && !armed_)
                watch(w);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (armed_ && w->isMinimized() && w->geometry() != box_) {
                ++boxChanges;
                box_ = w->geometry();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void watch(QWidget* w)
    {
        armed_ = true;
        box_ = w->geometry();
    }
    bool armed_ = false;
    QRect box_;
};

} // namespace

class TestStartFlow : public QObject {
    Q_OBJECT

    QTemporaryDir media_;

private slots:
    void initTestCase()
    {
        // no real volume of this machine takes part
        qputenv("BILDFUCHS_MEDIA", media_.path().toUtf8());
    }
    void init() { gb_Debug = 0; }
    // the dialog's objects live until the program ends; here that is before the application
    void cleanupTestCase() { gb_Prefs.DestroyAllWinObjects(); }

    void firstStartCancelled()
    {
        guitest::TempCwd cwd;
        guitest::resetPrefs();
        testsupport::RequesterRecorder rec;
        Script s;
        s.step("dialog", dialogOpen, [&] {
            MainWindow* w = gb_GUI.getWinObj();
            s.check(gb_GUI.getWin() == w, "the main window is open behind the dialog");
            // the automatic size: all six columns and at least twelve rows
            auto* list = w->findChild<QTreeView*>();
            int columns = 0;
            for (int c = 0; c < COL_EMPTY; ++c)
                columns += list->header()->sectionSize(c);
            s.check(columns <= list->viewport()->width(), "every column shows");
            const int rowHeight = list->fontMetrics().height() + 6;
            s.check(list->viewport()->height() >= 12 * rowHeight - rowHeight / 2, "twelve rows show");
            const QPoint centre = w->screen()->availableGeometry().center();
            s.check((w->frameGeometry().center() - centre).manhattanLength() <= 4,
                    "centred: " + std::to_string(w->frameGeometry().center().x()) + "," +
                        std::to_string(w->frameGeometry().center().y()) + " vs " +
                        std::to_string(centre.x()) + "," + std::to_string(centre.y()));
            s.check(w->cursor().shape() == Qt::BusyCursor, "busy while the dialog runs");
            gb_Prefs.cancelButton()->click();
        });
        s.start();
        const signed char result = gb_GUI.rungui();
        QCOMPARE(int(result), 1);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        QVERIFY(!QFile::exists(cwd.file(PREFS_FILE_NAME)));
        QVERIFY(!gb_GUI.getWinObj());
    }

    // Accepted: the program looks for the camera at once and, without one, waits as an icon.
    void firstStartAccepted()
    {
        guitest::TempCwd cwd;
        guitest::resetPrefs();
        testsupport::RequesterRecorder rec;
        gb_Debug = 1;
        guitest::StdoutCapture capture;
        Script s;
        s.step("dialog", dialogOpen, [&] {
            gb_Prefs.campathField()->setDrawer(QStringLiteral("CAM:DCIM"));
            gb_Prefs.downloadpathField()->setDrawer(cwd.path());
            gb_Prefs.useButton()->click();
        });
        s.step("icon", waitingAsIcon, [&] {
            s.check(gb_GUI.loopState() == 1, "loop running");
            s.check(gb_GUI.getWinObj()->cursor().shape() != Qt::BusyCursor, "normal pointer again");
            PrefsData now{};
            s.check(guitest::readPrefsFile(now) && std::string(now.campath) == "CAM:DCIM",
                    "the accepted dialog wrote the file at once");
            std::raise(SIGINT);
        });
        s.start();
        const signed char result = gb_GUI.rungui();
        const std::string out = capture.stop();
        gb_Debug = 0;
        QCOMPARE(int(result), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        QVERIFY2(out.find("PFAD <CAM:DCIM> Doppelpunkt bei 3   NAME <CAM>\n") != std::string::npos,
                 out.c_str());
        // the camera is looked for at once; without a card the program stays an icon
        QVERIFY2(out.find("--- DosList notify signal !") != std::string::npos, out.c_str());
        QVERIFY2(out.find("Kamera angesteckt") == std::string::npos, out.c_str());
        QCOMPARE(std::string(gb_Prefs.getCampath()), std::string("CAM:DCIM"));
        // the window of the first start is no box of the user's: the file stays as written
        PrefsData saved{};
        QVERIFY(guitest::readPrefsFile(saved));
        QCOMPARE(std::string(saved.campath), std::string("CAM:DCIM"));
        QCOMPARE(QRect(saved.boxLeft, saved.boxTop, saved.boxWidth, saved.boxHeight), QRect(-1, -1, -1, -1));
    }

    // CTRL-C while the first-start dialog is open takes the dialog's values without the
    // input check (here an empty download drawer) and the program waits as an icon; the dialog
    // covers the main window's inner area.
    void breakAcceptsFirstStartDialog()
    {
        guitest::TempCwd cwd;
        guitest::resetPrefs();
        testsupport::RequesterRecorder rec;
        Script s;
        s.step("dialog", dialogOpen, [&] {
            QWidget* main = gb_GUI.getWinObj();
            QWidget* dialog = gb_Prefs.dialog();
            const QRect inner(main->mapToGlobal(QPoint(0, 0)), main->size());
            s.check(inner.contains(dialog->geometry().topLeft()), "dialog inside the main window");
            gb_Prefs.campathField()->setDrawer(QStringLiteral("CAM:DCIM"));
            std::raise(SIGINT);
        });
        s.step("icon", waitingAsIcon, [&] { kill(getpid(), SIGTERM); });
        s.start();
        const signed char result = gb_GUI.rungui();
        QCOMPARE(int(result), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        QVERIFY(rec.seen.empty()); // no input-check requester
        QCOMPARE(std::string(gb_Prefs.getCampath()), std::string("CAM:DCIM"));
        QVERIFY(!QFile::exists(cwd.file(PREFS_FILE_NAME)));
    }

    // A normal start shows only the icon; quitting with the window open stores its box.
    void quitStoresWindowBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("menu Beenden") << "menu";
        QTest::newRow("close button") << "close";
        QTest::newRow("CTRL-C while open") << "sigint";
    }
    void quitStoresWindowBox()
    {
        QFETCH(QString, how);
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM");
        testsupport::RequesterRecorder rec;
        QRect box;
        Script s;
        s.step("icon", waitingAsIcon, [&] {
            s.check(QFile::exists(cwd.file(PREFS_FILE_NAME)), "settings file there");
            gb_GUI.postInput({WinInput::Uniconify});
        });
        s.step(
            "open", [] { return gb_GUI.getWin() != nullptr; },
            [&] {
                MainWindow* w = gb_GUI.getWinObj();
                w->resize(640, 470);
                w->move(60, 50);
            });
        s.step(
            "moved", [] { return gb_GUI.getWinObj()->pos() == QPoint(60, 50); },
            [&] {
                MainWindow* w = gb_GUI.getWinObj();
                box = QRect(w->frameGeometry().topLeft(), w->size());
                if (how == "menu")
                    guitest::findAction(w, QStringLiteral("Beenden"))->trigger();
                else if (how == "close")
                    w->close();
                else
                    std::raise(SIGINT);
            });
        s.start();
        const signed char result = gb_GUI.rungui();
        QCOMPARE(int(result), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        PrefsData saved{};
        QVERIFY(guitest::readPrefsFile(saved));
        QCOMPARE(QRect(saved.boxLeft, saved.boxTop, saved.boxWidth, saved.boxHeight), box);
        QCOMPARE(std::string(saved.campath), std::string("CAM:DCIM"));
    }

    // CTRL-C (SIGINT or SIGTERM) while the program waits as an icon writes nothing.
    void breakWhileIconified_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void breakWhileIconified()
    {
        QFETCH(int, sig);
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM");
        const std::string before = testsupport::readFile(cwd.file(PREFS_FILE_NAME).toStdString());
        testsupport::RequesterRecorder rec;
        Script s;
        s.step("icon", waitingAsIcon, [&] {
            if (sig == SIGINT)
                std::raise(SIGINT);
            else
                kill(getpid(), SIGTERM);
        });
        s.start();
        const signed char result = gb_GUI.rungui();
        QCOMPARE(int(result), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QCOMPARE(testsupport::readFile(cwd.file(PREFS_FILE_NAME).toStdString()), before);
        QVERIFY(rec.seen.empty());
    }

    // CTRL-C while a command runs (here a requester) is handled when the command has ended.
    void breakDuringCommandWaits()
    {
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM");
        bool stillRunning = false;
        bool hookRan = false;
        setRequesterHook([&](unsigned long, const char*, const char*) -> unsigned long {
            hookRan = true;
            std::raise(SIGINT);
            QTest::qWait(200); // the signal arrives while the requester is up
            stillRunning = gb_GUI.loopState() != 0;
            return 0;
        });
        Script s;
        s.step("icon", waitingAsIcon, [] { gb_GUI.postInput({WinInput::Menu, MENU_PROJECT, ITEM_ABOUT}); });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        setRequesterHook(nullptr);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(hookRan);
        QVERIFY(stillRunning);
    }

    // The start as an icon opens the window without painting its contents, nor does it paint
    // them while it waits minimized (the offscreen platform, like some window systems, still
    // exposes a minimized window); they are painted when the window is opened for real.
    void startAsIconPaintsNothing()
    {
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM");
        testsupport::RequesterRecorder rec;
        OpenPaints paints;
        Script s;
        s.step("icon", waitingAsIcon, [&] {
            s.check(paints.count == 0, "painted before the icon: " + std::to_string(paints.count));
            QCoreApplication::sendPostedEvents(); // an update asked for would be painted now
            s.check(paints.all == 0, "painted while minimized: " + std::to_string(paints.all));
            s.check(!gb_GUI.getWinObj()->updatesEnabled(), "updates on while it waits as an icon");
            gb_GUI.postInput({WinInput::Uniconify});
        });
        s.step(
            "open", [] { return gb_GUI.getWin() != nullptr; },
            [&] {
                MainWindow* w = gb_GUI.getWinObj();
                s.check(w->updatesEnabled(), "updates enabled again");
                w->repaint();
                s.check(paints.count > 0, "painted when open");
                gb_GUI.postInput({WinInput::CloseGadget});
            });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
    }

    // The start as an icon maps the window minimized from the first, and nothing moves or
    // resizes it while it is minimized: the placement from the settings is there when it opens.
    void iconStaysMinimizedUntilOpened_data()
    {
        QTest::addColumn<bool>("firstStart");
        QTest::addColumn<int>("winpos");
        QTest::addColumn<QList<int>>("box");
        QTest::newRow("saved box") << false << int(WINPOS_save) << QList<int>{50, 20, 600, 420};
        QTest::newRow("left-top") << false << int(WINPOS_lefttop) << QList<int>{-1, -1, -1, -1};
        QTest::newRow("centred") << false << int(WINPOS_center) << QList<int>{-1, -1, -1, -1};
        QTest::newRow("first start, left-top chosen") << true << int(WINPOS_lefttop) << QList<int>{};
    }
    void iconStaysMinimizedUntilOpened()
    {
        QFETCH(bool, firstStart);
        QFETCH(int, winpos);
        QFETCH(QList<int>, box);
        guitest::TempCwd cwd;
        if (firstStart)
            guitest::resetPrefs();
        else
            writeSettings("CAM:DCIM", winpos, box);
        testsupport::RequesterRecorder rec;
        MinimizedWatch watch;
        Script s;
        if (firstStart)
            s.step("dialog", dialogOpen, [&] {
                gb_Prefs.campathField()->setDrawer(QStringLiteral("CAM:DCIM"));
                gb_Prefs.downloadpathField()->setDrawer(cwd.path());
                gb_Prefs.winposField()->setCurrentIndex(winpos);
                gb_Prefs.useButton()->click();
            });
        s.step("icon", waitingAsIcon, [&] {
            MainWindow* w = gb_GUI.getWinObj();
            s.check(w->isMinimized(), "minimized (no tray here)");
            if (!firstStart)
                s.check(watch.shows == 1 && watch.firstShowMinimized, "first shown minimized");
            gb_GUI.postInput({WinInput::Uniconify});
        });
        s.step(
            "open", [] { return gb_GUI.getWin() != nullptr; },
            [&] {
                MainWindow* w = gb_GUI.getWinObj();
                const QRect area = w->screen()->availableGeometry();
                s.check(!w->isMinimized(), "no longer minimized");
                s.check(watch.boxChanges == 0,
                        "moved or resized while minimized: " + std::to_string(watch.boxChanges));
                if (winpos == WINPOS_save)
                    s.check(QRect(w->pos(), w->size()) == QRect(box[0], box[1], box[2], box[3]),
                            "the saved box");
                else if (winpos == WINPOS_lefttop)
                    s.check(w->pos() == area.topLeft(), "at the top left");
                else
                    s.check((w->frameGeometry().center() - area.center()).manhattanLength() <= 4, "centred");
                gb_GUI.postInput({WinInput::CloseGadget});
            });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
    }

    // However the program ends while it waits as an icon, the box the window had when it
    // was last open is saved.
    void endAsIconSavesTheLastBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("SIGTERM") << "sigterm";
        QTest::newRow("CTRL-C") << "sigint";
        QTest::newRow("tray menu quit") << "tray";
    }
    void endAsIconSavesTheLastBox()
    {
        QFETCH(QString, how);
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM");
        testsupport::RequesterRecorder rec;
        QRect box;
        Script s;
        s.step("icon", waitingAsIcon, [&] { gb_GUI.postInput({WinInput::Uniconify}); });
        s.step(
            "open", [] { return gb_GUI.getWin() != nullptr; },
            [&] {
                gb_GUI.getWinObj()->resize(700, 480);
                gb_GUI.getWinObj()->move(70, 40);
            });
        s.step(
            "moved", [] { return gb_GUI.getWinObj()->pos() == QPoint(70, 40); },
            [&] {
                MainWindow* w = gb_GUI.getWinObj();
                box = QRect(w->frameGeometry().topLeft(), w->size());
                gb_GUI.postInput({WinInput::Iconify});
            });
        s.step("icon again", waitingAsIcon, [&] {
            if (how == "sigterm")
                kill(getpid(), SIGTERM);
            else if (how == "sigint")
                std::raise(SIGINT);
            else
                guitest::trayAction(QString::fromUtf8(menuLabel(STR_TX_Menu_Quit)))->trigger();
        });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        PrefsData saved{};
        QVERIFY(guitest::readPrefsFile(saved));
        QCOMPARE(QRect(saved.boxLeft, saved.boxTop, saved.boxWidth, saved.boxHeight), box);
        QCOMPARE(std::string(saved.campath), std::string("CAM:DCIM"));
        QVERIFY(rec.seen.empty());
    }

    // A logout (SIGTERM) while a requester waits answers it with its rightmost button and
    // ends the program at once, saving what changed; CTRL-C there waits for the answer.
    void sigtermAnswersTheRequester()
    {
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM");
        QRect box;
        bool boxWasUp = false;
        Script s;
        s.step("icon", waitingAsIcon, [&] { gb_GUI.postInput({WinInput::Uniconify}); });
        s.step(
            "open", [] { return gb_GUI.getWin() != nullptr; }, [&] { gb_GUI.getWinObj()->move(90, 30); });
        s.step(
            "moved", [] { return gb_GUI.getWinObj()->pos() == QPoint(90, 30); },
            [&] {
                MainWindow* w = gb_GUI.getWinObj();
                box = QRect(w->frameGeometry().topLeft(), w->size());
                // the About requester, from the loop rather than inside this step
                QTimer::singleShot(0, [] { gb_GUI.postInput({WinInput::Menu, MENU_PROJECT, ITEM_ABOUT}); });
            });
        s.step(
            "requester",
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
            [&] {
                boxWasUp = true;
                std::raise(SIGINT); // CTRL-C waits for the requester's end
            });
        s.step(
            "still asking",
            [] {
                QTest::qWait(100);
                return true;
            },
            [&] {
                s.check(gb_GUI.loopState() != 0, "CTRL-C ended nothing while the requester waits");
                s.check(QApplication::activeModalWidget() != nullptr, "the requester still waits");
                kill(getpid(), SIGTERM);
            });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        QVERIFY(boxWasUp);
        QVERIFY(!QApplication::activeModalWidget());
        PrefsData saved{};
        QVERIFY(guitest::readPrefsFile(saved));
        QCOMPARE(QRect(saved.boxLeft, saved.boxTop, saved.boxWidth, saved.boxHeight), box);
    }

    // A logout while the deletion question waits answers it "Nein": the copies are made,
    // the camera keeps its picture, the summary is skipped and the program ends saving.
    void sigtermAnswersTheDeletionQuestion()
    {
        guitest::TempCwd cwd;
        QTemporaryDir cam;
        QTemporaryDir download;
        const std::string picture = cam.filePath("IMG_0001.JPG").toStdString();
        QVERIFY(testsupport::writeFile(picture, piclisttest::sampleJpeg()));
        PrefsData& d = guitest::resetPrefs();
        guitest::setText(d.campath, sizeof d.campath, cam.path().toUtf8().constData());
        guitest::setText(d.downloadpath, sizeof d.downloadpath, download.path().toUtf8().constData());
        d.winpos = WINPOS_save;
        d.delpic = 1;
        QVERIFY(gb_Prefs.Save());
        guitest::resetPrefs();
        QRect box;
        QString question;
        Script s;
        s.step("icon", waitingAsIcon, [&] { gb_GUI.postInput({WinInput::Uniconify}); });
        s.step(
            "open", [] { return gb_GUI.getWin() != nullptr; }, [&] { gb_GUI.getWinObj()->move(70, 40); });
        s.step(
            "moved", [] { return gb_GUI.getWinObj()->pos() == QPoint(70, 40); },
            [&] {
                MainWindow* w = gb_GUI.getWinObj();
                box = QRect(w->frameGeometry().topLeft(), w->size());
                gb_GUI.detachList();
                gb_GUI.CreateEntry("2026-01-01", "IMG_0001.JPG", "", "1", "2026-01-01");
                gb_GUI.attachList(true);
                for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
                    gb_GUI.liste().at(i)->checked = true;
                QTimer::singleShot(0, [] {
                    gb_GUI.postInput({WinInput::Menu, MENU_PROJECT, ITEM_TRANSFER});
                });
            });
        s.step(
            "question",
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
            [&] {
                question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->text();
                kill(getpid(), SIGTERM);
            });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        QCOMPARE(question, QString::fromUtf8(tx(STR_TX_DelCamPic)));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(QFile::exists(QString::fromStdString(picture))); // "Nein": nothing deleted
        QVERIFY(!QDir(download.path()).isEmpty());               // the copy was made
        PrefsData saved{};
        QVERIFY(guitest::readPrefsFile(saved));
        QCOMPARE(QRect(saved.boxLeft, saved.boxTop, saved.boxWidth, saved.boxHeight), box);
    }

    // One CTRL-C counts once: each of a row of single breaks ends just the settings dialog
    // it meets, never the program too.
    void eachBreakCountsOnce()
    {
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM");
        testsupport::RequesterRecorder rec;
        constexpr int kRounds = 8;
        int accepted = 0;
        Script s;
        s.step("icon", waitingAsIcon, [] {});
        for (int i = 0; i < kRounds; ++i) {
            s.step(
                "open the dialog", [] { return !dialogOpen(); },
                [] {
                    QTimer::singleShot(0, [] {
                        gb_GUI.postInput({WinInput::Menu, MENU_SETTINGS, ITEM_PREFS});
                    });
                });
            s.step("dialog", dialogOpen,
                   [] { kill(getpid(), SIGINT); }); // to the process, as a terminal does
            s.step(
                "closed",
                [] {
                    QTest::qWait(60); // time for a second wake-up of the descriptor
                    return !dialogOpen();
                },
                [&] {
                    s.check(gb_GUI.loopState() != 0, "the break also ended the program");
                    ++accepted;
                });
        }
        s.step(
            "end", [] { return true; }, [] { std::raise(SIGINT); });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        QCOMPARE(accepted, kRounds);
    }

    // A settings file that is broken, empty or of another program shows its requester at
    // the start. A logout (SIGTERM) there answers it and ends the program at once: no window,
    // no dialog, the file stays as it was. CTRL-C there waits for the answer and the dialog
    // follows, as ever.
    void breakAtTheStartupRequester_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QByteArray>("file");
        QByteArray foreign("FORM");
        foreign.append(QByteArray::fromHex("0000000c"));
        foreign.append("PREFPRHD");
        foreign.append(QByteArray(8, '\0'));
        QTest::newRow("SIGTERM, broken file") << "SIGTERM" << QByteArray("garbage\n");
        QTest::newRow("SIGTERM, empty file") << "SIGTERM" << QByteArray();
        QTest::newRow("SIGTERM, another program's file") << "SIGTERM" << foreign;
        QTest::newRow("SIGINT, broken file") << "SIGINT" << QByteArray("garbage\n");
    }
    void breakAtTheStartupRequester()
    {
        QFETCH(QString, signal);
        QFETCH(QByteArray, file);
        const int sig = breakSignalOf(signal);
        guitest::TempCwd cwd;
        guitest::resetPrefs();
        {
            QFile f(cwd.file(PREFS_FILE_NAME));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        WindowShows shows;
        QString asked;
        Script s;
        s.step(
            "requester",
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
            [&] {
                asked = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->text();
                kill(getpid(), sig);
            });
        if (sig == SIGINT) {
            s.step(
                "still asking",
                [] {
                    QTest::qWait(100);
                    return true;
                },
                [&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    s.check(box != nullptr, "CTRL-C waits for the requester's answer");
                    if (box)
                        box->buttons().front()->click();
                });
            s.step("dialog", dialogOpen, [&] { gb_Prefs.cancelButton()->click(); });
        }
        // After a logout nothing may open: a dialog that does is the fault, closed again.
        Script guard;
        if (sig == SIGTERM) {
            guard.step("no dialog", dialogOpen, [&] {
                guard.check(false, "the settings dialog opened after the logout");
                gb_Prefs.cancelButton()->click();
            });
            guard.start();
        }
        s.start();
        const signed char result = gb_GUI.rungui();
        QVERIFY2(guard.failures.empty(), guitest::joined(guard.failures).c_str());
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        QCOMPARE(asked, QString::fromUtf8(tx(STR_TX_Err_PrefsFileWrongTyp)));
        QVERIFY(!QApplication::activeModalWidget());
        if (sig == SIGTERM) {
            QCOMPARE(int(result), 0);
            QCOMPARE(shows.count, 0); // neither the window nor the dialog
        } else {
            QCOMPARE(int(result), 1); // the dialog cancelled
        }
        QFile f(cwd.file(PREFS_FILE_NAME));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), file);
    }

    // CTRL-C or a logout while pictures are copied ends the copy run at the next file: the
    // pictures before it stand whole in the download drawer, nothing else (no temporary
    // file), no deletion question although the option is on, the camera keeps every picture;
    // the summary says how many were copied (a logout answers it at once, the trace tells it)
    // and the program ends, saving the window's box as at any end.
    void breakStopsTheTransfer_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::newRow("SIGTERM") << "SIGTERM";
        QTest::newRow("SIGINT") << "SIGINT";
    }
    void breakStopsTheTransfer()
    {
        QFETCH(QString, signal);
        const int sig = breakSignalOf(signal);
        guitest::TempCwd cwd;
        QTemporaryDir cam;
        QTemporaryDir download;
        constexpr int kPictures = 5;
        for (int i = 1; i <= kPictures; ++i)
            QVERIFY(testsupport::writeFile(cam.filePath(QString::asprintf("IMG_%04d.JPG", i)).toStdString(),
                                           cameraBytes(i)));
        PrefsData& d = guitest::resetPrefs();
        guitest::setText(d.campath, sizeof d.campath, cam.path().toUtf8().constData());
        guitest::setText(d.downloadpath, sizeof d.downloadpath, download.path().toUtf8().constData());
        d.winpos = WINPOS_save;
        d.delpic = 1;
        QVERIFY(gb_Prefs.Save());
        guitest::resetPrefs();
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 1}; // "Ja" to a deletion question, were there one
        gb_Debug = 1;
        guitest::StdoutCapture capture;
        QRect box;
        Script s;
        s.step("icon", waitingAsIcon, [&] { gb_GUI.postInput({WinInput::Uniconify}); });
        s.step(
            "open", [] { return gb_GUI.getWin() != nullptr; }, [&] { gb_GUI.getWinObj()->move(60, 50); });
        s.step(
            "moved", [] { return gb_GUI.getWinObj()->pos() == QPoint(60, 50); },
            [&] {
                MainWindow* w = gb_GUI.getWinObj();
                box = QRect(w->frameGeometry().topLeft(), w->size());
                gb_GUI.detachList();
                for (int i = 1; i <= kPictures; ++i)
                    gb_GUI.CreateEntry("2026-01-01",
                                       QString::asprintf("IMG_%04d.JPG", i).toUtf8().constData(), "", "1",
                                       "2026-01-01");
                gb_GUI.attachList(true);
                for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
                    gb_GUI.liste().at(i)->checked = true;
                g_signalAtReadBack = sig;
                transfer::readBackTamper = signalAtReadBack;
                QTimer::singleShot(0, [] {
                    gb_GUI.postInput({WinInput::Menu, MENU_PROJECT, ITEM_TRANSFER});
                });
            });
        s.start();
        const signed char result = gb_GUI.rungui();
        transfer::readBackTamper = nullptr;
        const std::string out = capture.stop();
        gb_Debug = 0;
        QCOMPARE(int(result), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
        QCOMPARE(g_signalAtReadBack, 0); // it was sent
        // The signal came while the first picture was proven and the second written: the
        // run ended before the third.
        const std::string said = QString::asprintf(tx(STR_TX_CopyStopped), 2L, long(kPictures)).toStdString();
        QVERIFY2(out.find(said + "\n") != std::string::npos, out.c_str());
        if (sig == SIGTERM)
            QVERIFY(rec.seen.empty()); // answered at once
        else
            QCOMPARE(rec.bodies(), std::vector<std::string>{said});
        QDir day(download.filePath(QStringLiteral("2026-01-01")));
        QCOMPARE(day.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
        for (int i = 1; i <= 2; ++i)
            QVERIFY(testsupport::readFile(day.filePath(QString::asprintf("IMG_%04d.JPG", i)).toStdString()) ==
                    cameraBytes(i));
        QCOMPARE(QDir(cam.path()).entryList(QDir::Files).size(), kPictures);
        PrefsData saved{};
        QVERIFY(guitest::readPrefsFile(saved));
        QCOMPARE(QRect(saved.boxLeft, saved.boxTop, saved.boxWidth, saved.boxHeight), box);
    }

    // Iconifying through the window (minimize) and opening through the icon.
    void iconifyRequests()
    {
        guitest::TempCwd cwd;
        writeSettings("CAM:DCIM");
        testsupport::RequesterRecorder rec;
        Script s;
        s.step("icon", waitingAsIcon, [&] { gb_GUI.postInput({WinInput::Uniconify}); });
        s.step(
            "open", [] { return gb_GUI.getWin() != nullptr; },
            [&] {
                gb_GUI.liste().insertSorted(std::make_unique<PicEntry>());
                gb_GUI.postInput({WinInput::Iconify});
                s.check(!gb_GUI.getWin(), "iconified at once");
                s.check(gb_GUI.liste().size() == 1, "entries kept while iconified");
                gb_GUI.postInput({WinInput::Uniconify});
                s.check(gb_GUI.getWin() != nullptr, "open again");
                s.check(gb_GUI.liste().empty(), "opening empties the list");
                gb_GUI.postInput({WinInput::CloseGadget});
            });
        s.start();
        QCOMPARE(int(gb_GUI.rungui()), 0);
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        QVERIFY(s.finished());
    }
};

QTEST_MAIN(TestStartFlow)
#include "tst_startflow.moc"
