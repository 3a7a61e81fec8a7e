// Which listed pictures already stand in the download drawer: a file under the entry's
// target name with the picture's size. Only a mark for the eye; the ticks, the selection
// and the transfer do not depend on it (the transfer compares the contents itself).
#include <cstdlib>
#include <string>

#include "gui/myGUI.h"
#include "piclist/piclistmodel.h"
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

bool standsThere(const std::string& downloadHost, const PicEntry& entry, std::string& path)
{
    const char* target = entry.column(COL_DEST);
    const long long size = listedSize(entry);
    if (!*target || size < 0)
        return false;
    path.assign(downloadHost);
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    path.append(target);
    platform::FileType type;
    platform::FileId id;
    return platform::Examine(path.c_str(), type, id) && type == platform::FileType::Regular &&
           id.size == size;
}

} // namespace

void myGUI::markPresent()
{
    std::string downloadHost;
    const bool reachable = platform::toHostPath(getDownloadDrawer().c_str(), downloadHost);
    std::string path;
    for (size_t i = 0; i < bilderListe.size(); ++i) {
        PicEntry* entry = bilderListe.at(i);
        entry->present = reachable && standsThere(downloadHost, *entry, path);
    }
    if (listModel)
        listModel->entriesChanged();
}
