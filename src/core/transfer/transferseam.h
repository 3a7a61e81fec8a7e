#pragma once
// The few seams the tests use to reach faults of the transfer that real files cannot
// produce on demand.

namespace transfer {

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
