/*
 * Serves the paths of one card name from a host folder: the name's prefix is exchanged for the
 * folder, and the rest is left to a mounted-volume reader. The overridden calls raise their
 * counter before anything else, so those that are refused or fail are counted too. Opened folders
 * are handed out in a wrapper, through which later listings and head openings still reach the
 * counters of the source.
 */
#include "support/foldersource.h"

#include <cstring>
#include <utility>

#include "platform/doserror.h"

namespace testsupport {

namespace {

// A folder of the card as the mounted volume lists it, its entries and head openings counted.
class CountedFolder final : public card::Folder {
public:
    CountedFolder(std::unique_ptr<card::Folder> folder, std::atomic<int>& heads, std::atomic<int>& entries)
        : folder_(std::move(folder)), heads_(heads), entries_(entries)
    {
    }
    bool next(platform::ExamineData& out) override
    {
        if (!folder_->next(out))
            return false;
        // Counted only after an entry was delivered, so the call that finds the end of the listing
        // adds nothing.
        entries_.fetch_add(1);
        return true;
    }
    bool openHead(const char* name, platform::File& out) const override
    {
        // Counted before the attempt, so a head that cannot be opened counts as well.
        heads_.fetch_add(1);
        return folder_->openHead(name, out);
    }
    bool examineOpen(const platform::File& file, platform::ExamineData& out) const override
    {
        return folder_->examineOpen(file, out);
    }
    bool examine(platform::ExamineData& out) const override { return folder_->examine(out); }
    void close() override { folder_->close(); }

private:
    std::unique_ptr<card::Folder> folder_;
    // These refer to counters inside the FolderSource, which must therefore outlive the folders it
    // hands out.
    std::atomic<int>& heads_;
    std::atomic<int>& entries_;
};

} // namespace

FolderSource::FolderSource(std::string name, std::string folder)
    : prefix_(std::move(name) + ":"), folder_(std::move(folder))
{
}

bool FolderSource::translate(const char* path, std::string& host) const
{
    // The prefix includes the colon, so a source named PHONE refuses "PHONE2:a" as well as a null
    // path.
    if (!path || std::strncmp(path, prefix_.c_str(), prefix_.size()) != 0) {
        platform::SetIoErr(platform::ERROR_OBJECT_NOT_FOUND);
        return false;
    }
    const char* rest = path + prefix_.size();
    host = folder_;
    // "PHONE:DCIM/a.jpg" becomes the folder followed by "/DCIM/a.jpg"; "PHONE:" alone is the
    // folder itself, with no slash added.
    if (*rest)
        host.append("/").append(rest);
    return true;
}

std::unique_ptr<card::Folder> FolderSource::openFolder(const char* path)
{
    foldersOpened.fetch_add(1);
    std::string host;
    if (!translate(path, host))
        return nullptr;
    std::unique_ptr<card::Folder> folder = files_.openFolder(host.c_str());
    if (!folder)
        return nullptr;
    return std::make_unique<CountedFolder>(std::move(folder), headsOpened, entriesListed);
}

bool FolderSource::examine(const char* path, platform::FileType& type, platform::FileId& id)
{
    examined.fetch_add(1);
    std::string host;
    return translate(path, host) && files_.examine(host.c_str(), type, id);
}

bool FolderSource::openForCopy(const char* path, platform::File& file, platform::FileId& id)
{
    copiesOpened.fetch_add(1);
    std::string host;
    return translate(path, host) && files_.openForCopy(host.c_str(), file, id);
}

platform::DeleteResult FolderSource::deleteIfSame(const char* path, const platform::FileId& id,
                                                  platform::ContentCheck check, void* context)
{
    deletions.fetch_add(1);
    std::string host;
    if (!translate(path, host))
        return platform::DeleteResult::Failed;
    // Asked after translate, so a path of another card still gives Failed. Clearing the error
    // keeps an older code from being read as the reason for Changed.
    if (refuse_) {
        platform::SetIoErr(0);
        return platform::DeleteResult::Changed;
    }
    return files_.deleteIfSame(host.c_str(), id, check, context);
}

bool FolderSource::hostPath(const char* path, std::string& host)
{
    hostPaths.fetch_add(1);
    return translate(path, host);
}

bool FolderSource::stamp(const char* path, card::MediumStamp& out)
{
    stamps.fetch_add(1);
    std::string host;
    if (!translate(path, host))
        return false;
    // Starting from a fresh stamp keeps nothing the caller had in out. The medium number is 1 at
    // first and 2 after one changeMedium.
    out = card::MediumStamp();
    out.medium = medium_.load();
    return true;
}

} // namespace testsupport
