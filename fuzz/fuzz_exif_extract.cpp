// Feeds arbitrary bytes as a JPEG file to the block extraction, then parses what it returns.
// The walk over a head with the rest read on demand must find the same block as the stream
// form, wherever the head ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "exif/exif.h"

namespace {

class BytesSource final : public exif::Source {
public:
    BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t readAt(std::uint64_t offset, unsigned char* buf, std::size_t n) override
    {
        if (offset >= size_) {
            return 0;
        }
        const std::size_t k = std::min<std::size_t>(n, size_ - offset);
        std::memcpy(buf, data_ + offset, k);
        return k;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Where the head ends, taken from the input's last bytes so that the fuzzer steers it too.
std::size_t headCut(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return size;
    }
    const std::size_t pick = (static_cast<std::size_t>(data[size - 1]) << 8) | data[size - 2];
    return pick % (size + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    const std::string block = exif::extract_exif(stream);
    if (block.size() > 65533 || block.size() > size) {
        __builtin_trap(); // the block is one segment of the input
    }

    BytesSource rest(data, size);
    std::string fromHead;
    const exif::Location::Kind kind = exif::read_exif(data, headCut(data, size), &rest, fromHead);
    if (fromHead != block || (kind == exif::Location::Found) == block.empty()) {
        __builtin_trap(); // both forms walk the same segments
    }
    const exif::Location where = exif::locate_exif(data, size, nullptr);
    if (!block.empty() && (where.kind != exif::Location::Found || where.offset + where.length > size ||
                           std::memcmp(data + where.offset, block.data(), block.size()) != 0)) {
        __builtin_trap(); // the whole file as the head: the block lies in place
    }

    exif::Info info;
    info.parse(block);
    return 0;
}
