#pragma once
// Shared helpers of the tests.
#include <string>
#include <vector>

#include "support/filebytes.h"

namespace testsupport {

struct Requester {
    unsigned long kind;
    std::string body;
    std::string buttons;
};

// Records every requester and answers it with the queued answers (0 when none is left).
class RequesterRecorder {
public:
    RequesterRecorder();
    ~RequesterRecorder();
    std::vector<Requester> seen;
    std::vector<unsigned long> answers;

    // The texts of the requesters seen, in their order.
    std::vector<std::string> bodies() const
    {
        std::vector<std::string> all;
        for (const auto& r : seen)
            all.push_back(r.body);
        return all;
    }
};

// True when this process can make private mounts (unshare done at start of the test
// binary through enterMountNamespace()).
bool enterMountNamespace(std::string* why);
// Mounts a tmpfs at dir (created), with extra options such as "size=64k". False on failure.
bool mountTmpfs(const std::string& dir, const std::string& options = {});
bool unmount(const std::string& dir);
// Makes an exFAT image of sizeMiB at image and mounts it at dir (created) through FUSE
// (mkfs.exfat, mount.exfat-fuse on a loop device), inside the private mount namespace.
// False with the reason in why when it cannot.
bool mountExfat(const std::string& image, const std::string& dir, int sizeMiB, std::string* why);

// Flips the byte at offset of the file in place and sets its times back: the same inode,
// size and modification time, other bytes.
bool rewriteInPlace(const std::string& path, size_t offset);
// Asks the kernel to forget what it caches of files (as root; elsewhere nothing happens).
void dropCaches();

} // namespace testsupport
