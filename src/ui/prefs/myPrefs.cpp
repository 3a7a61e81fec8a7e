// myPrefs: the settings record's load and save as the program shows them, drawer names
// and the input check.
#include "ui/prefs/myPrefs.h"

#include <cstring>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/drawerfield.h"

// Moves the settings record between memory and its file and reports failures in requesters. A
// successful Load() or Save() clears changed_, and setWinData() sets it when the window box
// differs. HandleWinMsg() asks checkEingabe() before it accepts the dialog's values.
myPrefs gb_Prefs;

namespace {

void showOk(const TextEntry& text)
{
    DisplayRequester(0, "%s", tx(STR_TX_Ok), tx(text));
}

// Here the text itself is the format, so it must have a place for the error string.
void showCantSave(long code)
{
    DisplayRequester(0, tx(STR_TX_Err_PrefsFileCantSave), tx(STR_TX_Ok), baueErrorStr(code));
}

} // namespace

myPrefs::myPrefs()
{
    prefsDefaults(data);
}

myPrefs::~myPrefs()
{
    DestroyAllWinObjects();
}

void myPrefs::setWinData(long left, long top, long width, long height)
{
    // An unchanged box leaves changed_ alone, so an earlier unsaved change is not lost.
    if (left != data.boxLeft || top != data.boxTop || width != data.boxWidth || height != data.boxHeight)
        changed_ = true;
    data.boxLeft = static_cast<int32_t>(left);
    data.boxTop = static_cast<int32_t>(top);
    data.boxWidth = static_cast<int32_t>(width);
    data.boxHeight = static_cast<int32_t>(height);
}

bool myPrefs::Load()
{
    switch (readPrefsFile(PREFS_FILE_NAME, data)) {
    case PrefsRead::Loaded:
        changed_ = false;
        return true;
    case PrefsRead::WrongType:
        showOk(STR_TX_Err_PrefsFileWrongTyp);
        return false;
    // No message here; only the false result tells the caller.
    case PrefsRead::Unread:
        break;
    }
    return false;
}

// A failed save is shown, and the previous settings file stays whole.
bool myPrefs::Save()
{
    // Code 0 means written. Otherwise changed_ keeps its value, so a pending change still shows in
    // isChanged().
    if (const long code = writePrefsFile(PREFS_FILE_NAME, PREFS_TEMP_NAME, data)) {
        showCantSave(code);
        return true;
    }
    changed_ = false;
    return true;
}

// The result points into volumeBuffer and the next call overwrites it, so copy it first, as
// ReadoutGUI() does between its two calls.
const char* myPrefs::VolumeName(const char* path)
{
    volumeName(path, volumeBuffer, sizeof volumeBuffer);
    return volumeBuffer;
}

// Examines the dialog's gadgets when they exist (the values about to be taken over), else
// the record.
bool myPrefs::checkEingabe()
{
    QByteArray cam, download, prefix;
    if (w_.winObj) {
        cam = w_.gadCampath->drawer().toUtf8();
        download = w_.gadDownloadpath->drawer().toUtf8();
        prefix = w_.gadPrefix->text().toUtf8();
    } else {
        cam = data.campath;
        download = data.downloadpath;
        prefix = data.prefix;
    }
    // The first rule broken decides the message. The prefix length counts UTF-8 bytes: empty or 3
    // passes, 2 is refused.
    const TextEntry* msg = nullptr;
    if (cam.isEmpty())
        msg = &STR_TX_MissingCamPath;
    else if (!cameraPathWellFormed(cam.constData()))
        msg = &STR_TX_Err_CamPathForm;
    else if (download.isEmpty())
        msg = &STR_TX_MissingDownloadPath;
    else if (prefix.size() != 0 && prefix.size() != 3)
        msg = &STR_TX_WrongPrefix;
    if (!msg)
        return true;
    showOk(*msg);
    return false;
}
