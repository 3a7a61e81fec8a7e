// Speed of the camera drawer scan on tmpfs drawers of small EXIF JPEGs, next to the I/O floor
// of the same drawer (list it, stat each file, read its first 64 KiB), in two forms:
//   - the scan function alone, without a window;
//   - what the user waits for: the real program, offscreen, from the mount of the camera to
//     the filled list attached to its view (window, model and view in place) and its rows
//     painted. The camera is a bind mount under a private media root, so the mount table's
//     notification starts it.
// Floor and scan rounds alternate; every figure is the median of the rounds. The floor is one
// thread's; a drawer that the scan reads on several threads also gets the floor's work spread
// over as many threads, for comparison.
// With --arrival-only the arrival path alone is measured, in more rounds, on the platform given
// (bench/x_arrival runs it on Xvfb with a window manager); its figures are named after it.
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/magic.h>
#include <memory>
#include <random>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QTreeView>

#include "benchstats.h"
#include "ui/frame/requester.h"
#include "ui/window/lazyicons.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "core/piclist/scanheads.h"
#include "ui/prefs/myPrefs.h"
#include "core/prefs/viewprefs.h"

namespace {

const bench::OwnDataHome ownDataHome;

using bench::median;

int ROUNDS = 5; // 15 with --arrival-only, whose rounds are short
// The drawer sizes; a run by hand may name others on the command line.
const int COUNTS[] = {1000, 10000, 20000, 50000};

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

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

// The same block with IFD1 behind IFD0, pointing at a thumbnail JPEG that ends the block.
std::string exifBlockWithThumbnail(const std::string& thumb)
{
    auto entry = [](uint16_t tag, uint16_t format, uint32_t count, uint32_t value) {
        return le16(tag) + le16(format) + le32(count) + le32(value);
    };
    const uint32_t exifIfd = 8 + 2 + 12 + 4;
    const uint32_t dateAt = exifIfd + 2 + 3 * 12 + 4;
    const uint32_t ifd1 = dateAt + 20;
    const uint32_t thumbAt = ifd1 + 2 + 2 * 12 + 4;
    std::string b = std::string("Exif\0\0", 6) + "II" + le16(42) + le32(8);
    b += le16(1) + entry(0x8769, 4, 1, exifIfd) + le32(ifd1);
    b += le16(3) + entry(0x9003, 2, 20, dateAt) + entry(0xA002, 4, 1, 4000) + entry(0xA003, 4, 1, 3000) +
         le32(0);
    b += std::string("2025:12:24 10:11:12\0", 20);
    b += le16(2) + entry(0x0201, 4, 1, thumbAt) + entry(0x0202, 4, 1, uint32_t(thumb.size())) + le32(0);
    return b + thumb;
}

// A 160 x 120 thumbnail, as cameras embed it.
std::string thumbnailJpeg()
{
    QImage img(160, 120, QImage::Format_RGB32);
    img.fill(0xFF406080);
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 75);
    return std::string(jpg.constData(), size_t(jpg.size()));
}

// A real 64 x 48 JPEG with the EXIF block as APP1 after its APP0.
std::string smallJpeg(const std::string& block = exifBlock())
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
    std::string app1 = "\xFF\xE1";
    app1 += char((block.size() + 2) >> 8);
    app1 += char((block.size() + 2) & 0xFF);
    bytes.insert(4 + app0, app1 + block);
    return bytes;
}

