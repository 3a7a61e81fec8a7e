// The picture list: entries in name order.
#include <algorithm>

#include "core/piclist/entry.h"
#include "platform/paths.h"

// Camera names are ASCII; bytes of other characters compare as they are.
int Stricmp(const char* a, const char* b)
{
    auto lower = [](char c) { return static_cast<unsigned char>(platform::asciiLower(c)); };
    for (;; ++a, ++b) {
        unsigned char ca = lower(*a);
        unsigned char cb = lower(*b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

namespace {

// The order of the list: folders first, then names.
int compareEntry(const PicEntry& e, std::uint16_t folder, const char* name)
{
    if (e.folder != folder)
        return e.folder < folder ? -1 : 1;
    return Stricmp(e.column(COL_NAME), name);
}

} // namespace

// The order lets us jump to the names equal to the given one (case ignored) and look among them only.
template <typename Match>
long BilderListe::findAmongEqual(std::uint16_t folder, const char* name, Match match) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [folder](const std::unique_ptr<PicEntry>& e, const char* n) {
                                   return compareEntry(*e, folder, n) < 0;
                               });
    for (; it != entries_.end() && compareEntry(**it, folder, name) == 0; ++it) {
        if (match(*it->get()))
            return static_cast<long>(it - entries_.begin());
    }
    return -1;
}

long BilderListe::indexOf(const PicEntry* entry) const
{
    if (!entry)
        return -1;
    return findAmongEqual(entry->folder, entry->column(COL_NAME),
                          [entry](const PicEntry& e) { return &e == entry; });
}

long BilderListe::indexOfName(const char* name) const
{
    if (!name)
        return -1;
    // A name column is unique across folders: each other folder shows its own before the name.
    for (std::uint16_t folder = 0; folder < folderCount(); ++folder) {
        const long at =
            findAmongEqual(folder, name, [name](const PicEntry& e) { return e.text[COL_NAME] == name; });
        if (at >= 0)
            return at;
    }
    return -1;
}

long BilderListe::addFolder(const CardFolder& folder)
{
    if (folders_.size() >= 0xFFFF)
        return -1;
    folders_.push_back(folder);
    return static_cast<long>(folders_.size() - 1);
}

const char* BilderListe::drawerOf(std::uint16_t folder, const char* camDrawer) const
{
    if (folder < folders_.size() && !folders_[folder].camera)
        return folders_[folder].path.c_str();
    return camDrawer;
}

std::string BilderListe::cameraFolder(const PicEntry& entry, const char* camDrawer) const
{
    const char* drawer = drawerOf(entry.folder, camDrawer);
    return drawer ? drawer : "";
}

bool BilderListe::cameraFile(const PicEntry& entry, const char* camDrawer, char* out, size_t size) const
{
    if (size == 0)
        return false;
    const char* drawer = drawerOf(entry.folder, camDrawer);
    if (!drawer || !platform::copyBounded(out, drawer, size) ||
        !platform::AddPart(out, entry.fileName(), size)) {
        out[0] = 0; // never a cut path
        return false;
    }
    return true;
}

PicEntry* BilderListe::succ(const PicEntry* entry) const
{
    long i = indexOf(entry);
    if (i < 0 || static_cast<size_t>(i) + 1 >= entries_.size())
        return nullptr;
    return entries_[i + 1].get();
}

PicEntry* BilderListe::pred(const PicEntry* entry) const
{
    long i = indexOf(entry);
    if (i <= 0)
        return nullptr;
    return entries_[i - 1].get();
}

namespace {

// Characters of a UTF-8 text: the bytes that start one.
size_t utf8Chars(const std::string& text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

void BilderListe::noteTexts(const PicEntry& entry)
{
    for (int c = 0; c < PIC_COLUMNS; ++c) {
        const std::string& text = entry.text[c];
        // A text no longer in bytes than the longest cannot have more characters.
        if (text.size() <= longestChars_[c])
            continue;
        const size_t chars = utf8Chars(text);
        if (chars <= longestChars_[c])
            continue;
        longestChars_[c] = chars;
        longest_[c] = text;
    }
}

const std::string& BilderListe::longestText(int column) const
{
    static const std::string none;
    return column >= 0 && column < PIC_COLUMNS ? longest_[column] : none;
}

void BilderListe::clear()
{
    entries_.clear();
    folders_.clear();
    for (int c = 0; c < PIC_COLUMNS; ++c) {
        longest_[c].clear();
        longestChars_[c] = 0;
    }
}

PicEntry* BilderListe::insertSorted(std::unique_ptr<PicEntry> entry)
{
    const char* name = entry->column(COL_NAME);
    const std::uint16_t folder = entry->folder;
    PicEntry* raw = entry.get();
    noteTexts(*entry);
    // Cameras list their files mostly in name order: appending is the common case.
    if (entries_.empty() || compareEntry(*entries_.back(), folder, name) <= 0) {
        entries_.push_back(std::move(entry));
        return raw;
    }
    // The first entry the new name sorts below; equal names stay in front of the new one.
    auto pos = std::upper_bound(entries_.begin(), entries_.end(), name,
                                [folder](const char* n, const std::unique_ptr<PicEntry>& e) {
                                    return compareEntry(*e, folder, n) > 0;
                                });
    entries_.insert(pos, std::move(entry));
    return raw;
}

void BilderListe::remove(PicEntry* entry)
{
    long i = indexOf(entry);
    if (i >= 0)
        entries_.erase(entries_.begin() + i);
}
