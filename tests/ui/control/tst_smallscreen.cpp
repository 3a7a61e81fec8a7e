// The window on a small screen (1024 x 768, offscreen): at every thumbnail size and in every
// way it opens by itself, the window with its frame lies in the screen's usable area.
#include <csignal>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "core/prefs/viewprefs.h"
#include "ui/window/guitestutil.h"
#include "ui/window/myGUI.h"
#include "ui/prefs/myPrefs.h"
#include "support/testsupport.h"

using guitest::Script;

namespace {

bool dialogOpen()
{
    return gb_Prefs.dialog() && gb_Prefs.dialog()->isVisible();
}

// getWinObj() still returns the window object while getWin() is null. Minimized and hidden both
// count as the icon, and an open dialog rules it out.
bool waitingAsIcon()
{
    MainWindow* w = gb_GUI.getWinObj();
    return w && !gb_GUI.getWin() && !dialogOpen() && (w->isMinimized() || !w->isVisible());
}

// Text for failure messages: QRect(0, 0, 1024, 768) gives "0,0 1024x768".
std::string rectText(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

} // namespace

// Each row runs the whole main loop in this one process, so the global preferences are reset
// before every run.
class TestSmallScreen : public QObject {
    Q_OBJECT

    QTemporaryDir media_;

private slots:
    void initTestCase()
    {
        qputenv("BILDFUCHS_MEDIA", media_.path().toUtf8());
        // Proves that the screen set up in main() took effect; on another size the rows below
        // would test the wrong thing.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
    }
    void cleanupTestCase() { gb_Prefs.DestroyAllWinObjects(); }

    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("thumbnails");
        QTest::addColumn<int>("start"); // -1 the first start's dialog, else the window position mode
        // Three sizes times three starts make nine rows, named for example "small, centred".
        for (const char* thumbs : {"none", "small", "large"})
            for (int start : {-1, int(WINPOS_center), int(WINPOS_lefttop)}) {
                const std::string name = std::string(thumbs) + (start == -1              ? ", first start"
                                                                : start == WINPOS_center ? ", centred"
                                                                                         : ", left-top");
                QTest::newRow(name.c_str()) << QString::fromLatin1(thumbs) << start;
            }
    }
    void windowFitsTheScreen()
    {
        QFETCH(QString, thumbnails);
        QFETCH(int, start);
        guitest::TempCwd cwd;
        QVERIFY(testsupport::writeFile(VIEW_FILE_NAME, "thumbnails=" + thumbnails.toStdString() + "\n"));
        PrefsData& d = guitest::resetPrefs();
        // With -1 no settings file is saved, so the start brings up the dialog; with one, the
        // program starts as an icon.
        if (start >= 0) {
            guitest::setText(d.campath, sizeof d.campath, "CAM:DCIM");
            guitest::setText(d.downloadpath, sizeof d.downloadpath, cwd.path().toStdString());
            d.winpos = start;
            QVERIFY(gb_Prefs.Save());
            // Clears the values in memory, so that the start has to take them from the file.
            guitest::resetPrefs();
        }
        testsupport::RequesterRecorder rec;
        QRect frame, area;
        // Copies both rectangles while the window is up, because they are compared only after
        // rungui() has returned.
        auto look = [&] {
            MainWindow* w = gb_GUI.getWinObj();
            frame = w->frameGeometry();
            area = w->screen()->availableGeometry();
        };
        Script s;
        if (start < 0) {
            // The main window is already open behind the dialog and is what gets measured; Cancel
            // then ends the run.
            s.step("dialog", dialogOpen, [&] {
                look();
                gb_Prefs.cancelButton()->click();
            });
        } else {
            s.step("icon", waitingAsIcon, [] { gb_GUI.postInput({WinInput::Uniconify}); });
            s.step(
                "open", [] { return gb_GUI.getWin() != nullptr; },
                [&] {
                    look();
                    // Ends the main loop, so that rungui() returns.
                    std::raise(SIGINT);
                });
        }
        s.start();
        gb_GUI.rungui();
        QVERIFY2(s.failures.empty(), guitest::joined(s.failures).c_str());
        // A step never reached would leave frame and area null.
        QVERIFY(s.finished());
        // Touching edges are allowed: in an area of 0,0 1024x768 a frame of the same size fits at
        // x 0 but not at x 1.
        QVERIFY2(area.contains(frame), (rectText(frame) + " in " + rectText(area)).c_str());
        QVERIFY2(frame.width() > 400 && frame.height() > 300, rectText(frame).c_str()); // not squeezed
    }
};

int main(int argc, char** argv)
{
    // A screen of 1024 x 768 with window frames, through the offscreen platform's settings.
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"windowFrameMargins": true, "screens": [{"name": "small", "x": 0, "y": 0,
            "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") <= 0)
        return 1;
    // Flushes the buffered text to disk before the platform plugin reads it.
    file.close();
    // Has to come before the QApplication, whose constructor loads the platform plugin.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication app(argc, argv);
    TestSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smallscreen.moc"
