// The main loop: start-up flow, the five event sources and the dispatch of window input.
#include <string>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/busypointer.h"
#include "ui/window/drawerfield.h"
#include "ui/window/lazyicons.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "platform/doserror.h"
#include "ui/prefs/myPrefs.h"
#include "ui/viewer/myViewer.h"

namespace {

// Where reports go and where the program is found; shown in the About requester.
constexpr const char* kReportAddress = "bugs@bildfuchs.example.org";
constexpr const char* kDownloadPage = "Download: https://bildfuchs.example.org";
// The image format modules are loaded this long after the program first waits.
constexpr int kPreloadDelayMs = 100;
// How often GLib's context is run where Qt's loop does not run it.
constexpr int kGioPumpMs = 200;

} // namespace

CommandGuard::~CommandGuard()
{
    // What arrived while the command ran is handled now that it has ended.
    if (--gui.commandDepth == 0)
        gui.runPending();
}

void myGUI::postInput(const WinInput& input)
{
    pendingInput.push_back(input);
    runPending();
}

void myGUI::onDosListChange()
{
    if (mountWatch)
        mountWatch->acknowledge();
    if (cameraCheck_)
        cameraCheck_->noteMountChange();
    pendingDosList = true;
    runPending();
}

// Phones and cameras that the desktop mounts through GIO come and go as the mount table's
// volumes do. Their signals come through GLib's default context: Qt's GLib dispatcher
// iterates it in every loop and every processEvents; without that dispatcher a timer does.
void myGUI::openDesktopVolumes()
{
    auto watch = std::make_unique<platform::GioVolumeWatch>();
    std::string why;
    if (!watch->start([this] { onDosListChange(); }, why)) {
        trace("GIO: %s, only the mount table is watched\n", why.c_str());
        return;
    }
    gioWatch = std::move(watch);
    const bool glibLoop = QAbstractEventDispatcher::instance() &&
                          QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib");
    trace("GIO: the desktop's volumes are watched (%zu mounted)%s\n", gioWatch->volumes().size(),
          glibLoop ? "" : ", through a timer");
    if (!glibLoop) {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(kGioPumpMs);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                         [] { platform::GioVolumeWatch::pump(); });
        timer->start();
        gioPump = std::move(timer);
    }
}

// Acts only on a signal taken from the descriptor: it can wake once more for a signal
// that an earlier call has already read.
void myGUI::onBreak()
{
    const int kinds = breakSignal ? breakSignal->consume() : 0;
    if (kinds == 0)
        return;
    const bool logout = (kinds & platform::BREAK_TERMINATE) != 0;
    // A logout ends the program promptly: whatever requester waits is answered with its
    // rightmost button, and so is every one the running command still shows.
    if (logout)
        answerAllRequesters(true);
    // The preferences dialog takes CTRL-C as its own: it ends and keeps its values.
    if (prefsRunning_) {
        gb_Prefs.breakSignal();
        if (!logout)
            return;
    }
    pendingBreak = true;
    runPending();
}

bool myGUI::breakRequested()
{
    // While a command runs the notifier stays silent (the scan's and the transfer's repaints
    // run no socket notifiers); the descriptor is asked directly.
    if (!pendingBreak && breakSignal && breakSignal->pending())
        onBreak();
    return pendingBreak;
}

// Handles whatever waits, in the order window input, preview, CTRL-C, CTRL-F; does
// nothing while a command runs (it ends through CommandGuard and calls us again) or
// while no loop runs.
void myGUI::runPending()
{
    if (!loop_ || dispatching_ || commandDepth > 0)
        return;
    dispatching_ = true;
    while (state_ != 0) {
        if (!pendingInput.empty()) {
            state_ = HandleWinMsg(state_);
            continue;
        }
        if (gb_Viewer.getSig() != 0)
            gb_Viewer.HandleWinMsg();
        if (pendingBreak) {
            pendingBreak = false;
            state_ = 0;
            break;
        }
        if (pendingDosList) {
            pendingDosList = false;
            CommandGuard guard(*this);
            checkdl();
            continue;
        }
        break;
    }
    dispatching_ = false;
    if (state_ == 0)
        loop_->quit();
}

// With the frame inside the usable area, as far as the frame is known (only once the
// window was shown; ShowWin fits it again then).
QSize myGUI::autoWindowSize() const
{
    const QSize natural = winObj->sizeHint().expandedTo(winObj->minimumSizeHint());
    QScreen* screen = winObj->screen() ? winObj->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return natural;
    const QSize frame = winObj->frameGeometry().size() - winObj->size();
    return natural.boundedTo(screen->availableGeometry().size() - frame);
}

