// The transfer command: copy the ticked pictures, offer to delete them from the camera,
// report the outcome and bring the window back to its idle state. The copy and the loop
// as the window runs them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <new>
#include <optional>
#include <string>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/busypointer.h"
#include "ui/window/myGUI.h"
#include "platform/paths.h"
#include "core/transfer/copyfile.h"
#include "core/transfer/transferloop.h"
#include "core/transfer/transferrun.h"
#include "core/transfer/transferseam.h"
#include "ui/viewer/myViewer.h"

namespace {

// The one copy-failure requester: error code, the camera file name, its text (text when
// given, else the code's own), the stage.
void reportCopyFailure(long code, const char* cameraName, long stage, const char* text)
{
    DisplayRequester(2, tx(STR_TX_ErrCoping), tx(STR_TX_Ok), code, cameraName, text ? text : FaultStr(code),
                     stage);
}

// The sentence of the pictures that were already there or got a new name, when there are
// such, after the summary in text (size bytes).
void appendSkipped(char* text, size_t size, long already, long renamed)
{
    if (already <= 0 && renamed <= 0)
        return;
    char more[256];
    std::snprintf(more, sizeof more, tx(STR_TX_CopiedSkipped), already, renamed);
    const size_t len = std::strlen(text);
    platform::copyBounded(text + len, more, size - len);
}

// Busy pointer and disabled transfer button for the whole command, restored on every way
// out: the button first, then the pointer.
class TransferState {
public:
    explicit TransferState(myGUI& gui) : gui_(gui)
    {
        busy_.emplace(gui_);
        observe("busy", true);
        setCopy(false);
    }
    ~TransferState()
    {
        setCopy(true);
        busy_.reset();
        observe("busy", false);
    }
    TransferState(const TransferState&) = delete;
    TransferState& operator=(const TransferState&) = delete;

private:
    myGUI& gui_;
    std::optional<BusyPointer> busy_;

    static void observe(const char* what, bool on)
    {
        if (transfer::stateObserver)
            transfer::stateObserver(what, on);
    }
    void setCopy(bool on)
    {
        gui_.setCopyEnabled(on);
        observe("copy", on);
    }
};

} // namespace

bool myGUI::CopyFile(const char* src, const char* dst)
{
    const transfer::CopyResult r = transfer::copyFile(src, dst, copyBuffer, copyBufferSize, cameraSource());
    if (!r.failed())
        return true;
    char text[256];
    reportCopyFailure(r.code, platform::FilePart(src), r.stage,
                      transfer::copyFailureText(r, text, sizeof text) ? text : nullptr);
    return false;
}

bool myGUI::allocCopyBuffer()
{
    if (copyBuffer)
        return true;
    copyBuffer = new (std::nothrow) unsigned char[copyBufferSize];
    return copyBuffer != nullptr;
}

void myGUI::freeCopyBuffer()
{
    delete[] copyBuffer;
    copyBuffer = nullptr;
}

transfer::LoopHooks myGUI::loopHooks()
{
    transfer::LoopHooks hooks;
    hooks.cameraSource = &cameraSource();
    hooks.progress = [this](long copied, long all) {
        char text[128];
        std::snprintf(text, sizeof text, tx(STR_TX_CopiedStr), copied, all);
        platform::copyBounded(gaugeText, text, sizeof gaugeText);
        // A run starts at 0. The bar counts pictures; once the reads of a large file have
        // taken it further (in steps of a picture), a proof does not take it back.
        if (copied == 0)
            copyLevel_ = 0;
        if (copied * COPY_GAUGE_STEPS >= copyLevel_) {
            copyLevel_ = copied * COPY_GAUGE_STEPS;
            setGauge(copied, all, gaugeText);
        } else {
            setGauge(copyLevel_, all * COPY_GAUGE_STEPS, gaugeText);
        }
    };
    // A large file from a slow card: the bar moves with its bytes, and the window paints
    // (at most once in GAUGE_PAINT_MS) while it is read.
    hooks.reading = [this](long before, long all, uint64_t read, uint64_t size) {
        if (size == 0)
            return;
        const long level =
            before * COPY_GAUGE_STEPS + static_cast<long>(std::min(read, size) * COPY_GAUGE_STEPS / size);
        copyLevel_ = std::min(std::max(copyLevel_, level), all * COPY_GAUGE_STEPS);
        followGauge(copyLevel_, all * COPY_GAUGE_STEPS, gaugeText);
    };
    hooks.copyBuffer = copyBuffer;
    hooks.copyBufferSize = copyBufferSize;
    hooks.copyFailed = reportCopyFailure;
    hooks.copyProven = [this](const PicEntry& entry, const char* downloadPath) {
        recordDownload(entry, downloadPath);
    };
    // CTRL-C and a logout end the program, and a copy run first, at the next file.
    hooks.stopRequested = [this] { return breakRequested(); };
    hooks.detachList = [this] { detachList(); };
    hooks.attachList = [this] { attachList(true); };
    hooks.deleteEntry = [this](PicEntry* entry) { DeleteEntry(entry); };
    hooks.cameraChanged = [this] { return cameraCheck_ && cameraCheck_->changed(); };
    hooks.closePreview = [] { gb_Viewer.CloseWin(); };
    hooks.deleteFailed = [](long count, const char* firstName, long code, const TextEntry* text) {
        DisplayRequester(2, tx(STR_TX_Err_DeleteFailed), tx(STR_TX_Ok), count, firstName,
                         text ? tx(*text) : baueErrorStr(code));
    };
    return hooks;
}

