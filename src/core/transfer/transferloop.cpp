#include "core/transfer/transferloop.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/frame/globals.h"
#include "core/frame/texts.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "core/transfer/copyfile.h"
#include "core/transfer/tempfiles.h"

namespace {

long nameTooLongCode()
{
    return platform::mapErrno(ENAMETOOLONG, platform::Access::Read);
}

// The first failed deletion and how many there were.
struct DeleteFailures {
    long count = 0;
    long firstCode = 0;
    const TextEntry* firstText = nullptr; // says more than the code, or null
    std::string firstName;

    void add(const char* name, long code, const TextEntry* text = nullptr)
    {
        if (count++ == 0) {
            firstName = name;
            firstCode = code;
            firstText = text;
        }
    }
};

// The date drawers of one copy run that are swept already.
using SweptDrawers = std::unordered_set<std::string>;

// Creates the date drawer of dst when it is missing: one level. Returns the error of the
// creation (0 when it was made or already stands there), for a copy that then fails. Before
// the run's first copy into a drawer, the temporary files that a killed run left there go.
long makeDestDrawer(const char* dst, const timespec& staleBefore, SweptDrawers& swept)
{
    const char* end = platform::PathPart(dst);
    size_t len = static_cast<size_t>(end - dst);
    if (len == 0)
        return 0;
    char drawer[transfer::PATH_BUFFER];
    if (len >= sizeof drawer)
        return 0;
    std::memcpy(drawer, dst, len);
    drawer[len] = 0;
    long code = 0;
    if (!platform::CreateDir(drawer)) {
        code = platform::IoErr();
        if (code == platform::ERROR_OBJECT_EXISTS)
            code = 0;
    }
    if (code == 0 && swept.insert(drawer).second) {
        transfer::sweepTemporaries(drawer, staleBefore);
        platform::SetIoErr(0);
    }
    return code;
}

// The target column after a copy that used another name: the date drawer part of the
// target name with the name used.
void showUsedName(PicEntry& entry, const std::string& used)
{
    std::string& target = entry.text[COL_DEST];
    const size_t slash = target.rfind('/');
    target.erase(slash == std::string::npos ? 0 : slash + 1);
    target.append(used);
}

// What the deletion compares with the camera file just before it removes it.
struct PrintCheck {
    const transfer::ContentPrint* expected;
    unsigned char* buf;
    size_t size;
};

int samePrint(platform::File& file, const platform::FileId& now, void* context)
{
    const auto* check = static_cast<const PrintCheck*>(context);
    transfer::ContentPrint seen;
    const int got = transfer::readPrint(file, now.size, check->buf, check->size, seen);
    if (got <= 0)
        return got;
    return seen == *check->expected ? 1 : 0;
}

// Deletes the camera file at srcPath (shown as name) only when it is still the one that was
// copied: the same size and time, where the file system keeps inode numbers the same inode,
// and always the same bytes at its start and its end. True when it was deleted.
bool deleteOne(const char* srcPath, const char* name, const platform::FileId& id,
               const transfer::ContentPrint& print, const transfer::LoopHooks& hooks,
               DeleteFailures& failures)
{
    trace("deleting <%s> ...\n", srcPath);
    PrintCheck check{&print, hooks.copyBuffer, hooks.copyBufferSize};
    switch (hooks.cameraSource->deleteIfSame(srcPath, id, samePrint, &check)) {
    case platform::DeleteResult::Deleted:
        return true;
    case platform::DeleteResult::Changed:
        failures.add(name, 0, &STR_TX_Err_NotTheCopied);
        return false;
    case platform::DeleteResult::Failed:
        failures.add(name, platform::IoErr());
        return false;
    }
    return false;
}

// Deletes one copied picture from the camera, only when the file at its path is still the
// one that was copied.
void deleteCopied(PicEntry& entry, const char* srcPath, const transfer::LoopHooks& hooks,
                  DeleteFailures& failures, bool& deleted)
{
    deleted = false;
    const char* name = entry.column(COL_NAME);
    if (!entry.copied) {
        failures.add(name, 0, &STR_TX_Err_NotTheCopied);
        return;
    }
    deleted = deleteOne(srcPath, name, entry.copiedId, entry.copiedPrint, hooks, failures);
}

// Deletes the sidecars of a picture just deleted, each only while it is the copied one.
void deleteSidecars(const BilderListe& list, const PicEntry& entry, const char* camPath,
                    const transfer::LoopHooks& hooks, DeleteFailures& failures)
{
    if (entry.sidecars.empty())
        return;
    const std::string folder = list.cameraFolder(entry, camPath);
    char path[transfer::PATH_BUFFER];
    for (const Sidecar& sidecar : entry.sidecars) {
        if (!sidecar.copied)
            failures.add(sidecar.name.c_str(), 0, &STR_TX_Err_NotTheCopied);
        else if (!transfer::joinPath(path, sizeof path, folder.c_str(), sidecar.name.c_str()))
            failures.add(sidecar.name.c_str(), nameTooLongCode());
        else
            deleteOne(path, sidecar.name.c_str(), sidecar.copiedId, sidecar.copiedPrint, hooks, failures);
    }
}

// The copy of an entry proven: it may be deleted from the camera afterwards.
void markProven(PicEntry& entry, const transfer::CopyResult& r, transfer::LoopCounts& seen)
{
    entry.copied = true;
    entry.copiedId = r.source;
    entry.copiedPrint = r.print;
    if (r.outcome == transfer::CopyOutcome::AlreadyThere)
        ++seen.alreadyThere;
    if (r.outcome == transfer::CopyOutcome::NewName)
        ++seen.newName;
    if (r.outcome != transfer::CopyOutcome::Copied)
        showUsedName(entry, r.name);
}

// Where a sidecar of entry goes: beside the copy of its picture, under the stem the picture
// was stored with and its own extension. False when the path does not fit.
bool sidecarTarget(const PicEntry& entry, const Sidecar& sidecar, const char* downloadPath, char* out)
{
    const std::string& target = entry.text[COL_DEST];
    const size_t slash = target.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = target.rfind('.');
    const size_t stemEnd = dot == std::string::npos || dot < nameAt ? target.size() : dot;
    // What follows the picture's own stem in the sidecar's name: ".XMP" of IMG_0001.XMP,
    // ".CR2.xmp" of IMG_0001.CR2.xmp.
    const char* own = entry.fileName();
    const char* ownDot = std::strrchr(own, '.');
    const size_t ownStem = ownDot && ownDot != own ? static_cast<size_t>(ownDot - own) : std::strlen(own);
    const size_t tailAt = ownStem <= sidecar.name.size() ? ownStem : sidecar.name.size();
    std::string name(target, 0, stemEnd);
    name.append(sidecar.name, tailAt);
    return transfer::joinPath(out, transfer::PATH_BUFFER, downloadPath, name.c_str());
}

// Copies the sidecars of a proven entry beside its copy, each proven like a picture. A
// failure is the entry's: it is reported with the sidecar's name and the run stops.
bool copySidecars(const BilderListe& list, PicEntry& entry, const char* camPath, const char* downloadPath,
                  const transfer::LoopHooks& hooks, transfer::CopyResult& failure, std::string& failedName)
{
    if (entry.sidecars.empty())
        return true;
    const std::string folder = list.cameraFolder(entry, camPath);
    char srcPath[transfer::PATH_BUFFER];
    char dstPath[transfer::PATH_BUFFER];
    for (Sidecar& sidecar : entry.sidecars) {
        sidecar.copied = false;
        failedName = sidecar.name;
        if (!transfer::joinPath(srcPath, sizeof srcPath, folder.c_str(), sidecar.name.c_str())) {
            failure.stage = 1;
            failure.code = nameTooLongCode();
            return false;
        }
        if (!sidecarTarget(entry, sidecar, downloadPath, dstPath)) {
            failure.stage = 2;
            failure.code = nameTooLongCode();
            return false;
        }
        trace("coping <%s> to <%s> ...\n", srcPath, dstPath);
        failure =
            transfer::copyFile(srcPath, dstPath, hooks.copyBuffer, hooks.copyBufferSize, *hooks.cameraSource);
        if (failure.failed())
            return false;
        sidecar.copied = true;
        sidecar.copiedId = failure.source;
        sidecar.copiedPrint = failure.print;
    }
    return true;
}

// Where a ticked entry's copy comes from and goes to. False with the stage and code of the
// failure when a path cannot be made.
bool copyPaths(const BilderListe& list, const PicEntry& entry, const char* camPath, const char* downloadPath,
               char* srcPath, char* dstPath, long& stage, long& code)
{
    const char* target = entry.column(COL_DEST);
    stage = 0;
    if (!list.cameraFile(entry, camPath, srcPath, transfer::PATH_BUFFER)) {
        stage = 1;
        code = nameTooLongCode();
    } else if (!*target) {
        // Never a write onto the download drawer itself.
        stage = 2;
        code = platform::mapErrno(EISDIR, platform::Access::Write);
    } else if (!transfer::joinPath(dstPath, transfer::PATH_BUFFER, downloadPath, target)) {
        stage = 2;
        code = nameTooLongCode();
    }
    return stage == 0;
}

// The copy run: every ticked entry copied, one file ahead of the proof. The entry whose copy
// is pending is finished before anything of a later entry is reported, so that the failure
// shown is always the first in list order. Returns true on failure.
bool copyTicked(unsigned long total, BilderListe& list, const char* camPath, const char* downloadPath,
                const transfer::LoopHooks& hooks, transfer::LoopCounts& seen)
{
    using transfer::CopyResult;
    long copied = 0;
    auto showProgress = [&] { hooks.progress(copied, static_cast<long>(total)); };
    // Only what this run proves may be deleted afterwards.
    for (size_t i = 0; i < list.size(); ++i)
        list.at(i)->copied = false;
    showProgress();

    transfer::Copier copier(hooks.copyBuffer, hooks.copyBufferSize, *hooks.cameraSource,
                            transfer::READ_RING_SIZE);
    SweptDrawers swept;
    auto stopNow = [&] { return hooks.stopRequested && hooks.stopRequested(); };
    copier.setStop(stopNow);
    PicEntry* pendingEntry = nullptr;
    // The file being read comes after the proven ones and the one that waits for its proof.
    if (hooks.reading)
        copier.setReading([&](uint64_t read, uint64_t size) {
            hooks.reading(copied + (pendingEntry ? 1 : 0), static_cast<long>(total), read, size);
        });
    long pendingDrawerCode = 0;
    auto fail = [&](const PicEntry& entry, CopyResult r, long drawerCode) {
        // The drawer's own error says why it is missing (a write-protected volume).
        if (r.stage == 2 && r.code == platform::ERROR_OBJECT_NOT_FOUND && drawerCode != 0)
            r.code = drawerCode;
        char text[256];
        hooks.copyFailed(r.code, entry.column(COL_NAME), r.stage,
                         transfer::copyFailureText(r, text, sizeof text) ? text : nullptr);
        return true;
    };
    // The picture's copy is proven; its sidecars follow it. True when one of them failed
    // (reported under the sidecar's name; the entry then counts as not copied).
    auto proven = [&](PicEntry& entry, const CopyResult& r) {
        markProven(entry, r, seen);
        CopyResult failure;
        std::string sidecar;
        if (!copySidecars(list, entry, camPath, downloadPath, hooks, failure, sidecar)) {
            entry.copied = false;
            char text[256];
            hooks.copyFailed(failure.code, sidecar.c_str(), failure.stage,
                             transfer::copyFailureText(failure, text, sizeof text) ? text : nullptr);
            return true;
        }
        ++copied;
        seen.copied = copied;
        if (hooks.copyProven)
            hooks.copyProven(entry, downloadPath);
        showProgress();
        return false;
    };
    // Finishes the pending copy; true when it failed (reported).
    auto settle = [&] {
        PicEntry* entry = std::exchange(pendingEntry, nullptr);
        if (!entry)
            return false;
        const CopyResult r = copier.finish();
        if (r.failed())
            return fail(*entry, r, pendingDrawerCode);
        return proven(*entry, r);
    };
    // A stop: the pending copy is still finished (a failure of it is reported as any),
    // whatever was started after it is removed. Returns true, as not every one was copied.
    auto stop = [&] {
        copier.drop();
        if (settle())
            return true;
        seen.stopped = true;
        trace("transfer stopped after %ld of %lu\n", copied, total);
        return true;
    };

    char srcPath[transfer::PATH_BUFFER];
    char dstPath[transfer::PATH_BUFFER];
    char nextPath[transfer::PATH_BUFFER];
    for (PicEntry* entry = list.first(); entry; entry = list.succ(entry)) {
        if (!entry->checked)
            continue;
        // The camera file of the next ticked entry, for the card to read while this one is
        // flushed and the one before it proven.
        PicEntry* next = list.succ(entry);
        while (next && !next->checked)
            next = list.succ(next);
        copier.readNext(next && list.cameraFile(*next, camPath, nextPath, sizeof nextPath) ? nextPath
                                                                                           : nullptr);
        if (stopNow())
            return stop();
        CopyResult r;
        if (!copyPaths(list, *entry, camPath, downloadPath, srcPath, dstPath, r.stage, r.code))
            return settle() || fail(*entry, r, 0);
        const long drawerCode = makeDestDrawer(dstPath, hooks.staleBefore, swept);
        trace("coping <%s> to <%s> ...\n", srcPath, dstPath);
        r = copier.start(srcPath, dstPath);
        if (r.stopped)
            return stop();
        // Written while the one before waits for its proof: a stop now takes it back.
        if (!r.failed() && copier.written() && pendingEntry && stopNow())
            return stop();
        if (settle())
            return true; // the copier removes what was started
        if (!r.failed() && copier.written())
            r = copier.flush();
        if (r.failed())
            return fail(*entry, r, drawerCode);
        if (copier.pending()) {
            pendingEntry = entry;
            pendingDrawerCode = drawerCode;
            continue;
        }
        if (proven(*entry, r)) // nothing had to be written
            return true;
    }
    return settle();
}

} // namespace

