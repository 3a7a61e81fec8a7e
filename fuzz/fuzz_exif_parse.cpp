// Feeds arbitrary bytes to the directory parser; every field is touched so that a bad string
// or number would show.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "exif/exif.h"
#include "exif/samerecord.h"

namespace {

// The block's first bytes alone, in a buffer of just their size: where the parse reached no
// further, it gave what the whole block gives.
void parseOfTheHead(const std::uint8_t* data, std::size_t size, bool ok, const exif::Info& whole)
{
    if (size < 2) {
        return;
    }
    const std::size_t available = (size * data[size - 1]) / 255;
    const std::unique_ptr<unsigned char[]> head(new unsigned char[available]);
    std::memcpy(head.get(), data, available);
    exif::Info info;
    std::uint64_t reach = 0;
    const bool parsed =
        info.parse(head.get(), static_cast<unsigned>(available), static_cast<unsigned>(size), reach);
    if (reach > size) {
        __builtin_trap(); // never beyond the block
    }
    if (reach <= available && (parsed != ok || !exiftest::sameRecord(info, whole))) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    exif::Info info;
    const bool ok = info.parse(data, static_cast<unsigned>(size));
    volatile std::size_t sink = ok ? 1 : 0;
    for (const std::string* s :
         {&info.ImageDescription, &info.Make, &info.Model, &info.Software, &info.DateTime,
          &info.SubSecTimeOriginal, &info.Copyright, &info.DateTimeOriginal, &info.DateTimeDigitized}) {
        if (s->size() > size) {
            __builtin_trap(); // a text can only come from the block
        }
        for (char c : *s) {
            sink = sink + static_cast<unsigned char>(c);
        }
    }

    // A thumbnail lies wholly inside the block, its offset counted from the TIFF header at byte 6.
    if (info.hasThumbnail() && 6ull + info.JPEGInterchangeFormat + info.JPEGInterchangeFormatLength >
                                   static_cast<std::uint64_t>(size)) {
        __builtin_trap();
    }
    if (!info.hasThumbnail() && info.JPEGInterchangeFormat != 0) {
        __builtin_trap(); // no thumbnail is both fields 0
    }

    exif::Info fromString;
    if (fromString.parse(std::string(reinterpret_cast<const char*>(data), size)) != ok ||
        fromString.Make != info.Make || fromString.PixelXDimension != info.PixelXDimension ||
        fromString.JPEGInterchangeFormat != info.JPEGInterchangeFormat ||
        fromString.JPEGInterchangeFormatLength != info.JPEGInterchangeFormatLength) {
        __builtin_trap(); // both forms read the same bytes
    }
    parseOfTheHead(data, size, ok, info);
    return 0;
}
