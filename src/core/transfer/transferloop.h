#pragma once
// The transfer loop: one walk over the picture list that copies every ticked picture into
// the download drawer, or deletes every ticked picture from the camera.
#include <functional>
#include <time.h>

#include "core/piclist/entry.h"
#include "core/card/mountedvolume.h"
#include "platform/files.h"
#include "core/transfer/copyfile.h"

struct TextEntry;

enum LOOPmode : long { LOOP_copy = 1, LOOP_delete = 2 };

namespace transfer {

// What the loop needs from the window around it. Every hook must be set, except
// stopRequested.
struct LoopHooks {
    // The card the camera files are copied from and deleted from (never null): the window's
    // camera source; the mounted volumes unless set.
    card::PictureSource* cameraSource = &card::mountedVolume();
    // Copy mode: copied of total done; called at the start and after every copy.
    std::function<void(long copied, long total)> progress;
    // Copy mode: between the reads of a camera file larger than the copy buffer (a slow card
    // takes long for it), how far its copy has come: read of its size bytes, with before of
    // total the pictures read before it (proven, or waiting for their proof). The window
    // shows it and paints. Not set: nothing.
    std::function<void(long before, long total, uint64_t read, uint64_t size)> reading;
    // Copy mode: the copy buffer of the run (at least 2 bytes).
    unsigned char* copyBuffer = nullptr;
    size_t copyBufferSize = 0;
    // A ticked entry that could not be copied (its path, or the copy failed): reported with
    // the DOS error code, the camera file name, the stage and, when not null, a text (filled
    // in) that tells more than the code's own; the run stops.
    std::function<void(long code, const char* cameraName, long stage, const char* text)> copyFailed;
    // Copy mode: asked at each file boundary (before a copy starts, and once it is written
    // while the one before it waits for its proof); true ends the run there: the copy in
    // flight is proven and named (or taken back), the one just written is removed. Not set:
    // the run goes to its end.
    std::function<bool()> stopRequested;
    // Copy mode: an entry whose copy (and its sidecars') is proven, with the download drawer
    // of the run; its target column holds the name used. Not set: nothing is told. Whatever
    // it does cannot fail the copy.
    std::function<void(const PicEntry& entry, const char* downloadPath)> copyProven;
    // Copy mode: temporary files older than this that no running copy holds (a killed run
    // left them) are removed from each date drawer before the run's first copy into it.
    timespec staleBefore = platform::programStart();
    // Delete mode: the view lets go of the list before entries go, and takes it again after.
    std::function<void()> detachList;
    std::function<void()> attachList;
    // Delete mode: the entry of a deleted camera file is removed.
    std::function<void(PicEntry* entry)> deleteEntry;
    // Delete mode: the preview may show a deleted picture.
    std::function<void()> closePreview;
    // Delete mode: whether the camera volume is no longer the one the pictures were copied
    // from (taken out, another card, mounted anew). Asked before every deletion; from a
    // true on nothing more is deleted. Not set: the volume counts as unchanged.
    std::function<bool()> cameraChanged;
    // Delete mode: count files could not be deleted; the first, with its DOS error code,
    // or a text instead of it (null when the code says it).
    std::function<void(long count, const char* firstName, long code, const TextEntry* text)> deleteFailed;
};

// Of one copy run: pictures found already there (nothing written) and pictures stored
// under a new name because another file held theirs.
struct LoopCounts {
    long alreadyThere = 0;
    long newName = 0;
    long copied = 0;      // proven in the download drawer (these two included)
    bool stopped = false; // stopRequested ended the run before its end
};

// Walks list in mode over the camera drawer camPath and the download drawer downloadPath
// (program paths). Returns true on failure: a copy failed, or a file could not be deleted;
// also for a copy run that stopped early (counts->stopped), as not every picture is copied.
// A copy run marks every entry it proves as copied, with the camera file's identity, and
// shows the name used in its target column; the delete run deletes only such files, and
// only while the file at the path is still that one. counts, when given, receives the
// copy run's counts. The copies overlap by one file (see Copier): the copy of the next
// entry is written while the one before it is proven. A failure still stops the run at the
// first entry in list order that could not be copied: every entry before it is copied,
// proven and under its name, nothing is left of the entries from it on. So does a stop.
bool runLoop(LOOPmode mode, unsigned long total, BilderListe& list, const char* camPath,
             const char* downloadPath, const LoopHooks& hooks, LoopCounts* counts = nullptr);

} // namespace transfer
