// Noticing the camera's volume coming and going.
#include <cstring>

#include "core/frame/globals.h"
#include "ui/window/myGUI.h"
#include "platform/paths.h"
#include "platform/volumes.h"
#include "ui/prefs/myPrefs.h"

void myGUI::deriveCamVolume()
{
    const char* path = gb_Prefs.getCampath();
    const size_t field = strnlen(path, sizeof(PrefsData::campath));
    const char* colon = static_cast<const char*>(std::memchr(path, ':', field));
    const size_t count = colon ? size_t(colon - path) : field;
    const size_t kept = platform::utf8Prefix(path, count, sizeof camVolume - 1);
    std::memcpy(camVolume, path, kept);
    camVolume[kept] = '\0';
    // A cut name is not the camera's name: it must not match a volume that happens to
    // be called like the first 30 characters. A path without ":" names a folder relative
    // to the current one, never a volume, so it cannot match either.
    camVolumeCut_ = kept < count || colon == nullptr;
    trace("PFAD <%.*s> Doppelpunkt bei %ld   NAME <%s>\n", int(field), path, long(count), camVolume);
}

bool myGUI::checkdigicam(const char* name)
{
    if (!name || !*name)
        return false;
    return platform::countVolumes(name) > 0;
}

void myGUI::rescanCamera()
{
    detachList();
    FreigebenListe();
    attachList(false);
    detachList();
    ScanCamDrawer();
    // Marked while the view sees no rows: the attach shows the marks without a change
    // notice for every row.
    markPresent();
    attachList(true);
    if (!bilderListe.empty())
        scrollToEntry(bilderListe.last());
    switch (gb_Prefs.getSelect()) {
    case SELECT_all:
        doSelect(SEL_all);
        break;
    case SELECT_today:
        doSelect(SEL_today);
        break;
    case SELECT_yesterday:
        doSelect(SEL_yesterday);
        break;
    default:
        break;
    }
}

// After the dialog changed the camera path: its volume is derived anew and looked for at
// once, so that a card already there is listed now and another volume is watched from now
// on. Without the card the list is emptied: its pictures came from the path before.
void myGUI::cameraPathChanged()
{
    deriveCamVolume();
    const bool found = !camVolumeCut_ && checkdigicam(camVolume);
    camPresent = found;
    if (found) {
        trace("    Kamera angesteckt\n");
        if (!getWin())
            ShowWin();
        rescanCamera();
        return;
    }
    detachList();
    FreigebenListe();
    attachList(true);
}

void myGUI::checkdl()
{
    trace("--- DosList notify signal !\n");
    const bool found = !camVolumeCut_ && checkdigicam(camVolume);
    if (found == camPresent)
        return;
    if (found) {
        camPresent = true;
        trace("    Kamera angesteckt\n");
        // The card is read while the window manager frames the new window (a round trip
        // through it on X): the scan's first paint lands once the window is shown.
        const bool opened = openWin();
        rescanCamera();
        if (opened && settleWin(false) && !bilderListe.empty())
            scrollToEntry(bilderListe.last()); // in the box the window has now
        return;
    }
    camPresent = false;
    trace("    Kamera entfernt\n");
    CloseWin(true);
}
