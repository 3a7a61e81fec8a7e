#pragma once
// Where a picture's EXIF thumbnail lies, worked out from its parsed block: no pictures, no Qt,
// so that the scan's reading threads (and its fuzzer) need nothing of the toolkit.
#include <cstdint>

#include "core/piclist/entry.h"

namespace exif {
class Info;
}

// The thumbnail of a parsed EXIF block whose first byte lies at blockOffset in the file, with the
// picture's orientation; no thumbnail when the record has none or its place does not fit.
ThumbPlace thumbPlaceOf(const exif::Info& info, std::uint64_t blockOffset);
