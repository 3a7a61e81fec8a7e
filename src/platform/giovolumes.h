#pragma once
// The desktop's own view of the mounted volumes: GIO's volume monitor. A phone or camera that
// the desktop's file system daemon (gvfs) mounts leaves the mount table alone (its one FUSE
// mount serves them all), so such a volume is known only from here. Its name is the mount's
// name as the file manager shows it, its host path the FUSE folder of its root.
//
// The monitor's signals come through GLib's default main context, which the program's loop
// iterates (Qt's GLib event dispatcher, or pump() where Qt runs without it).
#include <functional>
#include <string>
#include <vector>

#include "platform/volumes.h"

namespace platform {

class GioVolumeWatch {
public:
    GioVolumeWatch() = default;
    ~GioVolumeWatch();
    GioVolumeWatch(const GioVolumeWatch&) = delete;
    GioVolumeWatch& operator=(const GioVolumeWatch&) = delete;

    // Follows the monitor: the desktop volumes are set now and after every mount's arrival,
    // change or departure, and changed is called after each of these. False, with why saying
    // it, when the desktop has no session bus or no gvfs: then nothing is followed.
    bool start(std::function<void()> changed, std::string& why);
    // Runs what GLib's default main context has ready, without waiting.
    static void pump();
    // The desktop volumes as last set from the monitor.
    const std::vector<Volume>& volumes() const { return volumes_; }

    // Whether a session bus can be reached without starting one: its address in the
    // environment, or the socket "bus" in the runtime folder.
    static bool sessionBusReachable();

private:
    void refresh();
    static void onMountEvent(void* monitor, void* mount, void* self);

    void* monitor_ = nullptr; // GVolumeMonitor*
    unsigned long handlers_[3] = {};
    struct Known {
        void* mount; // GMount*, a reference held
        uint64_t serial;
    };
    std::vector<Known> known_;
    std::vector<Volume> volumes_;
    std::function<void()> changed_;
};

} // namespace platform
