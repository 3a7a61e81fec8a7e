// The transfer command: copy the ticked pictures, offer to delete them from the camera,
// report the outcome and bring the window back to its idle state. The copy and the loop
// as the window runs them.
#include <cstdio>
#include <new>
#include <string>

#include "frame/requester.h"
#include "frame/texts.h"
#include "gui/myGUI.h"
#include "platform/paths.h"
#include "transfer/copyfile.h"
#include "transfer/transferloop.h"
#include "transfer/transferseam.h"
#include "viewer/myViewer.h"

namespace {

// The one copy-failure requester: error code, the camera file name, its text, the stage.
void reportCopyFailure(long code, const char* cameraName, long stage)
{
    DisplayRequester(2, tx(STR_TX_ErrCoping), tx(STR_TX_Ok), code, cameraName, FaultStr(code), stage);
}

// Busy pointer and disabled transfer button for the whole command, restored on every way
// out: the button first, then the pointer.
class TransferState {
public:
    // Pointer first, then button; the destructor undoes them in reverse, so the button is usable
    // again before the busy pointer goes.
    explicit TransferState(myGUI& gui) : gui_(gui)
    {
        setBusy(true);
        setCopy(false);
    }
    ~TransferState()
    {
        setCopy(true);
        setBusy(false);
    }
    // A copy would run the destructor a second time and end the busy state while the command is
    // still working.
    TransferState(const TransferState&) = delete;
    TransferState& operator=(const TransferState&) = delete;

private:
    myGUI& gui_;

    void setBusy(bool on)
    {
        gui_.setBusy(on);
        // The observer may be null; when set, it hears of the change after the window has made it.
        if (transfer::stateObserver)
            transfer::stateObserver("busy", on);
    }
    void setCopy(bool on)
    {
        gui_.setCopyEnabled(on);
        if (transfer::stateObserver)
            transfer::stateObserver("copy", on);
    }
};

} // namespace

bool myGUI::CopyFile(const char* src, const char* dst)
{
    // Works in the member buffer, so allocCopyBuffer must have succeeded before a copy runs.
    const transfer::CopyFailure f = transfer::copyFile(src, dst, copyBuffer, copyBufferSize);
    if (!f.failed())
        return true;
    reportCopyFailure(f.code, platform::FilePart(src), f.stage);
    return false;
}

bool myGUI::allocCopyBuffer()
{
    // A buffer that is already there is kept, so repeated calls neither leak nor reallocate.
    if (copyBuffer)
        return true;
    copyBuffer = new (std::nothrow) unsigned char[copyBufferSize];
    // The nothrow new gives null when memory is short, which becomes false here instead of an
    // exception.
    return copyBuffer != nullptr;
}

void myGUI::freeCopyBuffer()
{
    delete[] copyBuffer;
    // Null again, so a second call does nothing harmful and allocCopyBuffer can allocate anew.
    copyBuffer = nullptr;
}

bool myGUI::doLoop(LOOPmode mode, unsigned long total)
{
    transfer::LoopHooks hooks;
    hooks.progress = [this](long copied, long all) {
        char text[128];
        std::snprintf(text, sizeof text, tx(STR_TX_CopiedStr), copied, all);
        // Formatted in a local buffer first, then copied with the size of gaugeText as the bound,
        // since the translated text may be longer than that.
        platform::copyBounded(gaugeText, text, sizeof gaugeText);
        setGauge(copied, all, gaugeText);
    };
    hooks.copy = [this](const char* src, const char* dst) { return CopyFile(src, dst); };
    hooks.copyRefused = reportCopyFailure;
    hooks.detachList = [this] { detachList(); };
    hooks.attachList = [this] { attachList(true); };
    hooks.deleteEntry = [this](PicEntry* entry) { DeleteEntry(entry); };
    hooks.closePreview = [] { gb_Viewer.CloseWin(); };
    hooks.deleteFailed = [](long count, const char* firstName, long code) {
        DisplayRequester(2, tx(STR_TX_Err_DeleteFailed), tx(STR_TX_Ok), count, firstName, baueErrorStr(code));
    };
    // Held in locals so that the c_str() pointers stay valid for the whole loop.
    const std::string camPath = getCamDrawer();
    const std::string downloadPath = getDownloadDrawer();
    return transfer::runLoop(mode, total, bilderListe, camPath.c_str(), downloadPath.c_str(), hooks);
}

void myGUI::doCopy()
{
    // Lives to the end of the function, so the early returns and the requesters below are covered
    // too.
    TransferState state(*this);

    long entries = static_cast<long>(bilderListe.size());
    // Counted before the loops run, because deleting removes entries from the list. With 3 of 40
    // entries ticked the gauge runs from 0 to 3, and the final message still says 3.
    long ticked = 0;
    for (size_t i = 0; i < bilderListe.size(); ++i) {
        if (bilderListe.at(i)->checked)
            ++ticked;
    }
    if (entries == 0) {
        DisplayRequester(0, "%s", tx(STR_TX_Ok), tx(STR_TX_NoCamPicture));
        return;
    }
    if (ticked == 0) {
        DisplayRequester(0, "%s", tx(STR_TX_Ok), tx(STR_TX_NoPictureSelect));
        return;
    }

    bool copyFailed = doLoop(LOOP_copy, static_cast<unsigned long>(ticked));
    bool deleted = false;
    // doLoop returns true on failure, so deletion is offered only after a copy run without one.
    // Any answer but 1 leaves the camera files alone.
    if (!copyFailed && getDelpic()) {
        if (DisplayRequester(0, "%s", tx(STR_TX_DelCamPicBut), tx(STR_TX_DelCamPic)) == 1)
            deleted = !doLoop(LOOP_delete, 0);
    }
    // A failed copy has been reported by then. If deletion was declined or failed, the message
    // still confirms the copies but leaves out the deletion text.
    if (!copyFailed)
        DisplayRequester(0, tx(STR_TX_CamCopiedOk), tx(STR_TX_Ok), ticked,
                         deleted ? tx(STR_TX_CamDelOk) : "");

    // Reached after a failed copy as well, so no stale progress stays in the gauge.
    gaugeText[0] = 0;
    setGauge(0, 0, gaugeText);
}
