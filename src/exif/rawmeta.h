#pragma once
// The picture reader for files that are not JPEG but carry EXIF data: camera RAW files built on
// TIFF (CR2, NEF, ARW, DNG, ORF, PEF, RW2 ...), CR3, HEIC/HEIF and AVIF, read through libexiv2.
// Nothing of libexiv2 shows through this border: no type, no exception. libexiv2 lives in a
// module of the program's own (bildfuchs-rawmeta.so), loaded on the first call of readPicture
// from beside the program, else from the installed module folder (../lib/bildfuchs beside the
// program, then the configured one), and kept for the run. Called from one thread only.
#include <cstdint>
#include <string>

namespace rawmeta {

struct Picture {
    std::string DateTimeOriginal; // as stored, e.g. "2025:12:24 10:11:12"; empty when absent
    // The EXIF pixel dimensions where both are present, else the size libexiv2 reports for the
    // main image; 0 when neither is known.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Reads the EXIF date and the picture size of the file at hostPath through libexiv2's file I/O
// (which maps the file or reads what it needs; the file is never loaded whole). True when libexiv2
// knows the file's type and read EXIF data from it without an error; false for every other file
// (a video, a broken or truncated RAW file, one that cannot be opened), with out left as it was.
// Never throws. Without a module that loads (missing, broken, of another version) every file
// gives false, as an unreadable one does.
bool readPicture(const std::string& hostPath, Picture& out) noexcept;

// Whether the module is loaded, loading it when that was not tried yet; and why it is not
// (empty when it is).
bool moduleLoaded();
const std::string& moduleProblem();

// Tests: the next readPicture loads exactly the module at hostPath (an empty path: searches
// again as the program does); a module loaded before is unloaded.
void useModule(const std::string& hostPath);

} // namespace rawmeta
