#include "support/testsupport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool enterMountNamespace(std::string* why)
{
    static int state = 0; // 0 untried, 1 inside, 2 impossible
    static std::string reason;
    if (state == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            reason = std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
            state = 2;
        } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = std::string("making / private failed: ") + std::strerror(errno);
            state = 2;
        } else {
            state = 1;
        }
    }
    if (why)
        *why = reason;
    return state == 1;
}

bool mountTmpfs(const std::string& dir, const std::string& options)
{
    mkdir(dir.c_str(), 0755);
    return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.empty() ? nullptr : options.c_str()) == 0;
}

bool unmount(const std::string& dir)
{
    return umount2(dir.c_str(), MNT_DETACH) == 0;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace testsupport
