#include "ui/viewer/myViewer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/busypointer.h"
#include "ui/window/hostpath.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "platform/paths.h"
#include "ui/viewer/previewwindow.h"
#include "core/piclist/filekind.h"
#include "thumbs/thumbnail.h"

myViewer gb_Viewer;

namespace {

constexpr unsigned short BOX_LONG = 320;
constexpr unsigned short BOX_SHORT = 250;
// The bit the event loop waits on while the preview is open; any bit the loop does not
// use for CTRL-C (12) or CTRL-F (15).
constexpr unsigned long PREVIEW_SIGBIT = 16;

PreviewWindow* previewOf(QWidget* w)
{
    return static_cast<PreviewWindow*>(w);
}

void thumbnailError(const TextEntry& what)
{
    gb_Viewer.setProblem(what); // the stand-in tells it, too
    if (gb_GUI.holdPreviewError(what))
        return;
    DisplayRequester(2, "%s:\n%s", tx(STR_TX_Ok), tx(STR_TX_ErrorCreatingThumbnail), tx(what));
}

// The screen the window is meant for: the one under its wanted corner, else the one just
// left of it (the main window's), else the primary screen.
QScreen* screenFor(const QPoint& corner)
{
    if (QScreen* s = QGuiApplication::screenAt(corner))
        return s;
    if (QScreen* s = QGuiApplication::screenAt(corner - QPoint(3, 0)))
        return s;
    return QGuiApplication::primaryScreen();
}

// Moves a window of the given outer size so that it lies inside the screen's free area.
QPoint onScreen(QPoint corner, const QSize& outer)
{
    QScreen* screen = screenFor(corner);
    if (!screen)
        return corner;
    const QRect area = screen->availableGeometry();
    if (corner.x() + outer.width() > area.right() + 1)
        corner.setX(area.right() + 1 - outer.width());
    if (corner.y() + outer.height() > area.bottom() + 1)
        corner.setY(area.bottom() + 1 - outer.height());
    corner.setX(std::max(corner.x(), area.left()));
    corner.setY(std::max(corner.y(), area.top()));
    return corner;
}

// The frame a window manager adds around a top-level window, judged by the main window.
QSize frameExtra()
{
    QWidget* main = gb_GUI.getWin();
    if (!main)
        return QSize(0, 0);
    return main->frameGeometry().size() - main->geometry().size();
}

} // namespace

myViewer::~myViewer()
{
    Unload();
    // Without an application the native window is already gone; the widget may not be
    // deleted any more.
    if (QCoreApplication::instance())
        CloseWin();
}

void myViewer::setWinData(short left, short top)
{
    winLeft = left;
    winTop = top;
}

void myViewer::setTitle(const char* fmt, const char* name)
{
    // Formatted whole, then cut to the buffer at a character boundary.
    char full[600];
    std::snprintf(full, sizeof full, fmt, tx(STR_TX_ViewerTitle), name);
    platform::copyBounded(title, full, sizeof title);
    if (win)
        win->setWindowTitle(QString::fromUtf8(title));
}

void myViewer::Show(const char* path)
{
    width = BOX_LONG;
    height = BOX_SHORT;
    if (!ShowWin()) {
        CloseWin();
        return;
    }
    previewOf(win)->clearPicture();
    setTitle("%s ...", "");
    win->repaint(); // cleared before the load blocks the loop
    problem_ = nullptr;
    if (Load(path)) {
        resizeBox();
        setTitle("%s: %s", platform::FilePart(path));
        Display();
    } else if (win) {
        // A stand-in in the box's size, never an empty window: a video, a broken file.
        resizeBox();
        setTitle("%s: %s", path ? platform::FilePart(path) : "");
        previewOf(win)->setStandIn(problem_ ? QString::fromUtf8(tx(*problem_)) : QString());
    }
    Unload();
}

void myViewer::resizeBox()
{
    if (win->size() == QSize(width, height))
        return;
    win->setFixedSize(width, height);
    // The window keeps its place unless the new size would push it off the screen.
    const QPoint corner = win->frameGeometry().topLeft();
    const QPoint fitted = onScreen(corner, win->frameGeometry().size());
    if (fitted != corner)
        win->move(fitted);
}

bool myViewer::ShowWin()
{
    if (win && closePending_)
        CloseWin(); // the user closed it a moment ago; open afresh where asked
    if (win)
        return true;
    if (!QGuiApplication::primaryScreen())
        return false;
    auto* w = new PreviewWindow(this);
    w->setWindowTitle(QString::fromUtf8(tx(STR_TX_ViewerTitle)));
    w->setFixedSize(width, height);
    w->move(onScreen(QPoint(winLeft, winTop), QSize(width, height) + frameExtra()));
    w->show();
    win = w;
    sigBit = PREVIEW_SIGBIT;
    closePending_ = false;
    return true;
}

QWidget* myViewer::getWin() const
{
    return win;
}

void myViewer::CloseWin()
{
    closePending_ = false;
    if (!win)
        return;
    QWidget* w = win;
    win = nullptr;
    sigBit = 0;
    w->hide();
    delete w;
}

void myViewer::postClose()
{
    if (!win)
        return;
    closePending_ = true;
    // Called from inside the window's own event handler: the window is deleted from the
    // event loop, never while its handler runs. The window is the context, so a window
    // that is gone by then takes the call with it.
    QTimer::singleShot(0, win, [this] { HandleWinMsg(); });
}

