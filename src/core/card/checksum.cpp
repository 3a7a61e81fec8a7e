/*
 * Computes a streaming 64-bit checksum and, built on it, the print of a file's first and last 64
 * KiB. Checksum64 feeds whole stripes to its lanes and parks the rest in carry_ until more bytes
 * come; value folds lanes, length and carried bytes together without changing the state, so it can
 * be asked for midway. PrintBuilder sorts chunks by offset into a head and a tail checksum.
 * readPrint feeds it just the parts it needs, so its result matches a print built while reading
 * the whole file.
 */
#include "core/card/checksum.h"

#include <cstring>

#include "platform/files.h"

namespace {

constexpr uint64_t P1 = 0x9e3779b185ebca87ull;
constexpr uint64_t P2 = 0xc2b2ae3d27d4eb4full;
constexpr uint64_t P3 = 0x165667b19e3779f9ull;
constexpr uint64_t P4 = 0x85ebca77c2b2ae63ull;
constexpr uint64_t P5 = 0x27d4eb2f165667c5ull;

// r must lie between 1 and 63; with 0 the right shift would be by 64 bits, which is undefined.
inline uint64_t rotl(uint64_t v, int r)
{
    return (v << r) | (v >> (64 - r));
}

// memcpy allows p to be unaligned. The bytes are taken in the machine's own order, so the checksum
// depends on it.
inline uint64_t load64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint32_t load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t round(uint64_t acc, uint64_t input)
{
    acc += input * P2;
    acc = rotl(acc, 31);
    return acc * P1;
}

inline uint64_t merge(uint64_t acc, uint64_t lane)
{
    acc ^= round(0, lane);
    return acc * P1 + P4;
}

} // namespace

void Checksum64::stripe(const unsigned char* p)
{
    lane_[0] = round(lane_[0], load64(p));
    lane_[1] = round(lane_[1], load64(p + 8));
    lane_[2] = round(lane_[2], load64(p + 16));
    lane_[3] = round(lane_[3], load64(p + 24));
}

void Checksum64::update(const unsigned char* data, size_t length)
{
    total_ += length;
    // A started stripe is filled first. With 10 bytes carried and 50 new ones, 22 complete the
    // stripe and the other 28 become the new carry.
    if (carried_ > 0) {
        size_t take = STRIPE - carried_;
        if (take > length)
            take = length;
        std::memcpy(carry_ + carried_, data, take);
        carried_ += take;
        data += take;
        length -= take;
        // Still short of a stripe: going on would let the last memcpy overwrite the carry from its
        // start.
        if (carried_ < STRIPE)
            return;
        stripe(carry_);
        carried_ = 0;
    }
    while (length >= STRIPE) {
        stripe(data);
        data += STRIPE;
        length -= STRIPE;
    }
    std::memcpy(carry_, data, length);
    carried_ = length;
}

uint64_t Checksum64::value() const
{
    // With fewer than 32 bytes in total the lanes still hold their start values and are folded in
    // all the same.
    uint64_t h = rotl(lane_[0], 1) + rotl(lane_[1], 7) + rotl(lane_[2], 12) + rotl(lane_[3], 18);
    for (uint64_t lane : lane_)
        h = merge(h, lane);
    h += total_;

    const unsigned char* p = carry_;
    size_t left = carried_;
    // At most 31 bytes wait here; 15 of them go in as one step of 8, one of 4 and three single
    // bytes.
    while (left >= 8) {
        h ^= round(0, load64(p));
        h = rotl(h, 27) * P1 + P4;
        p += 8;
        left -= 8;
    }
    if (left >= 4) {
        h ^= static_cast<uint64_t>(load32(p)) * P1;
        h = rotl(h, 23) * P2 + P3;
        p += 4;
        left -= 4;
    }
    while (left > 0) {
        h ^= static_cast<uint64_t>(*p) * P5;
        h = rotl(h, 11) * P1;
        ++p;
        --left;
    }

    // Multiplying only carries bits upward, so the shifts bring the high bits down again.
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

namespace transfer {

// A negative size counts as 0. Size 100000 gives tailStart_ 100000 - 65536 = 34464; up to 64 KiB
// it is 0, and head and tail cover the same bytes.
PrintBuilder::PrintBuilder(int64_t size)
    : size_(size > 0 ? static_cast<uint64_t>(size) : 0),
      tailStart_(size_ > PRINT_SPAN ? size_ - PRINT_SPAN : 0)
{
}

void PrintBuilder::update(uint64_t offset, const unsigned char* data, size_t length)
{
    const uint64_t end = offset + length;
    const uint64_t headEnd = size_ < PRINT_SPAN ? size_ : PRINT_SPAN;
    if (offset < headEnd) {
        const uint64_t stop = end < headEnd ? end : headEnd;
        head_.update(data, static_cast<size_t>(stop - offset));
    }
    // A chunk can feed both sums: for size 100000, the chunk from 0 to 65536 goes wholly to the
    // head, and its last 31072 bytes go to the tail too.
    if (end > tailStart_ && offset < size_) {
        const uint64_t from = offset > tailStart_ ? offset : tailStart_;
        const uint64_t stop = end < size_ ? end : size_;
        tail_.update(data + (from - offset), static_cast<size_t>(stop - from));
    }
}

namespace {

// One span of the print read with pread: 1, 0 when the file ended early, -1 on an error.
int readSpan(platform::File& file, uint64_t at, size_t length, unsigned char* buf, PrintBuilder& print)
{
    const long n = file.readAt(buf, length, at);
    if (n < 0)
        return -1;
    if (static_cast<size_t>(n) != length)
        return 0;
    print.update(at, buf, length);
    return 1;
}

} // namespace

int readPrint(platform::File& file, int64_t size, unsigned char* buf, size_t bufSize, ContentPrint& out)
{
    if (size < 0 || bufSize < PRINT_SPAN)
        return 0;
    const auto total = static_cast<uint64_t>(size);
    PrintBuilder print(size);
    const size_t headLength = total < PRINT_SPAN ? static_cast<size_t>(total) : PRINT_SPAN;
    int got = readSpan(file, 0, headLength, buf, print);
    if (got == 1 && total > PRINT_SPAN) {
        // The bytes in order, each once: the builder takes the part of the head span that
        // belongs to the tail as well.
        const uint64_t tailStart = total - PRINT_SPAN;
        // Where the spans overlap, reading resumes behind the head: at 65536 for 100000 bytes, not
        // at 34464.
        const uint64_t from = tailStart > headLength ? tailStart : headLength;
        got = readSpan(file, from, static_cast<size_t>(total - from), buf, print);
    }
    // out is left untouched unless both spans were read.
    if (got != 1)
        return got;
    out = print.value();
    return 1;
}

} // namespace transfer
