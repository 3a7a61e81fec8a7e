#include "transfer/transferloop.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

#include "frame/globals.h"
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
    std::string firstName;

    void add(const char* name, long code)
    {
        if (count++ == 0) {
            firstName = name;
            firstCode = code;
        }
    }
};

// Destinations written in this run. Two entries with the same target name (a prefix or an
// offset can map two camera names onto one) would otherwise leave one copy for two
// pictures that are both deleted afterwards. Compared without case, as many download
// volumes do.
class Destinations {
public:
    bool claim(const char* path)
    {
        key_.assign(path);
        for (char& c : key_) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return seen_.insert(key_).second;
    }

private:
    std::string key_;
    std::unordered_set<std::string> seen_;
};

// Creates the date drawer of dst when it is missing: one level, silently.
void makeDestDrawer(const char* dst)
{
    const char* end = platform::PathPart(dst);
    size_t len = static_cast<size_t>(end - dst);
    if (len == 0)
        return;
    char drawer[transfer::PATH_BUFFER];
    if (len >= sizeof drawer)
        return;
    std::memcpy(drawer, dst, len);
    drawer[len] = 0;
    platform::CreateDir(drawer);
}

} // namespace

namespace transfer {

bool runLoop(LOOPmode mode, unsigned long total, BilderListe& list, const char* camPath,
             const char* downloadPath, const LoopHooks& hooks)
{
    bool failed = false;
    long copied = 0;
    char srcPath[PATH_BUFFER];
    char dstPath[PATH_BUFFER];
    DeleteFailures deleteFailures;
    Destinations destinations;

    auto showProgress = [&] { hooks.progress(copied, static_cast<long>(total)); };

    if (mode == LOOP_delete)
        hooks.detachList();
    else
        showProgress();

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
            if (!srcFits) {
                deleteFailures.add(name, nameTooLongCode());
            } else {
                trace("deleting <%s> ...\n", srcPath);
                if (platform::DeleteFile(srcPath))
                    pending = entry;
                else
                    deleteFailures.add(name, platform::IoErr());
            }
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
        } else if (!destinations.claim(dstPath)) {
            stage = 2;
            code = platform::mapErrno(EEXIST, platform::Access::Write);
        }
        if (stage != 0) {
            hooks.copyRefused(code, name, stage);
            failed = true;
            break;
        }
        makeDestDrawer(dstPath);
        trace("coping <%s> to <%s> ...\n", srcPath, dstPath);
        if (!hooks.copy(srcPath, dstPath)) {
            failed = true;
            break;
        }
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
                               deleteFailures.firstCode);
            return true;
        }
    }
    return failed;
}

} // namespace transfer
