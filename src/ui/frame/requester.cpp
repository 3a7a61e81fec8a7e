/*
 * Formats a message, shows it with a row of buttons and returns the number of the button chosen;
 * it also turns error codes into text. DisplayRequester runs the innermost BeforeRequester
 * callback, formats into the shared textbuffer, then hands over to an installed hook, a
 * QMessageBox or, without widgets, a fixed line on stdout. The answerAll switch cuts this short:
 * new requesters return 0 at once and open boxes are closed with the same answer. The error texts
 * come from a table first and from the platform layer otherwise, and are returned in static
 * buffers that the next call overwrites.
 */
#include "ui/frame/requester.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "platform/doserror.h"
#include "platform/paths.h"

namespace {

// Holds the text of the latest requester only. A hook gets a pointer straight into it, so that
// text lasts until the next requester is formatted.
char textbuffer[1024];
char mErrStr[150];
char buffer[200];
RequesterHook requesterHook;
RequesterBusyPointer busyPointer = nullptr;

void setBusy(bool on)
{
    if (busyPointer)
        busyPointer(on);
}
bool answerAll = false;
std::vector<QMessageBox*> openBoxes; // innermost last

void formatBody(const char* text, va_list ap)
{
    // A few bytes more than the buffer holds show whether the cut splits a character.
    char wide[sizeof(textbuffer) + 4];
    int n = std::vsnprintf(wide, sizeof(wide), text ? text : "", ap);
    if (n < 0) {
        textbuffer[0] = '\0';
        return;
    }
    // vsnprintf returns the length the full text would have had, so it is capped to what wide
    // really holds: for a text of 2000 bytes n is 2000, length 1027, and cut at most 1023, leaving
    // room for the final zero.
    const size_t length = std::min(static_cast<size_t>(n), sizeof(wide) - 1);
    const size_t cut = platform::utf8Prefix(wide, length, sizeof(textbuffer) - 1);
    std::memcpy(textbuffer, wide, cut);
    textbuffer[cut] = '\0';
}

// The trace shows each requester's text on one line (a line break as "\n") with its buttons,
// so that what the program said can be read from it.
void traceRequester(const char* buttons)
{
    if (!gb_Debug)
        return;
    std::string line;
    for (const char* c = textbuffer; *c; ++c) {
        if (*c == '\n')
            line += "\\n";
        else
            line += *c;
    }
    trace("REQUESTER <%s> [%s]\n", line.c_str(), buttons && *buttons ? buttons : tx(STR_TX_Ok));
}

// "_Ja|_Nein" -> {"&Ja", "&Nein"}; a literal "&" stays one.
std::vector<QString> buttonLabels(const char* buttons)
{
    // Null and empty both fall back to the OK text, so the result has at least one label, which
    // showBox relies on for front() and back().
    std::string all = buttons && *buttons ? buttons : tx(STR_TX_Ok);
    std::vector<QString> labels;
    size_t start = 0;
    while (true) {
        size_t end = all.find('|', start);
        QString label = QString::fromUtf8(all.substr(start, end == std::string::npos ? end : end - start));
        // The doubling must come before the underscores are replaced, or the new shortcut markers
        // would be doubled too and show as plain ampersands.
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        label.replace(QLatin1Char('_'), QLatin1Char('&'));
        labels.push_back(label);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return labels;
}

// Leftmost 1, counting up; the rightmost 0.
unsigned long buttonNumber(size_t index, size_t count)
{
    // Three buttons give 1, 2, 0 from left to right; a single button gives 0.
    return index + 1 == count ? 0 : index + 1;
}

unsigned long showBox(const char* buttons)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Bildfuchs"), QString::fromUtf8(textbuffer));
    box.setTextFormat(Qt::PlainText); // file names in "<...>" are not markup
    std::vector<QPushButton*> pushButtons;
    for (const QString& label : buttonLabels(buttons))
        pushButtons.push_back(box.addButton(label, QMessageBox::ActionRole));
    box.setDefaultButton(pushButtons.front());
    box.setEscapeButton(pushButtons.back()); // closing the box counts as the rightmost
    // The vector points at a box on the stack, so the entry has to go as soon as exec() returns.
    // Boxes opened from within this one's event loop are pushed and popped in between, which keeps
    // the order.
    openBoxes.push_back(&box);
    box.exec();
    openBoxes.pop_back();
    for (size_t i = 0; i < pushButtons.size(); ++i)
        if (box.clickedButton() == pushButtons[i])
            return buttonNumber(i, pushButtons.size());
    // No button was clicked, as after done(0); 0 is also the number of the rightmost button.
    return 0;
}

} // namespace

void setRequesterBusyPointer(RequesterBusyPointer busy)
{
    busyPointer = busy;
}

void answerAllRequesters(bool on)
{
    // Set before the boxes are closed, so that each DisplayRequester waiting on one finds it when
    // its box returns. done() only ends a box's event loop; the entries leave openBoxes later, in
    // showBox, so the loop runs over an unchanged vector.
    answerAll = on;
    if (!on)
        return;
    // No button is clicked: each box returns as its rightmost button.
    for (QMessageBox* box : openBoxes)
        box->done(0);
}

bool requestersAnswered()
{
    return answerAll;
}

void setRequesterHook(RequesterHook hook)
{
    requesterHook = std::move(hook);
}

namespace {
BeforeRequester* beforeRequester = nullptr;
}