// The same JPEG with an ICC profile (APP2, the size of an sRGB profile) between APP0 and the
// EXIF APP1, as many phones write it.
std::string withIccProfile(const std::string& jpeg)
{
    if (jpeg.size() < 6)
        return {};
    const size_t app0 = size_t(uint8_t(jpeg[4])) << 8 | uint8_t(jpeg[5]);
    const std::string profile = std::string("ICC_PROFILE\0\1\1", 14) + std::string(3130, '\x42');
    std::string app2 = "\xFF\xE2";
    app2 += char((profile.size() + 2) >> 8);
    app2 += char((profile.size() + 2) & 0xFF);
    std::string bytes = jpeg;
    bytes.insert(4 + app0, app2 + profile);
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

// Files made in a shuffled order, so the listing order is not the name order. With every3rd,
// every third file (by number) is that JPEG instead.
bool makeDrawer(const std::string& dir, int count, const std::string& jpeg, const std::string& every3rd = {})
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
        if (!writeAll(dir + name, (n % 3 == 0 && !every3rd.empty()) ? every3rd : jpeg))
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

// How the floor looks at each listed file before reading its head.
enum class FloorLook {
    ByName,       // a stat of its name, then an open: what any scan has to pay
    ByDescriptor, // the scan's own form: the type from the listing (a file system that gives
                  // none: the open file's), the open file looked at,
                  // so that its name is looked up once (reported beside the floor)
};

// The listing, a look at each file and a read of its head: the files read.
long ioFloor(const std::string& dir, FloorLook look = FloorLook::ByName)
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
        if (look == FloorLook::ByName
                ? fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
                : e->d_type != DT_REG && e->d_type != DT_UNKNOWN)
            continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY);
        if (fd < 0)
            continue;
        const bool regular = look == FloorLook::ByName || (fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
        if (regular && read(fd, buf.data(), buf.size()) > 0)
            ++files;
        close(fd);
    }
    closedir(d);
    return files;
}

