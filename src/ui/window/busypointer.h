#pragma once
// The busy pointer for one scope: shown when the guard is made, taken back when it goes.
#include <QPointer>
#include <QWidget>

class myGUI;

class BusyPointer {
public:
    // On the main window, nested through myGUI::setBusy (nothing while it has no window).
    explicit BusyPointer(myGUI& gui);
    // On another window of ours, such as the preview; null shows nothing.
    explicit BusyPointer(QWidget* window);
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    myGUI* gui_ = nullptr;
    QPointer<QWidget> window_;
};
