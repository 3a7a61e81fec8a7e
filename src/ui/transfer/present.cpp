// Which listed pictures are already downloaded: the download history holds the camera file
// (its name, size and modification time), or a file under the entry's target name with the
// picture's size stands in the download drawer. A mark for the eye and for the rule that
// ticks the new ones; the transfer does not depend on it (it compares the contents itself).
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The entry's file size column as a number, or -1 when it holds none.
long long listedSize(const PicEntry& entry)
{
    const char* text = entry.column(COL_FSIZE);
    char* end = nullptr;
    const long long size = std::strtoll(text, &end, 10);
    return end == text || *end != 0 || size < 0 ? -1 : size;
}

bool isRegularOfSize(platform::FileType type, const platform::FileId& id, long long size)
{
    return type == platform::FileType::Regular && id.size == size;
}

// The folders of the target names (the date drawers), each looked at once: one that does
// not exist holds none of the pictures, so a camera of new pictures costs no look per entry;
// in one that exists each name is looked up relative to it. Links are not followed in the
// last part of the target name, as the folders on the way are.
class TargetFolders {
public:
    explicit TargetFolders(const std::string& downloadHost) : downloadHost_(downloadHost) {}

    // Whether a regular file of size bytes stands under target (a name relative to the
    // download drawer).
    bool holds(const char* target, long long size)
    {
        const char* slash = std::strrchr(target, '/');
        folder_.assign(target, slash ? size_t(slash - target) : 0);
        if (state_ == State::None || folder_ != current_)
            enter();
        platform::FileType type;
        platform::FileId id;
        switch (state_) {
        case State::Missing:
            return false;
        case State::Open:
            return platform::ExamineAt(open_.fd(), slash ? slash + 1 : target, type, id) &&
                   isRegularOfSize(type, id, size);
        default:
            // The folder cannot be opened for another reason: looked at by the whole path.
            path_.assign(downloadHost_);
            if (!path_.empty() && path_.back() != '/')
                path_.push_back('/');
            path_.append(target);
            return platform::Examine(path_.c_str(), type, id) && isRegularOfSize(type, id, size);
        }
    }

private:
    enum class State { None, Open, Missing, Unopened };

    void enter()
    {
        current_ = folder_;
        open_ = platform::File();
        if (missing_.count(folder_) != 0) {
            state_ = State::Missing;
            return;
        }
        path_.assign(downloadHost_);
        if (!folder_.empty()) {
            if (!path_.empty() && path_.back() != '/')
                path_.push_back('/');
            path_.append(folder_);
        }
        if (open_.openHost(path_.c_str(), O_PATH | O_DIRECTORY)) {
            state_ = State::Open;
            return;
        }
        // Nothing there, or no folder: none of its names can stand there.
        const long code = platform::IoErr();
        state_ = State::Unopened;
        if (code == platform::ERROR_OBJECT_NOT_FOUND || code == platform::ERROR_OBJECT_WRONG_TYPE) {
            missing_.insert(folder_);
            state_ = State::Missing;
        }
    }

    const std::string& downloadHost_;
    std::set<std::string> missing_;
    platform::File open_;
    State state_ = State::None;
    std::string current_;
    std::string folder_;
    std::string path_;
};

} // namespace

void myGUI::markPresent()
{
    std::string downloadHost;
    const bool reachable = platform::toHostPath(getDownloadDrawer().c_str(), downloadHost);
    TargetFolders folders(downloadHost);
    // One look-up in the history for the whole list; without one nothing is found in it.
    std::vector<char> inHistory;
    try {
        std::vector<history::Key> keys;
        std::vector<size_t> entryOf;
        keys.reserve(bilderListe.size());
        entryOf.reserve(bilderListe.size());
        for (size_t i = 0; i < bilderListe.size(); ++i) {
            const PicEntry* entry = bilderListe.at(i);
            const long long size = listedSize(*entry);
            if (size >= 0) {
                keys.push_back({entry->fileName(), size, entry->mtimeSec});
                entryOf.push_back(i);
            }
        }
        inHistory.assign(bilderListe.size(), 0);
        if (!keys.empty()) {
            std::unique_ptr<bool[]> found(new bool[keys.size()]);
            if (downloadHistory().lookUp(keys.data(), keys.size(), found.get()))
                for (size_t k = 0; k < keys.size(); ++k)
                    inHistory[entryOf[k]] = found[k];
        }
    } catch (const std::bad_alloc&) {
        inHistory.clear(); // the marks come from the download drawer alone
    }
    for (size_t i = 0; i < bilderListe.size(); ++i) {
        PicEntry* entry = bilderListe.at(i);
        const char* target = entry->column(COL_DEST);
        const long long size = listedSize(*entry);
        entry->present = (i < inHistory.size() && inHistory[i]) ||
                         (reachable && *target && size >= 0 && folders.holds(target, size));
    }
    if (listModel)
        listModel->entriesChanged();
}
