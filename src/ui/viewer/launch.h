#pragma once
// The command starter's seam: tests replace the shell start to see a start that fails.
#include <string>

#include "platform/spawn.h"

namespace viewer {

using SpawnFn = platform::SpawnResult (*)(const std::string& command, bool async, const char* outputFile);
// Null restores platform::spawnShell.
void setSpawnForTests(SpawnFn fn);

} // namespace viewer