void myGUI::handleIDCMPupdate(const WinInput&) {}

signed char myGUI::HandleWinMsg(signed char state)
{
    while (!pendingInput.empty()) {
        const WinInput in = pendingInput.front();
        pendingInput.pop_front();
        CommandGuard guard(*this);
        dispatchInput(in, state);
    }
    return state;
}

void myGUI::dispatchInput(const WinInput& in, signed char& state)
{
    switch (in.kind) {
    case WinInput::CloseGadget:
        state = 0;
        return;
    case WinInput::GadgetUp:
        if (in.id == GAD_CAMPATH && gadCampath) {
            gadCampath->request();
            trace("Kamera-Pfad <%s>\n", getCamDrawer().c_str());
        } else if (in.id == GAD_DOWNLOADPATH && gadDownloadpath) {
            gadDownloadpath->request();
            trace("Download-Pfad <%s>\n", getDownloadDrawer().c_str());
        } else if (in.id == GAD_LISTE) {
            PicEntry* entry = getHighlighted();
            trace("Aktion: %ld Spalte: %ld\n", long(in.code), long(in.column));
            if (in.code == LISTEVENT_CLICK)
                clickPreview(entry);
            else if (in.code == LISTEVENT_DOUBLECLICK && entry)
                doBildAnzeigen(*entry);
        } else if (in.id == GAD_COPY) {
            doCopy();
        }
        return;
    case WinInput::Menu:
        if (in.id == MENU_PROJECT) {
            if (in.code == ITEM_TRANSFER)
                doCopy();
            else if (in.code == ITEM_ABOUT)
                aboutRequester();
            else if (in.code == ITEM_QUIT)
                state = 0;
        } else if (in.id == MENU_EDIT) {
            const SELaction action = in.code == ITEM_ALL         ? SEL_all
                                     : in.code == ITEM_NONE      ? SEL_none
                                     : in.code == ITEM_SWAP      ? SEL_swap
                                     : in.code == ITEM_YESTERDAY ? SEL_yesterday
                                     : in.code == ITEM_TODAY     ? SEL_today
                                     : in.code == ITEM_NEW       ? SEL_new
                                                                 : SELaction(0);
            if (action != SELaction(0))
                doSelect(action);
        } else if (in.id == MENU_SETTINGS) {
            if (in.code == ITEM_HINTS && menuData[MENUDATA_HINTS])
                helpOn_ = menuData[MENUDATA_HINTS]->isChecked();
            else if (in.code == ITEM_PREFS)
                doPrefs();
            else if (in.code == ITEM_ONEFOLDER && oneFolderItem_)
                chooseWholeCard(!oneFolderItem_->isChecked());
        }
        return;
    case WinInput::Iconify:
        CloseWin(true);
        return;
    case WinInput::Uniconify:
        ShowWin();
        return;
    case WinInput::RawKey:
        if (in.code == RAWKEY_UP || in.code == RAWKEY_DOWN)
            ListeNavi(static_cast<unsigned long>(in.code));
        return;
    case WinInput::VanillaKey:
        // TAB and the other plain keys do nothing here; the loop never restarts itself.
        return;
    case WinInput::PreviewError:
        showHeldPreviewError();
        return;
    }
}

bool myGUI::doPrefs()
{
    CommandGuard guard(*this);
    BusyPointer busy(*this);
    const std::string prefix = gb_Prefs.getPrefix();
    const long offset = gb_Prefs.getOffset();
    const std::string campath = gb_Prefs.getCampath();
    prefsRunning_ = true;
    const bool accepted = gb_Prefs.runPrefs();
    prefsRunning_ = false;
    if (accepted)
        SetupGUI(false);
    // A new camera path counts at once while the loop runs; at the first start the loop
    // derives it and looks for the camera itself.
    if (accepted && loop_ && campath != gb_Prefs.getCampath())
        cameraPathChanged();
    else if (accepted && (prefix != gb_Prefs.getPrefix() || offset != gb_Prefs.getOffset()))
        remakeTargetNames();
    return accepted;
}

void myGUI::aboutRequester()
{
    // The maker's line in two parts: "© 2026" and the rest.
    const std::string maker = makerText();
    const size_t cut = maker.find(' ', maker.find(' ') + 1);
    const std::string first = cut == std::string::npos ? maker : maker.substr(0, cut);
    const std::string second = cut == std::string::npos ? std::string() : maker.substr(cut + 1);
    DisplayRequester(0, "%s %s (%s)\n\n%s %s\n\n%s: %s\n%s", tx(STR_TX_Ok), "Bildfuchs", "1.02", "19.04.2026",
                     first.c_str(), second.c_str(), tx(STR_TX_About_Reports), kReportAddress, kDownloadPage);
}

