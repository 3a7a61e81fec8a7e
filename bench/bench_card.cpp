// A real card: the scan and the verified copy off a simulated memory card in a card reader,
// against what the card itself takes. The card is an ext4 image on a loop device (direct I/O,
// no second cache below it) whose reads the block I/O cgroup throttles to 90 MB/s and 1,500
// reads a second; this process runs inside that cgroup and the page cache is dropped before
// each measure. A second card is a FUSE source that serves one read at a time at 90 MB/s.
// Needs root (the loop device, the cgroup, the caches); elsewhere it says so and skips.
//  - the scan of 1,000 camera JPEGs (the corpus, over and over) against two floors on one
//    thread: each file's first 64 KiB, and each file read only up to the end of its EXIF block;
//  - the verified copy of 60 x 6 MiB through the transfer loop against reading the files once.
// Each scan figure also gives the card's reads per file (requests and KiB, from the loop
// device's counters). Arguments name the parts to run (scan, copy, fuse); none: all of them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QApplication>

#include "benchstats.h"
#include "exif/exif.h"
#include "ui/frame/requester.h"
#include "ui/prefs/myPrefs.h"
#include "ui/window/myGUI.h"

namespace fs = std::filesystem;

namespace {

const bench::OwnDataHome ownDataHome;

using Clock = std::chrono::steady_clock;
constexpr int PICTURES = 1000;
constexpr int BIG_FILES = 60;
constexpr size_t BIG_SIZE = 6u << 20;
constexpr int ROUNDS = 3;
constexpr long long RATE = 90000000;
constexpr int IOPS = 1500;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    out.flush();
    return bool(out);
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Also lets the throttle rest: a measure that ran at the limit leaves the throttle's time slice
// in debt, which the next measure would pay for if it started at once (the third of a round
// took 25 % longer than the same work as the second).
void dropCaches()
{
    sync();
    writeText("/proc/sys/vm/drop_caches", "3\n");
    usleep(300000);
}

// The cgroup this process is moved into, reads of device dev throttled; empty when none could be made.
std::string throttledCgroup(dev_t dev)
{
    const std::string devText = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    const std::string pid = std::to_string(getpid());
    const std::string v1 = "/sys/fs/cgroup/blkio/bf_bench_card_" + pid;
    if (fs::exists("/sys/fs/cgroup/blkio/blkio.throttle.read_bps_device") && mkdir(v1.c_str(), 0755) == 0) {
        if (writeText(v1 + "/blkio.throttle.read_bps_device", devText + " " + std::to_string(RATE) + "\n") &&
            writeText(v1 + "/blkio.throttle.read_iops_device", devText + " " + std::to_string(IOPS) + "\n") &&
            writeText(v1 + "/cgroup.procs", pid + "\n"))
            return v1;
        rmdir(v1.c_str());
        return {};
    }
    const std::string v2 = "/sys/fs/cgroup/bf_bench_card_" + pid;
    writeText("/sys/fs/cgroup/cgroup.subtree_control", "+io\n");
    if (mkdir(v2.c_str(), 0755) == 0) {
        if (writeText(v2 + "/io.max",
                      devText + " rbps=" + std::to_string(RATE) + " riops=" + std::to_string(IOPS) + "\n") &&
            writeText(v2 + "/cgroup.procs", pid + "\n"))
            return v2;
        rmdir(v2.c_str());
    }
    return {};
}

void leaveCgroup(const std::string& group)
{
    if (group.empty())
        return;
    const std::string parent = group.substr(0, group.rfind('/'));
    writeText(parent + "/cgroup.procs", std::to_string(getpid()) + "\n");
    rmdir(group.c_str());
}

// The loop device's read counters (/sys/block/loopN/stat): requests completed and 512-byte sectors.
struct DiskReads {
    long long requests = 0, sectors = 0;
};

DiskReads diskReads(const std::string& device)
{
    DiskReads r;
    std::ifstream in("/sys/block/" + fs::path(device).filename().string() + "/stat");
    long long merged = 0;
    in >> r.requests >> merged >> r.sectors;
    return r;
}

// What one measure read off the card: requests and KiB per picture.
struct PerFile {
    double requests = 0, kib = 0;
};

PerFile perFile(const DiskReads& before, const DiskReads& after)
{
    return {double(after.requests - before.requests) / PICTURES,
            double(after.sectors - before.sectors) / 2.0 / PICTURES};
}

struct Picture {
    std::string path;
    size_t exifEnd = 0; // the bytes up to the end of its EXIF block (its SOI and APP0 before it)
};

std::vector<Picture> makePictures(const fs::path& dir, const fs::path& corpus)
{
    std::vector<fs::path> sources;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(corpus, ec)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".jpg" || ext == ".JPG"))
            sources.push_back(e.path());
    }
    std::sort(sources.begin(), sources.end());
    std::vector<Picture> pictures;
    if (sources.empty())
        return pictures;
    fs::create_directories(dir);
    for (int i = 0; i < PICTURES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        Picture p{(dir / name).string()};
        fs::copy_file(sources[size_t(i) % sources.size()], p.path, fs::copy_options::overwrite_existing, ec);
        std::ifstream in(p.path, std::ios::binary);
        std::string head(200000, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(size_t(in.gcount()));
        const exif::Location at =
            exif::locate_exif(reinterpret_cast<const unsigned char*>(head.data()), head.size(), nullptr);
        p.exifEnd = at.kind == exif::Location::Found ? size_t(at.offset + at.length)
                                                     : std::min<size_t>(head.size(), 4096);
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// One thread, name order: open, read that many bytes (all of the head, or up to the EXIF end
// with read-ahead off), close.
double headFloor(const std::vector<Picture>& pictures, bool exifOnly)
{
    std::vector<char> buf(64 * 1024 + 65536 + 4096);
    const auto t0 = Clock::now();
    for (const Picture& p : pictures) {
        const int fd = open(p.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (exifOnly) {
            posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
            if (pread(fd, buf.data(), std::min(p.exifEnd, buf.size()), 0) < 0)
                std::perror("pread");
        } else if (read(fd, buf.data(), 64 * 1024) < 0) {
            std::perror("read");
        }
        struct stat st {};
        fstat(fd, &st);
        close(fd);
    }
    return secondsSince(t0);
}

double scanOnce(const std::string& dir)
{
    gb_GUI.FreigebenListe();
    const auto t0 = Clock::now();
    gb_GUI.ScanCamDrawer();
    const double s = secondsSince(t0);
    if (gb_GUI.liste().size() != size_t(PICTURES))
        std::printf("scan of %s: %zu entries of %d\n", dir.c_str(), gb_GUI.liste().size(), PICTURES);
    return s;
}

bool makeBigFiles(const fs::path& dir)
{
    fs::create_directories(dir);
    std::vector<unsigned char> bytes = bench::noiseBytes(BIG_SIZE);
    for (int i = 0; i < BIG_FILES; ++i) {
        std::memcpy(bytes.data(), &i, sizeof i);
        char name[32];
        std::snprintf(name, sizeof name, "MVI_%04d.JPG", i);
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            return false;
    }
    return true;
}

// Reading every file once, 1 MiB at a time: what the card takes.
double readAll(const fs::path& dir)
{
    std::vector<char> buf(1u << 20);
    const auto t0 = Clock::now();
    for (int i = 0; i < BIG_FILES; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MVI_%04d.JPG", i);
        const int fd = open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        while (read(fd, buf.data(), buf.size()) > 0) {
        }
        close(fd);
    }
    return secondsSince(t0);
}

double copyAll(const fs::path& cam, const fs::path& target)
{
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directories(target);
    gb_GUI.liste().clear();
    for (int i = 0; i < BIG_FILES; ++i) {
        auto entry = std::make_unique<PicEntry>();
        char name[32], dest[48];
        std::snprintf(name, sizeof name, "MVI_%04d.JPG", i);
        std::snprintf(dest, sizeof dest, "2025-12-24/ABC_%04d.JPG", i);
        entry->checked = true;
        entry->text[COL_NAME] = name;
        entry->text[COL_DEST] = dest;
        gb_GUI.liste().insertSorted(std::move(entry));
    }
    gb_GUI.setCamDrawer(cam.string());
    gb_GUI.setDownloadDrawer(target.string());
    sync();
    dropCaches();
    const auto t0 = Clock::now();
    const bool failed = gb_GUI.doLoop(LOOP_copy, BIG_FILES);
    const double s = secondsSince(t0);
    gb_GUI.liste().clear();
    return failed ? -1 : s;
}

} // namespace

int main(int argc, char** argv)
{
    const char* const partNames[] = {"scan", "copy", "fuse"};
    bool parts[3] = {argc <= 1, argc <= 1, argc <= 1};
    for (int i = 1; i < argc; ++i)
        for (int p = 0; p < 3; ++p)
            if (std::strcmp(argv[i], partNames[p]) == 0)
                parts[p] = true;
    const bool doScan = parts[0], doCopy = parts[1], doFuse = parts[2];
    if (geteuid() != 0) {
        std::printf("note: bench_card needs root (a loop device, a block I/O cgroup, dropping the page "
                    "cache); skipped\n");
        return 0;
    }
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::printf("note: no private mount namespace; skipped\n");
        return 0;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setRequesterHook([](unsigned long, const char*, const char*) -> unsigned long { return 0; });
    gb_Prefs.GetData()->prefix[0] = '\0';
    gb_Prefs.GetData()->offset = 0;

    char tmpl[] = "/var/tmp/bf_bench_card_XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path base(tmpl);
    const fs::path image = base / "card.img", card = base / "card", target = base / "target";
    fs::create_directories(card);
    const std::string loop =
        run("truncate -s 1200M '" + image.string() + "' && mkfs.ext4 -q -F '" + image.string() +
            "' && losetup --direct-io=on -f --show '" + image.string() + "'");
    struct stat st {};
    bool ok = !loop.empty() && stat(loop.c_str(), &st) == 0 &&
              mount(loop.c_str(), card.c_str(), "ext4", 0, nullptr) == 0;
    if (!ok) {
        std::printf("note: no loop device card (%s); skipped\n", loop.c_str());
        fs::remove_all(base);
        return 0;
    }
    const std::vector<Picture> pictures = makePictures(card / "DCIM" / "100CANON", BF_CORPUS_DIR "/jpeg");
    ok = !pictures.empty() && (!doCopy || makeBigFiles(card / "DCIM" / "101CANON"));
    const std::string group = ok ? throttledCgroup(st.st_rdev) : std::string();
    if (ok && group.empty())
        std::printf("note: no block I/O cgroup to throttle the card; unthrottled figures\n");
    if (ok && doScan) {
        const std::string pics = (card / "DCIM" / "100CANON").string();
        std::strncpy(gb_Prefs.GetData()->campath, pics.c_str(), sizeof gb_Prefs.GetData()->campath - 1);
        gb_GUI.setCamDrawer(pics);
        std::vector<double> scan, floor64, floorExif;
        PerFile ioScan, io64, ioExif; // the last round's
        for (int round = 0; round <= ROUNDS; ++round) {
            dropCaches();
            const DiskReads r0 = diskReads(loop);
            const double a = headFloor(pictures, false);
            const DiskReads r1 = diskReads(loop);
            dropCaches();
            const DiskReads r2 = diskReads(loop);
            const double b = headFloor(pictures, true);
            const DiskReads r3 = diskReads(loop);
            dropCaches();
            const DiskReads r4 = diskReads(loop);
            const double s = scanOnce(pics);
            const DiskReads r5 = diskReads(loop);
            io64 = perFile(r0, r1);
            ioExif = perFile(r2, r3);
            ioScan = perFile(r4, r5);
            if (round == 0)
                continue;
            floor64.push_back(a);
            floorExif.push_back(b);
            scan.push_back(s);
        }
        gb_GUI.FreigebenListe();
        const double s = bench::median(scan), a = bench::median(floor64), b = bench::median(floorExif);
        std::printf("card reads per picture: scan %.2f (%.1f KiB), 64 KiB heads %.2f (%.1f KiB), EXIF bytes "
                    "only %.2f (%.1f KiB)\n",
                    ioScan.requests, ioScan.kib, io64.requests, io64.kib, ioExif.requests, ioExif.kib);
        std::printf("scan rounds (ms):");
        for (double v : scan)
            std::printf(" %.0f", v * 1e3);
        std::printf("; EXIF floor rounds (ms):");
        for (double v : floorExif)
            std::printf(" %.0f", v * 1e3);
        std::printf("\n");
        std::printf(
            "RESULT card_scan_%d_jpegs %.0f ms (64 KiB heads %.0f ms, x%.2f; EXIF bytes only %.0f ms, "
            "x%.2f)\n",
            PICTURES, s * 1e3, a * 1e3, s / a, b * 1e3, s / b);
    }
    if (ok && (doCopy || doFuse)) {
        if (!gb_GUI.allocCopyBuffer()) {
            std::printf("no copy buffer\n");
            ok = false;
        }
        const fs::path big = card / "DCIM" / "101CANON";
        std::vector<double> reads, copies;
        for (int round = 0; ok && doCopy && round < ROUNDS; ++round) {
            dropCaches();
            reads.push_back(readAll(big));
            copies.push_back(copyAll(big, target));
            ok = copies.back() > 0;
        }
        if (ok && doCopy) {
            const double r = bench::median(reads), c = bench::median(copies);
            std::printf("RESULT card_copy_%dx6MiB %.2f s (reading the files off the card %.2f s, x%.3f)\n",
                        BIG_FILES, c, r, c / r);
        }
    }
    leaveCgroup(group);
#ifdef BF_BENCH_FUSECARD
    // The FUSE source: the same files from memory, one read at a time at 90 MB/s.
    if (ok && doFuse) {
        const fs::path backing = "/dev/shm/bf_bench_fuse_" + std::to_string(getpid());
        const fs::path mnt = base / "fuse";
        fs::create_directories(mnt);
        ok = makeBigFiles(backing);
        const pid_t pid = ok ? fork() : -1;
        if (pid == 0) {
            execl(BF_BENCH_FUSECARD, BF_BENCH_FUSECARD, "--rate", std::to_string(RATE).c_str(),
                  backing.c_str(), mnt.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; pid > 0 && i < 100 && !fs::exists(mnt / "MVI_0000.JPG"); ++i)
            usleep(50000);
        std::vector<double> reads, copies;
        for (int round = 0; pid > 0 && ok && round < ROUNDS; ++round) {
            dropCaches();
            reads.push_back(readAll(mnt));
            copies.push_back(copyAll(mnt, target));
            ok = copies.back() > 0;
        }
        if (ok && !copies.empty()) {
            const double r = bench::median(reads), c = bench::median(copies);
            std::printf(
                "RESULT card_copy_fuse_%dx6MiB %.2f s (reading the files through the source %.2f s, x%.3f)\n",
                BIG_FILES, c, r, c / r);
        }
        umount2(mnt.c_str(), MNT_DETACH);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(backing, ec);
    }
#endif
    gb_GUI.freeCopyBuffer();
    umount2(card.c_str(), MNT_DETACH);
    run("losetup -d '" + loop + "'");
    std::error_code ec;
    fs::remove_all(base, ec);
    setRequesterHook(nullptr);
    return ok ? 0 : 1;
}
