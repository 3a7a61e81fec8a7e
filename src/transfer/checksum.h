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