// Instances form a stack linked through previous_: the newest is the current one, and the
// destructor restores the one before. They must therefore be destroyed in reverse order of
// creation, as local objects are.
BeforeRequester::BeforeRequester(std::function<void()> run) : run_(std::move(run)), previous_(beforeRequester)
{
    beforeRequester = this;
}

BeforeRequester::~BeforeRequester()
{
    beforeRequester = previous_;
}

void BeforeRequester::runCurrent()
{
    if (beforeRequester && beforeRequester->run_)
        beforeRequester->run_();
}

unsigned long DisplayRequester(unsigned long kind, const char* text, const char* buttons, ...)
{
    if (!answerAll)
        BeforeRequester::runCurrent();
    va_list ap;
    va_start(ap, buttons);
    formatBody(text, ap);
    va_end(ap);

    unsigned long result = 0;
    // Tested after the callback, which may itself have turned the switch on. Nothing is traced or
    // shown, and the busy pointer stays untouched.
    if (answerAll)
        return result;
    traceRequester(buttons);
    setBusy(true);
    if (requesterHook) {
        result = requesterHook(kind, textbuffer, buttons ? buttons : "");
    } else if (haveWidgetApplication()) {
        result = showBox(buttons);
    } else {
        // With neither hook nor widgets the caller gets 0, as if the rightmost button had been
        // chosen.
        std::fputs(tx(STR_TX_Err_CantCreateRequester), stdout);
        std::fflush(stdout);
    }
    if (answerAll)
        result = 0; // answered while it was open
    trace("REQUESTER answered %lu\n", result);
    setBusy(false);
    return result;
}

namespace {

// The codes of the platform layer with a text of our own, in the user's language.
struct FaultRow {
    long code;
    const TextEntry* text;
};

// Holds pointers to the entries, so tx() picks the wording at each lookup and not when the table
// is built.
const FaultRow kFaultTexts[] = {
    {platform::ERROR_NO_FREE_STORE, &STR_TX_Fault_NoFreeStore},
    {platform::ERROR_BAD_NUMBER, &STR_TX_Fault_BadNumber},
    {platform::ERROR_REQUIRED_ARG_MISSING, &STR_TX_Fault_RequiredArgMissing},
    {platform::ERROR_TOO_MANY_ARGS, &STR_TX_Fault_TooManyArgs},
    {platform::ERROR_LINE_TOO_LONG, &STR_TX_Fault_LineTooLong},
    {platform::ERROR_OBJECT_IN_USE, &STR_TX_Fault_ObjectInUse},
    {platform::ERROR_OBJECT_EXISTS, &STR_TX_Fault_ObjectExists},
    {platform::ERROR_OBJECT_NOT_FOUND, &STR_TX_Fault_ObjectNotFound},
    {platform::ERROR_OBJECT_WRONG_TYPE, &STR_TX_Fault_ObjectWrongType},
    {platform::ERROR_DISK_WRITE_PROTECTED, &STR_TX_Fault_DiskWriteProtected},
    {platform::ERROR_RENAME_ACROSS_DEVICES, &STR_TX_Fault_RenameAcrossDevices},
    {platform::ERROR_DIRECTORY_NOT_EMPTY, &STR_TX_Fault_DirectoryNotEmpty},
    {platform::ERROR_DISK_FULL, &STR_TX_Fault_DiskFull},
    {platform::ERROR_DELETE_PROTECTED, &STR_TX_Fault_DeleteProtected},
    {platform::ERROR_WRITE_PROTECTED, &STR_TX_Fault_WriteProtected},
    {platform::ERROR_READ_PROTECTED, &STR_TX_Fault_ReadProtected},
    {platform::ERROR_NO_MORE_ENTRIES, &STR_TX_Fault_NoMoreEntries},
};

// Our text for code; a code without one keeps the host's text.
void faultText(long code, char* out, size_t size)
{
    for (const FaultRow& row : kFaultTexts) {
        if (row.code == code) {
            platform::copyBounded(out, tx(*row.text), size);
            return;
        }
    }
    platform::Fault(code, nullptr, out, size);
}

} // namespace

// Joins a header of at most 11 characters, the error word and the code, with the fault text, as in
// "<word> 205: <text>". Code 0 gives an empty string.
char* baueErrorStr(long code)
{
    char wide[64];
    std::snprintf(wide, sizeof(wide), "%s %ld", tx(STR_TX_Error), code);
    char header[12];
    platform::copyBounded(header, wide, sizeof(header));
    char text[sizeof(mErrStr)];
    faultText(code, text, sizeof(text));
    std::string joined = code != 0 ? std::string(header) + ": " + text : std::string();
    platform::copyBounded(mErrStr, joined.c_str(), sizeof(mErrStr));
    return mErrStr;
}

// Gives the text without the header, in a buffer separate from baueErrorStr's, so one result of
// each can be in use together.
char* FaultStr(long code)
{
    faultText(code, buffer, sizeof(buffer));
    return buffer;
}

bool haveWidgetApplication()
{
    // The cast yields null for a missing application object as well as for one without widget
    // support, where a QMessageBox could not be created.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Null without a GUI application; otherwise the screen of the focused window, or the primary
// screen when no window has the focus.
QScreen* getActiveScreen()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (QWindow* active = QGuiApplication::focusWindow())
        if (active->screen())
            return active->screen();
    return QGuiApplication::primaryScreen();
}
