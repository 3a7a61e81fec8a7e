#pragma once
// Helpers shared by the copy, the transfer loop and the transfer command, and the few
// seams the tests use to reach faults that real files cannot produce on demand.
#include <cstddef>

namespace transfer {

// Length of the path buffers of the transfer (at most 299 characters and the NUL).
constexpr size_t PATH_BUFFER = 300;

// Joins name to drawer into buf ("/" between them unless drawer is empty or ends in ":"
// or "/"). The name is always appended, never taken as a path of its own. False when the
// result would not fit; buf then holds no usable path.
bool joinPath(char* buf, size_t size, const char* drawer, const char* name);

// The one copy-failure requester: error code, the camera file name, its text, the stage.
void reportCopyFailure(long code, const char* cameraName, long stage);

// Test seams. readBackTamper sees every chunk read back from a fresh copy before it is
// checked; stateObserver sees every change of the transfer button and the busy pointer
// ("copy" / "busy") that the transfer command makes.
// tempTag, when set, gives the six characters of the next temporary name in place of
// the random ones (tag has room for them and the NUL).
using ReadBackTamper = void (*)(unsigned char* data, long length);
using StateObserver = void (*)(const char* what, bool on);
using TempTag = void (*)(char tag[7]);
extern ReadBackTamper readBackTamper;
extern StateObserver stateObserver;
extern TempTag tempTag;

} // namespace transfer