// The floor's work on threads threads, as the scan spreads it: the listing on one, then the look
// at each file and the read of its head taken by the threads in chunks of 32 of the listing.
// Not the floor (one thread): the bound for a scan that reads with that many.
long ioFloorOnThreads(const std::string& dir, size_t threads)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            names.emplace_back(e->d_name);
    const int at = dirfd(d);
    std::atomic<size_t> next{0};
    std::atomic<long> files{0};
    auto work = [&] {
        std::vector<char> buf(64 * 1024);
        for (;;) {
            const size_t first = next.fetch_add(32);
            if (first >= names.size())
                return;
            for (size_t i = first; i < std::min(names.size(), first + 32); ++i) {
                struct stat st {};
                if (fstatat(at, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                    continue;
                const int fd = openat(at, names[i].c_str(), O_RDONLY);
                if (fd < 0)
                    continue;
                if (read(fd, buf.data(), buf.size()) > 0)
                    files.fetch_add(1, std::memory_order_relaxed);
                close(fd);
            }
        }
    };
    {
        std::vector<std::jthread> pool;
        for (size_t t = 0; t < threads; ++t)
            pool.emplace_back(work);
    }
    closedir(d);
    return files.load();
}

// The time of a floor's run, which reads the files it returns the number of; ok is cleared
// when that is not the expected number.
template <typename Run>
double timed(const char* what, long expected, bool& ok, Run run)
{
    const auto t0 = Clock::now();
    const long seen = run();
    const double ms = msSince(t0);
    if (seen != expected) {
        std::fprintf(stderr, "%s read %ld files of %ld\n", what, seen, expected);
        ok = false;
    }
    return ms;
}

double timedFloorOnThreads(const std::string& dir, long expected, size_t threads, bool& ok)
{
    return timed("floor on threads", expected, ok, [&] { return ioFloorOnThreads(dir, threads); });
}

double timedFloor(const std::string& dir, long expected, bool& ok, FloorLook look = FloorLook::ByName)
{
    return timed("floor", expected, ok, [&] { return ioFloor(dir, look); });
}

bool enterMountNamespace(std::string& why)
{
    if (unshare(CLONE_NEWNS) != 0) {
        why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("making / private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

struct Case {
    int count = 0;
    std::string dir;
    std::vector<double> floorMs, scanMs, arrivalFloorMs, arrivalMs, descriptorFloorMs, threadsFloorMs;
    size_t threads = 0; // the scan's reading threads for this drawer (0: its own thread alone)
};

unsigned long g_requesters = 0;

// The scan function alone, no window: floor and scan rounds alternate (plus one warm-up each).
bool measureFunction(Case& c)
{
    bool ok = true;
    std::strncpy(gb_Prefs.GetData()->campath, c.dir.c_str(), sizeof gb_Prefs.GetData()->campath - 1);
    gb_GUI.setCamDrawer(c.dir);
    for (int round = 0; round <= ROUNDS; ++round) {
        const double floorMs = timedFloor(c.dir, c.count, ok);
        gb_GUI.FreigebenListe();
        g_requesters = 0;
        const auto t0 = Clock::now();
        gb_GUI.ScanCamDrawer();
        const double scanMs = msSince(t0);
        // then the floor in the scan's own form, after the scan, so that the pair above
        // alternates as before
        const double descriptorMs = timedFloor(c.dir, c.count, ok, FloorLook::ByDescriptor);
        c.threads = scanheads::threadsOfLastScan();
        const double threadsMs = c.threads > 0 ? timedFloorOnThreads(c.dir, c.count, c.threads, ok) : 0;
        if (gb_GUI.liste().size() != size_t(c.count) || g_requesters != 0) {
            std::fprintf(stderr, "scan: %zu entries of %d, %lu requesters\n", gb_GUI.liste().size(), c.count,
                         g_requesters);
            ok = false;
        }
        if (round == 0)
            continue; // warm-up
        c.floorMs.push_back(floorMs);
        c.descriptorFloorMs.push_back(descriptorMs);
        c.threadsFloorMs.push_back(threadsMs);
        c.scanMs.push_back(scanMs);
    }
    gb_GUI.FreigebenListe();
    return ok;
}

// Drives the running program through its steps: each step acts once and then waits until
// its condition holds, looked at whenever the program's loop is about to wait.
class Driver {
public:
    struct Step {
        std::function<void()> act;
        std::function<bool()> until;
    };

    void add(std::function<void()> act, std::function<bool()> until = {})
    {
        steps_.push_back({std::move(act), std::move(until)});
    }

    void start()
    {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                         &context_, [this] { poll(); });
        QTimer::singleShot(0, &context_, [this] { run(); });
    }

private:
    void poll()
    {
        if (scheduled_ || steps_.empty() || !acted_)
            return;
        if (steps_.front().until && !steps_.front().until())
            return;
        scheduled_ = true;
        QTimer::singleShot(0, &context_, [this] { run(); });
    }

    void run()
    {
        scheduled_ = false;
        while (!steps_.empty()) {
            Step& s = steps_.front();
            if (!acted_) {
                acted_ = true;
                if (s.act)
                    s.act();
            }
            if (s.until && !s.until())
                return;
            steps_.pop_front();
            acted_ = false;
        }
    }

    std::deque<Step> steps_;
    bool acted_ = false;
    bool scheduled_ = false;
    QObject context_;
};

// Notes when the list's rows are painted while the list holds the number of entries looked for:
// the user sees the filled list only then.
class FilledListPaint : public QObject {
public:
    void watch(QWidget* viewport) { viewport->installEventFilter(this); }
    void expect(size_t entries)
    {
        entries_ = entries;
        painted_ = false;
    }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && gb_GUI.model() && gb_GUI.model()->isAttached() &&
            gb_GUI.liste().size() == entries_)
            painted_ = true; // the paint runs right after this, before the loop waits again
        return false;
    }

private:
    size_t entries_ = 0;
    bool painted_ = false;
};

// The whole card: FOLDERS picture folders of FILES files each (DCIM/100TEST ...), the camera
// path naming the first; the floor is the one-thread floor of each folder in turn. Floor and
// scan alternate. Needs a private mount namespace (the card is a volume of its own).
constexpr int CARD_FOLDERS = 10;
constexpr int CARD_FILES = 1000;

bool measureWholeCard(const std::string& base, const std::string& jpeg, std::vector<double>& floorMs,
                      std::vector<double>& scanMs)
{
    const std::string media = base + "/cardmedia";
    const std::string card = media + "/CARD";
    mkdir(media.c_str(), 0755);
    mkdir(card.c_str(), 0755);
    if (mount("tmpfs", card.c_str(), "tmpfs", 0, "size=512m") != 0) {
        std::fprintf(stderr, "whole card: cannot mount a tmpfs: %s\n", std::strerror(errno));
        return false;
    }
    setenv("BILDFUCHS_MEDIA", media.c_str(), 1);
    bool ok = mkdir((card + "/DCIM").c_str(), 0755) == 0;
    std::vector<std::string> dirs;
    for (int f = 0; f < CARD_FOLDERS && ok; ++f) {
        dirs.push_back(card + "/DCIM/" + std::to_string(100 + f) + "TEST");
        ok = makeDrawer(dirs.back(), CARD_FILES, jpeg);
    }
    const std::string camPath = "CARD:DCIM/100TEST";
    std::strncpy(gb_Prefs.GetData()->campath, camPath.c_str(), sizeof gb_Prefs.GetData()->campath - 1);
    gb_GUI.setCamDrawer(camPath);
    for (int round = 0; round <= ROUNDS && ok; ++round) {
        const auto f0 = Clock::now();
        long files = 0;
        for (const std::string& d : dirs)
            files += ioFloor(d);
        const double floor = msSince(f0);
        gb_GUI.FreigebenListe();
        g_requesters = 0;
        const auto t0 = Clock::now();
        gb_GUI.ScanCamDrawer();
        const double scan = msSince(t0);
        const size_t want = size_t(CARD_FOLDERS) * CARD_FILES;
        if (files != long(want) || gb_GUI.liste().size() != want || g_requesters != 0) {
            std::fprintf(stderr, "whole card: floor %ld, scan %zu entries of %zu, %lu requesters\n", files,
                         gb_GUI.liste().size(), want, g_requesters);
            ok = false;
        }
        if (round == 0)
            continue; // warm-up
        floorMs.push_back(floor);
        scanMs.push_back(scan);
    }
    gb_GUI.FreigebenListe();
    umount2(card.c_str(), MNT_DETACH);
    rmdir(card.c_str());
    rmdir(media.c_str());
    unsetenv("BILDFUCHS_MEDIA");
    return ok;
}

// The real program's arrival path: rungui with a settings file naming the camera volume
// KAMERA; each count's drawer is bound as that volume in turn.
bool measureArrival(std::vector<Case>& cases, const std::string& base)
{
    const std::string media = base + "/media";
    const std::string cam = media + "/KAMERA";
    mkdir(media.c_str(), 0755);
    mkdir(cam.c_str(), 0755);
    setenv("BILDFUCHS_MEDIA", media.c_str(), 1);

    PrefsData* d = gb_Prefs.GetData();
    std::memset(d->campath, 0, sizeof d->campath);
    std::memset(d->downloadpath, 0, sizeof d->downloadpath);
    std::strcpy(d->campath, "KAMERA:");
    std::snprintf(d->downloadpath, sizeof d->downloadpath, "%s", base.c_str());
    d->select = SELECT_none;
    d->winpos = WINPOS_center;
    d->winsize = WINSIZE_auto;
    if (chdir(base.c_str()) != 0 || !gb_Prefs.Save()) {
        std::fprintf(stderr, "cannot write the settings file in %s\n", base.c_str());
        return false;
    }

    bool ok = true;
    bool mounted = false;
    Driver driver;
    FilledListPaint listPaint;
    driver.add([&] {
        QTreeView* view = gb_GUI.getWinObj() ? gb_GUI.getWinObj()->findChild<QTreeView*>() : nullptr;
        if (!view) {
            std::fprintf(stderr, "arrival: no list view\n");
            ok = false;
            gb_GUI.postInput({WinInput::CloseGadget});
            return;
        }
        listPaint.watch(view->viewport());
    });
    Clock::time_point t0;
    for (Case& c : cases) {
        for (int round = 0; round <= ROUNDS; ++round) {
            // The camera leaves; the list is emptied so that only this round's scan fills it.
            driver.add(
                [&] {
                    if (mounted && umount2(cam.c_str(), MNT_DETACH) != 0) {
                        std::perror("umount");
                        ok = false;
                    }
                    mounted = false;
                },
                [] { return !gb_GUI.isCamPresent(); });
            // The camera comes 30 ms after the list was emptied: the loop has finished what the
            // emptying asked for (the delayed layout and paint of the emptied list), as it has in
            // a program that has been waiting for the camera.
            auto idle = std::make_shared<bool>(false);
            driver.add(
                [&c, &ok, round, idle] {
                    gb_GUI.detachList();
                    gb_GUI.FreigebenListe();
                    gb_GUI.attachList(false);
                    const double floorMs = timedFloor(c.dir, c.count, ok);
                    if (round > 0)
                        c.arrivalFloorMs.push_back(floorMs);
                    g_requesters = 0;
                    *idle = false;
                    QTimer::singleShot(30, [idle] { *idle = true; });
                },
                [idle] { return *idle; });
            // The camera arrives: from the mount to the filled list attached to its view and
            // painted.
            driver.add(
                [&] {
                    listPaint.expect(size_t(c.count));
                    t0 = Clock::now();
                    if (mount(c.dir.c_str(), cam.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                        std::perror("mount --bind");
                        ok = false;
                        gb_GUI.postInput({WinInput::CloseGadget});
                    }
                    mounted = true;
                },
                [&c, &listPaint] {
                    return gb_GUI.isCamPresent() && gb_GUI.model() && gb_GUI.model()->isAttached() &&
                           gb_GUI.liste().size() == size_t(c.count) && listPaint.painted();
                });
            driver.add([&c, &ok, &t0, round] {
                const double ms = msSince(t0);
                if (!gb_GUI.getWin() || g_requesters != 0) {
                    std::fprintf(stderr, "arrival: window %s, %lu requesters\n",
                                 gb_GUI.getWin() ? "open" : "closed", g_requesters);
                    ok = false;
                }
                if (round > 0)
                    c.arrivalMs.push_back(ms);
            });
        }
    }
    driver.add([&] {
        if (mounted)
            umount2(cam.c_str(), MNT_DETACH);
        mounted = false;
    });
    driver.add([] { gb_GUI.postInput({WinInput::CloseGadget}); });
    driver.start();
    gb_GUI.rungui();
    if (mounted)
        umount2(cam.c_str(), MNT_DETACH);
    return ok;
}

// The drawer where every third JPEG has an ICC profile before its EXIF segment, next to the
// plain drawer of the same size: the walk over the extra segment must cost no more than its I/O.
void reportIcc(const std::vector<Case>& plain, const Case& icc)
{
    const double f = median(icc.floorMs), s = median(icc.scanMs);
    double plainRatio = 0;
    for (const Case& c : plain)
        if (c.count == icc.count)
            plainRatio = median(c.scanMs) / median(c.floorMs);
    std::printf("%8d %10.1f %10.1f %7.2f  (every third JPEG with APP2 before APP1)\n", icc.count, f, s,
                s / f);
    std::printf("RESULT scan_%d_files_app2_every_third %.1f ms (I/O floor %.1f ms, x%.2f; plain x%.2f)\n",
                icc.count, s, f, s / f, plainRatio);
}

double lowest(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double highest(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

void report(const std::vector<Case>& cases, bool arrival, bool scans)
{
    std::printf("\n%8s", "files");
    if (scans)
        std::printf(" %10s %10s %7s", "floor ms", "scan ms", "ratio");
    if (arrival)
        std::printf(" %10s %12s %7s", "floor ms", "arrival ms", "ratio");
    std::printf("\n");
    for (const Case& c : cases) {
        std::printf("%8d", c.count);
        if (scans) {
            const double f = median(c.floorMs), s = median(c.scanMs);
            std::printf(" %10.1f %10.1f %7.2f", f, s, s / f);
        }
        if (arrival) {
            const double af = median(c.arrivalFloorMs), a = median(c.arrivalMs);
            std::printf(" %10.1f %12.1f %7.2f", af, a, a / af);
        }
        std::printf("\n");
    }
    for (const Case& c : cases) {
        if (!scans)
            break;
        const double f = median(c.floorMs), s = median(c.scanMs), d = median(c.descriptorFloorMs);
        std::printf("RESULT scan_%d_files %.1f ms (I/O floor %.1f ms, x%.2f; the floor with the scan's "
                    "one lookup per file, openat + fstat: %.1f ms, x%.2f",
                    c.count, s, f, s / f, d, s / d);
        if (c.threads > 0) {
            const double t = median(c.threadsFloorMs);
            std::printf("; the floor on the scan's %zu reading threads: %.1f ms, x%.2f", c.threads, t, s / t);
        }
        std::printf(")\n");
    }
    if (arrival) {
        // offscreen is the plain row; another platform names its own (arrival_1000_files_xcb)
        const QString platform = QGuiApplication::platformName();
        const std::string on = platform == "offscreen" ? std::string() : "_" + platform.toStdString();
        for (const Case& c : cases) {
            const double f = median(c.arrivalFloorMs), a = median(c.arrivalMs);
            std::printf("RESULT arrival_%d_files%s %.1f ms (I/O floor %.1f ms, x%.2f; %zu rounds, "
                        "from %.1f to %.1f ms)\n",
                        c.count, on.c_str(), a, f, a / f, c.arrivalMs.size(), lowest(c.arrivalMs),
                        highest(c.arrivalMs));
        }
    }
    const Case* small = nullptr;
    const Case* large = nullptr;
    for (const Case& c : cases) {
        if (c.count == 10000)
            small = &c;
        if (c.count == 50000)
            large = &c;
    }
    if (!small || !large || !scans)
        return;
    const double floorGrowth = median(large->floorMs) / median(small->floorMs);
    const double scanGrowth = median(large->scanMs) / median(small->scanMs);
    std::printf("RESULT scan_growth_10k_to_50k x%.2f (floor x%.2f, x%.2f of it)\n", scanGrowth, floorGrowth,
                scanGrowth / floorGrowth);
    if (arrival) {
        const double af = median(large->arrivalFloorMs) / median(small->arrivalFloorMs);
        const double a = median(large->arrivalMs) / median(small->arrivalMs);
        std::printf("RESULT arrival_growth_10k_to_50k x%.2f (floor x%.2f, x%.2f of it)\n", a, af, a / af);
    }
}

void cleanUp(const std::vector<Case>& cases, const std::string& base)
{
    setRequesterHook(nullptr);
    for (const Case& c : cases)
        removeDrawer(c.dir);
    unlink((base + "/Bildfuchs.prefs").c_str());
    rmdir((base + "/media/KAMERA").c_str());
    rmdir((base + "/media").c_str());
    rmdir(base.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    bool arrivalOnly = false;
    for (int i = 1; i < argc; ++i)
        arrivalOnly = arrivalOnly || std::strcmp(argv[i], "--arrival-only") == 0;
    if (arrivalOnly)
        ROUNDS = 15;

    // Before any thread exists: the camera mounts stay in a namespace of our own.
    std::string why;
    const bool canMount = enterMountNamespace(why);

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(new LazyIconStyle); // the program's own style, as it starts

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

    setRequesterHook([](unsigned long, const char*, const char*) -> unsigned long {
        ++g_requesters;
        return 0;
    });
    gb_Prefs.GetData()->prefix[0] = '\0';
    gb_Prefs.GetData()->offset = 0;

    std::printf("ScanCamDrawer on %s, %zu-byte JPEGs with EXIF, files made in shuffled order;\n"
                "floor and scan alternate, median of %d rounds after a warm-up\n",
                root, jpeg.size(), ROUNDS);
    std::vector<int> counts(std::begin(COUNTS), std::end(COUNTS));
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--arrival-only") != 0)
                counts.push_back(std::max(1, std::atoi(argv[i])));
        if (counts.empty())
            counts.push_back(1000);
    }
    std::vector<Case> cases;
    bool ok = true;
    for (int count : counts) {
        Case c;
        c.count = count;
        c.dir = base + "/" + std::to_string(count);
        if (!makeDrawer(c.dir, count, jpeg)) {
            std::fprintf(stderr, "cannot make %s\n", c.dir.c_str());
            ok = false;
            break;
        }
        if (!arrivalOnly)
            ok = measureFunction(c) && ok;
        cases.push_back(std::move(c));
    }
    if (arrivalOnly) {
        bool arrival = false;
        if (!canMount)
            std::printf("note: no private mount namespace (%s); the arrival path is not measured\n",
                        why.c_str());
        else if (ok)
            arrival = ok = measureArrival(cases, base);
        report(cases, arrival, false);
        cleanUp(cases, base);
        return ok ? 0 : 1;
    }

    // The same files, every third with an ICC profile before its EXIF segment (function form).
    const bool has10k = std::find(counts.begin(), counts.end(), 10000) != counts.end();
    const int iccCount = has10k ? 10000 : counts.front();
    Case icc;
    icc.count = iccCount;
    icc.dir = base + "/icc" + std::to_string(iccCount);
    if (ok && !makeDrawer(icc.dir, iccCount, jpeg, withIccProfile(jpeg))) {
        std::fprintf(stderr, "cannot make %s\n", icc.dir.c_str());
        ok = false;
    }
    if (ok)
        ok = measureFunction(icc) && ok;

    // The same files carrying a 160 x 120 thumbnail in their EXIF block, scanned with the
    // thumbnails of the list off and on: the scan keeps only where each lies.
    Case thumbsOff, thumbsOn;
    thumbsOff.count = thumbsOn.count = iccCount;
    thumbsOff.dir = thumbsOn.dir = base + "/thumbs" + std::to_string(iccCount);
    const std::string withThumb = smallJpeg(exifBlockWithThumbnail(thumbnailJpeg()));
    if (ok && !makeDrawer(thumbsOff.dir, iccCount, withThumb)) {
        std::fprintf(stderr, "cannot make %s\n", thumbsOff.dir.c_str());
        ok = false;
    }
    if (ok) {
        gb_GUI.setThumbSize(ThumbSize::None, false);
        ok = measureFunction(thumbsOff) && ok;
        gb_GUI.setThumbSize(ThumbSize::Small, false);
        ok = measureFunction(thumbsOn) && ok;
    }

    std::vector<double> cardFloor, cardScan;
    bool card = false;
    if (canMount && ok) {
        card = measureWholeCard(base, jpeg, cardFloor, cardScan);
        ok = card && ok;
    }

    bool arrival = false;
    if (!canMount) {
        std::printf("note: no private mount namespace (%s); the arrival path is not measured\n", why.c_str());
    } else if (ok) {
        arrival = measureArrival(cases, base);
        ok = arrival && ok;
    }
    report(cases, arrival, true);
    if (!icc.scanMs.empty())
        reportIcc(cases, icc);
    if (!thumbsOn.scanMs.empty()) {
        const double offRatio = median(thumbsOff.scanMs) / median(thumbsOff.floorMs);
        const double onRatio = median(thumbsOn.scanMs) / median(thumbsOn.floorMs);
        std::printf("RESULT scan_%d_files_thumbnails_on %.1f ms (I/O floor %.1f ms, x%.2f; off x%.2f)\n",
                    thumbsOn.count, median(thumbsOn.scanMs), median(thumbsOn.floorMs), onRatio, offRatio);
    }

    if (card)
        std::printf(
            "RESULT scan_whole_card_%dx%d_files %.1f ms (I/O floor of the same folders %.1f ms, x%.2f)\n",
            CARD_FOLDERS, CARD_FILES, median(cardScan), median(cardFloor),
            median(cardScan) / median(cardFloor));

    removeDrawer(icc.dir);
    removeDrawer(thumbsOff.dir);
    cleanUp(cases, base);
    return ok ? 0 : 1;
}
