// TEMPORARY stubs; removed when the transfer lands.
#include "gui/myGUI.h"
bool myGUI::CopyFile(const char*, const char*) { return false; }
bool myGUI::doLoop(LOOPmode, unsigned long) { return true; }
void myGUI::doCopy() {}
bool myGUI::allocCopyBuffer() { return true; }
void myGUI::freeCopyBuffer() {}