void myGUI::openEventSources()
{
    breakSignal = std::make_unique<platform::BreakSignal>();
    if (!breakSignal->open()) {
        breakSignal.reset();
        return;
    }
    breakNotifier = std::make_unique<QSocketNotifier>(breakSignal->fd(), QSocketNotifier::Read);
    QObject::connect(breakNotifier.get(), &QSocketNotifier::activated, breakNotifier.get(),
                     [this] { onBreak(); });
}

void myGUI::closeEventSources()
{
    gioPump.reset();
    gioWatch.reset();
    mountNotifier.reset();
    breakNotifier.reset();
    mountWatch.reset();
    breakSignal.reset();
    pendingInput.clear();
    pendingDosList = false;
    pendingBreak = false;
}

signed char myGUI::rungui()
{
    state_ = 1;
    answerAllRequesters(false);
    trackBox_ = false;  // the windows of the start-up are not the user's box
    camPresent = false; // every run of the loop meets the camera afresh
    // CTRL-C is watched from the start, so that it also ends the first-start dialog, and a
    // logout answers every requester of the start.
    openEventSources();
    auto tearDown = [this] {
        closeEventSources();
        DestroyAllWinObjects();
    };
    // 1. the window objects
    if (!CreateAllWinObjects()) {
        tearDown();
        return 1;
    }

    // 2. the settings decide how the program starts
    int startMode = 1;
    if (!gb_Prefs.Load()) {
        // A logout while the settings file's requester waited: that requester is answered,
        // and the program ends before its window or the dialog opens, writing nothing (the
        // file stays as it was).
        if (requestersAnswered()) {
            trace("Programmende beim Start (SIGTERM)\n");
            tearDown();
            answerAllRequesters(false);
            return 0;
        }
        // The automatic size: every column and at least twelve rows (515 x 440 hid the file
        // size and showed six), no larger than the screen.
        winObj->resize(autoWindowSize());
        placeWindow(WINPOS_center, -1, -1, -1, -1);
        ShowWin();
        startMode = doPrefs() ? 2 : 0;
    } else {
        // Opened as an icon: placed before it is first mapped, and never shown open.
        placeFromSettings();
        openAsIcon();
    }
    // 3. first start cancelled
    if (startMode == 0) {
        tearDown();
        return 1;
    }
    // 4. first start accepted: wait as an icon. The record keeps the values just entered;
    // reading the file again could only repeat the failed load (and its requester).
    if (startMode == 2)
        CloseWin(true);

    // 5. the copy buffer
    if (!allocCopyBuffer()) {
        DisplayRequester(2, "%s", tx(STR_TX_Ok), tx(STR_TX_Err_NoMemBuffer));
        tearDown();
        return 1;
    }
    // 6. mount changes
    mountWatch = std::make_unique<platform::MountWatch>();
    if (!mountWatch->open()) {
        platform::PrintFault(platform::IoErr(), nullptr);
        state_ = 0;
        freeCopyBuffer();
        tearDown();
        return 0;
    }
    mountNotifier = std::make_unique<QSocketNotifier>(mountWatch->fd(), QSocketNotifier::Exception);
    QObject::connect(mountNotifier.get(), &QSocketNotifier::activated, mountNotifier.get(),
                     [this] { onDosListChange(); });
    openDesktopVolumes();

    // 7., 8. the settings into the window, the camera's volume name; a placement the
    // iconified window cannot take yet is applied when it opens
    SetupGUI(true);
    trackBox_ = true;
    deriveCamVolume();

    QEventLoop loop;
    loop_ = &loop;
    // The preview window's messages are looked at whenever the loop is about to wait.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     [this] {
                         if (commandDepth == 0 && !dispatching_ && gb_Viewer.getSig() != 0)
                             gb_Viewer.HandleWinMsg();
                     });
    // 9. a camera that is already attached opens the window with its pictures, also one
    // that was there while the first start's dialog was accepted
    {
        CommandGuard guard(*this);
        checkdl();
    }
    runPending();
    // What the icon did not need, soon after the program waits.
    QTimer::singleShot(kPreloadDelayMs, &loop, [] { preloadImageFormats(); });
    // 11. wait for input, the icon, the preview, CTRL-C and CTRL-F
    if (state_ != 0)
        loop.exec();
    loop_ = nullptr;

    // 12., 13.
    CloseWin(false);
    freeCopyBuffer();
    tearDown();
    answerAllRequesters(false);
    return state_;
}
