#include "transfer/transferloop.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "frame/globals.h"
#include "frame/texts.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "transfer/copyfile.h"
#include "transfer/tempfiles.h"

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

// Deletes one copied picture from the camera, only when the file at its path is still the
// one that was copied.
void deleteCopied(PicEntry& entry, const char* srcPath, DeleteFailures& failures, bool& deleted)
{
    deleted = false;
    const char* name = entry.column(COL_NAME);
    if (!entry.copied) {
        failures.add(name, 0, &STR_TX_Err_NotTheCopied);
        return;
    }
    trace("deleting <%s> ...\n", srcPath);
    switch (platform::DeleteIfSame(srcPath, entry.copiedId)) {
    case platform::DeleteResult::Deleted:
        deleted = true;
        return;
    case platform::DeleteResult::Changed:
        failures.add(name, 0, &STR_TX_Err_NotTheCopied);
        return;
    case platform::DeleteResult::Failed:
        failures.add(name, platform::IoErr());
        return;
    }
}

// The copy of an entry proven: it may be deleted from the camera afterwards.
void markProven(PicEntry& entry, const transfer::CopyResult& r, transfer::LoopCounts& seen)
{
    entry.copied = true;
    entry.copiedId = r.source;
    if (r.outcome == transfer::CopyOutcome::AlreadyThere)
        ++seen.alreadyThere;
    if (r.outcome == transfer::CopyOutcome::NewName)
        ++seen.newName;
    if (r.outcome != transfer::CopyOutcome::Copied)
        showUsedName(entry, r.name);
}

// Where a ticked entry's copy comes from and goes to. False with the stage and code of the
// failure when a path cannot be made.
bool copyPaths(const PicEntry& entry, const char* camPath, const char* downloadPath, char* srcPath,
               char* dstPath, long& stage, long& code)
{
    const char* target = entry.column(COL_DEST);
    stage = 0;
    if (!transfer::joinPath(srcPath, transfer::PATH_BUFFER, camPath, entry.column(COL_NAME))) {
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

    transfer::Copier copier(hooks.copyBuffer, hooks.copyBufferSize);
    SweptDrawers swept;
    auto stopNow = [&] { return hooks.stopRequested && hooks.stopRequested(); };
    PicEntry* pendingEntry = nullptr;
    long pendingDrawerCode = 0;
    auto fail = [&](const PicEntry& entry, CopyResult r, long drawerCode) {
        // The drawer's own error says why it is missing (a write-protected volume).
        if (r.stage == 2 && r.code == platform::ERROR_OBJECT_NOT_FOUND && drawerCode != 0)
            r.code = drawerCode;
        hooks.copyFailed(r.code, entry.column(COL_NAME), r.stage, r.text);
        return true;
    };
    auto proven = [&](PicEntry& entry, const CopyResult& r) {
        markProven(entry, r, seen);
        ++copied;
        seen.copied = copied;
        showProgress();
    };
    // Finishes the pending copy; true when it failed (reported).
    auto settle = [&] {
        PicEntry* entry = std::exchange(pendingEntry, nullptr);
        if (!entry)
            return false;
        const CopyResult r = copier.finish();
        if (r.failed())
            return fail(*entry, r, pendingDrawerCode);
        proven(*entry, r);
        return false;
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
    for (PicEntry* entry = list.first(); entry; entry = list.succ(entry)) {
        if (!entry->checked)
            continue;
        if (stopNow())
            return stop();
        CopyResult r;
        if (!copyPaths(*entry, camPath, downloadPath, srcPath, dstPath, r.stage, r.code))
            return settle() || fail(*entry, r, 0);
        const long drawerCode = makeDestDrawer(dstPath, hooks.staleBefore, swept);
        trace("coping <%s> to <%s> ...\n", srcPath, dstPath);
        r = copier.start(srcPath, dstPath);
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
        proven(*entry, r); // nothing had to be written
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
        if (!joinPath(srcPath, sizeof srcPath, camPath, name))
            deleteFailures.add(name, nameTooLongCode());
        else
            deleteCopied(*entry, srcPath, deleteFailures, deleted);
        if (deleted)
            pending = entry;
        entry = next;
    }
    if (pending)
        hooks.deleteEntry(pending);
    hooks.closePreview();
    hooks.attachList();
    if (deleteFailures.count == 0)
        return false;
    hooks.deleteFailed(deleteFailures.count, deleteFailures.firstName.c_str(), deleteFailures.firstCode,
                       deleteFailures.firstText);
    return true;
}

} // namespace transfer
