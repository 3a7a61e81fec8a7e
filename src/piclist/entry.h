#pragma once
// A picture entry: one row of the list, seven columns, a tick apart from the highlight.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "transfer/checksum.h"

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
    ThumbPlace thumb;
    bool checked = false; // column 0: selected for the transfer
    bool copied = false;
    // A file of the same size already stands under the target name in the download drawer.
    bool present = false;
    const char* column(int col) const { return text[col].c_str(); }
};

// The picture list: entries in ascending order of their names compared without case,
// an entry equal to existing ones after them. Owns its entries.
class BilderListe {
public:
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
    long findAmongEqual(const char* name, Match match) const;

    std::vector<std::unique_ptr<PicEntry>> entries_;
    std::string longest_[PIC_COLUMNS];
    size_t longestChars_[PIC_COLUMNS] = {};
    void noteTexts(const PicEntry& entry);
};

// Case-insensitive comparison as the name order uses it (<0, 0, >0).
int Stricmp(const char* a, const char* b);
