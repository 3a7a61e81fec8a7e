/*
 * Serves a card's folders and files through the platform layer's file calls. openFolder returns a
 * MountedFolder that owns the open directory and works by names inside it, while the volume's
 * other methods start from a path on each call and keep nothing between calls.
 */
#include "core/card/mountedvolume.h"

#include <fcntl.h>

#include "platform/paths.h"
#include "platform/volumes.h"

namespace card {

namespace {

class MountedFolder final : public Folder {
public:
    bool open(const char* path) { return dir_.open(path); }
    bool next(platform::ExamineData& out) override { return dir_.nextListed(out); }
    bool openHead(const char* name, platform::File& out) const override
    {
        // The name is resolved against the open directory's descriptor, not its path.
        return out.openAt(dir_.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    }
    bool examineOpen(const platform::File& file, platform::ExamineData& out) const override
    {
        return platform::DirContext::examineOpen(file, out);
    }
    bool examine(platform::ExamineData& out) const override { return dir_.examine(out); }
    void close() override { dir_.close(); }

private:
    platform::DirContext dir_;
};

} // namespace

std::unique_ptr<Folder> MountedVolume::openFolder(const char* path)
{
    auto folder = std::make_unique<MountedFolder>();
    if (!folder->open(path))
        return nullptr;
    return folder;
}

bool MountedVolume::examine(const char* path, platform::FileType& type, platform::FileId& id)
{
    std::string host;
    return platform::toHostPath(path, host) && platform::Examine(host.c_str(), type, id);
}

bool MountedVolume::openForCopy(const char* path, platform::File& file, platform::FileId& id)
{
    if (!file.open(path, platform::MODE_OLDFILE))
        return false;
    if (file.identity(id))
        return true;
    // The file is open but its identity is unknown; assigning an empty File lets go of it, so a
    // failed call hands back no open file.
    file = platform::File();
    return false;
}

platform::DeleteResult MountedVolume::deleteIfSame(const char* path, const platform::FileId& id,
                                                   platform::ContentCheck check, void* context)
{
    return platform::DeleteIfSame(path, id, check, context);
}

bool MountedVolume::hostPath(const char* path, std::string& host)
{
    return platform::toHostPath(path, host);
}

bool MountedVolume::stamp(const char* path, MediumStamp& out)
{
    std::string host;
    // Reset first, so a path that does not resolve leaves no old stamp behind; medium stays 0 for
    // a mounted volume.
    out = MediumStamp();
    return platform::toHostPath(path, host) && platform::stampMount(host.c_str(), out.mount);
}

PictureSource& mountedVolume()
{
    // Built on the first call, which C++ makes safe between threads.
    static MountedVolume volume;
    return volume;
}

} // namespace card