void myViewer::HandleWinMsg()
{
    if (!win)
        return;
    if (closePending_)
        CloseWin();
}

bool myViewer::Load(const char* path)
{
    BusyPointer busy(win); // the preview's, while a picture loads
    width = BOX_LONG;
    height = BOX_SHORT;
    if (!loadSteps(path))
        return false;
    return bitMap != nullptr;
}

bool myViewer::loadSteps(const char* path)
{
    std::string host;
    if (!path || !platform::toHostPath(path, host)) {
        thumbnailError(STR_TX_NotAPicture);
        return false;
    }
    platform::File opened; // holds a name that is not UTF-8 open while the picture is read
    const QString qtPath = qtFilePath(host, opened);
    // A RAW file (which Qt's TIFF reader would show by its first directory's thumbnail of a few
    // pixels) shows its embedded preview; so does a file no image reader knows (a HEIC).
    if (isRawName(path))
        return loadEmbedded(qtPath);
    dtObject = std::make_unique<QImageReader>(qtPath);
    dtObject->setDecideFormatFromContent(true);
    if (!dtObject->canRead() || dtObject->format().isEmpty()) {
        dtObject.reset();
        return loadEmbedded(qtPath);
    }

    QSize raw = dtObject->size();
    if (!raw.isValid() || raw.isEmpty()) {
        thumbnailError(STR_TX_CannotDetermineContext);
        return false;
    }
    // A picture the camera stored turned by a quarter shows upright; the box follows the
    // picture as it is shown.
    dtObject->setAutoTransform(true);
    const bool turned = dtObject->transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? raw.transposed() : raw;
    if (shown.height() > shown.width()) {
        width = BOX_SHORT;
        height = BOX_LONG;
    }

    // The decoder scales while it decodes (a JPEG skips most of its work); the scaled size
    // is taken before the turn.
    const QSize box(width, height);
    dtObject->setScaledSize(turned ? box.transposed() : box);
    // The lowest quality: the JPEG decoder then also takes its fast inverse DCT and skips the
    // smooth upsampling; at preview size the difference does not show.
    dtObject->setQuality(0);
    QImage decoded;
    if (!dtObject->read(&decoded)) {
        thumbnailError(STR_TX_ScalingFailed);
        return false;
    }
    if (decoded.isNull()) {
        thumbnailError(STR_TX_MissingBitmap);
        return false;
    }
    // Exactly the box, each side on its own.
    if (decoded.size() != box)
        decoded = decoded.scaled(box, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    bitMap = std::make_unique<QImage>(std::move(decoded));
    return true;
}

bool myViewer::loadEmbedded(const QString& qtPath)
{
    // The smallest embedded preview that fills the box (the largest where none does), decoded at
    // its reduced size and turned upright.
    QImage decoded = decodePicture(qtPath, BOX_LONG);
    if (decoded.isNull()) {
        thumbnailError(STR_TX_NotAPicture);
        return false;
    }
    if (decoded.height() > decoded.width()) {
        width = BOX_SHORT;
        height = BOX_LONG;
    }
    const QSize box(width, height);
    if (decoded.size() != box)
        decoded = decoded.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    bitMap = std::make_unique<QImage>(std::move(decoded));
    return true;
}

void myViewer::Unload()
{
    dtObject.reset();
    bitMap.reset();
}

void myViewer::Display()
{
    if (!win || !bitMap)
        return;
    previewOf(win)->setPicture(QPixmap::fromImage(*bitMap));
}

void myGUI::clickPreview(PicEntry* entry)
{
    holdingPreviewError_ = true;
    heldPreviewError_ = nullptr;
    doBildPreview(entry);
    holdingPreviewError_ = false;
    if (!heldPreviewError_)
        return;
    const unsigned round = ++heldPreviewErrorRound_;
    QTimer::singleShot(QGuiApplication::styleHints()->mouseDoubleClickInterval(), winObj, [this, round] {
        if (round == heldPreviewErrorRound_)
            postInput({WinInput::PreviewError});
    });
}

bool myGUI::holdPreviewError(const TextEntry& what)
{
    if (!holdingPreviewError_ || !winObj)
        return false;
    heldPreviewError_ = &what;
    return true;
}

void myGUI::showHeldPreviewError()
{
    const TextEntry* what = heldPreviewError_;
    heldPreviewError_ = nullptr;
    if (what)
        thumbnailError(*what);
}

void myGUI::doBildPreview(PicEntry* entry)
{
    if (!entry)
        return;
    const std::string drawer = getCamDrawer();
    char path[300];
    if (!bilderListe.cameraFile(*entry, drawer.c_str(), path, sizeof path)) {
        trace("Vorschau: Pfad zu lang <%s> <%s>\n", drawer.c_str(), entry->column(COL_NAME));
        thumbnailError(STR_TX_NotAPicture); // a path that does not fit names no picture
        return;
    }
    // 2 pixels right of the main window, level with its top; without a main window the
    // last position stays.
    if (QWidget* main = getWin()) {
        const QRect frame = main->frameGeometry();
        gb_Viewer.setWinData(static_cast<short>(frame.x() + frame.width() + 2),
                             static_cast<short>(frame.y()));
    }
    gb_Viewer.Show(path);
}
