#include "core/piclist/cardfolders.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/card/mountedvolume.h"
#include "core/card/picturesource.h"
#include "core/piclist/entry.h"
#include "platform/dirlist.h"
#include "platform/doserror.h"
#include "platform/paths.h"

namespace {

bool sameName(const std::string& a, const char* b)
{
    return Stricmp(a.c_str(), b) == 0;
}

// The folders directly in the folders of the card (program paths), hidden ones left out, each
// folder listed once: the volume's own folder is looked into for DCIM and every video
// folder, and it may hold the camera's thousands of files.
class Subfolders {
public:
    // keep: where the listing of the folder at keepPath goes whole, when it is listed.
    Subfolders(card::PictureSource& source, FolderListing* keep, const std::string& keepPath)
        : source_(source), keep_(keep), keepPath_(keepPath)
    {
    }

    const std::vector<std::string>& of(const std::string& path)
    {
        const auto known = listed_.find(path);
        if (known != listed_.end())
            return known->second;
        std::vector<std::string>& names = listed_[path];
        const std::unique_ptr<card::Folder> dir = source_.openFolder(path.c_str());
        if (!dir)
            return names;
        FolderListing* keep = keep_ && keepPath_ == path ? keep_ : nullptr;
        platform::ExamineData entry;
        while (dir->next(entry)) {
            if ((entry.type & 0xFF) == platform::ST_DIR && !entry.name.empty() && entry.name[0] != '.')
                names.push_back(entry.name);
            if (keep)
                keep->entries.push_back(entry);
        }
        if (keep) {
            keep->endCode = platform::IoErr();
            keep->path = path;
        }
        return names;
    }

private:
    card::PictureSource& source_;
    FolderListing* keep_;
    const std::string keepPath_;
    std::map<std::string, std::vector<std::string>> listed_;
};

// The folder of that name (case ignored) in the folder at path, as the card spells it.
bool findFolder(Subfolders& folders, const std::string& path, const char* name, std::string& found)
{
    for (const std::string& n : folders.of(path)) {
        if (sameName(n, name)) {
            found = n;
            return true;
        }
    }
    return false;
}

std::string below(const std::string& parent, const std::string& name)
{
    if (parent.empty() || parent.back() == ':' || parent.back() == '/')
        return parent + name;
    return parent + "/" + name;
}

// Follows the names (case ignored) from root; false when one is missing.
bool followFolders(Subfolders& folders, const std::string& root, std::initializer_list<const char*> names,
                   std::string& path, std::string& rel)
{
    path = root;
    rel.clear();
    for (const char* name : names) {
        std::string found;
        if (!findFolder(folders, path, name, found))
            return false;
        path = below(path, found);
        rel += found + "/";
    }
    return true;
}

// DCF folders by their number (equal numbers by name), then the others by name.
void sortDcimFolders(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int na = 0;
        int nb = 0;
        const bool da = isDcfFolderName(a.c_str(), na);
        const bool db = isDcfFolderName(b.c_str(), nb);
        if (da != db)
            return da;
        if (da && na != nb)
            return na < nb;
        return Stricmp(a.c_str(), b.c_str()) < 0;
    });
}

// The camera path without the slashes at its end ("CAM:DCIM/" is "CAM:DCIM").
std::string trimmed(const char* camPath)
{
    std::string path = camPath ? camPath : "";
    while (path.size() > 1 && path.back() == '/' && path[path.size() - 2] != ':')
        path.pop_back();
    if (path.size() > 1 && path.back() == '/' && path[path.size() - 2] == ':')
        path.pop_back();
    return path;
}

} // namespace

bool isDcfFolderName(const char* name, int& number)
{
    const size_t length = name ? std::strlen(name) : 0;
    if (length < 3 || length > 8)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    for (size_t i = 3; i < length; ++i) {
        const char c = name[i];
        const bool ok =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!ok)
            return false;
    }
    number = (name[0] - '0') * 100 + (name[1] - '0') * 10 + (name[2] - '0');
    return number >= 100;
}

std::vector<CardFolder> cardFolders(const char* camPath, card::PictureSource& source,
                                    FolderListing* cameraListing)
{
    const std::string cam = trimmed(camPath);
    if (cameraListing)
        *cameraListing = FolderListing{};
    std::vector<CardFolder> folders;
    const size_t colon = cam.find(':');
    const size_t slash = cam.find('/');
    if (colon == std::string::npos || (slash != std::string::npos && slash < colon) || colon == 0) {
        folders.push_back({cam, "", true});
        return folders;
    }
    const std::string root = cam.substr(0, colon + 1);
    const std::string rel = cam.substr(colon + 1);

    // Every folder of the card, as paths relative to the root, in list order.
    std::vector<std::pair<std::string, std::string>> found; // path, shown
    Subfolders listed(source, cameraListing, cam);
    std::string dcim;
    if (findFolder(listed, root, "DCIM", dcim)) {
        std::vector<std::string> names = listed.of(below(root, dcim));
        sortDcimFolders(names);
        for (const std::string& n : names)
            found.push_back({dcim + "/" + n, n + "/"});
    }
    std::string path;
    std::string shown;
    if (followFolders(listed, root, {"PRIVATE", "AVCHD", "BDMV", "STREAM"}, path, shown))
        found.push_back({shown.substr(0, shown.size() - 1), shown});
    if (followFolders(listed, root, {"PRIVATE", "M4ROOT", "CLIP"}, path, shown))
        found.push_back({shown.substr(0, shown.size() - 1), shown});
    if (followFolders(listed, root, {"MP_ROOT"}, path, shown)) {
        std::vector<std::string> names = listed.of(path);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return Stricmp(a.c_str(), b.c_str()) < 0;
        });
        for (const std::string& n : names)
            found.push_back({shown + n, shown + n + "/"});
    }

    // The volume itself and its DCIM name the card; files that lie in them are listed too.
    bool cameraListed = false;
    for (const auto& [relPath, prefix] : found) {
        if (sameName(relPath, rel.c_str())) {
            folders.push_back({cam, "", true});
            cameraListed = true;
        } else {
            folders.push_back({root + relPath, prefix, false});
        }
    }
    if (!cameraListed)
        folders.insert(folders.begin(), {cam, "", true});
    return folders;
}

std::vector<CardFolder> cardFolders(const char* camPath)
{
    return cardFolders(camPath, card::mountedVolume());
}
