// Transfer speed onto a real disk: the verified copy of the transfer loop (temporary name,
// flush, read-back from the disk, rename) next to cp followed by sync, and next to the verify
// floor: cp + sync + a read-back of cp's copies with O_DIRECT, the least any copy that proves
// its bytes on the disk must pay. The same verified copy one file at a time (copyFile for
// each picture, nothing overlapped) shows what the loop's overlap gains. The camera's files
// lie on tmpfs; the copies go to a folder outside tmpfs (default /var/tmp, or the folder
// named as the first argument; a second argument gives the number of rounds). The measures
// alternate in each round; every figure is the median of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "benchstats.h"
#include "ui/frame/requester.h"
#include "ui/window/myGUI.h"

namespace fs = std::filesystem;

namespace {

const bench::OwnDataHome ownDataHome;

using bench::median;

// 6 MiB is 6291456 bytes, so the full 200 files take 1200 MiB for the camera and twice that on the
// disk.
constexpr size_t FILE_SIZE = 6u * 1024 * 1024;
constexpr int WANTED_FILES = 200;
constexpr int ROUNDS = 3;
// O_DIRECT wants transfer lengths that are multiples of the device's block size, which 1 MiB
// satisfies.
constexpr size_t DIRECT_BUFFER = 1u << 20;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Counts the blocks an unprivileged process may use, in units of f_frsize. A failed call gives 0,
// which main takes as no room.
unsigned long long freeBytes(const char* dir)
{
    struct statvfs sv {};
    if (statvfs(dir, &sv) != 0)
        return 0;
    return static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
}

// Reads triples such as "MemAvailable: 8000000 kB" and turns the kB into bytes. Later lines
// without a unit would put the triples out of step, but MemAvailable stands near the top, before
// them. Without that key the result is 0, and main then finds no room for files.
unsigned long long availableMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    unsigned long long value = 0;
    while (meminfo >> key >> value >> unit) {
        if (key == "MemAvailable:")
            return value * 1024;
    }
    return 0;
}

bool onTmpfs(const char* dir)
{
    struct statfs st {};
    return statfs(dir, &st) == 0 && st.f_type == TMPFS_MAGIC;
}

// Errors are ignored here; the checks after each copy catch a folder that cannot be used. The sync
// runs before the caller starts its clock, so that writing out the deletions is not charged to the
// next measure.
void emptyFolder(const fs::path& dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    sync();
}

// Reads every file of dir from the disk, past the page cache. False when a read fails.
bool readBackDirect(const fs::path& dir, bool& direct, long long& bytes)
{
    // O_DIRECT also needs an aligned buffer, which a plain vector does not promise. Memory from
    // posix_memalign is released with free, hence the deleter.
    void* raw = nullptr;
    if (posix_memalign(&raw, 4096, DIRECT_BUFFER) != 0)
        return false;
    std::unique_ptr<void, decltype(&free)> buf(raw, &free);
    for (const auto& e : fs::directory_iterator(dir)) {
        int fd = open(e.path().c_str(), O_RDONLY | O_DIRECT);
        // The flag is only ever cleared, so a single file that needed the fallback is enough for
        // the note in the report.
        if (fd < 0) {
            // A file system without O_DIRECT: drop the cache and read normally.
            direct = false;
            fd = open(e.path().c_str(), O_RDONLY);
            if (fd < 0)
                return false;
            // This drops only pages already written out. The sync at the end of the cp command has
            // to come first, or dirty pages would stay and be read from memory.
            posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        }
        for (;;) {
            // A 6 MiB file takes six full reads and a seventh that returns 0. The bytes are summed
            // over all files, so the caller can compare one total.
            ssize_t n = read(fd, buf.get(), DIRECT_BUFFER);
            if (n < 0) {
                close(fd);
                return false;
            }
            if (n == 0)
                break;
            bytes += n;
        }
        close(fd);
    }
    return true;
}

