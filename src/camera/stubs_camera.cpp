// TEMPORARY stubs; removed when the camera watch lands.
#include "gui/myGUI.h"
void myGUI::deriveCamVolume() {}
void myGUI::checkdl() {}
bool myGUI::checkdigicam(const char*) { return false; }
