#pragma once
// A fast streaming 64-bit checksum for comparing a copy with what was read from the camera.
// Four independent lanes over 32-byte stripes; bytes that do not fill a stripe wait in a
// small carry, so any split of the same bytes into chunks gives the same value. No allocation.
#include <cstddef>
#include <cstdint>

class Checksum64 {
public:
    void update(const unsigned char* data, size_t length);
    uint64_t value() const;
    uint64_t length() const { return total_; }

private:
    static constexpr size_t STRIPE = 32;
    uint64_t lane_[4] = {0x60ea27eeadc0b5d6ull, 0xc2b2ae3d27d4eb4full, 0x0ull, 0x61c8864e7a143579ull};
    unsigned char carry_[STRIPE] = {};
    size_t carried_ = 0;
    uint64_t total_ = 0;

    void stripe(const unsigned char* p);
};

namespace platform {
class File;
}

namespace transfer {

// What the deletion compares with a camera file just before it removes it: the checksums of
// the file's first and of its last 64 KiB (one span for a file of at most 64 KiB). Taken
// from the bytes a copy read, so that another card with files of the same names, sizes and
// times is told apart by what its pictures hold.
struct ContentPrint {
    uint64_t head = 0;
    uint64_t tail = 0;
    bool operator==(const ContentPrint& other) const = default;
};

constexpr size_t PRINT_SPAN = 64 * 1024;

// Builds the print of a file of a known size from its bytes as they are read in order,
// in chunks of any size. Bytes beyond the size are not part of it.
class PrintBuilder {
public:
    explicit PrintBuilder(int64_t size = 0);
    void update(uint64_t offset, const unsigned char* data, size_t length);
    ContentPrint value() const { return {head_.value(), tail_.value()}; }

private:
    Checksum64 head_;
    Checksum64 tail_;
    uint64_t size_;
    uint64_t tailStart_;
};

// Reads the print of file, which is size bytes long, through buf (at least PRINT_SPAN
// bytes). 1 when it could be read whole, 0 when the file ended early, -1 on a read error
// (IoErr set).
int readPrint(platform::File& file, int64_t size, unsigned char* buf, size_t bufSize, ContentPrint& out);

} // namespace transfer
