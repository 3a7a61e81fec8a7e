#include "transfer/transferloop.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "frame/globals.h"
#include "frame/texts.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "transfer/copyfile.h"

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

// Creates the date drawer of dst when it is missing: one level. Returns the error of the
// creation (0 when it was made or already stands there), for a copy that then fails.
long makeDestDrawer(const char* dst)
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
    if (platform::CreateDir(drawer))
        return 0;
    const long code = platform::IoErr();
    return code == platform::ERROR_OBJECT_EXISTS ? 0 : code;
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

} // namespace

namespace transfer {

bool runLoop(LOOPmode mode, unsigned long total, BilderListe& list, const char* camPath,
             const char* downloadPath, const LoopHooks& hooks, LoopCounts* counts)
{
    bool failed = false;
    long copied = 0;
    char srcPath[PATH_BUFFER];
    char dstPath[PATH_BUFFER];
    DeleteFailures deleteFailures;
    LoopCounts seen;

    auto showProgress = [&] { hooks.progress(copied, static_cast<long>(total)); };

    if (mode == LOOP_delete) {
        hooks.detachList();
    } else {
        // Only what this run proves may be deleted afterwards.
        for (size_t i = 0; i < list.size(); ++i)
            list.at(i)->copied = false;
        showProgress();
    }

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
        const char* target = entry->column(COL_DEST);
        bool srcFits = joinPath(srcPath, sizeof srcPath, camPath, name);

        if (mode == LOOP_delete) {
            bool deleted = false;
            if (!srcFits)
                deleteFailures.add(name, nameTooLongCode());
            else
                deleteCopied(*entry, srcPath, deleteFailures, deleted);
            if (deleted)
                pending = entry;
            entry = next;
            continue;
        }

        long stage = 0;
        long code = 0;
        if (!srcFits) {
            stage = 1;
            code = nameTooLongCode();
        } else if (!*target) {
            // Never a write onto the download drawer itself.
            stage = 2;
            code = platform::mapErrno(EISDIR, platform::Access::Write);
        } else if (!joinPath(dstPath, sizeof dstPath, downloadPath, target)) {
            stage = 2;
            code = nameTooLongCode();
        }
        if (stage != 0) {
            hooks.copyFailed(code, name, stage, nullptr);
            failed = true;
            break;
        }
        const long drawerCode = makeDestDrawer(dstPath);
        trace("coping <%s> to <%s> ...\n", srcPath, dstPath);
        CopyResult r = hooks.copy(srcPath, dstPath);
        if (r.failed()) {
            // The drawer's own error says why it is missing (a write-protected volume).
            if (r.stage == 2 && r.code == platform::ERROR_OBJECT_NOT_FOUND && drawerCode != 0)
                r.code = drawerCode;
            hooks.copyFailed(r.code, name, r.stage, r.text);
            failed = true;
            break;
        }
        entry->copied = true;
        entry->copiedId = r.source;
        if (r.outcome == CopyOutcome::AlreadyThere)
            ++seen.alreadyThere;
        if (r.outcome == CopyOutcome::NewName)
            ++seen.newName;
        if (r.outcome != CopyOutcome::Copied)
            showUsedName(*entry, r.name);
        ++copied;
        showProgress();
        entry = next;
    }

    if (mode == LOOP_delete) {
        if (pending)
            hooks.deleteEntry(pending);
        hooks.closePreview();
        hooks.attachList();
        if (deleteFailures.count > 0) {
            hooks.deleteFailed(deleteFailures.count, deleteFailures.firstName.c_str(),
                               deleteFailures.firstCode, deleteFailures.firstText);
            return true;
        }
    } else if (counts) {
        *counts = seen;
    }
    return failed;
}

} // namespace transfer
