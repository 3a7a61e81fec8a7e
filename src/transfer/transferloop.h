#pragma once
// The transfer loop: one walk over the picture list that copies every ticked picture into
// the download drawer, or deletes every ticked picture from the camera.
#include <functional>

#include "piclist/entry.h"

enum LOOPmode : long { LOOP_copy = 1, LOOP_delete = 2 };

namespace transfer {

// What the loop needs from the window around it. Every hook must be set.
struct LoopHooks {
    // Copy mode: copied of total done; called at the start and after every copy.
    std::function<void(long copied, long total)> progress;
    // Copies one file (program paths); false when it failed and was reported.
    std::function<bool(const char* src, const char* dst)> copy;
    // A ticked entry that cannot be copied at all (its path): reported, the run stops.
    std::function<void(long code, const char* cameraName, long stage)> copyRefused;
    // Delete mode: the view lets go of the list before entries go, and takes it again after.
    std::function<void()> detachList;
    std::function<void()> attachList;
    // Delete mode: the entry of a deleted camera file is removed.
    std::function<void(PicEntry* entry)> deleteEntry;
    // Delete mode: the preview may show a deleted picture.
    std::function<void()> closePreview;
    // Delete mode: count files could not be deleted; the first, with its DOS error code.
    std::function<void(long count, const char* firstName, long code)> deleteFailed;
};

// Walks list in mode over the camera drawer camPath and the download drawer downloadPath
// (program paths). Returns true on failure: a copy failed, or a file could not be deleted.
bool runLoop(LOOPmode mode, unsigned long total, BilderListe& list, const char* camPath,
             const char* downloadPath, const LoopHooks& hooks);

} // namespace transfer
