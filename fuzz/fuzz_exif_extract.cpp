// Feeds arbitrary bytes as a JPEG file to the block extraction, then parses what it returns.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "exif/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    const std::string block = exif::extract_exif(stream);
    if (block.size() > 65533 || block.size() > size) {
        __builtin_trap(); // the block is one segment of the input
    }
    exif::Info info;
    info.parse(block);
    return 0;
}
