// Applying the settings to the window, opening, iconifying and closing it.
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

#include "frame/globals.h"
#include "gui/mainwindow.h"
#include "gui/myGUI.h"
#include "prefs/myPrefs.h"
#include "viewer/myViewer.h"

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

// Opening is complete when the window system shows the window: a window that is
// iconified right after opening (the start as an icon) would otherwise be mapped
// normally after the request to minimize it had been ignored.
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
    const QRect area = availableArea(winObj);
    if (mode == WINPOS_center) {
        // A window that was never sized gets its natural size before it is centred.
        if (!winObj->testAttribute(Qt::WA_Resized))
            winObj->resize(winObj->sizeHint().expandedTo(winObj->minimumSizeHint()).boundedTo(area.size()));
        centre(winObj, area);
        // Before the first showing the frame is unknown; centre again once it is there.
        recentre_ = winObj->frameGeometry().size() == winObj->size();
        return;
    }
    if (mode == WINPOS_lefttop) {
        winObj->move(area.topLeft());
        return;
    }
    if (width != -1 || height != -1)
        winObj->resize(width != -1 ? int(width) : winObj->width(),
                       height != -1 ? int(height) : winObj->height());
    if (left != -1 || top != -1) {
        const QPoint now = winObj->pos();
        winObj->move(left != -1 ? int(left) : now.x(), top != -1 ? int(top) : now.y());
    }
}

void myGUI::SetupGUI(bool first)
{
    PrefsData* d = gb_Prefs.GetData();
    if (first)
        placeWindow(d->winpos, d->boxLeft, d->boxTop, d->boxWidth, d->boxHeight);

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
    if (!winObj)
        return nullptr;
    iconified_ = false;
    if (appPort)
        appPort->hide();
    winObj->noteOwnStateChange();
    if (winObj->isMinimized())
        winObj->showNormal();
    else
        winObj->show();
    winObj->raise();
    winObj->activateWindow();
    waitUntilShown(winObj);
    if (recentre_ && winObj->isVisible() && !winObj->isMinimized()) {
        recentre_ = false;
        centre(winObj, availableArea(winObj));
    }
    win = winObj->isVisible() ? winObj : nullptr;
    if (!win)
        return nullptr;
    sigMask = 1;
    // The keys belong to the list: cursor navigation and the menu shortcuts.
    if (gadListe)
        gadListe->setFocus();
    // Every opening starts with an empty list; the camera watch scans afterwards.
    detachList();
    FreigebenListe();
    attachList(true);
    return win;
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
    if (hasIcon_ && appPort && QSystemTrayIcon::isSystemTrayAvailable()) {
        appPort->show();
        winObj->noteOwnStateChange();
        winObj->hide();
    } else {
        winObj->noteOwnStateChange();
        winObj->showMinimized();
    }
}

void myGUI::DoIconify()
{
    CloseWin(true);
}
