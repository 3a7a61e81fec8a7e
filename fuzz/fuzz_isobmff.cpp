// Feeds arbitrary bytes to the HEIF-family size reader: as the body of a 'meta' box, as a file's
// head for its brand, and written to a file as a whole file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "exif/isobmff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    isobmff::Size meta;
    if (isobmff::primarySizeOfMeta(data, size, meta) && (meta.width == 0 || meta.height == 0))
        __builtin_trap(); // a size found has both sides
    volatile bool heif = isobmff::isHeifFamily(data, size);
    (void)heif;

    static const std::string path = "/tmp/fuzz_isobmff." + std::to_string(getpid());
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        isobmff::Size file;
        if (isobmff::readPrimarySize(path, file) && (file.width == 0 || file.height == 0))
            __builtin_trap();
    }
    return 0;
}
