/*
 * Formats a message into a shared buffer and hands it to the installed hook, else to a modal Qt
 * box, else prints a fixed notice to stdout. The busy callback, if set, is called with true before
 * and with false after whichever way is taken. The error texts are built in static buffers apart
 * from the message's, so they can serve as arguments of the message being formatted.
 */
#include "frame/requester.h"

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

#include "frame/texts.h"
#include "platform/doserror.h"
#include "platform/paths.h"

namespace {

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

void formatBody(const char* text, va_list ap)
{
    // A few bytes more than the buffer holds show whether the cut splits a character.
    char wide[sizeof(textbuffer) + 4];
    // n is the length of the whole text, not of what fitted: 2000 bytes give n = 2000, length =
    // 1027 and a cut of at most 1023, leaving room for the NUL.
    int n = std::vsnprintf(wide, sizeof(wide), text ? text : "", ap);
    if (n < 0) {
        textbuffer[0] = '\0';
        return;
    }
    const size_t length = std::min(static_cast<size_t>(n), sizeof(wide) - 1);
    const size_t cut = platform::utf8Prefix(wide, length, sizeof(textbuffer) - 1);
    std::memcpy(textbuffer, wide, cut);
    textbuffer[cut] = '\0';
}

// "_Ja|_Nein" -> {"&Ja", "&Nein"}; a literal "&" stays one.
std::vector<QString> buttonLabels(const char* buttons)
{
    std::string all = buttons && *buttons ? buttons : tx(STR_TX_Ok);
    std::vector<QString> labels;
    size_t start = 0;
    while (true) {
        size_t end = all.find('|', start);
        QString label = QString::fromUtf8(all.substr(start, end == std::string::npos ? end : end - start));
        // Must come before the "_" step, or the new mnemonic marks would be doubled too: "_A&B"
        // becomes "_A&&B", then "&A&&B".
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
    return index + 1 == count ? 0 : index + 1;
}

unsigned long showBox(const char* buttons)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Bildfuchs"), QString::fromUtf8(textbuffer));
    box.setTextFormat(Qt::PlainText); // file names in "<...>" are not markup
    std::vector<QPushButton*> pushButtons;
    for (const QString& label : buttonLabels(buttons))
        pushButtons.push_back(box.addButton(label, QMessageBox::ActionRole));
    // front() and back() are valid because buttonLabels returns at least one label.
    box.setDefaultButton(pushButtons.front());
    box.setEscapeButton(pushButtons.back()); // closing the box counts as the rightmost
    box.exec();
    for (size_t i = 0; i < pushButtons.size(); ++i)
        if (box.clickedButton() == pushButtons[i])
            return buttonNumber(i, pushButtons.size());
    return 0;
}

bool canShowBox()
{
    // QMessageBox is a widget and needs a QApplication; a plain QCoreApplication or
    // QGuiApplication is not enough.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void setRequesterBusyPointer(RequesterBusyPointer busy)
{
    busyPointer = busy;
}

void setRequesterHook(RequesterHook hook)
{
    requesterHook = std::move(hook);
}

// With neither hook nor box the answer is 0, the same as for the rightmost button.
unsigned long DisplayRequester(unsigned long kind, const char* text, const char* buttons, ...)
{
    va_list ap;
    va_start(ap, buttons);
    formatBody(text, ap);
    va_end(ap);

    setBusy(true);
    unsigned long result = 0;
    if (requesterHook) {
        result = requesterHook(kind, textbuffer, buttons ? buttons : "");
    } else if (canShowBox()) {
        result = showBox(buttons);
    } else {
        std::fputs(tx(STR_TX_Err_CantCreateRequester), stdout);
        std::fflush(stdout);
    }
    setBusy(false);
    return result;
}

// The result stays valid only until the next call, which overwrites it.
char* baueErrorStr(long code)
{
    char wide[64];
    std::snprintf(wide, sizeof(wide), "%s %ld", tx(STR_TX_Error), code);
    char header[12];
    platform::copyBounded(header, wide, sizeof(header));
    platform::Fault(code, header, mErrStr, sizeof(mErrStr));
    return mErrStr;
}

char* FaultStr(long code)
{
    // A buffer apart from mErrStr, so one message can use both functions' results.
    platform::Fault(code, nullptr, buffer, sizeof(buffer));
    return buffer;
}

// Null without a GUI application; the primary screen when no window has the focus.
QScreen* getActiveScreen()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (QWindow* active = QGuiApplication::focusWindow())
        if (active->screen())
            return active->screen();
    return QGuiApplication::primaryScreen();
}
