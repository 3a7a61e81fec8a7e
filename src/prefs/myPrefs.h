#pragma once
// myPrefs: the settings record (656 bytes, byte for byte the file "Bildfuchs.prefs") and
// the modal preferences dialog.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "prefs/prefsfile.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QEventLoop;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;
class DrawerField;

class myPrefs {
public:
    myPrefs();
    ~myPrefs();

    PrefsData* GetData() { return &data; }
    void setWinData(long left, long top, long width, long height);
    char* getCampath() { return data.campath; }
    char* getPrefix() { return data.prefix; }
    long getOffset() const { return data.offset; }
    long getSelect() const { return data.select; }
    bool Load();
    bool Save();
    // The record differs from the file last written or read (an accepted dialog, a new
    // window box); the program's end saves it then. A successful Save clears it.
    bool isChanged() const { return changed_; }
    void noteChanged() { changed_ = true; }
    const char* VolumeName(const char* path);
    bool checkEingabe();

    // the dialog
    bool CreateAllWinObjects();
    void DestroyAllWinObjects();
    void ShowWin();
    void CloseWin();
    void SetupGUI();
    void ReadoutGUI();
    signed char HandleWinMsg(signed char state);
    bool runPrefs();
    // CTRL-C while the dialog runs: accept without the input check (the main loop's
    // break handler calls it; nothing happens while the dialog is closed).
    void breakSignal();

    // For tests: the dialog while it runs (null otherwise) and its gadgets.
    QDialog* dialog() const { return winObj; }
    DrawerField* campathField() const { return gadCampath; }
    DrawerField* downloadpathField() const { return gadDownloadpath; }
    QLineEdit* prefixField() const { return gadPrefix; }
    QSpinBox* offsetField() const { return gadOffset; }
    QCheckBox* delpicField() const { return gadDelpic; }
    QComboBox* selectField() const { return gadSelect; }
    QComboBox* winposField() const { return gadWinpos; }
    QComboBox* winsizeField() const { return gadWinsize; }
    QPushButton* useButton() const { return gadUse; }
    QPushButton* cancelButton() const { return gadCancel; }

private:
    QDialog* winObj = nullptr;
    QWidget* window = nullptr; // the open dialog, null while closed
    QVBoxLayout* outerLayout = nullptr;
    QVBoxLayout* rootLayout = nullptr;
    DrawerField* gadCampath = nullptr;
    DrawerField* gadDownloadpath = nullptr;
    QLineEdit* gadPrefix = nullptr;
    QSpinBox* gadOffset = nullptr;
    QComboBox* gadSelect = nullptr;
    QCheckBox* gadDelpic = nullptr;
    QComboBox* gadWinpos = nullptr;
    QComboBox* gadWinsize = nullptr;
    QPushButton* gadUse = nullptr;
    QPushButton* gadCancel = nullptr;
    QWidget* spacer1 = nullptr;
    QWidget* spacer2 = nullptr;
    unsigned long sigMask = 0;
    const char* selectLabels[5] = {};
    const char* winposLabels[4] = {};
    const char* winsizeLabels[3] = {};
    PrefsData data;
    char volumeBuffer[301] = {};
    std::vector<int> pendingIds_; // released gadgets not yet handled, oldest first
    bool breakSeen_ = false;
    bool checkedAccept_ = false; // "_Speichern" passed the input check
    bool changed_ = false;
    QEventLoop* loop_ = nullptr; // the dialog's wait, while runPrefs waits

    void postInput(int id);
};

extern myPrefs gb_Prefs;
