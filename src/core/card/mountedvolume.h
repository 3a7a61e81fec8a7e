#pragma once
// The card as a mounted volume: its program paths resolve through the volume of that name (or
// are host paths), and every call is the platform layer's file call on the host path.
#include "core/card/picturesource.h"

namespace card {

class MountedVolume final : public PictureSource {
public:
    std::unique_ptr<Folder> openFolder(const char* path) override;
    bool examine(const char* path, platform::FileType& type, platform::FileId& id) override;
    bool openForCopy(const char* path, platform::File& file, platform::FileId& id) override;
    platform::DeleteResult deleteIfSame(const char* path, const platform::FileId& id,
                                        platform::ContentCheck check, void* context) override;
    bool hostPath(const char* path, std::string& host) override;
    // The stamp of the mount that holds path's host path (platform::stampMount).
    bool stamp(const char* path, MediumStamp& out) override;
};

// The mounted volumes as one source, for the callers that are given none. It keeps no state.
PictureSource& mountedVolume();

} // namespace card
