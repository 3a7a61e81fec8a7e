#pragma once
// myGUI: the program's controller. It owns the main window and its gadgets, the picture
// list, the copy buffer and the camera state. Its methods live in the folders of the
// subsystems they belong to (ui/piclist/, ui/camera/, ui/transfer/, ui/viewer/), above this
// one; ui/control/ builds the window of them and runs the loop.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "core/history/downloadhistory.h"
#include "core/piclist/entry.h"
#include "core/piclist/selectrule.h"
#include "core/prefs/viewprefs.h"
#include "platform/datestamp.h"
#include "platform/giovolumes.h"
#include "platform/signals.h"
#include "platform/volumes.h"
#include "core/transfer/cameracheck.h"
#include "core/transfer/transferloop.h"

class QAction;
struct TextEntry;
class QActionGroup;
class QMenu;
class QCheckBox;
class QEventLoop;
class QObject;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSize;
class QSocketNotifier;
class QSystemTrayIcon;
class QTreeView;
class QVBoxLayout;
class QWidget;
class DrawerField;
class MainWindow;
class PicListModel;
class ThumbnailLoader;
namespace card {
class PictureSource;
}

// One input of the main window, as the event loop hands it to HandleWinMsg.
struct WinInput {
    enum Kind {
        CloseGadget,  // the window's close button
        GadgetUp,     // a gadget was released: id 1..8; for the list (6) code = event kind
        Menu,         // menu (0..2) and item position
        Iconify,      // iconify request (minimize)
        Uniconify,    // the icon was opened
        RawKey,       // code = 0x4C up, 0x4D down
        VanillaKey,   // code = the character (TAB = 9)
        PreviewError, // the requester a click's preview held back is due
    };
    Kind kind;
    int id = 0;     // gadget id, or menu number
    int code = 0;   // list event kind (1 click, 16 double click), menu item, key code
    int column = 0; // the list column of a list event
};

// The least time between two paints of the window during a scan.
constexpr std::chrono::milliseconds GAUGE_PAINT_MS{100};
// The copy run's bar: steps of one picture, so that it moves while a large file is read.
constexpr long COPY_GAUGE_STEPS = 100;

// The main window's gadgets by the identifier they report.
enum GadgetId : int {
    GAD_CAMPATH = 1,
    GAD_DOWNLOADPATH = 2,
    GAD_PREFIX = 3,
    GAD_OFFSET = 4,
    GAD_DELPIC = 5,
    GAD_LISTE = 6,
    GAD_GAUGE = 7,
    GAD_COPY = 8,
};
// The menus by number, and their items by position (separators count).
enum MenuId : int { MENU_PROJECT = 0, MENU_EDIT = 1, MENU_SETTINGS = 2 };
enum ProjectItem : int { ITEM_TRANSFER = 0, ITEM_ABOUT = 2, ITEM_QUIT = 4 };
enum EditItem : int {
    ITEM_ALL = 0,
    ITEM_NONE = 1,
    ITEM_SWAP = 2,
    ITEM_YESTERDAY = 4,
    ITEM_TODAY = 5,
    ITEM_NEW = 6
};
// ITEM_ONEFOLDER follows the thumbnails' submenu (position 2); neither is in menuData.
enum SettingsItem : int { ITEM_HINTS = 0, ITEM_PREFS = 1, ITEM_ONEFOLDER = 3 };
// The slot of the check-mark item "Hinweise anzeigen ?" in menuData.
constexpr int MENUDATA_HINTS = 15;

enum : int { LISTEVENT_CLICK = 1, LISTEVENT_DOUBLECLICK = 16 };
enum : int { RAWKEY_UP = 0x4C, RAWKEY_DOWN = 0x4D };

class myGUI {
public:
    myGUI();
    ~myGUI();

    // --- main window construction (window/) ---
    bool CreateAllWinObjects();
    void DestroyAllWinObjects();
    QWidget* getWin() const;       // the open main window; null while closed or iconified
    MainWindow* getWinObj() const; // the window object; null until built

    // --- event loop and dispatch (window/) ---
    signed char rungui();
    signed char HandleWinMsg(signed char state);
    void handleIDCMPupdate(const WinInput& msg);
    bool doPrefs();
    void postInput(const WinInput& input); // Qt signal handlers call this
    void aboutRequester();

