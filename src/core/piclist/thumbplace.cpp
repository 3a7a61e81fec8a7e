// Where a parsed EXIF block's thumbnail lies in its file.
#include "core/piclist/thumbplace.h"

#include <limits>

#include "exif/exif.h"

namespace {

constexpr std::uint64_t TIFF_HEADER = 6; // offsets in the block count from its byte 6

} // namespace

ThumbPlace thumbPlaceOf(const exif::Info& info, std::uint64_t blockOffset)
{
    ThumbPlace place;
    if (!info.hasThumbnail() || info.JPEGInterchangeFormatLength > std::numeric_limits<std::uint16_t>::max())
        return place;
    const std::uint64_t offset = blockOffset + TIFF_HEADER + info.JPEGInterchangeFormat;
    if (offset > std::numeric_limits<std::uint32_t>::max())
        return place;
    place.offset = static_cast<std::uint32_t>(offset);
    place.length = static_cast<std::uint16_t>(info.JPEGInterchangeFormatLength);
    place.orientation = info.Orientation <= 8 ? static_cast<std::uint8_t>(info.Orientation) : 0;
    return place;
}
