#pragma once
// What the benchmarks share: the median of a round's figures, bytes that no disk or cache
// can make smaller than they are, and a download history of their own.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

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

// While it lives, the program keeps its download history in a folder of its own (removed at
// the end), never in the user's: a benchmark's copies are no downloads of the user's, and no
// figure depends on the rows that earlier runs of this or another benchmark left there. One
// at namespace scope, so that it is in place before main and gone also after exit().
class OwnDataHome {
public:
    OwnDataHome()
    {
        char name[] = "/tmp/bf-bench-data-XXXXXX";
        if (mkdtemp(name)) {
            dir_ = name;
            setenv("XDG_DATA_HOME", name, 1);
        }
    }
    ~OwnDataHome()
    {
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    OwnDataHome(const OwnDataHome&) = delete;
    OwnDataHome& operator=(const OwnDataHome&) = delete;

private:
    std::string dir_;
};

} // namespace bench