bool makeCamera(const fs::path& cam, int files)
{
    std::vector<unsigned char> bytes = bench::noiseBytes(FILE_SIZE);
    for (int i = 0; i < files; ++i) {
        std::memcpy(bytes.data(), &i, sizeof i);
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        std::ofstream out(cam / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    return true;
}

// Builds the list that doLoop works through. The names must match those of makeCamera: number 7 is
// IMG_0007.JPG and goes to 2025-12-24/ABC_0007.JPG. The list takes over each entry.
void listEntries(int files)
{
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
}

// Counts only regular files of the full size, so a file cut short is not taken for a copy. The
// contents are not compared. A folder that does not exist gives 0.
size_t countCopies(const fs::path& dir)
{
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file() && e.file_size() == FILE_SIZE)
            ++n;
    }
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const char* camBase = fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const char* diskBase = argc > 1 ? argv[1] : "/var/tmp";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : ROUNDS;
    if (onTmpfs(diskBase))
        std::printf("note: %s is a tmpfs; the figures are no disk figures\n", diskBase);

    // The camera's set in memory, two sets on the disk (ours and cp's).
    int files = WANTED_FILES;
    const unsigned long long reserve = 256ull << 20;
    // Files on a tmpfs occupy memory, so the free space there is not enough of a limit: at most
    // half of the available memory is used.
    const unsigned long long mem = std::min(freeBytes(camBase), availableMemory() / 2);
    const unsigned long long disk = freeBytes(diskBase);
    // The comparison comes first because the unsigned subtraction would wrap below the reserve.
    // With 1 GiB of memory, (1024 - 256) / 6 gives 128 files; with 2 GiB on the disk, which holds
    // two sets, (2048 - 256) / 12 gives 149.
    const int byMem = mem > reserve ? int((mem - reserve) / FILE_SIZE) : 0;
    const int byDisk = disk > reserve ? int((disk - reserve) / (2 * FILE_SIZE)) : 0;
    files = std::min({files, byMem, byDisk});
    if (files < WANTED_FILES)
        std::printf("note: room for %d files only (of %d)\n", files, WANTED_FILES);
    if (files < 1) {
        std::printf("not enough space for the benchmark\n");
        // Too little space is reported but does not count as a failed run.
        return 0;
    }

    char camTmpl[256], diskTmpl[256];
    std::snprintf(camTmpl, sizeof camTmpl, "%s/bildfuchs-bench-cam-XXXXXX", camBase);
    std::snprintf(diskTmpl, sizeof diskTmpl, "%s/bildfuchs-bench-XXXXXX", diskBase);
    // mkdtemp writes the final name over the X characters, so both templates must be writable
    // arrays.
    if (!mkdtemp(camTmpl) || !mkdtemp(diskTmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path cam(camTmpl), root(diskTmpl);
    const fs::path ours = root / "ours", viaCp = root / "cp";
    fs::create_directories(ours);
    fs::create_directories(viaCp);
    if (!makeCamera(cam, files)) {
        std::printf("cannot make the camera's files\n");
        fs::remove_all(cam);
        fs::remove_all(root);
        return 1;
    }

    // Requesters are printed and answered with 0, so none has to wait for a user.
    setRequesterHook([](unsigned long, const char* body, const char*) -> unsigned long {
        std::printf("requester: %s\n", body);
        return 0;
    });
    if (!gb_GUI.allocCopyBuffer()) {
        std::printf("no copy buffer\n");
        return 1;
    }
    listEntries(files);
    gb_GUI.setCamDrawer(cam.string());
    gb_GUI.setDownloadDrawer(ours.string());

    // The folders are quoted, but the pattern stays outside the quotes so that the shell expands
    // it. The sync belongs to the timed command, and && passes on a failure of cp.
    const std::string cpCommand = "cp -- '" + cam.string() + "'/*.JPG '" + viaCp.string() + "'/ && sync";
    std::vector<double> oursS, cpS, readS, singleS, gains;
    bool ok = true;
    bool direct = true;
    for (int round = 0; round < rounds && ok; ++round) {
        emptyFolder(viaCp);
        // The three runs each add exactly one time per call, even on failure, so the vectors stay
        // equally long. The folder is emptied here and in runSingle because both write to the same
        // place.
        auto runOurs = [&] {
            emptyFolder(ours);
            const auto t0 = Clock::now();
            // A true result from doLoop is treated as failure. The count of full-size copies is
            // checked as well, after the time has been taken.
            const bool failed = gb_GUI.doLoop(LOOP_copy, static_cast<unsigned long>(files));
            oursS.push_back(secondsSince(t0));
            if (failed || countCopies(ours / "2025-12-24") != size_t(files)) {
                std::printf("round %d: the transfer failed\n", round);
                ok = false;
            }
            // Outside the timed span: whatever is still unwritten goes to the disk now and does
            // not slow the next measure.
            sync();
        };
        auto runCp = [&] {
            auto t0 = Clock::now();
            const int rc = std::system(cpCommand.c_str());
            cpS.push_back(secondsSince(t0));
            long long bytes = 0;
            // The clock restarts, so the read-back has its own time and can be added to that of cp
            // for the verify floor.
            t0 = Clock::now();
            const bool read = readBackDirect(viaCp, direct, bytes);
            readS.push_back(secondsSince(t0));
            // For 200 files the total must be 1258291200 bytes; a missing or short copy shows up
            // here.
            if (rc != 0 || !read || bytes != static_cast<long long>(FILE_SIZE) * files) {
                std::printf("round %d: cp exit %d, %lld bytes read back\n", round, rc, bytes);
                ok = false;
            }
        };
        auto runSingle = [&] {
            emptyFolder(ours);
            // The date folder is made and synced before the clock starts, so the time covers only
            // the copies.
            fs::create_directories(ours / "2025-12-24");
            sync();
            const auto t0 = Clock::now();
            for (int i = 0; i < files && ok; ++i) {
                char name[32], target[48];
                std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
                std::snprintf(target, sizeof target, "2025-12-24/ABC_%04d.JPG", i);
                // The first failure ends the loop through its condition, and ok also stops the
                // rounds.
                ok = gb_GUI.CopyFile((cam / name).c_str(), (ours / target).c_str());
            }
            singleS.push_back(secondsSince(t0));
            if (!ok)
                std::printf("round %d: the copy one file at a time failed\n", round);
            sync();
        };
        // Every other round runs in reverse order, so that neither the loop nor the single copy
        // always has the earlier place. cp stays in the middle.
        if (round % 2 == 0) {
            runOurs();
            runCp();
            runSingle();
        } else {
            runSingle();
            runCp();
            runOurs();
        }
        // Both times come from the same round, so a drift of the disk between rounds matters less.
        // 2 s against 4 s gives 0.50, and a value below 1 means the loop was faster.
        gains.push_back(oursS.back() / singleS.back());
    }

    if (ok) {
        // Decimal megabytes: 200 files are about 1258.3 MB, although the file size is printed in
        // MiB.
        const double megabytes = static_cast<double>(FILE_SIZE) * files / 1e6;
        // The verify floor is the sum of two medians, not the median of the summed rounds.
        const double o = median(oursS), c = median(cpS), v = c + median(readS);
        std::printf("files: %d x %zu MiB, %s (tmpfs) to %s, median of %d rounds\n", files, FILE_SIZE >> 20,
                    camBase, diskBase, rounds);
        if (!direct)
            std::printf("note: no O_DIRECT on %s; the read-back dropped the cache instead\n", diskBase);
        std::printf("transfer loop (verified): %7.3f s  %8.1f MB/s\n", o, megabytes / o);
        const double one = median(singleS);
        std::printf(
            "one file at a time:       %7.3f s  %8.1f MB/s  (the loop: x%.2f of it, median of rounds)\n", one,
            megabytes / one, median(gains));
        std::printf("cp + sync:                %7.3f s  %8.1f MB/s\n", c, megabytes / c);
        std::printf("verify floor:             %7.3f s  %8.1f MB/s  (cp + sync + O_DIRECT read-back)\n", v,
                    megabytes / v);
        // The factors compare times, so smaller is better: 3 s against a floor of 4 s prints
        // x0.75.
        std::printf(
            "RESULT copy_verified %.1f MB/s (x%.2f the time of the verify floor %.1f MB/s, x%.2f of cp + "
            "sync %.1f MB/s)\n",
            megabytes / o, o / v, megabytes / v, o / c, megabytes / c);
    }

    gb_GUI.liste().clear();
    gb_GUI.freeCopyBuffer();
    setRequesterHook(nullptr);
    // With an error code, remove_all does not throw when a folder cannot be removed, and the exit
    // status still tells only whether the measures succeeded.
    std::error_code ec;
    fs::remove_all(cam, ec);
    fs::remove_all(root, ec);
    return ok ? 0 : 1;
}