    // --- placement and iconify (window/) ---
    void SetupGUI(bool first);
    QWidget* ShowWin();
    // ShowWin in two halves, for a caller with work to do while the window manager frames
    // the window: openWin shows it (false: no window), settleWin waits until it is shown,
    // places it and, with emptyList, starts it with an empty list.
    bool openWin();
    QWidget* settleWin(bool emptyList);
    void CloseWin(bool iconify);
    void DoIconify();

    // --- gadget access: the widgets when built, else the values held here ---
    std::string getCamDrawer() const;
    void setCamDrawer(const std::string& drawer);
    std::string getDownloadDrawer() const;
    void setDownloadDrawer(const std::string& drawer);
    bool getDelpic() const;
    void setDelpic(bool on);
    void setGauge(long level, long max, const char* text); // also repaints
    // The gauge's state only: it is painted with the window's next paint.
    void stageGauge(long level, long max, const char* text);
    // For long commands: the gauge's state follows every call, but it is painted (with the
    // rest of the window) at most once in GAUGE_PAINT_MS; paintGauge paints a state that
    // is still waiting for its paint.
    void followGauge(long level, long max, const char* text);
    void paintGauge();
    // True when a long command may let the window repaint again (at most once in
    // GAUGE_PAINT_MS); the clock starts again with every paint.
    bool repaintDue() const;
    void setCopyEnabled(bool on);
    void setBusy(bool on); // busy pointer on the main window
    // Lets the window repaint without handling input or socket events.
    void repaintNow();

    // --- list attach / highlight (window/, over the model) ---
    void detachList();
    void attachList(bool clearHighlight);
    PicEntry* getHighlighted() const;
    void setHighlighted(PicEntry* entry, bool scrollIntoView);
    void scrollToEntry(PicEntry* entry);
    void refreshList(); // ticks changed
    BilderListe& liste() { return bilderListe; }
    PicListModel* model() const { return listModel.get(); }

    // --- picture list (piclist/) ---
    // folder: the entry's number in the list's folder table; nameAt: where the file name
    // begins in name (after the folder it shows).
    PicEntry* CreateEntry(const char* date, const char* name, const char* psize, const char* fsize,
                          const char* datedrawer, std::uint16_t folder = 0, std::uint16_t nameAt = 0);
    void DeleteEntry(PicEntry* entry);
    void FreigebenListe();
    const char* TransformName(const char* name, const char* datedrawer);
    void remakeTargetNames();
    bool ScanCamDrawer();
    const char* GetDateStr(const platform::DateStamp* ds);
    int getBildDatum(const char* path, char* datebuf, char* sizebuf);
    void holeBildgroesseUeberDatatype(const char* path, char* sizebuf);
    void doSelect(SELaction action);
    void ListeNavi(unsigned long code);
    // The thumbnails of the list: their size, shown at once; with save also written to the
    // file of the list's look (a failure is shown and the choice still holds for this run).
    void setThumbSize(ThumbSize size, bool save);
    ThumbSize thumbSize() const { return thumbSize_; }
    // Whether the scan reads every picture folder of the card (the default) or only the
    // camera path's own folder.
    bool wholeCard() const { return wholeCard_; }
    void setWholeCard(bool whole) { wholeCard_ = whole; }
    // The choice of the menu item "Nur den Kamera-Ordner lesen": its check mark, written to
    // the file of the list's look at once (a failure is shown and the choice still holds for
    // this run), and with the camera there and the window open the card scanned again.
    // Nothing happens when it is the choice already.
    void chooseWholeCard(bool whole);
    ThumbnailLoader* thumbnails() const { return thumbLoader_.get(); }

    // --- camera presence (camera/) ---
    void deriveCamVolume(); // camVolume from the camera path, with its trace
    void checkdl();
    // The list made afresh from the camera drawer: emptied, scanned, the pictures already
    // downloaded marked, the last one in view, the automatic selection ticked.
    void rescanCamera();
    void cameraPathChanged(); // the volume derived again and the camera looked for at once
    bool checkdigicam(const char* name);
    const char* getCamVolume() const { return camVolume; }
    // The card the camera path names is scanned, copied from and deleted from through this
    // source: the mounted volume unless another is set (null sets the mounted volume again).
    card::PictureSource& cameraSource() { return *cameraSource_; }
    void setCameraSource(std::unique_ptr<card::PictureSource> source);
    bool isCamPresent() const { return camPresent; }

