#pragma once
// Starting commands through /bin/sh.
#include <string>

namespace platform {

// Quotes text so that /bin/sh takes every character literally: 'it'\''s'.
std::string shellQuote(const std::string& text);

struct SpawnResult {
    bool started = false; // the shell process exists
    int exitCode = -1;    // synchronous runs: the command's exit code
};

// Runs command with /bin/sh -c, stdin from /dev/null, stdout to outputFile (a host path)
// or to our own stdout, stderr to our own. Asynchronous runs are detached (double fork),
// so no zombie remains; synchronous runs wait for the command.
SpawnResult spawnShell(const std::string& command, bool async, const char* outputFile);

} // namespace platform
