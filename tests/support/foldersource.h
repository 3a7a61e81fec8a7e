#pragma once
// A picture source that is no mounted volume: the program paths "<NAME>:rest" of one card name
// are served from a host folder, whatever is mounted. Every call is counted, and the deletion's
// check can be made to find another file, so that a test sees the scan, the copy and the
// deletion go through the source they were given.
#include <atomic>
#include <memory>
#include <string>

#include "core/card/mountedvolume.h"
#include "core/card/picturesource.h"

namespace testsupport {

class FolderSource final : public card::PictureSource {
public:
    // name: the card's name without the ":" ("PHONE"); folder: the host folder it stands for.
    FolderSource(std::string name, std::string folder);

    std::unique_ptr<card::Folder> openFolder(const char* path) override;
    bool examine(const char* path, platform::FileType& type, platform::FileId& id) override;
    bool openForCopy(const char* path, platform::File& file, platform::FileId& id) override;
    platform::DeleteResult deleteIfSame(const char* path, const platform::FileId& id,
                                        platform::ContentCheck check, void* context) override;
    bool hostPath(const char* path, std::string& host) override;
    // The card's medium as counted by changeMedium, whatever is mounted.
    bool stamp(const char* path, card::MediumStamp& out) override;

    // From now on every deletion finds another file than the copied one (nothing is deleted).
    void refuseDeletions(bool on) { refuse_ = on; }
    // Another medium from now on (the phone connected anew): its stamp changes.
    void changeMedium() { medium_.fetch_add(1); }

    // What was asked of it so far.
    std::atomic<int> foldersOpened{0};
    std::atomic<int> headsOpened{0};   // from any folder it opened, on any thread
    std::atomic<int> entriesListed{0}; // by the listings of the folders it opened
    std::atomic<int> examined{0};
    std::atomic<int> copiesOpened{0};
    std::atomic<int> deletions{0};
    std::atomic<int> hostPaths{0};
    std::atomic<int> stamps{0};

private:
    // The host path of a path of this card; false (IoErr 205) for a path of another.
    bool translate(const char* path, std::string& host) const;

    std::string prefix_; // "PHONE:"
    std::string folder_;
    card::MountedVolume files_; // what the host paths are read with
    bool refuse_ = false;
    std::atomic<uint64_t> medium_{1};
};

} // namespace testsupport
