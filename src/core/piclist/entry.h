#pragma once
// A picture entry: one row of the list, seven columns, a tick apart from the highlight.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/piclist/cardfolders.h"
#include "platform/files.h"
#include "core/card/checksum.h"

enum PicColumn : int {
    COL_TICK = 0,
    COL_DATE = 1,
    COL_NAME = 2,
    COL_PSIZE = 3,
    COL_DEST = 4,
    COL_FSIZE = 5,
    COL_EMPTY = 6
};
constexpr int PIC_COLUMNS = 7;

// Where a picture's EXIF thumbnail (a small JPEG) lies in its file, and how the picture is turned;
// never the pixels. 8 bytes; a length of 0 means no thumbnail.
struct ThumbPlace {
    std::uint32_t offset = 0;     // from the start of the file
    std::uint16_t length = 0;     // a thumbnail lies inside one JPEG segment of at most 64 KiB
    std::uint8_t orientation = 0; // the picture's EXIF orientation 1..8, 0 when unknown
    std::uint8_t unused = 0;
    bool valid() const { return length != 0; }
};

// A file that travels with a picture (an XMP or THM sidecar, a sound note): copied beside
// it under the same new stem, verified like it, deleted only when both are proven.
struct Sidecar {
    std::string name; // in the picture's folder
    platform::FileId copiedId;
    transfer::ContentPrint copiedPrint;
    bool copied = false;
};

// The flags lie together behind the rest, so that no padding lies between the members: a
// scan makes one entry per file, and a camera may hold tens of thousands.
struct PicEntry {
    std::string text[PIC_COLUMNS]; // columns 1..5 hold texts; 0 and 6 stay empty
    std::string datedrawer;        // the date drawer the target name is made with
    // The last copy run proved a copy of this picture (copied); copiedId is the camera file
    // as it was read then, copiedPrint what its bytes were. The delete run deletes only
    // that file.
    platform::FileId copiedId;
    transfer::ContentPrint copiedPrint;
    std::vector<Sidecar> sidecars;
    // The camera file's modification time as the scan saw it (seconds since 1970): with its
    // name and size what the download history knows it by.
    int64_t mtimeSec = 0;
    ThumbPlace thumb;
    // The folder of the camera file (its number in the list's folder table; 0 in a list
    // without one: the camera drawer) and where its file name begins in the name column,
    // which shows any other folder before it.
    std::uint16_t folder = 0;
    std::uint16_t nameAt = 0;
    bool checked = false; // column 0: selected for the transfer
    bool copied = false;
    // Already downloaded: the download history holds this camera file, or a file of the same
    // size stands under the target name in the download drawer.
    bool present = false;
    const char* column(int col) const { return text[col].c_str(); }
    // The camera file's own name, without the folder the name column may show.
    const char* fileName() const { return text[COL_NAME].c_str() + nameAt; }
};

// The picture list: entries in the order of their folders, within a folder in ascending
// order of their names compared without case, an entry equal to existing ones after them.
// Owns its entries and the table of their folders.
class BilderListe {
public:
    // The folders of the card in list order (a scan adds them before their entries); their
    // numbers count from 0. Without a folder table every entry lies in the camera drawer.
    // Returns the folder's number, or -1 when the table is full.
    long addFolder(const CardFolder& folder);
    size_t folderCount() const { return folders_.empty() ? 1 : folders_.size(); }
    // The program path of entry's camera file into out (size bytes): the camera drawer camDrawer
    // and the name for a file of the camera drawer, else its own folder and its file name.
    // False when it does not fit (out then holds no usable path).
    bool cameraFile(const PicEntry& entry, const char* camDrawer, char* out, size_t size) const;
    // The program path of the folder of entry's camera file.
    std::string cameraFolder(const PicEntry& entry, const char* camDrawer) const;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    PicEntry* at(size_t i) const { return entries_[i].get(); }
    PicEntry* first() const { return entries_.empty() ? nullptr : entries_.front().get(); }
    PicEntry* last() const { return entries_.empty() ? nullptr : entries_.back().get(); }
    // Position of entry, or -1.
    long indexOf(const PicEntry* entry) const;
    // Position of the entry of exactly that name, or -1.
    long indexOfName(const char* name) const;
    PicEntry* succ(const PicEntry* entry) const;
    PicEntry* pred(const PicEntry* entry) const;
    // Room for count entries in all, so that filling the list moves none.
    void reserve(size_t count) { entries_.reserve(count); }
    // Inserts by name order (binary search, after equal names). Returns the entry.
    PicEntry* insertSorted(std::unique_ptr<PicEntry> entry);
    // Unlinks and frees entry.
    void remove(PicEntry* entry);
    void clear();
    // The longest text of a column (in characters; of equal ones the first) among the
    // entries inserted since the list was last cleared: the view sizes its columns by these
    // instead of measuring its rows. Removing entries keeps them, so a column never narrows
    // under the user's eyes.
    const std::string& longestText(int column) const;

private:
    template <typename Match>
    long findAmongEqual(std::uint16_t folder, const char* name, Match match) const;

    std::vector<CardFolder> folders_;
    // The drawer of folder, or camDrawer for the camera drawer's own.
    const char* drawerOf(std::uint16_t folder, const char* camDrawer) const;
    std::vector<std::unique_ptr<PicEntry>> entries_;
    std::string longest_[PIC_COLUMNS];
    size_t longestChars_[PIC_COLUMNS] = {};
    void noteTexts(const PicEntry& entry);
};

// Case-insensitive comparison as the name order uses it (<0, 0, >0).
int Stricmp(const char* a, const char* b);
