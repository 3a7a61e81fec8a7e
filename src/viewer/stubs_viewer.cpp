// TEMPORARY stubs; removed when the viewer lands.
#include "gui/myGUI.h"
#include "viewer/myViewer.h"
// Lets code that calls the viewer link without it: ShowWin and Load report failure, and LaunchIt
// returns true, which in launch.cpp is the result for a failed command.
myViewer gb_Viewer;
myViewer::~myViewer() {}
void myViewer::setWinData(short, short) {}
void myViewer::Show(const char*) {}
bool myViewer::ShowWin() { return false; }
void myViewer::CloseWin() {}
void myViewer::HandleWinMsg() {}
bool myViewer::Load(const char*) { return false; }
void myViewer::Unload() {}
void myViewer::Display() {}
void myViewer::postClose() {}
void myGUI::doBildPreview(PicEntry*) {}
void myGUI::doBildAnzeigen(const char*) {}
bool myGUI::LaunchIt(bool, const char*, const char*) { return true; }