namespace transfer {

bool runLoop(LOOPmode mode, unsigned long total, BilderListe& list, const char* camPath,
             const char* downloadPath, const LoopHooks& hooks, LoopCounts* counts)
{
    if (mode != LOOP_delete) {
        LoopCounts seen;
        const bool failed = copyTicked(total, list, camPath, downloadPath, hooks, seen);
        if (counts)
            *counts = seen;
        return failed;
    }

    char srcPath[PATH_BUFFER];
    DeleteFailures deleteFailures;
    // The entries left because the camera changed: reported before any other failure.
    DeleteFailures notDeleted;
    bool cameraChanged = false;
    hooks.detachList();
    PicEntry* pending = nullptr;
    for (PicEntry* entry = list.first(); entry;) {
        if (pending) {
            hooks.deleteEntry(pending);
            pending = nullptr;
        }
        PicEntry* next = list.succ(entry);
        if (!entry->checked) {
            entry = next;
            continue;
        }
        const char* name = entry->column(COL_NAME);
        bool deleted = false;
        if (!cameraChanged && hooks.cameraChanged && hooks.cameraChanged()) {
            trace("camera changed: nothing more is deleted\n");
            cameraChanged = true;
        }
        if (cameraChanged)
            notDeleted.add(name, 0, &STR_TX_Err_CameraChanged);
        else if (!list.cameraFile(*entry, camPath, srcPath, sizeof srcPath))
            deleteFailures.add(name, nameTooLongCode());
        else
            deleteCopied(*entry, srcPath, hooks, deleteFailures, deleted);
        if (deleted) {
            deleteSidecars(list, *entry, camPath, hooks, deleteFailures);
            pending = entry;
        }
        entry = next;
    }
    if (pending)
        hooks.deleteEntry(pending);
    hooks.closePreview();
    hooks.attachList();
    if (notDeleted.count > 0) {
        hooks.deleteFailed(notDeleted.count + deleteFailures.count, notDeleted.firstName.c_str(), 0,
                           &STR_TX_Err_CameraChanged);
        return true;
    }
    if (deleteFailures.count == 0)
        return false;
    hooks.deleteFailed(deleteFailures.count, deleteFailures.firstName.c_str(), deleteFailures.firstCode,
                       deleteFailures.firstText);
    return true;
}

} // namespace transfer
