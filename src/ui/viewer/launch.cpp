#include "ui/viewer/launch.h"

#include <cstdlib>
#include <string>

#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/myGUI.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

viewer::SpawnFn spawner = &platform::spawnShell;

const char* textOr(const TextEntry* entry)
{
    return entry ? tx(*entry) : "";
}

void runprogFailed(const TextEntry* start, const TextEntry* output, const TextEntry* error)
{
    DisplayRequester(2, tx(STR_TX_RunprogFailed), tx(STR_TX_Ok), textOr(start), textOr(output),
                     textOr(error));
}

// The viewer command word: BILDFUCHS_VIEWER (a shell fragment the user sets, like
// $EDITOR, so it may carry arguments), else the desktop's opener.
std::string viewerCommand()
{
    const char* env = std::getenv("BILDFUCHS_VIEWER");
    return env && *env ? env : "xdg-open";
}

} // namespace

void viewer::setSpawnForTests(SpawnFn fn)
{
    spawner = fn ? fn : &platform::spawnShell;
}

void myGUI::doBildAnzeigen(const char* name)
{
    if (!name)
        return;
    const std::string drawer = getCamDrawer();
    char path[300];
    // A path that does not fit is never handed over cut.
    if (!platform::copyBounded(path, drawer.c_str(), sizeof path) ||
        !platform::AddPart(path, name, sizeof path)) {
        runprogFailed(&STR_TX_Err_CantStartCommand, nullptr, nullptr);
        return;
    }
    showInViewer(path);
}

void myGUI::doBildAnzeigen(const PicEntry& entry)
{
    char path[300];
    if (!bilderListe.cameraFile(entry, getCamDrawer().c_str(), path, sizeof path)) {
        runprogFailed(&STR_TX_Err_CantStartCommand, nullptr, nullptr);
        return;
    }
    showInViewer(path);
}

void myGUI::showInViewer(const char* path)
{
    std::string host;
    // A camera that is gone has no file to show: a command that cannot start.
    if (!platform::toHostPath(path, host)) {
        runprogFailed(&STR_TX_Err_CantStartCommand, nullptr, nullptr);
        return;
    }
    // Quoted so that the shell takes every character of the name literally.
    const std::string quoted = platform::shellQuote(host);
    trace("Bild anzeigen: %s\n", quoted.c_str());
    const std::string command = viewerCommand() + " " + quoted;
    LaunchIt(true, nullptr, command.c_str());
}

bool myGUI::LaunchIt(bool async, const char* output, const char* command)
{
    const TextEntry* startText = nullptr;
    const TextEntry* outputText = nullptr;
    long result = -1;

    std::string outputHost;
    if (output) {
        // Opened here once so that a file that cannot be made is reported as such; the
        // shell opens it again for the command.
        platform::File probe;
        if (!platform::toHostPath(output, outputHost) || !probe.open(output, platform::MODE_NEWFILE))
            outputText = &STR_TX_Err_CantOpenOutput;
    }
    if (!outputText) {
        const platform::SpawnResult run = command
                                              ? spawner(command, async, output ? outputHost.c_str() : nullptr)
                                              : platform::SpawnResult{};
        if (!run.started)
            startText = &STR_TX_Err_CantStartCommand;
        else
            result = async ? 0 : run.exitCode;
    }
    if (startText || outputText)
        runprogFailed(startText, outputText, nullptr);
    return result != 0;
}