    // --- transfer (transfer/) ---
    bool CopyFile(const char* src, const char* dst);
    bool doLoop(LOOPmode mode, unsigned long total);
    void doCopy();
    bool allocCopyBuffer();
    void freeCopyBuffer();
    const char* getGaugeText() const { return gaugeText; }
    // Of the last copy run: pictures found already there, pictures stored under a new name.
    long copiedAlready() const { return copiedAlready_; }
    long copiedRenamed() const { return copiedRenamed_; }
    // Marks the entries already downloaded: in the download history, or their target file
    // stands in the download drawer with the same size; and lets the view show them (and
    // changed target names) anew.
    void markPresent();
    // The download history of this user ($XDG_DATA_HOME/bildfuchs/history.sqlite); its file
    // is opened on first use. useHistory puts another file in its place (an empty path:
    // none is kept).
    history::DownloadHistory& downloadHistory();
    void useHistory(const std::string& path);
    // notTicked: the pictures and videos listed but not ticked, which stay on the camera.
    void showSummary(long ticked, bool deleted, long notTicked = 0);
    // The end of a copy run that CTRL-C stopped: how many of the ticked were copied.
    void showStopped(long copied, long ticked);

    // --- viewing (viewer/) ---
    void doBildPreview(PicEntry* entry);
    // The preview of a click: a requester it would show waits until a double click could
    // have followed, for an open box takes the second press and the viewer would not start.
    void clickPreview(PicEntry* entry);
    // Takes a preview's error while a click's preview runs (true), else leaves it (false).
    bool holdPreviewError(const TextEntry& what);
    void doBildAnzeigen(const char* name);
    // The same for a listed picture, in whichever folder of the card it lies.
    void doBildAnzeigen(const PicEntry& entry);
    bool LaunchIt(bool async, const char* output, const char* command);

    // The state of the loop (also for tests that drive the window).
    signed char loopState() const { return state_; }
    bool helpEnabled() const { return helpOn_; }
    QMenu* trayMenu() const;

private:
    // Starts the picture viewer on the picture at program path.
    void showInViewer(const char* path);

    // The body of ScanCamDrawer: reads the drawer into the list.
    bool readCamDrawer();
    // One folder of the card into the list (number: its place in the list's folder table;
    // mustExist: a folder that cannot be listed is an error, else it is passed over).
    struct ScanState;
    bool readCardFolder(const CardFolder& folder, std::uint16_t number, bool mustExist, ScanState& state);
    friend class MainWindow;
    // members in the order of the window description; the window object owns the others,
    // which turn null when it goes
    QPointer<QWidget> win; // the open window, null while closed or iconified
    QPointer<MainWindow> winObj;
    QPointer<QSystemTrayIcon> appPort; // the icon while iconified
    QPointer<QWidget> rootLayout;
    QPointer<QVBoxLayout> mainLayout;
    QPointer<DrawerField> gadCampath;
    QPointer<DrawerField> gadDownloadpath;
    QPointer<QLineEdit> gadPrefix;
    QPointer<QLineEdit> gadOffset;
    QPointer<QCheckBox> gadDelpic;
    QPointer<QTreeView> gadListe;
    QPointer<QProgressBar> gadGauge;
    QPointer<QPushButton> gadCopy;
    unsigned long sigMask = 0;
    int columnInfo[PIC_COLUMNS] = {}; // column weights
    BilderListe bilderListe;
    QPointer<QAction> menuData[18];
    unsigned char* copyBuffer = nullptr;
    unsigned long copyBufferSize = 0;
    char camVolume[31] = {};
    bool camPresent = false;
    char gaugeText[30] = {};
    long gaugeLevel_ = 0;
    long gaugeMax_ = 0;
    bool gaugeWaiting_ = false; // followGauge set a state that is not painted yet
    long copyLevel_ = 0;        // the copy run's bar, in COPY_GAUGE_STEPS of a picture
    std::chrono::steady_clock::time_point lastPaint_{};
    long copiedAlready_ = 0;
    long copiedRenamed_ = 0;
    // The camera volume as a running transfer began on it; null outside a transfer. Mount
    // changes are shown to it at once, also while a requester waits.
    transfer::CameraCheck* cameraCheck_ = nullptr;
    std::unique_ptr<history::DownloadHistory> history_;
    std::unique_ptr<card::PictureSource> cameraSource_;
    // Why the history could not be written during the copy run, empty while it could; told
    // once after the run.
    std::string historyFault_;
    void recordDownload(const PicEntry& entry, const char* downloadPath);
    void reportHistoryFault();
    // The transfer loop's hooks into this window: gauge, copy, list, preview, messages.
    transfer::LoopHooks loopHooks();

