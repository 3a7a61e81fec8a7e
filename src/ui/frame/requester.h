#pragma once
// Requesters and DOS error texts.
#include <functional>

class QScreen;

// Shows a modal message box titled "Bildfuchs" with text formatted printf-style and the
// "|"-separated buttons ("_" marks a shortcut). Returns the button number: 1 for the
// leftmost, counting up, except that the rightmost returns 0.
unsigned long DisplayRequester(unsigned long kind, const char* text, const char* buttons, ...)
    __attribute__((format(printf, 2, 4)));

// A logout: the requester open now and every later one are answered at once with their
// rightmost button (result 0). false returns to asking (a new run of the main loop).
void answerAllRequesters(bool on);
bool requestersAnswered();

// "Fehler <code>: <system text>" in a shared 150-byte buffer.
char* baueErrorStr(long code);
// The bare system text for code in a shared 200-byte buffer.
char* FaultStr(long code);
// Whether a widget application runs, so that windows and message boxes can be shown.
bool haveWidgetApplication();
// The screen that has the input focus now.
QScreen* getActiveScreen();

// The main window shows the busy pointer while a requester is open: it installs the function
// that sets and clears it (null: nothing shows it).
using RequesterBusyPointer = void (*)(bool on);
void setRequesterBusyPointer(RequesterBusyPointer busy);

// While one lives, its function runs before every requester is shown (before the tests' hook
// too; not while requesters are answered at once). The scan lets go of the camera card there,
// so that the card can be unmounted while the user is asked. One at a time: the one that lived
// before is back when it ends.
class BeforeRequester {
public:
    explicit BeforeRequester(std::function<void()> run);
    ~BeforeRequester();
    BeforeRequester(const BeforeRequester&) = delete;
    BeforeRequester& operator=(const BeforeRequester&) = delete;

    static void runCurrent();

private:
    std::function<void()> run_;
    BeforeRequester* previous_;
};

// The seam for tests: when set, DisplayRequester hands the formatted text and the button
// labels to the hook instead of showing a box, and returns the hook's answer.
using RequesterHook = std::function<unsigned long(unsigned long kind, const char* body, const char* buttons)>;
void setRequesterHook(RequesterHook hook);
