// TEMPORARY stubs; removed when the preferences land.
#include "prefs/myPrefs.h"
myPrefs gb_Prefs;
myPrefs::myPrefs() : data{} {}
myPrefs::~myPrefs() {}
void myPrefs::setWinData(long, long, long, long) {}
// Load reports failure while Save reports success, so a caller sees nothing loaded yet no error on
// saving.
bool myPrefs::Load() { return false; }
bool myPrefs::Save() { return true; }
// The result is the caller's own pointer, valid only as long as the argument is.
const char* myPrefs::VolumeName(const char* p) { return p; }
bool myPrefs::checkEingabe() { return true; }
bool myPrefs::CreateAllWinObjects() { return false; }
void myPrefs::DestroyAllWinObjects() {}
void myPrefs::ShowWin() {}
void myPrefs::CloseWin() {}
void myPrefs::SetupGUI() {}
void myPrefs::ReadoutGUI() {}
signed char myPrefs::HandleWinMsg(signed char s) { return s; }
bool myPrefs::runPrefs() { return false; }
void prefsToBytes(const PrefsData&, unsigned char*) {}
// The output stays untouched, so whatever the caller put there stands.
void prefsFromBytes(const unsigned char*, PrefsData&) {}
bool prefsHeaderValid(const unsigned char*) { return false; }
