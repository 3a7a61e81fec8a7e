// Feeds arbitrary bytes to the directory parser; every field is touched so that a bad string
// or number would show.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exif/exif.h"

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
    return 0;
}