history::DownloadHistory& myGUI::downloadHistory()
{
    if (!history_)
        history_ = std::make_unique<history::DownloadHistory>(
            history::defaultPath(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
    return *history_;
}

void myGUI::useHistory(const std::string& path)
{
    history_ = std::make_unique<history::DownloadHistory>(path);
}

// Notes a proven copy in the download history. A history that cannot be written is told once
// after the run; the copies go on without it.
void myGUI::recordDownload(const PicEntry& entry, const char* downloadPath)
{
    history::Download d;
    d.name = entry.fileName();
    d.size = entry.copiedId.size;
    d.mtimeSec = entry.copiedId.mtimeSec;
    d.mtimeNsec = entry.copiedId.mtimeNsec;
    d.date = entry.datedrawer.c_str();
    d.print = entry.copiedPrint;
    d.downloadPath = downloadPath;
    d.target = entry.column(COL_DEST);
    d.when = static_cast<int64_t>(std::time(nullptr));
    history::DownloadHistory& h = downloadHistory();
    if (!h.record(d) && historyFault_.empty()) {
        historyFault_ = h.error().empty() ? std::string("?") : h.error();
        trace("download history %s: %s\n", h.path().c_str(), historyFault_.c_str());
    }
}

void myGUI::reportHistoryFault()
{
    if (historyFault_.empty())
        return;
    const std::string reason = std::exchange(historyFault_, std::string());
    DisplayRequester(2, tx(STR_TX_Err_HistoryCantWrite), tx(STR_TX_Ok), downloadHistory().path().c_str(),
                     reason.c_str());
}

bool myGUI::doLoop(LOOPmode mode, unsigned long total)
{
    const std::string camPath = getCamDrawer();
    const std::string downloadPath = getDownloadDrawer();
    transfer::LoopCounts counts;
    const bool failed = transfer::runLoop(mode, total, bilderListe, camPath.c_str(), downloadPath.c_str(),
                                          loopHooks(), &counts);
    if (mode == LOOP_copy) {
        copiedAlready_ = counts.alreadyThere;
        copiedRenamed_ = counts.newName;
    }
    return failed;
}

// "Alle n Bilder wurden kopiert[ und gelöscht]." and, when some were already there or got
// a new name, one more sentence that says how many.
void myGUI::showSummary(long ticked, bool deleted, long notTicked)
{
    char summary[512];
    std::snprintf(summary, sizeof summary, tx(STR_TX_CamCopiedOk), ticked,
                  deleted ? tx(STR_TX_CamDelOk) : "");
    appendSkipped(summary, sizeof summary, copiedAlready_, copiedRenamed_);
    if (notTicked > 0) {
        char stay[256];
        std::snprintf(stay, sizeof stay, tx(STR_TX_NotTickedStay), notTicked);
        const size_t len = std::strlen(summary);
        platform::copyBounded(summary + len, stay, sizeof summary - len);
    }
    DisplayRequester(0, "%s", tx(STR_TX_Ok), summary);
}

// "Die Übertragung wurde abgebrochen: k von n Bildern wurden kopiert." and the sentence of
// the pictures already there or renamed. A logout answers the requester at once; the trace
// then tells it.
void myGUI::showStopped(long copied, long ticked)
{
    char summary[512];
    std::snprintf(summary, sizeof summary, tx(STR_TX_CopyStopped), copied, ticked);
    appendSkipped(summary, sizeof summary, copiedAlready_, copiedRenamed_);
    trace("%s\n", summary);
    DisplayRequester(0, "%s", tx(STR_TX_Ok), summary);
}

void myGUI::doCopy()
{
    TransferState state(*this);

    const std::string camPath = getCamDrawer();
    const std::string downloadPath = getDownloadDrawer();
    // From here on a change of the camera's mount ends every deletion of this run.
    transfer::CameraCheck camera(cameraSource());
    camera.begin(camPath.c_str());
    cameraCheck_ = &camera;
    struct Forget {
        transfer::CameraCheck*& check;
        ~Forget() { check = nullptr; }
    } forget{cameraCheck_};
    const auto askDelete = [] {
        return DisplayRequester(0, "%s", tx(STR_TX_DelCamPicBut), tx(STR_TX_DelCamPic)) == 1;
    };
    historyFault_.clear();
    const transfer::RunResult run = transfer::runTransfer(bilderListe, camPath.c_str(), downloadPath.c_str(),
                                                          getDelpic(), loopHooks(), askDelete);
    // Once a run, after its copies: the pictures are copied all the same.
    reportHistoryFault();
    switch (run.end) {
    case transfer::RunEnd::NoPictures:
        DisplayRequester(0, "%s", tx(STR_TX_Ok), tx(STR_TX_NoCamPicture));
        return;
    case transfer::RunEnd::NothingTicked:
        DisplayRequester(0, "%s", tx(STR_TX_Ok), tx(STR_TX_NoPictureSelect));
        return;
    case transfer::RunEnd::NoRoom:
        DisplayRequester(0, tx(STR_TX_Err_NoRoom), tx(STR_TX_Ok),
                         transfer::sizeText(run.needed, true).c_str(),
                         transfer::sizeText(run.room, false).c_str());
        return;
    case transfer::RunEnd::CopyFailed:
    case transfer::RunEnd::Stopped:
    case transfer::RunEnd::Copied:
        break;
    }
    copiedAlready_ = run.counts.alreadyThere;
    copiedRenamed_ = run.counts.newName;
    if (run.end == transfer::RunEnd::Copied)
        showSummary(run.ticked, run.deleted, run.notTicked);
    else if (run.end == transfer::RunEnd::Stopped)
        showStopped(run.counts.copied, run.ticked);
    markPresent();

    gaugeText[0] = 0;
    setGauge(0, 0, gaugeText);
}
