// TEMPORARY stubs; removed when the main window lands.
#include "gui/myGUI.h"
// Gives the program a myGUI without a working window: creating the window objects reports failure,
// most calls do nothing, and a query for the highlighted entry answers null. Only the two drawer
// paths and the delpic flag are really kept, so what a caller sets comes back from the matching
// getter.
myGUI gb_GUI;
myGUI::myGUI() { copyBufferSize = 16384; }
// Runs on every way out of the guard's scope, early returns included, so each guard lowers
// commandDepth exactly once.
CommandGuard::~CommandGuard() { --gui.commandDepth; }
bool myGUI::CreateAllWinObjects() { return false; }
void myGUI::DestroyAllWinObjects() {}
QWidget* myGUI::getWin() const { return win; }
MainWindow* myGUI::getWinObj() const { return winObj; }
signed char myGUI::rungui() { return 0; }
// The signal goes back unchanged, as no input is handled here.
signed char myGUI::HandleWinMsg(signed char s) { return s; }
void myGUI::handleIDCMPupdate(const WinInput&) {}
bool myGUI::doPrefs() { return false; }
void myGUI::postInput(const WinInput&) {}
void myGUI::aboutRequester() {}
void myGUI::SetupGUI(bool) {}
QWidget* myGUI::ShowWin() { return nullptr; }
void myGUI::CloseWin(bool) {}
void myGUI::DoIconify() {}
std::string myGUI::getCamDrawer() const { return campathValue; }
void myGUI::setCamDrawer(const std::string& d) { campathValue = d; }
std::string myGUI::getDownloadDrawer() const { return downloadpathValue; }
void myGUI::setDownloadDrawer(const std::string& d) { downloadpathValue = d; }
bool myGUI::getDelpic() const { return delpicValue; }
void myGUI::setDelpic(bool on) { delpicValue = on; }
void myGUI::setGauge(long, long, const char*) {}
void myGUI::setCopyEnabled(bool) {}
void myGUI::setBusy(bool) {}
void myGUI::repaintNow() {}
void myGUI::detachList() {}
void myGUI::attachList(bool) {}
PicEntry* myGUI::getHighlighted() const { return nullptr; }
void myGUI::setHighlighted(PicEntry*, bool) {}
void myGUI::scrollToEntry(PicEntry*) {}
void myGUI::refreshList() {}
void myGUI::onDosListChange() {}
void myGUI::onBreak() {}
void myGUI::runPending() {}
