/*
 * The program's main does no work and reports success at once.
 */
#include "gui/myGUI.h"
int main() { return 0; }