    // Linux event sources and state of the loop
    std::unique_ptr<PicListModel> listModel;
    std::unique_ptr<platform::MountWatch> mountWatch;
    std::unique_ptr<platform::BreakSignal> breakSignal;
    std::unique_ptr<QSocketNotifier> mountNotifier;
    std::unique_ptr<QSocketNotifier> breakNotifier;
    // The desktop's volumes (GIO), and where Qt's loop does not iterate GLib's context, the
    // timer that does.
    std::unique_ptr<platform::GioVolumeWatch> gioWatch;
    std::unique_ptr<QObject> gioPump; // a QTimer
    std::deque<WinInput> pendingInput;
    int commandDepth = 0;        // >0 while a command runs: events wait
    bool pendingDosList = false; // a mount change arrived during a command
    bool pendingBreak = false;   // CTRL-C arrived during a command
    signed char state_ = 1;
    bool helpOn_ = true;
    bool iconified_ = false;
    // gadget values while no widgets exist
    std::string campathValue, downloadpathValue;
    bool delpicValue = false;

    void onDosListChange();
    void openDesktopVolumes();
    void onBreak();
    // Whether the program is to end (CTRL-C or a logout): a signal that waits on the break
    // descriptor is taken at once, as its notifier would take it. Cheap: one poll.
    bool breakRequested();
    void runPending();
    friend struct CommandGuard;

    // window/ internals: the running loop, the input filter, nesting counters
    QEventLoop* loop_ = nullptr;
    std::unique_ptr<QObject> inputFilter_;
    bool dispatching_ = false;
    bool prefsRunning_ = false;
    int busyDepth_ = 0;
    bool hasIcon_ = false;
    bool recentre_ = false; // centred before the window manager's frame was known
    // Where the window goes, asked for while it was minimized: on X11 a move or resize of a
    // minimized window opens it again, so the placement waits for the next opening.
    struct Placement {
        long mode, left, top, width, height;
    };
    std::optional<Placement> heldPlacement_;
    bool centred_ = false;  // placed in the middle of the screen: kept there when it is fitted
    bool trackBox_ = false; // the open window's box goes into the settings when it closes
    // The camera path names no volume (no ":", or a part longer than camVolume holds).
    bool camVolumeCut_ = false;
    QPointer<QMenu> trayMenu_; // the icon's context menu
    bool holdingPreviewError_ = false;
    const TextEntry* heldPreviewError_ = nullptr;
    unsigned heldPreviewErrorRound_ = 0; // only the latest click's timer shows it
    void showHeldPreviewError();
    void buildMenus();
    void buildTrayMenu();
    void buildGadgets();
    // piclist/ internals: the thumbnails' worker and their menu, made with the window
    std::unique_ptr<ThumbnailLoader> thumbLoader_;
    QPointer<QActionGroup> thumbMenu_;
    QPointer<QAction> oneFolderItem_;
    ThumbSize thumbSize_ = THUMBS_DEFAULT;
    bool wholeCard_ = true;
    void buildThumbMenu(QMenu* settings);
    void buildFolderItem(QMenu* settings);
    // Writes both choices to the file of the list's look; a failure is shown.
    void saveViewPrefs();
    void createThumbnails();
    void destroyThumbnails();
    void dispatchInput(const WinInput& in, signed char& state);
    void placeWindow(long mode, long left, long top, long width, long height);
    void placeFromSettings();
    void openAsIcon();
    bool trayUsable() const;
    void storeBox();
    bool keepOnScreen(); // the frame moved and shrunk into the usable area; true when it changed
    QSize autoWindowSize() const;
    void openEventSources();
    void closeEventSources();
};

// Marks a running command: input, camera events and CTRL-C wait until it ends.
struct CommandGuard {
    explicit CommandGuard(myGUI& g) : gui(g) { ++gui.commandDepth; }
    ~CommandGuard();
    myGUI& gui;
};

extern myGUI gb_GUI;
