// The transfer command: copy the ticked pictures, offer to delete them from the camera,
// report the outcome and bring the window back to its idle state.
#include "frame/requester.h"
#include "frame/texts.h"
#include "gui/myGUI.h"
#include "transfer/transferseam.h"

namespace {

// Busy pointer and disabled transfer button for the whole command, restored on every way
// out: the button first, then the pointer.
class TransferState {
public:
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
    TransferState(const TransferState&) = delete;
    TransferState& operator=(const TransferState&) = delete;

private:
    myGUI& gui_;

    void setBusy(bool on)
    {
        gui_.setBusy(on);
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

void myGUI::doCopy()
{
    TransferState state(*this);

    long entries = static_cast<long>(bilderListe.size());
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
    if (!copyFailed && getDelpic()) {
        if (DisplayRequester(0, "%s", tx(STR_TX_DelCamPicBut), tx(STR_TX_DelCamPic)) == 1)
            deleted = !doLoop(LOOP_delete, 0);
    }
    if (!copyFailed)
        DisplayRequester(0, tx(STR_TX_CamCopiedOk), tx(STR_TX_Ok), ticked,
                         deleted ? tx(STR_TX_CamDelOk) : "");

    gaugeText[0] = 0;
    setGauge(0, 0, gaugeText);
}
