#pragma once
// The picture reader for files that are not JPEG but carry EXIF data: camera RAW files built on
// TIFF (CR2, NEF, ARW, DNG, ORF, PEF, RW2 ...), CR3, HEIC/HEIF and AVIF, read through libexiv2.
// Nothing of libexiv2 shows through this border: no type, no exception. libexiv2 lives in a
// module of the program's own (bildfuchs-rawmeta.so), loaded on the first call of readPicture
// from beside the program, else from the installed module folder (../lib/bildfuchs beside the
// program, then the configured one), and kept for the run. May be called from any thread: the
// calls are taken one at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace rawmeta {

struct Picture {
    std::string DateTimeOriginal; // as stored, e.g. "2025:12:24 10:11:12"; empty when absent
    // The EXIF pixel dimensions where both are present, else the main image's own (a Panasonic
    // RAW's crop, a HEIC's primary item, else what libexiv2 reports); 0 when neither is known.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Whether the file holds EXIF data; without it the size came from the picture itself (a PNG's
    // header, a HEIC's image properties).
    bool exif = true;
};

// Reads the EXIF date and the picture size of the file at hostPath through libexiv2's file I/O
// (which maps the file or reads what it needs; the file is never loaded whole). True when libexiv2
// knows the file's type and it gave a date or a size, whatever damage it read past and only
// logged; false for every other file (a video, a broken or truncated RAW file, one that cannot be
// opened, one libexiv2 throws for), with out left as it was. Never throws. Without a module that
// loads (missing, broken, of another version) every file gives false, as an unreadable one does.
bool readPicture(const std::string& hostPath, Picture& out) noexcept;

// An embedded preview of a RAW or HEIF-family picture.
struct Preview {
    std::vector<unsigned char> bytes; // encoded (JPEG, TIFF ...), or rgb rows
    bool rgb = false;                 // height rows of width * 3 bytes, stride apart
    std::uint32_t width = 0;          // 0 when not known (encoded)
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    int orientation = 0; // the EXIF orientation to turn it by, 0: upright
};

// The smallest embedded preview whose longer side is at least minEdge, else the largest
// (minEdge 0: the largest); a HEIF-family picture's thumbnail, or the picture itself decoded.
// False, out left as it was, when there is none, the file is broken or the module offers none.
bool readPreview(const std::string& hostPath, std::uint32_t minEdge, Preview& out) noexcept;

// For tests: how many times readPreview was called in this process.
long previewCalls();

// Whether the module is loaded, loading it when that was not tried yet; and why it is not
// (empty when it is).
bool moduleLoaded();
const std::string& moduleProblem();

// Tests: the next readPicture loads exactly the module at hostPath (an empty path: searches
// again as the program does); a module loaded before is unloaded.
void useModule(const std::string& hostPath);

} // namespace rawmeta
