#pragma once
// Mounted volumes below the media roots and the notification of mount changes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Volume {
    std::string name;       // last component of the mount point, escapes decoded
    std::string mountPoint; // host path
    uint64_t serial = 0;    // a desktop volume's number, never given twice in a run; 0 for the mount table's
};

// The media roots: BILDFUCHS_MEDIA (":"-separated) or /media, /run/media, /mnt.
std::vector<std::string> mediaRoots();
// One line of /proc/self/mountinfo -> its mount point (octal escapes decoded).
std::optional<std::string> parseMountInfoLine(std::string_view line);
// The volumes of a mountinfo text whose mount point lies strictly below one of roots.
std::vector<Volume> volumesFromMountInfo(std::string_view text, const std::vector<std::string>& roots);
// The volumes mounted now: the mount table's, then the desktop's (setDesktopVolumes) that
// lie at no mount point of the mount table's.
std::vector<Volume> mountedVolumes();
// The volumes the desktop mounts outside the mount table (a phone or camera that the
// desktop's file system daemon reaches through its FUSE folder), each with its serial.
// Replaces the ones set before; any thread may read them meanwhile.
void setDesktopVolumes(std::vector<Volume> volumes);
std::vector<Volume> desktopVolumes();
// The mount table's volumes merged with desktop volumes: one volume per host path, the
// mount table's name first.
std::vector<Volume> mergeVolumes(std::vector<Volume> table, const std::vector<Volume>& desktop);
// The mount point of the first mounted volume named name (case ignored), if any.
std::optional<std::string> findVolume(std::string_view name);
// Number of mounted volumes named name (case ignored).
int countVolumes(std::string_view name);

// Which mounted file system a folder lies on: a card taken out and another (or the same one)
// put in at the same place gives another stamp. The mount's id (on kernels that have them,
// one never given twice while the system runs), its device and the file system's id and type.
struct MountStamp {
    uint64_t mountId = 0;
    bool uniqueId = false; // mountId is never reused; else a later mount may get it again
    uint64_t dev = 0;
    uint64_t fsid = 0;
    long fsType = 0;
    // The desktop volume that holds the path (its serial), 0 for none: the desktop's one FUSE
    // mount serves every phone, so a phone mounted anew differs only here.
    uint64_t desktopSerial = 0;
    bool operator==(const MountStamp& other) const = default;
};
// The stamp of the mount that holds hostPath. False with IoErr set when it cannot be looked
// at (a volume that is gone).
bool stampMount(const char* hostPath, MountStamp& stamp);

// A descriptor on /proc/self/mountinfo that becomes exceptional (POLLPRI) on every
// mount or umount. After each event call acknowledge() to re-arm it.
class MountWatch {
public:
    MountWatch() = default;
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;
    bool open(); // false with IoErr set
    int fd() const { return fd_; }
    void acknowledge(); // reads the file to its end again

private:
    int fd_ = -1;
};

} // namespace platform
