// Speed of the camera drawer scan on tmpfs drawers of small EXIF JPEGs, next to the I/O floor
// of the same drawer (list it, stat each file, read its first 64 KiB).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/magic.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include "frame/requester.h"
#include "gui/myGUI.h"
#include "prefs/myPrefs.h"

namespace {

std::string le16(uint16_t v)
{
    return {char(v & 0xFF), char(v >> 8)};
}
std::string le32(uint32_t v)
{
    return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16));
}

// IFD0 -> EXIF directory with DateTimeOriginal and the pixel dimensions.
std::string exifBlock()
{
    auto entry = [](uint16_t tag, uint16_t format, uint32_t count, uint32_t value) {
        return le16(tag) + le16(format) + le32(count) + le32(value);
    };
    const uint32_t exifIfd = 8 + 2 + 12 + 4;
    const uint32_t dateAt = exifIfd + 2 + 3 * 12 + 4;
    std::string b = std::string("Exif\0\0", 6) + "II" + le16(42) + le32(8);
    b += le16(1) + entry(0x8769, 4, 1, exifIfd) + le32(0);
    b += le16(3) + entry(0x9003, 2, 20, dateAt) + entry(0xA002, 4, 1, 4000) + entry(0xA003, 4, 1, 3000) +
         le32(0);
    b += std::string("2025:12:24 10:11:12\0", 20);
    return b;
}

// A real 64 x 48 JPEG with the EXIF block as APP1 after its APP0.
std::string smallJpeg()
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(0xFF806040);
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 50);
    std::string bytes(jpg.constData(), size_t(jpg.size()));
    if (bytes.size() < 6 || uint8_t(bytes[3]) != 0xE0)
        return {};
    size_t app0 = size_t(uint8_t(bytes[4])) << 8 | uint8_t(bytes[5]);
    std::string block = exifBlock();
    std::string app1 = "\xFF\xE1";
    app1 += char((block.size() + 2) >> 8);
    app1 += char((block.size() + 2) & 0xFF);
    bytes.insert(4 + app0, app1 + block);
    return bytes;
}

bool writeAll(const std::string& path, const std::string& bytes)
{
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    return ok;
}

// Files made in a shuffled order, so the listing order is not the name order.
bool makeDrawer(const std::string& dir, int count, const std::string& jpeg)
{
    if (mkdir(dir.c_str(), 0755) != 0)
        return false;
    std::vector<int> numbers(count);
    for (int i = 0; i < count; ++i)
        numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(4711));
    for (int n : numbers) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%05d.JPG", n);
        if (!writeAll(dir + name, jpeg))
            return false;
    }
    return true;
}

void removeDrawer(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (d) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                unlink((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

// What any scan has to pay: the listing, a stat and a read of the file head.
long ioFloor(const std::string& dir)
{
    static std::vector<char> buf(64 * 1024);
    long files = 0;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st {};
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY);
        if (fd >= 0) {
            if (read(fd, buf.data(), buf.size()) > 0)
                ++files;
            close(fd);
        }
    }
    closedir(d);
    return files;
}

double bestOf(int runs, const std::function<void()>& setup, const std::function<void()>& work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        setup();
        auto t0 = std::chrono::steady_clock::now();
        work();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const char* root = "/dev/shm";
    struct statfs fs {};
    if (statfs(root, &fs) != 0 || fs.f_type != TMPFS_MAGIC) {
        root = "/tmp";
        std::printf("note: /dev/shm is no tmpfs here, using /tmp\n");
    }
    char tmpl[64];
    std::snprintf(tmpl, sizeof tmpl, "%s/bf_bench_scan_XXXXXX", root);
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string base = tmpl;
    const std::string jpeg = smallJpeg();
    if (jpeg.empty()) {
        std::fprintf(stderr, "cannot make the JPEG\n");
        return 1;
    }

    unsigned long requesters = 0;
    setRequesterHook([&](unsigned long, const char*, const char*) -> unsigned long {
        ++requesters;
        return 0;
    });
    gb_Prefs.GetData()->prefix[0] = '\0';
    gb_Prefs.GetData()->offset = 0;

    std::printf("ScanCamDrawer on %s, %zu-byte JPEGs with EXIF, files made in shuffled order, best of 3\n",
                root, jpeg.size());
    std::printf("%8s %12s %12s %8s\n", "files", "floor ms", "scan ms", "ratio");
    double scan10k = 0, scan20k = 0, floor10k = 0, floor20k = 0;
    int status = 0;
    for (int count : {1000, 10000, 20000}) {
        const std::string dir = base + "/" + std::to_string(count);
        if (!makeDrawer(dir, count, jpeg)) {
            std::fprintf(stderr, "cannot make %s\n", dir.c_str());
            status = 1;
            break;
        }
        std::strncpy(gb_Prefs.GetData()->campath, dir.c_str(), sizeof gb_Prefs.GetData()->campath - 1);
        gb_GUI.setCamDrawer(dir);

        long seen = 0;
        double floorMs = bestOf(
            3, [] {}, [&] { seen = ioFloor(dir); });
        requesters = 0;
        double scanMs = bestOf(
            3, [] { gb_GUI.FreigebenListe(); }, [] { gb_GUI.ScanCamDrawer(); });
        if (seen != count || gb_GUI.liste().size() != size_t(count) || requesters != 0) {
            std::fprintf(stderr, "unexpected: %ld files read, %zu entries, %lu requesters\n", seen,
                         gb_GUI.liste().size(), requesters);
            status = 1;
        }
        gb_GUI.FreigebenListe();
        std::printf("%8d %12.1f %12.1f %8.2f\n", count, floorMs, scanMs, scanMs / floorMs);
        std::printf("RESULT scan_%d_files %.1f ms (I/O floor %.1f ms, ratio %.2f)\n", count, scanMs, floorMs,
                    scanMs / floorMs);
        if (count == 10000) {
            scan10k = scanMs;
            floor10k = floorMs;
        } else if (count == 20000) {
            scan20k = scanMs;
            floor20k = floorMs;
        }
        removeDrawer(dir);
    }
    if (scan10k > 0 && scan20k > 0)
        std::printf("growth 10000 -> 20000: scan x%.2f, floor x%.2f (x2.00 is linear)\n", scan20k / scan10k,
                    floor20k / floor10k);
    if (scan10k > 0 && scan20k > 0)
        std::printf("RESULT scan_growth_10k_to_20k x%.2f (floor x%.2f)\n", scan20k / scan10k,
                    floor20k / floor10k);
    setRequesterHook(nullptr);
    rmdir(base.c_str());
    return status;
}
