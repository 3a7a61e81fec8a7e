#pragma once
// The picture size of a file of the HEIF family (HEIC, HEIF, AVIF) from its image properties:
// the 'ispe' property of the primary item, read from the file's 'meta' box. A small bounded
// reader of our own, for files whose EXIF data holds no pixel dimensions. No Qt, no POSIX.
#include <cstddef>
#include <cstdint>
#include <string>

namespace isobmff {

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A 'meta' box larger than this is not read.
constexpr std::size_t MAX_META_BYTES = 4u << 20;

// Whether the file's head (its first bytes, at least the 'ftyp' box) names an image brand of
// the HEIF family (heic, heix, heim, heis, hevc, mif1, msf1, avif, avis) as its major or a
// compatible brand.
bool isHeifFamily(const unsigned char* head, std::size_t size);

// The size of the primary item from the body of a 'meta' box (after its box header, starting
// with the version and flags): true with out filled when 'pitm', 'iprp/ipco' and 'ipma' name an
// 'ispe' property of the primary item with both sides non-zero; false, out untouched, otherwise.
bool primarySizeOfMeta(const unsigned char* meta, std::size_t size, Size& out);

// The same for the file at hostPath: its top-level boxes are walked up to 'meta' (at most 64 of
// them), whose body is read when it is at most MAX_META_BYTES. False for any other file, one
// that cannot be read or holds no such property.
bool readPrimarySize(const std::string& hostPath, Size& out);

} // namespace isobmff
