#pragma once
// myPrefs: the settings record (656 bytes, byte for byte the file "Bildfuchs.prefs") and
// the modal preferences dialog.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/window/drawerfield.h"
#include "core/prefs/prefsfile.h"

class QEventLoop;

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
    QDialog* dialog() const { return w_.winObj; }
    DrawerField* campathField() const { return w_.gadCampath; }
    DrawerField* downloadpathField() const { return w_.gadDownloadpath; }
    QLineEdit* prefixField() const { return w_.gadPrefix; }
    QSpinBox* offsetField() const { return w_.gadOffset; }
    QCheckBox* delpicField() const { return w_.gadDelpic; }
    QComboBox* selectField() const { return w_.gadSelect; }
    QComboBox* winposField() const { return w_.gadWinpos; }
    QComboBox* winsizeField() const { return w_.gadWinsize; }
    QPushButton* useButton() const { return w_.gadUse; }
    QPushButton* cancelButton() const { return w_.gadCancel; }

private:
    // The dialog and what it holds. The dialog owns every gadget and layout: deleting it
    // clears each pointer here. Dropped as a whole, also where the dialog may not be deleted.
    struct Widgets {
        QPointer<QDialog> winObj;
        QPointer<QWidget> window; // the open dialog, null while closed
        QPointer<QVBoxLayout> outerLayout;
        QPointer<QVBoxLayout> rootLayout;
        QPointer<DrawerField> gadCampath;
        QPointer<DrawerField> gadDownloadpath;
        QPointer<QLineEdit> gadPrefix;
        QPointer<QSpinBox> gadOffset;
        QPointer<QComboBox> gadSelect;
        QPointer<QCheckBox> gadDelpic;
        QPointer<QComboBox> gadWinpos;
        QPointer<QComboBox> gadWinsize;
        QPointer<QPushButton> gadUse;
        QPointer<QPushButton> gadCancel;
        QPointer<QWidget> spacer1;
        QPointer<QWidget> spacer2;
    };
    Widgets w_;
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
