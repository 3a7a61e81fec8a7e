#pragma once
// The transfer command's decisions: copy every ticked picture, and only when every one of
// them is proven in the download drawer, offer to delete them from the camera. The window
// shows what it returns.
#include <functional>
#include <string>

#include "core/transfer/transferloop.h"

namespace transfer {

enum class RunEnd {
    NoPictures,    // the list is empty: nothing done
    NothingTicked, // no picture is ticked: nothing done
    NoRoom,        // the download drive has less room than the ticked pictures need: nothing done
    CopyFailed,    // a copy failed (reported through copyFailed); nothing is deleted
    Stopped,       // the copy run was stopped (stopRequested) after counts.copied; nothing is deleted
    Copied,        // every ticked picture is proven in the download drawer
};

struct RunResult {
    RunEnd end = RunEnd::NoPictures;
    long ticked = 0;               // pictures ticked at the start
    long notTicked = 0;            // pictures and videos listed but not ticked: they stay on the card
    bool deleted = false;          // asked and answered yes, and every copied picture is deleted
    LoopCounts counts;             // of the copy run
    unsigned long long needed = 0; // NoRoom: the bytes the copies take
    unsigned long long room = 0;   // NoRoom: the bytes free for them
};

// The bytes the copies of the ticked entries take on a drive that hands out room in
// units of unit bytes: each picture and each of its sidecars rounded up to whole units.
// An entry already standing in the download drawer (present) takes none. The picture's
// size is the one the scan took (its file-size column); a sidecar's is looked up now, and
// one that cannot be looked at counts as one unit.
// The sidecars are looked up through source.
unsigned long long roomNeeded(const BilderListe& list, const char* camPath, unsigned long long unit,
                              card::PictureSource& source = card::mountedVolume());

// A size for the user in whole KB (below 10 MB) or MB: up rounds up, else down, so that
// a needed size never looks smaller nor a free one larger than it is.
std::string sizeText(unsigned long long bytes, bool up);

// One transfer over list: the copy run and, when it succeeded and deleteOption is on, the
// deletion question (askDelete, true to delete) and the delete run. Before the copy run
// the download drive's room is weighed against what the copies take (roomNeeded). The card
// is read through hooks.cameraSource.
RunResult runTransfer(BilderListe& list, const char* camPath, const char* downloadPath, bool deleteOption,
                      const LoopHooks& hooks, const std::function<bool()>& askDelete);

} // namespace transfer
