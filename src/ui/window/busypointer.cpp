/*
 * Sets the busy pointer on construction and undoes it on destruction, on whichever of the two
 * targets the constructor filled.
 */
#include "ui/window/busypointer.h"

#include "ui/window/myGUI.h"

BusyPointer::BusyPointer(myGUI& gui) : gui_(&gui)
{
    gui_->setBusy(true);
}

BusyPointer::BusyPointer(QWidget* window) : window_(window)
{
    if (window_)
        window_->setCursor(Qt::BusyCursor);
}

BusyPointer::~BusyPointer()
{
    if (gui_)
        gui_->setBusy(false);
    if (window_) // the window may have gone meanwhile
        window_->unsetCursor();
}
