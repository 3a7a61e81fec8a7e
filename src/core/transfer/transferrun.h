#pragma once
// The transfer command's decisions: copy every ticked picture, and only when every one of
// them is proven in the download drawer, offer to delete them from the camera. The window
// shows what it returns.
#include <functional>

#include "core/transfer/transferloop.h"

namespace transfer {

enum class RunEnd {
    NoPictures,    // the list is empty: nothing done
    NothingTicked, // no picture is ticked: nothing done
    CopyFailed,    // a copy failed (reported through copyFailed); nothing is deleted
    Stopped,       // the copy run was stopped (stopRequested) after counts.copied; nothing is deleted
    Copied,        // every ticked picture is proven in the download drawer
};

struct RunResult {
    RunEnd end = RunEnd::NoPictures;
    long ticked = 0;      // pictures ticked at the start
    long notTicked = 0;   // pictures and videos listed but not ticked: they stay on the card
    bool deleted = false; // asked and answered yes, and every copied picture is deleted
    LoopCounts counts;    // of the copy run
};

// One transfer over list: the copy run and, when it succeeded and deleteOption is on, the
// deletion question (askDelete, true to delete) and the delete run.
RunResult runTransfer(BilderListe& list, const char* camPath, const char* downloadPath, bool deleteOption,
                      const LoopHooks& hooks, const std::function<bool()>& askDelete);

} // namespace transfer
