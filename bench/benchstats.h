#pragma once
// What the benchmarks share: the median of a round's figures, and bytes that no disk or
// cache can make smaller than they are.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// size bytes of xorshift noise, the same in every run.
inline std::vector<unsigned char> noiseBytes(size_t size)
{
    std::vector<unsigned char> bytes(size);
    uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

} // namespace bench
