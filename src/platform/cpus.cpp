/*
 * Finds how many CPUs this process can use: the smaller of its scheduler affinity count and its
 * control group CPU quota, and at least 1. usableCpus combines the two halves. The quota half
 * takes the process's groups from /proc/self/cgroup, turns each into a folder and walks from there
 * up to the hierarchy's base, because a limit on a parent group also binds the groups below it. In
 * that half 0 means no quota found, so unreadable files simply drop out, while the affinity half
 * falls back to 1.
 */
#include "platform/cpus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <sys/stat.h>

namespace platform {

namespace {

// The first line of a small file, without its line end; false when it cannot be read.
bool firstLine(const std::string& path, std::string& line)
{
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f)
        return false;
    char buf[256];
    const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
    std::fclose(f);
    if (!got)
        return false;
    line.assign(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return true;
}

// Accepts a number that ends at the end of the text, a space or a newline, so "200000 100000"
// gives 200000. errno is cleared first because strtoll sets it on overflow but does not reset it.
// out is written even when the result is false.
bool toNumber(const char* text, long long& out)
{
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && (*end == '\0' || *end == ' ' || *end == '\n');
}

// CPUs for quota over period, rounded up; 0 for no quota.
size_t cpusOf(long long quota, long long period)
{
    // cgroup v1 writes a quota of -1 for no limit, which ends here as 0.
    if (quota <= 0 || period <= 0)
        return 0;
    // 150000 over 100000 gives 249999 / 100000 = 2, so a part of a CPU counts as a whole one.
    return static_cast<size_t>((quota + period - 1) / period);
}

// The smallest quota from folder up to base (both in one hierarchy; folder below base).
// read gives the CPUs of one folder's files (0: no quota there).
template <typename Read>
size_t smallestUpwards(const std::string& base, std::string path, Read read)
{
    size_t least = 0;
    for (;;) {
        const size_t here = read(base + path);
        if (here > 0 && (least == 0 || here < least))
            least = here;
        // The test follows the read so that base itself is included: "/a/b" reads base/a/b, base/a
        // and then base.
        if (path.empty() || path == "/")
            return least;
        const size_t slash = path.rfind('/');
        path.erase(slash == std::string::npos ? 0 : slash);
    }
}

size_t v2Cpus(const std::string& folder)
{
    std::string line;
    if (!firstLine(folder + "/cpu.max", line))
        return 0;
    if (line.compare(0, 3, "max") == 0)
        return 0;
    // This period stands when the line holds a quota alone.
    long long quota = 0, period = 100000;
    if (!toNumber(line.c_str(), quota))
        return 0;
    const size_t space = line.find(' ');
    if (space != std::string::npos && !toNumber(line.c_str() + space + 1, period))
        return 0;
    return cpusOf(quota, period);
}

size_t v1Cpus(const std::string& folder)
{
    std::string quota, period;
    long long q = 0, p = 0;
    if (!firstLine(folder + "/cpu.cfs_quota_us", quota) ||
        !firstLine(folder + "/cpu.cfs_period_us", period) || !toNumber(quota.c_str(), q) ||
        !toNumber(period.c_str(), p))
        return 0;
    return cpusOf(q, p);
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whether the comma-separated controller list names "cpu".
bool namesCpu(const std::string& controllers)
{
    size_t at = 0;
    while (at <= controllers.size()) {
        size_t comma = controllers.find(',', at);
        if (comma == std::string::npos)
            comma = controllers.size();
        // Whole names are compared: "cpu,cpuacct" matches, "cpuset" does not.
        if (controllers.compare(at, comma - at, "cpu") == 0)
            return true;
        at = comma + 1;
    }
    return false;
}

} // namespace

size_t affinityCpus()
{
    // Room for many CPUs: a fixed cpu_set_t holds 1024.
    for (size_t cpus = 1024; cpus <= (1u << 20); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            return 1;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            return count > 0 ? static_cast<size_t>(count) : 1;
        }
        // Saved before CPU_FREE, which may change errno.
        const int err = errno;
        CPU_FREE(set);
        // EINVAL means the set is smaller than the kernel's mask, so the next round tries four
        // times the size; another error would not go away with more room.
        if (err != EINVAL)
            return 1;
    }
    return 1;
}

size_t quotaCpus(const std::string& root)
{
    std::FILE* f = std::fopen((root + "/proc/self/cgroup").c_str(), "re");
    if (!f)
        return 0;
    const std::string fs = root + "/sys/fs/cgroup";
    size_t least = 0;
    // Keeps the smallest quota over all hierarchies; 0 must not win, as it means no limit.
    auto take = [&least](size_t cpus) {
        if (cpus > 0 && (least == 0 || cpus < least))
            least = cpus;
    };
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        // "hierarchy-id:controllers:path"
        std::string line(buf);
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        // Cleared so that base + path names base itself.
        if (path == "/")
            path.clear();
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            // cgroup v2: the unified hierarchy at /sys/fs/cgroup (or beside v1 at unified/).
            const std::string base = exists(fs + "/cgroup.controllers") ? fs : fs + "/unified";
            if (isFolder(base + path))
                take(smallestUpwards(base, path, v2Cpus));
            else
                take(v2Cpus(base)); // a namespace whose own root is its cgroup
        } else if (namesCpu(controllers)) {
            // cgroup v1: the cpu controller's hierarchy, mounted under its controllers' names.
            for (const std::string& dir : {controllers, std::string("cpu"), std::string("cpu,cpuacct")}) {
                const std::string base = fs + "/" + dir;
                if (!isFolder(base))
                    continue;
                take(isFolder(base + path) ? smallestUpwards(base, path, v1Cpus) : v1Cpus(base));
                // The first folder that exists is taken; the other names are alternatives for the
                // same controller.
                break;
            }
        }
    }
    std::fclose(f);
    return least;
}

size_t usableCpus()
{
    const size_t cpus = affinityCpus();
    const size_t quota = quotaCpus();
    return quota > 0 ? std::max<size_t>(1, std::min(cpus, quota)) : cpus;
}

} // namespace platform
