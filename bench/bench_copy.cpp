// Transfer speed: the verified copy of the transfer loop (temporary name, flush, read-back,
// rename) against cp followed by sync, on the same files, tmpfs to tmpfs, in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <vector>

#include "frame/requester.h"
#include "gui/myGUI.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t FILE_SIZE = 6u * 1024 * 1024;
constexpr int WANTED_FILES = 200;

unsigned long long availableBytes(const char* dir)
{
    struct statvfs sv {};
    unsigned long long shm = 0;
    if (statvfs(dir, &sv) == 0)
        shm = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
    unsigned long long memAvail = 0;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit) {
        if (key == "MemAvailable:") {
            memAvail = value * 1024;
            break;
        }
    }
    if (memAvail == 0)
        return shm;
    return std::min(shm, memAvail * 8 / 10);
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void emptyFolder(const fs::path& dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
}

} // namespace

int main()
{
    const char* base = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    // Three sets of the files live at once: the camera's, ours and cp's.
    const unsigned long long avail = availableBytes(base);
    int files = WANTED_FILES;
    const unsigned long long need = 3ull * FILE_SIZE * files + 64ull * 1024 * 1024;
    if (avail < need) {
        files = static_cast<int>((avail > 64ull * 1024 * 1024 ? avail - 64ull * 1024 * 1024 : 0) /
                                 (3ull * FILE_SIZE));
        std::printf("note: only %llu MiB free in %s, scaled down from %d to %d files\n", avail >> 20, base,
                    WANTED_FILES, files);
        if (files < 1) {
            std::printf("not enough space for the benchmark\n");
            return 0;
        }
    }

    char tmpl[256];
    std::snprintf(tmpl, sizeof tmpl, "%s/bildfuchs-bench-XXXXXX", base);
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root(tmpl);
    const fs::path cam = root / "cam", ours = root / "ours", viaCp = root / "cp";
    fs::create_directories(cam);
    fs::create_directories(ours);
    fs::create_directories(viaCp);

    std::vector<unsigned char> bytes(FILE_SIZE);
    uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }
    for (int i = 0; i < files; ++i) {
        std::memcpy(bytes.data(), &i, sizeof i);
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        std::ofstream out(cam / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    setRequesterHook([](unsigned long, const char* body, const char*) -> unsigned long {
        std::printf("requester: %s\n", body);
        return 0;
    });
    if (!gb_GUI.allocCopyBuffer()) {
        std::printf("no copy buffer\n");
        return 1;
    }
    for (int i = 0; i < files; ++i) {
        auto entry = std::make_unique<PicEntry>();
        char name[32], target[48];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        std::snprintf(target, sizeof target, "2025-12-24/ABC_%04d.JPG", i);
        entry->checked = true;
        entry->text[COL_NAME] = name;
        entry->text[COL_DEST] = target;
        gb_GUI.liste().insertSorted(std::move(entry));
    }
    gb_GUI.setCamDrawer(cam.string());
    gb_GUI.setDownloadDrawer(ours.string());

    const double megabytes = static_cast<double>(FILE_SIZE) * files / 1e6;
    const std::string cpCommand = "cp -- '" + cam.string() + "'/*.JPG '" + viaCp.string() + "'/ && sync";
    double bestOurs = 1e30, bestCp = 1e30;
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
        emptyFolder(ours);
        emptyFolder(viaCp);
        auto t0 = std::chrono::steady_clock::now();
        bool failed = gb_GUI.doLoop(LOOP_copy, static_cast<unsigned long>(files));
        auto t1 = std::chrono::steady_clock::now();
        int rc = std::system(cpCommand.c_str());
        auto t2 = std::chrono::steady_clock::now();
        if (failed || rc != 0) {
            std::printf("round %d failed (transfer %s, cp exit %d)\n", round, failed ? "failed" : "ok", rc);
            ok = false;
            break;
        }
        bestOurs = std::min(bestOurs, seconds(t0, t1));
        bestCp = std::min(bestCp, seconds(t1, t2));
    }
    if (ok) {
        size_t copied = 0;
        for (const auto& e : fs::directory_iterator(ours / "2025-12-24")) {
            if (e.is_regular_file() && e.file_size() == FILE_SIZE)
                ++copied;
        }
        const double oursRate = megabytes / bestOurs, cpRate = megabytes / bestCp;
        std::printf("files: %d x %zu MiB, %s to %s (best of 3)\n", files, FILE_SIZE >> 20, base, base);
        std::printf("transfer loop (verified): %8.1f MB/s  (%.3f s, %zu files in place)\n", oursRate,
                    bestOurs, copied);
        std::printf("cp + sync:                %8.1f MB/s  (%.3f s)\n", cpRate, bestCp);
        std::printf("ratio transfer / cp:      %8.2f\n", oursRate / cpRate);
        std::printf("RESULT copy_verified %.1f MB/s (cp + sync %.1f MB/s, ratio %.2f)\n", oursRate, cpRate,
                    oursRate / cpRate);
    }

    gb_GUI.liste().clear();
    gb_GUI.freeCopyBuffer();
    setRequesterHook(nullptr);
    fs::remove_all(root);
    return ok ? 0 : 1;
}
