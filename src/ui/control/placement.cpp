// Applying the settings to the window, opening, iconifying and closing it.
#include <climits>
#include <cstring>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include "core/frame/globals.h"
#include "ui/window/boxfit.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/prefs/myPrefs.h"
#include "ui/viewer/myViewer.h"

namespace {

template <size_t N>
std::string fieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

QRect availableArea(const QWidget* w)
{
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The usable area of the screen that holds the box's centre, else of the window's screen.
QRect screenArea(const WinBox& box, const QWidget* w)
{
    const long cx = box.left + box.width / 2;
    const long cy = box.top + box.height / 2;
    if (cx >= INT_MIN && cx <= INT_MAX && cy >= INT_MIN && cy <= INT_MAX)
        if (QScreen* screen = QGuiApplication::screenAt(QPoint(int(cx), int(cy))))
            return screen->availableGeometry();
    return availableArea(w);
}

// Opening is complete when the window system shows the window: only then is its frame
// known, so that a held placement or a centring lands where it should.
void waitUntilShown(QWidget* w)
{
    QElapsedTimer clock;
    clock.start();
    while (w->isVisible() && w->windowHandle() && !w->windowHandle()->isExposed() && !w->isMinimized() &&
           clock.elapsed() < 2000)
        QCoreApplication::processEvents(
            QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 20);
}

// Puts the window's frame in the middle of area.
void centre(QWidget* w, const QRect& area)
{
    const QSize outer = w->frameGeometry().size();
    w->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

} // namespace

// Where (and how large) the window opens next. Values of -1 leave the window's own choice.
void myGUI::placeWindow(long mode, long left, long top, long width, long height)
{
    if (!winObj)
        return;
    // Moving or resizing a minimized window opens it again on X11 (Qt's xcb window takes
    // back the minimized state and maps it), while Qt still reports it minimized.
    if (winObj->isMinimized()) {
        heldPlacement_ = Placement{mode, left, top, width, height};
        return;
    }
    const QRect area = availableArea(winObj);
    centred_ = mode == WINPOS_center;
    if (mode == WINPOS_center) {
        // A window that was never sized gets its natural size before it is centred.
        if (!winObj->testAttribute(Qt::WA_Resized))
            winObj->resize(autoWindowSize());
        centre(winObj, area);
        // Before the first showing the frame is unknown; centre again once it is there.
        recentre_ = winObj->frameGeometry().size() == winObj->size();
        return;
    }
    if (mode == WINPOS_lefttop) {
        winObj->move(area.topLeft());
        return;
    }
    if (width == -1 && height == -1 && left == -1 && top == -1)
        return;
    // The saved box fitted to the screen it opens on: never larger than the usable area,
    // never beside it (a box from a larger screen, or a damaged settings file).
    const QPoint now = winObj->pos();
    WinBox box{left != -1 ? left : now.x(), top != -1 ? top : now.y(), width != -1 ? width : winObj->width(),
               height != -1 ? height : winObj->height()};
    const QSize frame = winObj->frameGeometry().size() - winObj->size();
    box = fitBox(box, screenArea(box, winObj), frame, winObj->minimumSizeHint());
    if (width != -1 || height != -1)
        winObj->resize(int(box.width), int(box.height));
    if (left != -1 || top != -1)
        winObj->move(int(box.left), int(box.top));
}

void myGUI::placeFromSettings()
{
    const PrefsData* d = gb_Prefs.GetData();
    placeWindow(d->winpos, d->boxLeft, d->boxTop, d->boxWidth, d->boxHeight);
}

void myGUI::SetupGUI(bool first)
{
    PrefsData* d = gb_Prefs.GetData();
    if (first)
        placeFromSettings();

    const std::string campath = fieldText(d->campath);
    const std::string downloadpath = fieldText(d->downloadpath);
    const std::string prefix = fieldText(d->prefix);
    trace("SETUP <%s> <%s> <%s> <%ld> <%ld>\n", campath.c_str(), downloadpath.c_str(), prefix.c_str(),
          long(d->offset), long(d->delpic));

    setCamDrawer(campath);
    setDownloadDrawer(downloadpath);
    if (gadPrefix)
        gadPrefix->setText(QString::fromStdString(prefix));
    if (gadOffset)
        gadOffset->setText(d->offset == 0 ? QString() : QString::number(long(d->offset)));
    setDelpic(d->delpic != 0);
    if (win && gadDelpic)
        gadDelpic->update();
}

QWidget* myGUI::ShowWin()
{
    return openWin() ? settleWin(true) : nullptr;
}

bool myGUI::openWin()
{
    if (!winObj)
        return false;
    iconified_ = false;
    winObj->setUpdatesEnabled(true); // off while it waited as an icon since the start
    if (appPort)
        appPort->hide();
    winObj->noteOwnStateChange();
    if (winObj->isMinimized())
        winObj->showNormal();
    else
        winObj->show();
    winObj->raise();
    winObj->activateWindow();
    return true;
}

QWidget* myGUI::settleWin(bool emptyList)
{
    if (!winObj)
        return nullptr;
    waitUntilShown(winObj);
    const bool open = winObj->isVisible() && !winObj->isMinimized();
    if (open && heldPlacement_) {
        const Placement p = *heldPlacement_;
        heldPlacement_.reset();
        placeWindow(p.mode, p.left, p.top, p.width, p.height);
    }
    // Only the shown window's frame is known: the window with it lies in the usable area.
    const bool fitted = open && keepOnScreen();
    if (open && (recentre_ || (fitted && centred_)))
        centre(winObj, availableArea(winObj));
    recentre_ = false;
    win = winObj->isVisible() ? winObj : nullptr;
    if (!win)
        return nullptr;
    sigMask = 1;
    // The keys belong to the list: cursor navigation and the menu shortcuts.
    if (gadListe)
        gadListe->setFocus();
    // Every opening starts with an empty list (the camera watch scans while the window is
    // framed, and keeps what it read).
    if (emptyList) {
        detachList();
        FreigebenListe();
        attachList(true);
    }
    return win;
}

bool myGUI::keepOnScreen()
{
    const QRect outer = winObj->frameGeometry();
    const WinBox now{outer.x(), outer.y(), winObj->width(), winObj->height()};
    const QRect area = screenArea(WinBox{outer.x(), outer.y(), outer.width(), outer.height()}, winObj);
    if (area.contains(outer))
        return false;
    const WinBox box = fitBox(now, area, outer.size() - winObj->size(), winObj->minimumSizeHint());
    if (box.width != now.width || box.height != now.height)
        winObj->resize(int(box.width), int(box.height));
    if (box.left != now.left || box.top != now.top)
        winObj->move(int(box.left), int(box.top));
    return true;
}

// The box the open window has now becomes the settings' box (marked as a change when it
// differs).
void myGUI::storeBox()
{
    if (!win || !trackBox_)
        return;
    const QRect frame = winObj->frameGeometry();
    gb_Prefs.setWinData(frame.x(), frame.y(), winObj->width(), winObj->height());
}

// Closing for good saves the settings: always when the window is open, else when they
// changed since the file was last written (a box kept from the last opening, an accepted
// dialog whose file could not be written).
void myGUI::CloseWin(bool iconify)
{
    gb_Viewer.CloseWin();
    if (!iconify && !win && gb_Prefs.isChanged())
        gb_Prefs.Save();
    if (!win)
        return;
    storeBox();
    if (!iconify) {
        gb_Prefs.Save();
        win = nullptr;
        sigMask = 0;
        winObj->hide();
        return;
    }
    // Marked first, so that the window's own state change is not taken for a request.
    win = nullptr;
    iconified_ = true;
    if (trayUsable()) {
        appPort->show();
        winObj->noteOwnStateChange();
        winObj->hide();
    } else {
        winObj->noteOwnStateChange();
        winObj->showMinimized();
    }
}

// The start as an icon: what opening and iconifying at once leave behind (an empty list,
// the signal mask, the icon), but the window is never shown open: without a tray it is
// mapped minimized from the first, so the window manager takes it in as an icon.
void myGUI::openAsIcon()
{
    if (!winObj)
        return;
    gb_Viewer.CloseWin();
    sigMask = 1;
    detachList();
    FreigebenListe();
    attachList(true);
    win = nullptr;
    iconified_ = true;
    // Its contents are painted only when it is opened for real (ShowWin, or the window
    // manager opening it: MainWindow::changeEvent turns the updates on), not even while it
    // waits minimized, where some window systems still expose it.
    winObj->setUpdatesEnabled(false);
    if (trayUsable()) {
        appPort->show();
        return;
    }
    winObj->noteOwnStateChange();
    winObj->showMinimized();
}

bool myGUI::trayUsable() const
{
    return hasIcon_ && appPort && QSystemTrayIcon::isSystemTrayAvailable();
}

void myGUI::DoIconify()
{
    CloseWin(true);
}
