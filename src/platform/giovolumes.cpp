#include "platform/giovolumes.h"

#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>

namespace platform {

namespace {

uint64_t g_nextSerial = 1;

// A name the program's paths can hold: "NAME:rest" ends the name at its first ":", and a
// "/" would be read as a folder.
bool usableName(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strchr(name, ':') == nullptr &&
           std::strchr(name, '/') == nullptr;
}

} // namespace

bool GioVolumeWatch::sessionBusReachable()
{
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0')
        return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0')
        return false;
    gchar* bus = g_build_filename(runtime, "bus", nullptr);
    struct stat st;
    const bool there = ::stat(bus, &st) == 0 && S_ISSOCK(st.st_mode);
    g_free(bus);
    return there;
}

bool GioVolumeWatch::start(std::function<void()> changed, std::string& why)
{
    if (monitor_ != nullptr)
        return true;
    // Without a session bus GLib would try to start one (through X11) or fall back to the
    // mount table, which is read already.
    if (!sessionBusReachable()) {
        why = "no session bus";
        return false;
    }
    GVfs* vfs = g_vfs_get_default();
    if (vfs == nullptr || !g_vfs_is_active(vfs) || std::strcmp(G_OBJECT_TYPE_NAME(vfs), "GDaemonVfs") != 0) {
        why = "no gvfs";
        return false;
    }
    changed_ = std::move(changed);
    GVolumeMonitor* monitor = g_volume_monitor_get();
    monitor_ = monitor;
    const char* signals[] = {"mount-added", "mount-changed", "mount-removed"};
    for (size_t i = 0; i < 3; ++i)
        handlers_[i] = g_signal_connect(monitor, signals[i], G_CALLBACK(onMountEvent), this);
    refresh();
    return true;
}

GioVolumeWatch::~GioVolumeWatch()
{
    if (monitor_ == nullptr)
        return;
    for (unsigned long handler : handlers_) {
        if (handler != 0)
            g_signal_handler_disconnect(monitor_, handler);
    }
    for (const Known& k : known_)
        g_object_unref(k.mount);
    g_object_unref(monitor_);
    setDesktopVolumes({});
}

void GioVolumeWatch::pump()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

void GioVolumeWatch::onMountEvent(void*, void*, void* self)
{
    auto* watch = static_cast<GioVolumeWatch*>(self);
    watch->refresh();
    if (watch->changed_)
        watch->changed_();
}

// The monitor's mounts now, each with the serial it got when it was first seen: the same
// phone mounted anew is another mount object and gets another serial.
void GioVolumeWatch::refresh()
{
    std::vector<Known> known;
    std::vector<Volume> volumes;
    GList* mounts = g_volume_monitor_get_mounts(static_cast<GVolumeMonitor*>(monitor_));
    for (GList* item = mounts; item != nullptr; item = item->next) {
        auto* mount = static_cast<GMount*>(item->data);
        uint64_t serial = 0;
        for (const Known& k : known_) {
            if (k.mount == mount)
                serial = k.serial;
        }
        if (serial == 0)
            serial = g_nextSerial++;
        known.push_back({g_object_ref(mount), serial});

        gchar* name = g_mount_get_name(mount);
        GFile* root = g_mount_get_root(mount);
        gchar* path = root != nullptr ? g_file_get_path(root) : nullptr;
        // A shadowed mount is one the file manager hides behind another of the same medium.
        if (usableName(name) && path != nullptr && path[0] == '/' && !g_mount_is_shadowed(mount))
            volumes.push_back({name, path, serial});
        g_free(path);
        if (root != nullptr)
            g_object_unref(root);
        g_free(name);
    }
    g_list_free_full(mounts, g_object_unref);
    for (const Known& k : known_)
        g_object_unref(k.mount);
    known_ = std::move(known);
    volumes_ = volumes;
    setDesktopVolumes(std::move(volumes));
}

} // namespace platform
