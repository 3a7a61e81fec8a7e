// The camera drawer scan on real drawers: dates, sizes, requesters, order and the date texts.
#include <algorithm>
#include <new>
#include <functional>
#include <cstdlib>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/frame/catalog.h"
#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "core/frame/texts.h"
#include "ui/window/mainwindow.h"
#include "ui/window/myGUI.h"
#include "ui/piclist/piclistmodel.h"
#include "platform/dirlist.h"
#include "platform/faultseam.h"
#include "ui/prefs/myPrefs.h"
#include "core/prefs/viewprefs.h"
#include "support/corpus.h"
#include "support/testsupport.h"
#include "testconfig.h"
#include "support/allocationhooks.h"
#include "support/faultinjector.h"
#include "exif/blockbuilder.h"
#include "exif/rawmeta.h"
#include "core/piclist/scanheads.h"
#include "thumbs/thumbnail.h"
#include "thumbs/thumbnailloader.h"
#include "support/jpegmaker.h"
#include "ui/viewer/stdoutcapture.h"

using piclisttest::exifBlock;
using piclisttest::jpegWithExif;

using testsupport::allocationsOf;

namespace {

// Noon of the local day `days` from today.
time_t localNoon(int days)
{
    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    tm.tm_mday += days;
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

time_t localNoonOf(int y, int m, int d)
{
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

std::string dayText(time_t t)
{
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

bool setMtime(const std::string& path, time_t t)
{
    struct timespec times[2] = {{t, 0}, {t, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

void setCamera(const std::string& drawer)
{
    PrefsData* p = gb_Prefs.GetData();
    std::memset(p->campath, 0, sizeof p->campath);
    std::strncpy(p->campath, drawer.c_str(), sizeof p->campath - 1);
    gb_GUI.setCamDrawer(drawer);
}

const PicEntry* findEntry(const char* name)
{
    const BilderListe& l = gb_GUI.liste();
    for (size_t i = 0; i < l.size(); ++i)
        if (l.at(i)->text[COL_NAME] == name)
            return l.at(i);
    return nullptr;
}

std::string exifReadText(const std::string& path)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, tx(STR_TX_ErrReadExif), path.c_str());
    return buf;
}

// The texts of the requesters seen, in any order.
std::multiset<std::string> bodiesOf(const testsupport::RequesterRecorder& rec)
{
    const std::vector<std::string> all = rec.bodies();
    return {all.begin(), all.end()};
}

platform::DateStamp stampOf(int y, unsigned m, unsigned d, long minute)
{
    using namespace std::chrono;
    auto days = sys_days{year{y} / month{m} / day{d}} - sys_days{year{1978} / January / 1};
    return {static_cast<long>(days.count()), minute, 0};
}

// Segments of padding (APP2, payload bytes of 0x55) put right after the APP0 of a JPEG file,
// in front of its EXIF block, to move the block towards or past the end of the head that the
// scan reads at once.
std::string withPadding(std::string jpeg, const std::vector<size_t>& payloads)
{
    const size_t app0 = size_t((unsigned char)jpeg[4]) << 8 | (unsigned char)jpeg[5];
    std::string pad;
    for (size_t n : payloads) {
        pad += "\xFF\xE2";
        pad += char((n + 2) >> 8);
        pad += char((n + 2) & 0xFF);
        pad += std::string(n, '\x55');
    }
    jpeg.insert(4 + app0, pad);
    return jpeg;
}

} // namespace

// What a progress bar shows each time it is painted.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QProgressBar* bar) : bar_(bar) { bar_->installEventFilter(this); }
    ~PaintRecorder() override { bar_->removeEventFilter(this); }
    QStringList formats;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            formats << bar_->format();
        return false;
    }

private:
    QProgressBar* bar_;
};

namespace {

// count copies of the sample JPEG in dir, named by nameForm ("/IMG_%04d.JPG") with 0, 1, ...
bool writeJpegs(const std::string& dir, const QString& nameForm, int count)
{
    const std::string jpeg = piclisttest::sampleJpeg();
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, qPrintable(nameForm), i);
        if (!testsupport::writeFile(dir + name, jpeg))
            return false;
    }
    return true;
}

// The allocations of a scan of the camera drawer after the first one, which makes the
// buffers kept from scan to scan; the list is left empty.
long allocationsOfLaterScan()
{
    gb_GUI.ScanCamDrawer();
    gb_GUI.FreigebenListe();
    const long count = allocationsOf([] { gb_GUI.ScanCamDrawer(); });
    gb_GUI.FreigebenListe();
    return count;
}

// A scan of the camera drawer whose nth allocation fails: whether it listed every file, whether
// an exception escaped it, and whether the allocation was made at all.
struct FailedScan {
    bool listed = false;
    bool escaped = false;
    bool failed = false;
};
FailedScan scanFailingAllocation(int n)
{
    FailedScan scan;
    testsupport::failNextNew = n;
    try {
        scan.listed = gb_GUI.ScanCamDrawer();
    } catch (...) {
        scan.escaped = true;
    }
    scan.failed = testsupport::failNextNew == 0;
    testsupport::failNextNew = 0;
    return scan;
}

// The scan of drawer d (count files, none with EXIF data) lists them in the order of a
// stable sort of the listing by name, case ignored, and reads them in that order.
void expectStableNameOrder(const std::string& d, size_t count)
{
    std::vector<std::string> listing;
    platform::DirContext dir;
    QVERIFY(dir.open(d.c_str()));
    platform::ExamineData ed;
    while (dir.next(ed))
        listing.push_back(ed.name);
    QCOMPARE(listing.size(), count);
    std::stable_sort(listing.begin(), listing.end(), [](const std::string& a, const std::string& b) {
        return Stricmp(a.c_str(), b.c_str()) < 0;
    });

    setCamera(d);
    std::vector<std::string> asked;
    setRequesterHook([&](unsigned long, const char* body, const char*) -> unsigned long {
        asked.push_back(body);
        return 1; // "Ok"
    });
    const bool ok = gb_GUI.ScanCamDrawer();
    setRequesterHook(nullptr);
    QVERIFY(ok);
    QCOMPARE(gb_GUI.liste().size(), listing.size());
    for (size_t i = 0; i < listing.size(); ++i)
        QCOMPARE(gb_GUI.liste().at(i)->text[COL_NAME], listing[i]);
    // and the files are read in that order: their requesters come in it
    QCOMPARE(asked.size(), count);
    for (size_t i = 0; i < listing.size(); ++i)
        QCOMPARE(asked[i], exifReadText(d + "/" + listing[i]));
}

// What a scan of the camera drawer gave: whether it listed every file, each entry with all its
// texts and its thumbnail's place, and each requester with its buttons, in their order.
struct ScanOutcome {
    bool listed = false;
    std::vector<std::string> entries;
    std::vector<std::string> requesters;
};

// Each entry of the list with all its texts and its thumbnail's place, one line each.
std::vector<std::string> entryLines()
{
    std::vector<std::string> lines;
    const BilderListe& l = gb_GUI.liste();
    for (size_t i = 0; i < l.size(); ++i) {
        const PicEntry& e = *l.at(i);
        std::string line;
        for (int c = COL_DATE; c <= COL_FSIZE; ++c)
            line += e.text[c] + "|";
        line += e.datedrawer + "|" + std::to_string(e.thumb.offset) + "+" + std::to_string(e.thumb.length) +
                "@" + std::to_string(e.thumb.orientation) + (e.checked ? " ticked" : "");
        lines.push_back(line);
    }
    return lines;
}

// The scan of the camera drawer with the requesters answered as given, its heads read on its
// own thread (oneThread) or as the drawer's size asks; the list is left empty.
ScanOutcome scanOutcome(const std::vector<unsigned long>& answers, bool oneThread)
{
    gb_GUI.FreigebenListe();
    testsupport::RequesterRecorder rec;
    rec.answers = answers;
    scanheads::readOnOneThread(oneThread);
    ScanOutcome out;
    out.listed = gb_GUI.ScanCamDrawer();
    scanheads::readOnOneThread(false);
    out.entries = entryLines();
    for (const auto& r : rec.seen)
        out.requesters.push_back(std::to_string(r.kind) + "|" + r.body + "|" + r.buttons);
    gb_GUI.FreigebenListe();
    return out;
}

// True when this machine reads a large drawer's heads on several threads.
bool severalThreads()
{
    return std::thread::hardware_concurrency() > 1;
}

// The scan of the camera drawer on one thread and on several give the same outcome; the
// second one did use several.
void expectSameOutcome(const std::vector<unsigned long>& answers)
{
    const ScanOutcome serial = scanOutcome(answers, true);
    QCOMPARE(scanheads::threadsOfLastScan(), size_t(0));
    const ScanOutcome parallel = scanOutcome(answers, false);
    QVERIFY(scanheads::threadsOfLastScan() > 0);
    QCOMPARE(parallel.listed, serial.listed);
    QCOMPARE(parallel.entries.size(), serial.entries.size());
    for (size_t i = 0; i < serial.entries.size(); ++i)
        QCOMPARE(parallel.entries[i], serial.entries[i]);
    QCOMPARE(parallel.requesters, serial.requesters);
}

// The threads this program runs now.
int threadsNow()
{
    const QStringList lines = QString::fromStdString(testsupport::readFile("/proc/self/status")).split('\n');
    for (const QString& line : lines)
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return 0;
}

// What a large drawer holds besides its plain JPEGs.
enum DrawerParts : int {
    CaseTwins = 1,    // names equal but for case
    WithoutExif = 2,  // files without EXIF data among the pictures
    OtherFormats = 4, // a PNG, a video, RAW and HEIC files
    Unopenable = 8,   // files of mode 000 (only an unprivileged user cannot open them)
    NoPlainFiles = 16 // a FIFO, a symbolic link, a subfolder
};

// Fills d with count JPEGs (sizes and dates of several kinds, some without pixel dimensions)
// and the parts asked for, made in a shuffled order so that the listing is in no name order.
bool makeLargeDrawer(const std::string& d, int count, int parts)
{
    std::mt19937 rng(20261220);
    std::vector<std::function<bool()>> makers;
    for (int i = 0; i < count; ++i) {
        const uint32_t w = (i % 7 == 0) ? 0 : 640 + uint32_t(i), h = (i % 7 == 0) ? 0 : 480;
        char name[32];
        std::snprintf(name, sizeof name, "%s_%04d.JPG", i % 3 ? "IMG" : "DSC", i);
        const std::string path = d + "/" + name;
        const time_t mtime = localNoon(-(i % 5));
        makers.push_back([=] {
            return testsupport::writeFile(path,
                                          jpegWithExif(16, 12, exifBlock("2025:12:24 10:11:12", w, h))) &&
                   setMtime(path, mtime);
        });
    }
    if (parts & CaseTwins)
        for (const char* name : {"img_0001.JPG", "Img_0001.jpg", "dsc_0003.jpg", "IMG_0004.jpg"})
            makers.push_back(
                [=] { return testsupport::writeFile(d + "/" + name, piclisttest::sampleJpeg()); });
    if (parts & WithoutExif)
        for (int i = 0; i < count; i += 37)
            makers.push_back(
                [=] { return testsupport::writeFile(d + "/IMG_" + std::to_string(i) + "x.JPG", "x"); });
    if (parts & OtherFormats) {
        makers.push_back([=] {
            return QImage(3, 2, QImage::Format_RGB32).save(QString::fromStdString(d + "/PIC.PNG"), "PNG");
        });
        makers.push_back([=] { return testsupport::writeFile(d + "/MVI_0100.MOV", std::string(1000, 'v')); });
        for (const char* f : {"nikon_d7500.NEF", "iphone12.HEIC", "truncated_inside_ifd0.NEF"})
            makers.push_back([=] {
                return QFile::copy(QString(BF_TEST_DATA_DIR) + "/raw/" + f,
                                   QString::fromStdString(d + "/" + f));
            });
    }
    if (parts & Unopenable)
        for (int i = 5; i < count; i += 101)
            makers.push_back([=] {
                const std::string path = d + "/IMG_" + std::to_string(i) + "s.JPG";
                return testsupport::writeFile(path, piclisttest::sampleJpeg()) &&
                       ::chmod(path.c_str(), 0) == 0;
            });
    if (parts & NoPlainFiles) {
        makers.push_back([=] { return ::mkfifo((d + "/IMG_0010.FIFO").c_str(), 0644) == 0; });
        makers.push_back([=] { return ::symlink("IMG_0001.JPG", (d + "/IMG_0011.LNK").c_str()) == 0; });
        makers.push_back([=] { return QDir().mkdir(QString::fromStdString(d + "/IMG_0012.DIR")); });
    }
    std::shuffle(makers.begin(), makers.end(), rng);
    return std::all_of(makers.begin(), makers.end(), [](const auto& make) { return make(); });
}

// The descriptors of this program that lead to folder or into it, as "fd -> target".
std::vector<std::string> descriptorsInto(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(fd.path(), unreadable).string();
        if (!unreadable && (target == folder || target.rfind(folder + "/", 0) == 0))
            found.push_back(fd.path().filename().string() + " -> " + target);
    }
    return found;
}

// A video without EXIF data: every scan asks about it.
const std::string VIDEO = std::string("\0\0\0\x14"
                                      "ftypqt  ",
                                      12) +
                          std::string(1000, 'v');

// Fills d with count JPEGs (IMG_0000.JPG ...) and three videos: the first file of the name order,
// one after IMG_0003.JPG and the last one.
bool makeDrawerWithVideos(const std::string& d, int count)
{
    if (!writeJpegs(d, QStringLiteral("/IMG_%04d.JPG"), count))
        return false;
    for (const char* name : {"/AAA_0001.MOV", "/IMG_0003x.MOV", "/ZZZ_9999.MOV"})
        if (!testsupport::writeFile(d + name, VIDEO))
            return false;
    return true;
}

// Opens the FIFO at path for writing when the scan has not ended after a while: a scan that
// waits in the FIFO's open for a writer then goes on, and the test fails instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string path) : path_(std::move(path)), thread_([this] { watch(); }) {}
    ~FifoWatchdog() { finish(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;
    // Ends the watch; true when it had to open the FIFO (someone waited in its open).
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return released_;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ended_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) {
            // Without blocking: this succeeds only while a reader has the FIFO open.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released_ = true;
                ::close(fd);
            }
        }
    }
    std::string path_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool released_ = false;
    std::thread thread_;
};

// The bytes the scan reads from a file at once.
constexpr size_t FIRST_READ = scanheads::FirstRead::START;
// What it read at once before, where blocks are as long as they are in camera files.
constexpr size_t FORMER_FIRST_READ = 64 * 1024;

// The sample JPEG with its EXIF block (APP1) moved by a padding segment so that the APP1
// header starts at headerAt; the block ends at headerAt + 4 + block.size().
std::string withBlockAt(size_t headerAt, const std::string& block)
{
    const std::string jpeg = jpegWithExif(64, 48, block);
    const size_t app0 = size_t((unsigned char)jpeg[4]) << 8 | (unsigned char)jpeg[5];
    const size_t before = 4 + app0; // SOI and APP0
    if (headerAt == before)
        return jpeg;
    if (headerAt < before + 4)
        return {};
    return withPadding(jpeg, {headerAt - before - 4});
}
// The test block with fill bytes before its date text, which then ends the block: the scan
// decodes the date (it traces it), so it needs the block up to its end.
std::string blockWithLateDate(size_t fill)
{
    const std::string date = "2025:12:24 10:11:12";
    std::string block = exifBlock(date, 4000, 3000);
    const size_t dateAt = block.size() - date.size() - 1;
    block.insert(dateAt, std::string(fill, '\0'));
    const size_t dateEntryValue = 6 + 8 + 2 + 12 + 4 + 2 + 8; // TIFF offsets count from block byte 6
    block.replace(dateEntryValue, 4, piclisttest::le32(uint32_t(dateAt + fill - 6)));
    return block;
}

// A block with the pixel dimensions and a thumbnail of thumbBytes bytes (not a picture: the
// scan only places it), which ends the block.
std::string blockWithThumbnail(size_t thumbBytes)
{
    using exiftest::Dir;
    return exiftest::BlockBuilder(exif::LittleEndian)
        .longs(Dir::Exif, 0xA002, {4000})
        .longs(Dir::Exif, 0xA003, {3000})
        .thumbnail("\xFF\xD8" + std::string(thumbBytes - 4, '\x11') + "\xFF\xD9")
        .build();
}

} // namespace

class TestPiclistScan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { rawmeta::useModule(BF_RAWMETA_MODULE); }
    void init()
    {
        gb_GUI.FreigebenListe();
        // These tests read the camera path's own folder, every plain file of it; the whole
        // card's scan has tests of its own (test_piclist_card).
        gb_GUI.setWholeCard(false);
        gb_Catalog = nullptr;
        PrefsData* p = gb_Prefs.GetData();
        std::memset(p->prefix, 0, sizeof p->prefix);
        p->offset = 0;
    }
    void cleanup()
    {
        gb_GUI.FreigebenListe();
        gb_Catalog = nullptr;
    }

    void getDateStr_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first day") << 1978 << 1 << 1 << "1978-01-01";
        QTest::newRow("1978 end") << 1978 << 12 << 31 << "1978-12-31";
        QTest::newRow("1980") << 1980 << 1 << 1 << "1980-01-01";
        QTest::newRow("leap day 1980") << 1980 << 2 << 29 << "1980-02-29";
        QTest::newRow("1999 end") << 1999 << 12 << 31 << "1999-12-31";
        QTest::newRow("2000 start") << 2000 << 1 << 1 << "2000-01-01";
        QTest::newRow("leap day 2000") << 2000 << 2 << 29 << "2000-02-29";
        QTest::newRow("after leap day 2000") << 2000 << 3 << 1 << "2000-03-01";
        QTest::newRow("leap day 2024") << 2024 << 2 << 29 << "2024-02-29";
        QTest::newRow("christmas eve") << 2025 << 12 << 24 << "2025-12-24";
        QTest::newRow("2099 end") << 2099 << 12 << 31 << "2099-12-31";
        QTest::newRow("2100 is no leap year") << 2100 << 3 << 1 << "2100-03-01";
    }
    void getDateStr()
    {
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QFETCH(QString, expected);
        for (long minute : {0L, 23 * 60L + 59}) {
            platform::DateStamp ds = stampOf(y, unsigned(m), unsigned(d), minute);
            QCOMPARE(QString::fromUtf8(gb_GUI.GetDateStr(&ds)), expected);
        }
        // The 1978 day count goes one day further at the end of the day.
        platform::DateStamp next = stampOf(y, unsigned(m), unsigned(d), 0);
        ++next.ds_Days;
        QVERIFY(QString::fromUtf8(gb_GUI.GetDateStr(&next)) > expected);
    }

    void getBildDatum_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("size");
        auto jpeg = [](const std::string& dto, uint32_t w, uint32_t h) {
            std::string b = jpegWithExif(16, 12, exifBlock(dto, w, h));
            return QByteArray(b.data(), qsizetype(b.size()));
        };
        QTest::newRow("exif") << jpeg("2025:12:24 10:11:12", 4000, 3000) << 1 << "2025-12-24"
                              << "4000 x 3000";
        QTest::newRow("no pixel dimensions") << jpeg("2025:12:24 10:11:12", 0, 0) << 1 << "2025-12-24"
                                             << "0 x 0";
        QTest::newRow("short date text") << jpeg("2025", 1, 2) << 1 << "2025"
                                         << "1 x 2";
        QTest::newRow("empty date text") << jpeg("", 1, 2) << 1 << ""
                                         << "1 x 2";
        QTest::newRow("date text of 6") << jpeg("2025:1", 1, 2) << 1 << "2025-1"
                                        << "1 x 2";
        QTest::newRow("wide size cut to 14") << jpeg("2025:12:24", 1234567, 7654321) << 1 << "2025-12-24"
                                             << "1234567 x 7654";
        std::string noExif = jpegWithExif(4, 4, std::string("Exif\0\0XX", 8) + std::string(20, '\0'));
        QTest::newRow("undecodable block")
            << QByteArray(noExif.data(), qsizetype(noExif.size())) << -2 << "keep"
            << "keep";
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n", 8) << -1 << "keep"
                                    << "keep";
        QTest::newRow("empty file") << QByteArray() << -1 << "keep"
                                    << "keep";
    }
    void getBildDatum()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(QString, date);
        QFETCH(QString, size);
        QTemporaryDir dir;
        std::string path = dir.filePath("IMG_0001.JPG").toStdString();
        QVERIFY(testsupport::writeFile(path, bytes.toStdString()));
        char datebuf[11] = "keep";
        char sizebuf[15] = "keep";
        QCOMPARE(gb_GUI.getBildDatum(path.c_str(), datebuf, sizebuf), result);
        QCOMPARE(QString::fromUtf8(datebuf), date);
        QCOMPARE(QString::fromUtf8(sizebuf), size);
    }

    void pictureSizeFromHeader()
    {
        QTemporaryDir dir;
        std::string png = dir.filePath("PIC.PNG").toStdString();
        QVERIFY(QImage(3, 2, QImage::Format_RGB32).save(QString::fromStdString(png), "PNG"));
        char sizebuf[15] = "keep";
        gb_GUI.holeBildgroesseUeberDatatype(png.c_str(), sizebuf);
        QCOMPARE(QString::fromUtf8(sizebuf), QString("3 x 2"));
        std::string mov = dir.filePath("MVI_0001.MOV").toStdString();
        QVERIFY(testsupport::writeFile(mov, std::string("\0\0\0\x14"
                                                        "ftypqt  ",
                                                        12) +
                                                std::string(500, 'x')));
        std::strcpy(sizebuf, "keep");
        gb_GUI.holeBildgroesseUeberDatatype(mov.c_str(), sizebuf);
        QCOMPARE(QString::fromUtf8(sizebuf), QString("keep"));
        gb_GUI.holeBildgroesseUeberDatatype(dir.filePath("missing.png").toUtf8().constData(), sizebuf);
        QCOMPARE(QString::fromUtf8(sizebuf), QString("keep"));
    }

    void scanDrawer()
    {
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        auto file = [&](const char* name) { return d + "/" + name; };
        auto jpeg = [&](const char* name, uint32_t w, uint32_t h, time_t mtime) {
            std::string bytes = jpegWithExif(16, 12, exifBlock("2011:01:13 14:33:39", w, h));
            QVERIFY(!bytes.empty());
            QVERIFY(testsupport::writeFile(file(name), bytes));
            QVERIFY(setMtime(file(name), mtime));
        };
        const time_t today = localNoon(0), yesterday = localNoon(-1);
        jpeg("IMG_0001.JPG", 4000, 3000, today);
        jpeg("IMG_0002.JPG", 0, 0, yesterday); // no pixel dimensions in the EXIF block
        jpeg("img_0003.jpg", 640, 480, localNoonOf(2020, 5, 17));
        jpeg("IMG_0004.JPG", 640, 480, localNoonOf(2090, 1, 1));
        jpeg("IMG_0005.JPG", 640, 480, localNoonOf(1980, 1, 1));
        jpeg("IMG_0006.JPG", 640, 480, localNoon(-2));
        jpeg("IMG_0007.JPG", 640, 480, localNoon(1));
        QVERIFY(QImage(3, 2, QImage::Format_RGB32).save(QString::fromStdString(file("PIC.PNG")), "PNG"));
        QVERIFY(setMtime(file("PIC.PNG"), today));
        QVERIFY(testsupport::writeFile(file("MVI_0008.MOV"), std::string("\0\0\0\x14"
                                                                         "ftypqt  ",
                                                                         12) +
                                                                 std::string(1000, 'v')));
        QVERIFY(setMtime(file("MVI_0008.MOV"), today));
        // A file of 5 GiB (sparse): its whole size is shown.
        {
            int fd = ::open(file("BIG.DAT").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            QVERIFY(ftruncate(fd, 5LL << 30) == 0);
            ::close(fd);
        }
        QVERIFY(QDir(tmp.path()).mkdir("SUB"));
        jpeg("SUB/IMG_0100.JPG", 10, 10, today);
        QVERIFY(symlink("IMG_0001.JPG", file("LINK.JPG").c_str()) == 0);

        setCamera(d);
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 1, 1}; // "Ok" each time
        QVERIFY(gb_GUI.ScanCamDrawer());

        QStringList order;
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            order << QString::fromStdString(gb_GUI.liste().at(i)->text[COL_NAME]);
        QCOMPARE(order,
                 (QStringList{"BIG.DAT", "IMG_0001.JPG", "IMG_0002.JPG", "img_0003.jpg", "IMG_0004.JPG",
                              "IMG_0005.JPG", "IMG_0006.JPG", "IMG_0007.JPG", "MVI_0008.MOV", "PIC.PNG"}));

        struct Row {
            const char* name;
            std::string date, psize, dest;
        };
        const std::string todayText = dayText(today);
        const Row rows[] = {
            {"IMG_0001.JPG", "Heute", "4000 x 3000", todayText + "/IMG_0001.JPG"},
            {"IMG_0002.JPG", "Gestern", "16 x 12", dayText(yesterday) + "/IMG_0002.JPG"},
            {"img_0003.jpg", "2020-05-17", "640 x 480", "2020-05-17/img_0003.jpg"},
            {"IMG_0004.JPG", "2090-01-01", "640 x 480", "2090-01-01/IMG_0004.JPG"},
            {"IMG_0005.JPG", "1980-01-01", "640 x 480", "1980-01-01/IMG_0005.JPG"},
            {"IMG_0006.JPG", dayText(localNoon(-2)), "640 x 480", dayText(localNoon(-2)) + "/IMG_0006.JPG"},
            {"IMG_0007.JPG", dayText(localNoon(1)), "640 x 480", dayText(localNoon(1)) + "/IMG_0007.JPG"},
            {"PIC.PNG", "Heute", "3 x 2", todayText + "/PIC.PNG"},
            {"MVI_0008.MOV", "Heute", "", todayText + "/MVI_0008.MOV"},
        };
        for (const Row& r : rows) {
            const PicEntry* e = findEntry(r.name);
            QVERIFY2(e, r.name);
            QCOMPARE(e->text[COL_DATE], r.date);
            QCOMPARE(e->text[COL_PSIZE], r.psize);
            QCOMPARE(e->text[COL_DEST], r.dest);
            QVERIFY(!e->checked);
            struct stat st {};
            QVERIFY(stat(file(r.name).c_str(), &st) == 0);
            QCOMPARE(e->text[COL_FSIZE], std::to_string(st.st_size));
        }
        QCOMPARE(findEntry("BIG.DAT")->text[COL_FSIZE], std::string("5368709120"));

        // One requester for every file without EXIF data, the JPEGs pass without one.
        std::multiset<std::string> bodies;
        for (const auto& r : rec.seen) {
            bodies.insert(r.body);
            QCOMPARE(r.buttons, std::string(tx(STR_TX_OkNoMoreMessages)));
        }
        QCOMPARE(bodies, (std::multiset<std::string>{exifReadText(file("BIG.DAT")),
                                                     exifReadText(file("MVI_0008.MOV")),
                                                     exifReadText(file("PIC.PNG"))}));
    }

    void scanWithRenaming()
    {
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString() + "/";
        QVERIFY(
            testsupport::writeFile(d + "IMG_0042.JPG", jpegWithExif(8, 8, exifBlock("2011:01:13", 8, 8))));
        QVERIFY(setMtime(d + "IMG_0042.JPG", localNoonOf(2021, 3, 4)));
        std::strcpy(gb_Prefs.GetData()->prefix, "ABC");
        gb_Prefs.GetData()->offset = 100;
        setCamera(d); // a drawer ending in "/"
        testsupport::RequesterRecorder rec;
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(1));
        QCOMPARE(gb_GUI.liste().at(0)->text[COL_DEST], std::string("2021-03-04/ABC_0142.JPG"));
        QCOMPARE(rec.seen.size(), size_t(0));
    }

    void emptyDrawer()
    {
        QTemporaryDir tmp;
        setCamera(tmp.path().toStdString());
        testsupport::RequesterRecorder rec;
        QVERIFY(gb_GUI.ScanCamDrawer());
        QVERIFY(gb_GUI.liste().empty());
        QCOMPARE(rec.seen.size(), size_t(0));
    }

    void missingDrawer()
    {
        QTemporaryDir tmp;
        setCamera(tmp.filePath("DCIM").toStdString());
        testsupport::RequesterRecorder rec;
        QVERIFY(!gb_GUI.ScanCamDrawer());
        QVERIFY(gb_GUI.liste().empty());
        QCOMPARE(rec.seen.size(), size_t(1));
        char expected[1024];
        std::snprintf(expected, sizeof expected, "Fehler 205 beim Scannen Vorbereiten:\n%s", FaultStr(205));
        QCOMPARE(rec.seen[0].body, std::string(expected));
        QCOMPARE(QString::fromUtf8(FaultStr(205)), QString::fromUtf8("Objekt nicht gefunden"));
        QCOMPARE(rec.seen[0].buttons, std::string("_Ok"));
    }

    void missingVolume()
    {
        qputenv("BILDFUCHS_MEDIA", QTemporaryDir().path().toUtf8());
        setCamera("NOSUCHCAM:DCIM/100CANON");
        testsupport::RequesterRecorder rec;
        QVERIFY(!gb_GUI.ScanCamDrawer());
        qunsetenv("BILDFUCHS_MEDIA");
        QCOMPARE(rec.seen.size(), size_t(1));
        QVERIFY(
            QString::fromStdString(rec.seen[0].body).startsWith("Fehler 205 beim Scannen Vorbereiten:\n"));
    }

    // A full path that would not fit its 300 bytes is never used cut.
    void pathTooLong()
    {
        QTemporaryDir tmp;
        std::string d = tmp.path().toStdString();
        while (d.size() < 270)
            d += "/" + std::string(std::min<size_t>(60, 270 - d.size() - 1), 'd');
        QVERIFY(QDir().mkpath(QString::fromStdString(d)));
        const std::string shortName = "A.JPG";
        const std::string longName = std::string(40, 'L') + ".JPG"; // 270 + 1 + 44 > 299
        QVERIFY(
            testsupport::writeFile(d + "/" + shortName, jpegWithExif(8, 8, exifBlock("2011:01:13", 8, 8))));
        QVERIFY(
            testsupport::writeFile(d + "/" + longName, jpegWithExif(8, 8, exifBlock("2011:01:13", 8, 8))));
        setCamera(d);
        testsupport::RequesterRecorder rec;
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(2));
        QCOMPARE(findEntry(shortName.c_str())->text[COL_PSIZE], std::string("8 x 8"));
        const PicEntry* cut = findEntry(longName.c_str());
        QVERIFY(cut);
        QCOMPARE(cut->text[COL_PSIZE], std::string());
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, exifReadText(longName));

        // A drawer text that does not fit at all lists nothing.
        rec.seen.clear();
        gb_GUI.FreigebenListe();
        gb_GUI.setCamDrawer(d + "/" + std::string(40, 'x'));
        QVERIFY(!gb_GUI.ScanCamDrawer());
        QVERIFY(gb_GUI.liste().empty());
        QCOMPARE(rec.seen.size(), size_t(1));
        QVERIFY(
            QString::fromStdString(rec.seen[0].body).startsWith("Fehler 120 beim Scannen Vorbereiten:\n"));
    }

    void corpus_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("psize");
        QTest::addColumn<bool>("requester");
        QTest::newRow("exif") << "canon_40d_small.jpg"
                              << "100 x 68" << false;
        QTest::newRow("exif, big-endian") << "fujifilm_e500_mm_tiny.jpg"
                                          << "59 x 100" << false;
        QTest::newRow("exif 0 x 0") << "canon_eos350d_zerodim.jpg"
                                    << "800 x 346" << false;
        QTest::newRow("exif 0 x 0, big-endian") << "nikon_d300_mm_zerodim.jpg"
                                                << "200 x 133" << false;
        QTest::newRow("no exif") << "noexif_xmp_only_image01551.jpg"
                                 << "61 x 58" << true;
        QTest::newRow("exif after APP0 and an ICC profile") << "apple_iphone4_gps.jpg"
                                                            << "1296 x 968" << false;
        QTest::newRow("exif after APP0 and APP13") << "canon_eos1d_mm_app1third.jpg"
                                                   << "2464 x 1648" << false;
        QTest::newRow("exif after an XMP APP1") << "xmp_app1_before_exif_app1.jpg"
                                                << "322 x 466" << false;
        QTest::newRow("no exif, a frame of height 0 (DNL)") << "noexif_beach_sof1_height0.jpg"
                                                            << "" << true;
    }
    void corpus()
    {
        QFETCH(QString, file);
        QFETCH(QString, psize);
        QFETCH(bool, requester);
        BF_REQUIRE_CORPUS("jpeg/" + file);
        const QString src = testsupport::corpusPath("jpeg/" + file);
        QTemporaryDir tmp;
        QVERIFY(QFile::copy(src, tmp.filePath("IMG_0001.JPG")));
        setCamera(tmp.path().toStdString());
        testsupport::RequesterRecorder rec;
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(1));
        QCOMPARE(QString::fromStdString(gb_GUI.liste().at(0)->text[COL_PSIZE]), psize);
        QCOMPARE(rec.seen.size(), size_t(requester ? 1 : 0));
    }

    // A JPEG without EXIF pixel dimensions has its size from its frame header in the bytes
    // the scan read, the first read or the few bytes after it, not from the file opened once
    // more: the file is gone by the time its entry is made, and its size is still known. Only
    // a file whose walk to the frame header meets something unusual (bytes between segments)
    // is read again by its path, by the image reader, which then finds nothing.
    void sizeFromTheBytesRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("psize");
        QTest::addColumn<int>("requesters");
        const std::string jfif = piclisttest::jpegWithExif(40, 30, std::string()); // an empty APP1
        const std::string noDims = piclisttest::jpegWithExif(40, 30, exifBlock("2025:12:24 10:11:12", 0, 0));
        auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
        QTest::newRow("no EXIF, frame in the first read") << bytes(jfif) << "40 x 30" << 1;
        QTest::newRow("no EXIF, frame after 20 KB of segments")
            << bytes(withPadding(jfif, {20000})) << "40 x 30" << 1;
        QTest::newRow("no EXIF, frame after 200 KB of segments")
            << bytes(withPadding(jfif, {60000, 60000, 60000, 20000})) << "40 x 30" << 1;
        QTest::newRow("EXIF 0 x 0, frame after the block") << bytes(noDims) << "40 x 30" << 0;
        QTest::newRow("EXIF 0 x 0, block beyond the first read")
            << bytes(withPadding(noDims, {30000})) << "40 x 30" << 0;
        std::string garbage = withPadding(jfif, {100});
        garbage.insert(garbage.find("\xFF\xDB"), "xx"); // two stray bytes before the tables
        QTest::newRow("bytes between segments: read again by its path") << bytes(garbage) << "" << 1;
    }
    void sizeFromTheBytesRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, psize);
        QFETCH(int, requesters);
        QTemporaryDir tmp;
        const std::string path = tmp.path().toStdString() + "/IMG_0001.JPG";
        QVERIFY(testsupport::writeFile(path, bytes.toStdString()));
        setCamera(tmp.path().toStdString());
        testsupport::RequesterRecorder rec;
        rec.answers = {1};
        {
            testsupport::FaultInjector faults;
            // Just before its first read the file is open: its name goes, its bytes stay.
            faults.onCall(platform::seam::CallKind::Read, 1, [&] { QVERIFY(::unlink(path.c_str()) == 0); });
            QVERIFY(gb_GUI.ScanCamDrawer());
            QCOMPARE(faults.calls(platform::seam::CallKind::Open), 1);
        }
        QCOMPARE(gb_GUI.liste().size(), size_t(1));
        QCOMPARE(QString::fromStdString(gb_GUI.liste().at(0)->text[COL_PSIZE]), psize);
        QCOMPARE(rec.seen.size(), size_t(requesters));
    }

    // The requester for a file without EXIF data: "Ok" lets the next such file ask again, the
    // second button stops them for the rest of this scan. Every file is listed either way, and
    // a picture keeps the size its header gives.
    void noFurtherMessages_data()
    {
        QTest::addColumn<QList<unsigned long>>("answers");
        QTest::addColumn<int>("shown");
        QTest::newRow("Ok each time") << QList<unsigned long>{1, 1, 1, 1} << 4;
        QTest::newRow("no further messages at the first") << QList<unsigned long>{0} << 1;
        QTest::newRow("no further messages at the second") << QList<unsigned long>{1, 0} << 2;
    }
    void noFurtherMessages()
    {
        QFETCH(QList<unsigned long>, answers);
        QFETCH(int, shown);
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString() + "/";
        const std::string video = std::string("\0\0\0\x14"
                                              "ftypqt  ",
                                              12) +
                                  std::string(1000, 'v');
        for (const char* name : {"MVI_0001.MOV", "MVI_0002.MOV", "MVI_0003.MOV"})
            QVERIFY(testsupport::writeFile(d + name, video));
        QVERIFY(QImage(3, 2, QImage::Format_RGB32).save(QString::fromStdString(d + "PIC.PNG"), "PNG"));
        setCamera(d);
        for (int scan = 0; scan < 2; ++scan) { // the next scan asks again
            gb_GUI.FreigebenListe();
            testsupport::RequesterRecorder rec;
            rec.answers.assign(answers.begin(), answers.end());
            QVERIFY(gb_GUI.ScanCamDrawer());
            QCOMPARE(int(rec.seen.size()), shown);
            QCOMPARE(rec.seen[0].body, exifReadText(d + "MVI_0001.MOV"));
            QCOMPARE(rec.seen[0].buttons, std::string("_Ok|_Keine weiteren Meldungen"));
            QCOMPARE(gb_GUI.liste().size(), size_t(4));
            QCOMPARE(findEntry("PIC.PNG")->text[COL_PSIZE], std::string("3 x 2"));
            QCOMPARE(findEntry("MVI_0003.MOV")->text[COL_PSIZE], std::string());
        }
    }

    // A card of every corpus JPEG, the RAW, HEIC and AVIF pictures and three videos: every
    // picture with EXIF data gets its size, and after the second button of the first requester
    // no other one comes.
    void cardOfPhonesAndCameras()
    {
        BF_REQUIRE_CORPUS("jpeg/reference.tsv");
        QFile tsv(testsupport::corpusPath("jpeg/reference.tsv"));
        QVERIFY(tsv.open(QIODevice::ReadOnly | QIODevice::Text));
        QTemporaryDir tmp;
        const QStringList header = QString::fromUtf8(tsv.readLine()).trimmed().split('\t');
        const qsizetype fileColumn = header.indexOf("file"), orderColumn = header.indexOf("byte_order");
        QVERIFY(fileColumn >= 0 && orderColumn >= 0);
        QStringList pictures; // every file that has EXIF data
        int copied = 0;
        while (!tsv.atEnd()) {
            const QStringList row = QString::fromUtf8(tsv.readLine()).chopped(1).split('\t');
            if (row.size() != header.size())
                continue;
            const QString name = row[fileColumn];
            QVERIFY(QFile::copy(testsupport::corpusPath("jpeg/" + name), tmp.filePath(name)));
            ++copied;
            if (!row[orderColumn].isEmpty())
                pictures << name;
        }
        const QString raw = QString(BF_TEST_DATA_DIR) + "/raw/";
        for (const char* f : {"nikon_d7500.NEF", "canon_5d4.CR2", "canon_eosr6.CR3", "pixel7.DNG",
                              "iphone12.HEIC", "galaxy_s23_nodims.AVIF"}) {
            QVERIFY(QFile::copy(raw + f, tmp.filePath(f)));
            pictures << f;
        }
        const std::string video = std::string("\0\0\0\x14"
                                              "ftypqt  ",
                                              12) +
                                  std::string(2000, 'v');
        for (const char* f : {"MVI_0001.MOV", "MVI_0002.MOV", "MVI_0003.MOV"})
            QVERIFY(testsupport::writeFile(tmp.filePath(f).toStdString(), video));

        setCamera(tmp.path().toStdString());
        testsupport::RequesterRecorder rec;
        rec.answers = {0}; // "no further messages"
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(copied + 6 + 3));
        QCOMPARE(rec.seen.size(), size_t(1));
        QStringList withoutSize;
        for (const QString& name : pictures) {
            const PicEntry* e = findEntry(name.toUtf8().constData());
            QVERIFY2(e, qPrintable(name));
            if (e->text[COL_PSIZE].empty() || e->text[COL_PSIZE] == "0 x 0")
                withoutSize << name;
        }
        QVERIFY2(withoutSize.isEmpty(), qPrintable(withoutSize.join(", ")));
    }

    // RAW, HEIC and AVIF files get their size through libexiv2 and no requester; a broken one is
    // a file without EXIF data.
    void rawAndHeic()
    {
        QTemporaryDir tmp;
        const QString data = QString(BF_TEST_DATA_DIR) + "/raw/";
        const QStringList files = {
            "nikon_d7500.NEF",           "canon_5d4.CR2",          "iphone12.HEIC", "galaxy_s23_nodims.AVIF",
            "truncated_inside_ifd0.NEF", "truncated_iphone12.HEIC"};
        for (const QString& f : files)
            QVERIFY(QFile::copy(data + f, tmp.filePath(f)));
        setCamera(tmp.path().toStdString());
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 1};
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(files.size()));
        const std::pair<const char*, const char*> sizes[] = {
            {"nikon_d7500.NEF", "5600 x 3728"}, {"canon_5d4.CR2", "6720 x 4480"},
            {"iphone12.HEIC", "4032 x 3024"},   {"galaxy_s23_nodims.AVIF", "128 x 96"},
            {"truncated_inside_ifd0.NEF", ""},  {"truncated_iphone12.HEIC", ""},
        };
        for (const auto& [name, psize] : sizes) {
            const PicEntry* e = findEntry(name);
            QVERIFY2(e, name);
            QCOMPARE(e->text[COL_PSIZE], std::string(psize));
        }
        const std::string d = tmp.path().toStdString() + "/";
        QCOMPARE(bodiesOf(rec), (std::multiset<std::string>{exifReadText(d + "truncated_inside_ifd0.NEF"),
                                                            exifReadText(d + "truncated_iphone12.HEIC")}));

        char datebuf[11] = "keep", sizebuf[15] = "keep";
        QCOMPARE(gb_GUI.getBildDatum((d + "canon_5d4.CR2").c_str(), datebuf, sizebuf), 1);
        QCOMPARE(std::string(datebuf), std::string("2024-12-24"));
        QCOMPARE(std::string(sizebuf), std::string("6720 x 4480"));
        std::strcpy(datebuf, "keep");
        QCOMPARE(gb_GUI.getBildDatum((d + "truncated_inside_ifd0.NEF").c_str(), datebuf, sizebuf), -1);
        QCOMPARE(std::string(datebuf), std::string("keep"));
    }

    // Without the RAW reader's module (missing or broken) a RAW or HEIC file is listed as one
    // without EXIF data: the same requester as for a broken one, and no crash.
    void rawWithoutModule()
    {
        struct RealModuleAfter {
            ~RealModuleAfter() { rawmeta::useModule(BF_RAWMETA_MODULE); }
        } restore;
        QTemporaryDir tmp;
        const QString data = QString(BF_TEST_DATA_DIR) + "/raw/";
        const QStringList files = {"nikon_d7500.NEF", "iphone12.HEIC"};
        for (const QString& f : files)
            QVERIFY(QFile::copy(data + f, tmp.filePath(f)));
        rawmeta::useModule(tmp.filePath("no-module/bildfuchs-rawmeta.so").toStdString());
        setCamera(tmp.path().toStdString());
        testsupport::RequesterRecorder rec;
        rec.answers = {1, 1};
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(files.size()));
        const std::string d = tmp.path().toStdString() + "/";
        QCOMPARE(bodiesOf(rec), (std::multiset<std::string>{exifReadText(d + "nikon_d7500.NEF"),
                                                            exifReadText(d + "iphone12.HEIC")}));
        char datebuf[11] = "keep", sizebuf[15] = "keep";
        QCOMPARE(gb_GUI.getBildDatum((d + "nikon_d7500.NEF").c_str(), datebuf, sizebuf), -1);
        QCOMPARE(std::string(datebuf), std::string("keep"));
        QVERIFY(!rawmeta::moduleProblem().empty());
    }

    // Translated day words are cut to 10 characters (not bytes), never inside a character.
    void longDayWords_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("yesterday");
        QTest::addColumn<QString>("todayShown");
        QTest::addColumn<QString>("yesterdayShown");
        QTest::newRow("Latin, cut") << "Aujourd'hui"
                                    << "Gesternäö"
                                    << "Aujourd'hu"
                                    << "Gesternäö";
        QTest::newRow("Cyrillic, whole") << "Сегодня"
                                         << "Вчера"
                                         << "Сегодня"
                                         << "Вчера";
        QTest::newRow("Cyrillic, cut") << "Сегодняшний"
                                       << "Позавчерашний"
                                       << "Сегодняшни"
                                       << "Позавчераш";
        QTest::newRow("Japanese, whole") << "今日"
                                         << "昨日"
                                         << "今日"
                                         << "昨日";
    }
    void longDayWords()
    {
        QFETCH(QString, today);
        QFETCH(QString, yesterday);
        QFETCH(QString, todayShown);
        QFETCH(QString, yesterdayShown);
        Catalog cat;
        cat.loadText("1053 " + today.toStdString() + "\n1052 " + yesterday.toStdString() + "\n");
        gb_Catalog = &cat;
        QCOMPARE(QString::fromUtf8(tx(STR_TX_Date_Today)), today);
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        QVERIFY(
            testsupport::writeFile(d + "/IMG_0001.JPG", jpegWithExif(8, 8, exifBlock("2011:01:13", 8, 8))));
        QVERIFY(
            testsupport::writeFile(d + "/IMG_0002.JPG", jpegWithExif(8, 8, exifBlock("2011:01:13", 8, 8))));
        QVERIFY(setMtime(d + "/IMG_0001.JPG", localNoon(0)));
        QVERIFY(setMtime(d + "/IMG_0002.JPG", localNoon(-1)));
        setCamera(d);
        testsupport::RequesterRecorder rec;
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(QString::fromStdString(findEntry("IMG_0001.JPG")->text[COL_DATE]), todayShown);
        QCOMPARE(QString::fromStdString(findEntry("IMG_0002.JPG")->text[COL_DATE]), yesterdayShown);
        // The rules still find them.
        gb_GUI.doSelect(SEL_today);
        QVERIFY(findEntry("IMG_0001.JPG")->checked);
        QVERIFY(!findEntry("IMG_0002.JPG")->checked);
        gb_GUI.doSelect(SEL_yesterday);
        QVERIFY(findEntry("IMG_0002.JPG")->checked);
        gb_Catalog = nullptr;
    }

    // Every 50 files the gauge shows the count so far; it is empty again at the end.
    void gaugeCountsFiles_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("120 files") << 120;
        QTest::newRow("620 files, read on several threads") << 620;
    }
    void gaugeCountsFiles()
    {
        QFETCH(int, files);
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        for (int i = 0; i < files; ++i)
            QVERIFY(testsupport::writeFile(d + "/F" + std::to_string(1000 + i), "x"));
        setCamera(d);
        std::set<std::string> shown;
        setRequesterHook([&](unsigned long, const char*, const char*) -> unsigned long {
            shown.insert(gb_GUI.getGaugeText());
            return 1; // "Ok": the next file asks again
        });
        const bool ok = gb_GUI.ScanCamDrawer();
        setRequesterHook(nullptr);
        QVERIFY(ok);
        QCOMPARE(scanheads::threadsOfLastScan() > 0, files > 600 && severalThreads());
        std::set<std::string> counts{""};
        for (int n = 50; n < files; n += 50)
            counts.insert(std::to_string(n));
        QCOMPARE(shown, counts);
        QCOMPARE(std::string(gb_GUI.getGaugeText()), std::string());
    }

    // With the window shown: the view hears of the new rows once, when the scan is done, and
    // painting meanwhile never reads the list that is being refilled.
    void scanBehindTheView_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("lastCount");
        QTest::newRow("130 files") << 130 << "100";
        QTest::newRow("640 files, read on several threads") << 640 << "600";
    }
    void scanBehindTheView()
    {
        QFETCH(int, files);
        QFETCH(QString, lastCount);
        if (!gb_GUI.CreateAllWinObjects() || !gb_GUI.model())
            QSKIP("the main window objects cannot be built here");
        gb_GUI.setWholeCard(false); // the window took the whole card from its look file
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        for (int i = 0; i < files; ++i)
            QVERIFY(testsupport::writeFile(d + "/F" + std::to_string(1000 + i), "x"));
        setCamera(d);
        gb_GUI.ShowWin();
        PicListModel* model = gb_GUI.model();
        for (bool callerDetaches : {true, false}) {
            gb_GUI.detachList();
            gb_GUI.FreigebenListe();
            for (int i = 0; i < 300; ++i)
                gb_GUI.CreateEntry("2025-12-24", ("OLD" + std::to_string(i)).c_str(), "", "1", "2025-12-24");
            gb_GUI.attachList(true);
            QCoreApplication::processEvents();
            QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
            QSignalSpy reset(model, &QAbstractItemModel::modelReset);
            testsupport::RequesterRecorder rec;
            if (callerDetaches) {
                gb_GUI.detachList();
                gb_GUI.FreigebenListe();
            } else {
                model->detach();
                gb_GUI.FreigebenListe();
                model->attach(); // an empty list, attached
                reset.clear();
            }
            std::unique_ptr<PaintRecorder> painted;
            if (auto* gauge = gb_GUI.getWinObj()->findChild<QProgressBar*>())
                painted = std::make_unique<PaintRecorder>(gauge);
            QVERIFY(gb_GUI.ScanCamDrawer());
            QCOMPARE(scanheads::threadsOfLastScan() > 0, files > 600 && severalThreads());
            // The gauge is painted sparingly, but its last count is painted before the list
            // is shown; the emptied gauge is painted with the list, not on its own.
            QVERIFY(painted && !painted->formats.empty());
            QCOMPARE(painted->formats.back(), lastCount);
            QCOMPARE(gb_GUI.getGaugeText(), "");
            if (callerDetaches) {
                QVERIFY(!model->isAttached());
                gb_GUI.attachList(true);
            }
            QCoreApplication::sendPostedEvents();
            QCOMPARE(painted->formats.back(), QString());
            painted.reset();
            QVERIFY(model->isAttached());
            QCOMPARE(inserted.count(), 0);
            QCOMPARE(reset.count(), 1);
            QCOMPARE(model->rowCount(), files);
            QCOMPARE(model->data(model->index(0, COL_NAME), Qt::DisplayRole).toString(), QString("F1000"));
        }
        gb_GUI.detachList();
        gb_GUI.FreigebenListe();
        gb_GUI.attachList(true);
        gb_GUI.DestroyAllWinObjects();
    }

    // The scan decodes no picture: a card of JPEGs with and without EXIF thumbnail, RAW and
    // HEIC files and videos is listed, in the window with thumbnails on, without a thumbnail
    // decode or a call for an embedded preview; those come once the list is shown.
    void scanDecodesNoPicture_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("130 files") << 130;
        QTest::newRow("640 files, read on several threads") << 640;
    }
    void scanDecodesNoPicture()
    {
        QFETCH(int, files);
        if (!gb_GUI.CreateAllWinObjects() || !gb_GUI.model())
            QSKIP("the main window objects cannot be built here");
        gb_GUI.setWholeCard(false);
        gb_GUI.setThumbSize(ThumbSize::Small, false);
        QImage small(160, 120, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray thumbBytes;
        QBuffer buffer(&thumbBytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPG");
        const std::string withThumb =
            jpegWithExif(64, 48,
                         exiftest::BlockBuilder(exif::LittleEndian)
                             .longs(exiftest::Dir::Exif, 0xA002, {4000})
                             .longs(exiftest::Dir::Exif, 0xA003, {3000})
                             .thumbnail(std::string(thumbBytes.constData(), size_t(thumbBytes.size())))
                             .build());
        const std::string withoutThumb = piclisttest::sampleJpeg();
        const std::string video = std::string("\0\0\0\x14"
                                              "ftypqt  ",
                                              12) +
                                  std::string(2000, 'v');
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString() + "/";
        const std::string raw = BF_TEST_DATA_DIR "/raw/";
        for (int i = 0; i < files; ++i) {
            const std::string stem = d + "P" + std::to_string(1000 + i);
            switch (i % 5) {
            case 0:
                QVERIFY(testsupport::writeFile(stem + ".JPG", withThumb));
                break;
            case 1:
                QVERIFY(testsupport::writeFile(stem + ".JPG", withoutThumb));
                break;
            case 2:
                QVERIFY(QFile::copy(QString::fromStdString(raw + "nikon_previews.NEF"),
                                    QString::fromStdString(stem + ".NEF")));
                break;
            case 3:
                QVERIFY(QFile::copy(QString::fromStdString(raw + "iphone12.HEIC"),
                                    QString::fromStdString(stem + ".HEIC")));
                break;
            default:
                QVERIFY(testsupport::writeFile(stem + ".MOV", video));
            }
        }
        setCamera(tmp.path().toStdString());
        QWidget* window = gb_GUI.ShowWin();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ThumbnailLoader* loader = gb_GUI.thumbnails();
        QVERIFY(loader && loader->edge() > 0);
        QVERIFY(QTest::qWaitFor([&] { return loader->idle(); }, 10000));

        const long decodes = thumbnailDecodes(), previews = rawmeta::previewCalls(),
                   asked = loader->requests();
        testsupport::RequesterRecorder rec;
        rec.answers = {0}; // "no further messages"
        gb_GUI.detachList();
        gb_GUI.FreigebenListe();
        QVERIFY(gb_GUI.ScanCamDrawer());
        gb_GUI.attachList(true);
        QCOMPARE(int(gb_GUI.liste().size()), files);
        QCOMPARE(findEntry("P1000.JPG")->thumb.valid(), true);
        QCOMPARE(findEntry("P1002.NEF")->text[COL_PSIZE], std::string("5600 x 3728"));
        QCOMPARE(thumbnailDecodes(), decodes);
        QCOMPARE(rawmeta::previewCalls(), previews);
        QCOMPARE(loader->requests(), asked);
        // Read from the camera folder alone, the video's file has its requester: the first one's
        // second button keeps the others away.
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, exifReadText(d + "P1004.MOV"));

        // Shown, the first page asks for its thumbnails: one of each kind but the video's.
        QVERIFY(QTest::qWaitFor([&] { return loader->requests() > asked && loader->idle(); }, 10000));
        QVERIFY(loader->wasRequested("P1001.JPG"));
        QVERIFY(thumbnailDecodes() >= decodes + 4);
        QVERIFY(rawmeta::previewCalls() >= previews + 2);
        QCOMPARE(rec.seen.size(), size_t(1));

        gb_GUI.detachList();
        gb_GUI.FreigebenListe();
        gb_GUI.attachList(true);
        gb_GUI.DestroyAllWinObjects();
    }

    // The scan reads a file's head at once; a block that reaches past it, or starts past it,
    // is read from the file all the same, and a file that ends inside its block has none.
    void blockAroundTheHead_data()
    {
        QTest::addColumn<std::vector<size_t>>("padding");
        QTest::addColumn<int>("blockFill");
        QTest::addColumn<int>("cutTail");
        QTest::addColumn<bool>("read");
        QTest::newRow("inside the head") << std::vector<size_t>{} << 0 << 0 << true;
        QTest::newRow("across the head's end") << std::vector<size_t>{62000} << 8000 << 0 << true;
        QTest::newRow("past the head") << std::vector<size_t>{40000, 40000} << 0 << 0 << true;
        QTest::newRow("longer than the head") << std::vector<size_t>{5000} << 65000 << 0 << true;
        QTest::newRow("file ends inside it") << std::vector<size_t>{62000} << 8000 << 1 << false;
    }
    void blockAroundTheHead()
    {
        QFETCH(std::vector<size_t>, padding);
        QFETCH(int, blockFill);
        QFETCH(int, cutTail);
        QFETCH(bool, read);
        std::string block = piclisttest::exifBlock("2025:12:24 10:11:12", 4000, 3000);
        block += std::string(size_t(blockFill), '\0');
        std::string jpeg = withPadding(jpegWithExif(64, 48, block), padding);
        if (cutTail) {
            // cut inside the block: everything from its last filler byte on goes
            const size_t blockEnd = jpeg.find(std::string("2025:12:24 10:11:12")) + 20 + size_t(blockFill);
            jpeg.resize(blockEnd - 1);
        }
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        QVERIFY(testsupport::writeFile(d + "/IMG_0001.JPG", jpeg));
        setCamera(d);
        testsupport::RequesterRecorder rec;
        QVERIFY(gb_GUI.ScanCamDrawer());
        const PicEntry* e = findEntry("IMG_0001.JPG");
        QVERIFY(e);
        if (read) {
            QCOMPARE(rec.seen.size(), size_t(0));
            QCOMPARE(e->text[COL_PSIZE], std::string("4000 x 3000"));
        } else {
            QCOMPARE(rec.seen.size(), size_t(1));
            QCOMPARE(rec.seen[0].body, exifReadText(d + "/IMG_0001.JPG"));
        }
    }

    // Each entry keeps where its EXIF thumbnail lies in the file, and how the picture is turned;
    // the place is right wherever the block lies, and a file without one has none.
    void thumbnailPlace_data()
    {
        QTest::addColumn<std::vector<size_t>>("padding");
        QTest::newRow("block in the head") << std::vector<size_t>{};
        QTest::newRow("block past the head") << std::vector<size_t>{40000, 40000};
    }
    void thumbnailPlace()
    {
        QFETCH(std::vector<size_t>, padding);
        QImage small(160, 120, QImage::Format_RGB32);
        small.fill(Qt::red);
        QByteArray thumbBytes;
        QBuffer buffer(&thumbBytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPG");
        const std::string thumb(thumbBytes.constData(), size_t(thumbBytes.size()));
        using exiftest::Dir;
        const std::string block = exiftest::BlockBuilder(exif::LittleEndian)
                                      .shorts(Dir::Ifd0, 0x0112, {6})
                                      .longs(Dir::Exif, 0xA002, {4000})
                                      .longs(Dir::Exif, 0xA003, {3000})
                                      .shorts(Dir::Ifd1, 0x0103, {6})
                                      .thumbnail(thumb)
                                      .build();
        const std::string jpeg = withPadding(jpegWithExif(64, 48, block), padding);
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        QVERIFY(testsupport::writeFile(d + "/IMG_0001.JPG", jpeg));
        QVERIFY(testsupport::writeFile(d + "/IMG_0002.JPG", piclisttest::sampleJpeg())); // no IFD1
        QVERIFY(testsupport::writeFile(d + "/MVI_0003.MOV", std::string(5000, 'm')));
        setCamera(d);
        testsupport::RequesterRecorder rec;
        QVERIFY(gb_GUI.ScanCamDrawer());
        const PicEntry* withThumb = findEntry("IMG_0001.JPG");
        QVERIFY(withThumb);
        QCOMPARE(withThumb->text[COL_PSIZE], std::string("4000 x 3000"));
        QVERIFY(withThumb->thumb.valid());
        QCOMPARE(jpeg.substr(withThumb->thumb.offset, withThumb->thumb.length), thumb);
        QCOMPARE(int(withThumb->thumb.orientation), 6);
        const QImage upright =
            decodeThumbnail(QString::fromStdString(d + "/IMG_0001.JPG"), withThumb->thumb, 64);
        QCOMPARE(upright.size(), QSize(48, 64));
        QVERIFY(!findEntry("IMG_0002.JPG")->thumb.valid());
        QVERIFY(!findEntry("MVI_0003.MOV")->thumb.valid());
    }

    // A file whose head cannot be read is listed and reported like one without EXIF data.
    void headReadFails()
    {
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        QVERIFY(testsupport::writeFile(d + "/IMG_0001.JPG", piclisttest::sampleJpeg()));
        QVERIFY(testsupport::writeFile(d + "/IMG_0002.JPG", piclisttest::sampleJpeg()));
        setCamera(d);
        testsupport::RequesterRecorder rec;
        {
            testsupport::FaultInjector faults;
            faults.failAt(platform::seam::CallKind::Read, 1, EIO);
            QVERIFY(gb_GUI.ScanCamDrawer());
        }
        QCOMPARE(gb_GUI.liste().size(), size_t(2));
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, exifReadText(d + "/IMG_0001.JPG"));
        QCOMPARE(findEntry("IMG_0002.JPG")->text[COL_PSIZE], std::string("64 x 48"));
    }

    // A listed file is opened and looked at through the open file. One that cannot be opened
    // is still listed with its size and date, and reported; one that went away since the
    // listing is left out without a word.
    void fileShutOrGone_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("cannot be opened") << false;
        QTest::newRow("gone since the listing") << true;
    }
    void fileShutOrGone()
    {
        QFETCH(bool, removed);
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        QVERIFY(testsupport::writeFile(d + "/IMG_0001.JPG", piclisttest::sampleJpeg()));
        QVERIFY(testsupport::writeFile(d + "/IMG_0002.JPG", piclisttest::sampleJpeg()));
        QVERIFY(setMtime(d + "/IMG_0001.JPG", localNoonOf(2021, 3, 4)));
        setCamera(d);
        testsupport::RequesterRecorder rec;
        {
            testsupport::FaultInjector faults;
            if (removed)
                faults.onCall(platform::seam::CallKind::Open, 1,
                              [&] { ::unlink((d + "/IMG_0001.JPG").c_str()); });
            else
                faults.failAt(platform::seam::CallKind::Open, 1, EACCES);
            QVERIFY(gb_GUI.ScanCamDrawer());
        }
        QCOMPARE(gb_GUI.liste().size(), size_t(removed ? 1 : 2));
        QCOMPARE(findEntry("IMG_0002.JPG")->text[COL_PSIZE], std::string("64 x 48"));
        if (removed) {
            QVERIFY(!findEntry("IMG_0001.JPG"));
            QCOMPARE(rec.seen.size(), size_t(0));
            return;
        }
        const PicEntry* shut = findEntry("IMG_0001.JPG");
        QVERIFY(shut);
        QCOMPARE(shut->text[COL_FSIZE], std::to_string(piclisttest::sampleJpeg().size()));
        QCOMPARE(shut->text[COL_DATE], std::string("2021-03-04"));
        QCOMPARE(shut->text[COL_DEST], std::string("2021-03-04/IMG_0001.JPG"));
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, exifReadText(d + "/IMG_0001.JPG"));
    }

    // While a requester waits, nothing of the camera drawer is open: neither the listed folder
    // nor a file that the scan or its reading threads read. The requesters come as always.
    void nothingOpenWhileAsked_data()
    {
        QTest::addColumn<int>("jpegs");
        QTest::addColumn<bool>("stops");
        QTest::newRow("few files") << 6 << false;
        QTest::newRow("few files, the listing stops at one") << 6 << true;
        QTest::newRow("large drawer, read on several threads") << 700 << false;
    }
    void nothingOpenWhileAsked()
    {
        QFETCH(int, jpegs);
        QFETCH(bool, stops);
        QTemporaryDir tmp;
        // A deep drawer: a long name's path does not fit, and a look at it by its name can fail.
        std::string d = std::filesystem::canonical(tmp.path().toStdString()).string();
        while (d.size() < 270)
            d += "/" + std::string(std::min<size_t>(60, 270 - d.size() - 1), 'd');
        QVERIFY(QDir().mkpath(QString::fromStdString(d)));
        QVERIFY(makeDrawerWithVideos(d, jpegs));
        if (stops)
            QVERIFY(testsupport::writeFile(d + "/IMG_0002_" + std::string(40, 'L') + ".JPG", "x"));
        setCamera(d);
        std::vector<std::string> bodies, heldOpen;
        setRequesterHook([&](unsigned long, const char* body, const char*) -> unsigned long {
            bodies.push_back(body);
            for (const std::string& fd : descriptorsInto(d))
                heldOpen.push_back("requester " + std::to_string(bodies.size()) + ": " + fd);
            return 1; // "Ok"
        });
        bool listed = false;
        {
            testsupport::FaultInjector faults;
            if (stops)
                faults.failFrom(platform::seam::CallKind::Stat, 1, EIO);
            listed = gb_GUI.ScanCamDrawer();
        }
        setRequesterHook(nullptr);
        std::string held;
        for (const std::string& fd : heldOpen)
            held += fd + "; ";
        QVERIFY2(heldOpen.empty(), held.c_str());
        if (jpegs >= 512 && severalThreads())
            QVERIFY(scanheads::threadsOfLastScan() > 0);
        QCOMPARE(listed, !stops);
        if (stops) {
            // AAA_0001.MOV and IMG_0000 to IMG_0002; the long name stops the listing.
            QCOMPARE(gb_GUI.liste().size(), size_t(4));
            QCOMPARE(bodies.size(), size_t(2));
            QCOMPARE(bodies[0], exifReadText(d + "/AAA_0001.MOV"));
            QVERIFY2(QString::fromStdString(bodies[1]).contains("beim Scannen des Eintrags"),
                     bodies[1].c_str());
            return;
        }
        QCOMPARE(gb_GUI.liste().size(), size_t(jpegs + 3));
        QCOMPARE(bodies, (std::vector<std::string>{exifReadText(d + "/AAA_0001.MOV"),
                                                   exifReadText(d + "/IMG_0003x.MOV"),
                                                   exifReadText(d + "/ZZZ_9999.MOV")}));
    }

    // A card that the user unmounts while a requester waits (a plain umount, not a lazy one)
    // comes off: the scan holds nothing on it. The files read before are listed all the same.
    void cardUnmountsWhileAsked_data()
    {
        QTest::addColumn<int>("jpegs");
        QTest::newRow("few files") << 6;
        QTest::newRow("large drawer, read on several threads") << 700;
    }
    void cardUnmountsWhileAsked()
    {
        QFETCH(int, jpegs);
        std::string why;
        if (!testsupport::enterMountNamespace(&why))
            QSKIP(("no private mount namespace: " + why).c_str());
        QTemporaryDir tmp;
        const std::string card = tmp.path().toStdString() + "/CARD";
        QVERIFY(testsupport::mountTmpfs(card, "size=32m"));
        struct Mounted {
            std::string at;
            bool still = true;
            ~Mounted()
            {
                if (still)
                    testsupport::unmount(at);
            }
        } mounted{card};
        const std::string d = card + "/DCIM";
        QVERIFY(QDir().mkpath(QString::fromStdString(d)));
        QVERIFY(makeDrawerWithVideos(d, jpegs));
        setCamera(d);
        std::vector<int> unmounts; // 0, or the errno of the umount that failed
        size_t asked = 0;
        setRequesterHook([&](unsigned long, const char*, const char*) -> unsigned long {
            ++asked;
            if (mounted.still) {
                const bool off = ::umount2(card.c_str(), 0) == 0;
                unmounts.push_back(off ? 0 : errno);
                mounted.still = !off;
            }
            return 1; // "Ok"
        });
        const bool listed = gb_GUI.ScanCamDrawer();
        setRequesterHook(nullptr);
        if (jpegs >= 512 && severalThreads())
            QVERIFY(scanheads::threadsOfLastScan() > 0);
        QVERIFY2(!unmounts.empty(), "no requester came");
        QVERIFY2(unmounts.front() == 0, std::strerror(unmounts.front()));
        QVERIFY(listed);
        QCOMPARE(asked, size_t(3)); // the videos after it cannot be read either
        QCOMPARE(gb_GUI.liste().size(), size_t(jpegs + 3));
        char last[32];
        std::snprintf(last, sizeof last, "IMG_%04d.JPG", jpegs - 1);
        QCOMPARE(findEntry(last)->text[COL_PSIZE], std::string("64 x 48"));
    }

    // A listed file that gives way to something else after the listing, just before the scan
    // opens it: a link is not followed (not even to a picture outside the drawer), the scan does
    // not wait in the open of a FIFO, and none of them, nor a folder, is listed as a picture.
    void swappedInAfterListing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("files");
        for (const char* kind : {"link", "FIFO", "folder"}) {
            QTest::addRow("%s, few files", kind) << kind << 6;
            QTest::addRow("%s, large drawer read on several threads", kind) << kind << 700;
        }
    }
    void swappedInAfterListing()
    {
        QFETCH(QString, kind);
        QFETCH(int, files);
        if (files >= 512 && !severalThreads())
            QSKIP("one core: every drawer is read on the scan's own thread");
        QTemporaryDir tmp, elsewhere;
        const std::string d = tmp.path().toStdString();
        QVERIFY(writeJpegs(d, QStringLiteral("/IMG_%04d.JPG"), files));
        const std::string outside = elsewhere.filePath("ELSEWHERE.JPG").toStdString();
        QVERIFY(testsupport::writeFile(outside, jpegWithExif(8, 8, exifBlock("2011:01:13", 4000, 3000))));
        const std::string swapped = d + "/IMG_0002.JPG";
        setCamera(d);
        testsupport::RequesterRecorder rec;
        FifoWatchdog watchdog(swapped);
        bool listed = false;
        {
            // Just before the first file is opened, on whichever thread.
            testsupport::FaultInjector faults;
            faults.onCall(platform::seam::CallKind::Open, 1, [&] {
                ::unlink(swapped.c_str());
                if (kind == "link")
                    QVERIFY(::symlink(outside.c_str(), swapped.c_str()) == 0);
                else if (kind == "FIFO")
                    QVERIFY(::mkfifo(swapped.c_str(), 0644) == 0);
                else
                    QVERIFY(::mkdir(swapped.c_str(), 0755) == 0);
            });
            listed = gb_GUI.ScanCamDrawer();
        }
        QVERIFY2(!watchdog.finish(),
                 "the scan waited in the open of the FIFO until it was opened for writing");
        QCOMPARE(scanheads::threadsOfLastScan() > 0, files >= 512);
        QVERIFY(listed);
        QCOMPARE(rec.seen.size(), size_t(0));
        QVERIFY(!findEntry("IMG_0002.JPG"));
        QCOMPARE(gb_GUI.liste().size(), size_t(files - 1));
        QCOMPARE(findEntry("IMG_0003.JPG")->text[COL_PSIZE], std::string("64 x 48"));
    }

    // The scan reads up to 16 KiB of a file at once and parses a block that lies inside them
    // where it is; the rest of a longer one is read from the file. Wherever the block ends
    // near that first read, its size and its date (the date text ends the block) are read,
    // and a file that ends inside its block has none, also when the file before it left its
    // bytes in the scan's buffer.
    void blockNearTheFirstRead_data()
    {
        QTest::addColumn<qint64>("headerAt"); // of the APP1 segment
        QTest::addColumn<int>("fill");        // bytes added to the block before its date text
        QTest::addColumn<int>("cut"); // the file ends this many bytes after the block (-1: data follow)
        const std::string block = exifBlock("2025:12:24 10:11:12", 4000, 3000);
        const qint64 length = qint64(block.size()) + 4; // APP1 header and block
        auto endsAt = [&](qint64 end) { return end - length; };
        for (const qint64 end :
             {qint64(FIRST_READ) - 1, qint64(FIRST_READ), qint64(FIRST_READ) + 1,
              qint64(FORMER_FIRST_READ) - 1, qint64(FORMER_FIRST_READ), qint64(FORMER_FIRST_READ) + 1}) {
            QTest::addRow("ends at %lld, data follow", end) << endsAt(end) << 0 << -1;
            QTest::addRow("ends at %lld, so does the file", end) << endsAt(end) << 0 << 0;
            QTest::addRow("ends at %lld, the file one byte before", end) << endsAt(end) << 0 << 1;
        }
        QTest::newRow("ends 4 bytes past the first read") << endsAt(qint64(FIRST_READ) + 4) << 0 << -1;
        QTest::newRow("header ends the first read") << qint64(FIRST_READ) - 4 << 0 << -1;
        QTest::newRow("header across the first read's end") << qint64(FIRST_READ) - 2 << 0 << -1;
        QTest::newRow("Exif mark across the first read's end") << qint64(FIRST_READ) - 7 << 0 << -1;
        QTest::newRow("starts after the first read") << qint64(FIRST_READ) + 10 << 0 << -1;
        QTest::newRow("longest block, across the first read")
            << qint64(1000) << int(65533 - block.size()) << -1;
        QTest::newRow("longest block, the file one byte short")
            << qint64(1000) << int(65533 - block.size()) << 1;
    }
    void blockNearTheFirstRead()
    {
        QFETCH(qint64, headerAt);
        QFETCH(int, fill);
        QFETCH(int, cut);
        const std::string date = "2025:12:24 10:11:12";
        // The date text at the very end of the block, behind the filler.
        std::string block = exifBlock(date, 4000, 3000);
        const size_t dateAt = block.size() - date.size() - 1;
        block.insert(dateAt, std::string(size_t(fill), '\0'));
        // The date entry's offset (TIFF offsets from block byte 6) moves with the filler.
        const size_t dateEntryValue = 6 + 8 + 2 + 12 + 4 + 2 + 8;
        const uint32_t newOffset = uint32_t(dateAt + size_t(fill) - 6);
        block.replace(dateEntryValue, 4, piclisttest::le32(newOffset));
        const std::string full = withBlockAt(size_t(headerAt), block);
        QVERIFY(!full.empty());
        const size_t blockEnd = size_t(headerAt) + 4 + block.size();
        QCOMPARE(full.substr(blockEnd - date.size() - 1, date.size()), date);
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        // The whole file first: its bytes stay in the scan's buffer for the next one.
        QVERIFY(testsupport::writeFile(d + "/IMG_0001.JPG", full));
        QVERIFY(testsupport::writeFile(d + "/IMG_0002.JPG",
                                       cut < 0 ? full : full.substr(0, blockEnd - size_t(cut))));
        setCamera(d);
        testsupport::RequesterRecorder rec;
        bool listed = false;
        QString lines;
        {
            struct Tracing {
                Tracing() { gb_Debug = 1; } // the EXIF date is only traced
                ~Tracing() { gb_Debug = 0; }
            } tracing;
            QTemporaryDir traceDir;
            StdoutCapture trace(traceDir.filePath("trace.txt").toStdString());
            listed = gb_GUI.ScanCamDrawer();
            lines = QString::fromStdString(trace.text());
        }
        QVERIFY(listed);
        const bool read = cut <= 0;
        QCOMPARE(findEntry("IMG_0001.JPG")->text[COL_PSIZE], std::string("4000 x 3000"));
        QCOMPARE(lines.count(QString::fromStdString("Datum:  " + date + "\n")), read ? 2 : 1);
        QCOMPARE(lines.count("Datum:  "), read ? 2 : 1);
        const PicEntry* e = findEntry("IMG_0002.JPG");
        QVERIFY(e);
        if (read) {
            QCOMPARE(e->text[COL_PSIZE], std::string("4000 x 3000"));
            QCOMPARE(rec.seen.size(), size_t(0));
        } else {
            QCOMPARE(e->text[COL_PSIZE], std::string());
            QCOMPARE(rec.seen.size(), size_t(1));
            QCOMPARE(rec.seen[0].body, exifReadText(d + "/IMG_0002.JPG"));
        }
    }

    // A block longer than the first read is parsed from the head alone where all that is
    // decoded of it lies there: its thumbnail, last, is only placed, never read. Where a
    // decoded entry lies beyond, the rest is read; a file that ends inside its block still
    // has none, although nothing decoded lies in the part that is missing.
    void longBlockFromTheHead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("once");
        QTest::addColumn<QString>("psize");
        QTest::addColumn<int>("thumbLength"); // -1: no thumbnail
        auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
        const std::string thumbLast = jpegWithExif(64, 48, blockWithThumbnail(40000));
        QTest::newRow("thumbnail beyond the first read")
            << bytes(thumbLast) << true << "4000 x 3000" << 40000;
        const std::string whole = jpegWithExif(64, 48, blockWithThumbnail(60000));
        QTest::newRow("the longest such block") << bytes(whole) << true << "4000 x 3000" << 60000;
        const size_t blockEnd = whole.find("\xFF\xD9\xFF") + 2; // the thumbnail's end ends the block
        QTest::newRow("the file ends inside the thumbnail")
            << bytes(whole.substr(0, blockEnd - 1)) << false << "" << -1;
        QTest::newRow("date text beyond the first read")
            << bytes(jpegWithExif(64, 48, blockWithLateDate(30000))) << false << "4000 x 3000" << -1;
    }
    void longBlockFromTheHead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, once);
        QFETCH(QString, psize);
        QFETCH(int, thumbLength);
        QTemporaryDir tmp;
        const std::string path = tmp.path().toStdString() + "/IMG_0001.JPG";
        QVERIFY(testsupport::writeFile(path, bytes.toStdString()));
        setCamera(tmp.path().toStdString());
        testsupport::RequesterRecorder rec;
        {
            testsupport::FaultInjector faults;
            faults.recordLengths();
            QVERIFY(gb_GUI.ScanCamDrawer());
            QCOMPARE(faults.calls(platform::seam::CallKind::Read) == 1, once);
            QCOMPARE(faults.lengths(platform::seam::CallKind::Read).at(0), FIRST_READ);
        }
        const PicEntry* e = findEntry("IMG_0001.JPG");
        QVERIFY(e);
        QCOMPARE(QString::fromStdString(e->text[COL_PSIZE]), psize);
        QCOMPARE(rec.seen.size(), size_t(psize.isEmpty() ? 1 : 0));
        QCOMPARE(e->thumb.valid(), thumbLength > 0);
        if (thumbLength > 0) {
            QCOMPARE(int(e->thumb.length), thumbLength);
            QCOMPARE(bytes.mid(qsizetype(e->thumb.offset), 2), QByteArray("\xFF\xD8"));
            QCOMPARE(bytes.mid(qsizetype(e->thumb.offset + e->thumb.length - 2), 2), QByteArray("\xFF\xD9"));
        }
    }

    // The first read of each file of a folder reaches as far as an earlier file of the folder
    // needed, in steps of 4 KiB and up to 64 KiB: a camera whose blocks reach beyond 16 KiB
    // has each file after the first read once. Folders of short blocks stay at 16 KiB, and
    // every file's size is read alike.
    void firstReadGrows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("atLeast"); // the first read of the files after the first
        QTest::addColumn<bool>("oneReadLater");
        QTest::addColumn<QString>("psize");
        auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
        QTest::newRow("short blocks")
            << bytes(piclisttest::sampleJpeg()) << int(FIRST_READ) << true << "64 x 48";
        const std::string late = jpegWithExif(64, 48, blockWithLateDate(30000));
        QTest::newRow("date text at 30 KB")
            << bytes(late) << int(late.find("2025:12:24") + 20) << true << "4000 x 3000";
        const std::string beyond =
            withPadding(jpegWithExif(40, 30, exifBlock("2025:12:24 10:11:12", 0, 0)), {50000});
        QTest::newRow("a block without a size at 50 KB, its frame header after it")
            << bytes(beyond) << int(beyond.find("\xFF\xDB")) << true << "40 x 30";
        const std::string jfif = piclisttest::jpegWithExif(40, 30, std::string());
        QTest::newRow("no EXIF, frame after 200 KB of segments: no more than 64 KiB")
            << bytes(withPadding(jfif, {60000, 60000, 60000, 20000})) << 65536 << false << "40 x 30";
    }
    void firstReadGrows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, atLeast);
        QFETCH(bool, oneReadLater);
        QFETCH(QString, psize);
        constexpr int FILES = 5;
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        for (int i = 1; i <= FILES; ++i)
            QVERIFY(testsupport::writeFile(d + "/IMG_000" + std::to_string(i) + ".JPG", bytes.toStdString()));
        setCamera(d);
        testsupport::RequesterRecorder rec;
        rec.answers = {0}; // files without EXIF: no further messages
        std::vector<size_t> lengths;
        std::vector<size_t> firstReads; // where each file's reads begin in lengths
        {
            testsupport::FaultInjector faults;
            faults.recordLengths();
            for (int n = 1; n <= FILES + 2; ++n)
                faults.onCall(platform::seam::CallKind::Open, n, [&] {
                    const size_t at = faults.lengths(platform::seam::CallKind::Read).size();
                    if (firstReads.empty() || firstReads.back() != at)
                        firstReads.push_back(at);
                });
            QVERIFY(gb_GUI.ScanCamDrawer());
            lengths = faults.lengths(platform::seam::CallKind::Read);
        }
        QCOMPARE(scanheads::threadsOfLastScan(), size_t(0));
        QCOMPARE(firstReads.size(), size_t(FILES));
        QCOMPARE(lengths.at(firstReads[0]), FIRST_READ);
        const size_t grown = lengths.at(firstReads[1]);
        QVERIFY(grown >= size_t(atLeast) && grown <= 65536 && grown % 4096 == 0);
        for (size_t i = 1; i < FILES; ++i) {
            QCOMPARE(lengths.at(firstReads[i]), grown);
            if (oneReadLater)
                QCOMPARE((i + 1 < FILES ? firstReads[i + 1] : lengths.size()) - firstReads[i], size_t(1));
        }
        QCOMPARE(gb_GUI.liste().size(), size_t(FILES));
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            QCOMPARE(QString::fromStdString(gb_GUI.liste().at(i)->text[COL_PSIZE]), psize);
    }

    // On several threads the first read grows for all of them: each may read its first file
    // twice before it knows, none more.
    void firstReadGrowsOnEveryThread()
    {
        if (!severalThreads())
            QSKIP("the heads of a large folder are read on one thread here (one CPU)");
        constexpr int FILES = 600;
        const std::string late = jpegWithExif(64, 48, blockWithLateDate(30000));
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        char name[32];
        for (int i = 0; i < FILES; ++i) {
            std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
            QVERIFY(testsupport::writeFile(d + name, late));
        }
        setCamera(d);
        testsupport::RequesterRecorder rec;
        int reads = 0;
        {
            testsupport::FaultInjector faults;
            QVERIFY(gb_GUI.ScanCamDrawer());
            reads = faults.calls(platform::seam::CallKind::Read);
        }
        const size_t threads = scanheads::threadsOfLastScan();
        QVERIFY(threads > 0);
        QVERIFY2(reads >= FILES + 1 && reads <= FILES + int(threads), qPrintable(QString::number(reads)));
        QCOMPARE(gb_GUI.liste().size(), size_t(FILES));
        QCOMPARE(rec.seen.size(), size_t(0));
        for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
            QCOMPARE(gb_GUI.liste().at(i)->text[COL_PSIZE], std::string("4000 x 3000"));
    }

    // Beyond the entries themselves the scan allocates nothing per file, also for names too
    // long to be held inside a string.
    void noAllocationPerFile_data()
    {
        QTest::addColumn<QString>("nameForm");
        QTest::addColumn<int>("small");
        QTest::addColumn<int>("large");
        QTest::addColumn<long>("slack");
        // The listing's buffers and the list grow once or twice more for the larger drawer.
        QTest::newRow("camera names") << QStringLiteral("/IMG_%04d.JPG") << 200 << 400 << 8L;
        QTest::newRow("long names") << QStringLiteral("/Urlaub_2025_Sommer_Tag_%04d.jpg") << 200 << 400 << 8L;
        // Read on several threads: each thread's buffers grow at its first files, and a thread
        // may get no file in one drawer and some in the other.
        QTest::newRow("camera names, several threads")
            << QStringLiteral("/IMG_%04d.JPG") << 1000 << 2000 << 40L;
        QTest::newRow("long names, several threads")
            << QStringLiteral("/Urlaub_2025_Sommer_Tag_%04d.jpg") << 1000 << 2000 << 40L;
    }
    void noAllocationPerFile()
    {
        QFETCH(QString, nameForm);
        QFETCH(int, small);
        QFETCH(int, large);
        QFETCH(long, slack);
        QTemporaryDir smallDrawer, largeDrawer;
        QVERIFY(writeJpegs(smallDrawer.path().toStdString(), nameForm, small));
        QVERIFY(writeJpegs(largeDrawer.path().toStdString(), nameForm, large));
        testsupport::RequesterRecorder rec;
        setCamera(smallDrawer.path().toStdString());
        const long forSmall = allocationsOfLaterScan();
        setCamera(largeDrawer.path().toStdString());
        const long forLarge = allocationsOf([] { gb_GUI.ScanCamDrawer(); });
        QCOMPARE(gb_GUI.liste().size(), size_t(large));
        if (small >= 1000 && severalThreads())
            QVERIFY(scanheads::threadsOfLastScan() > 0);
        const PicEntry copy = *gb_GUI.liste().at(0);
        gb_GUI.FreigebenListe();
        const long perEntry = allocationsOf([&] {
            gb_GUI.CreateEntry(copy.column(COL_DATE), copy.column(COL_NAME), copy.column(COL_PSIZE),
                               copy.column(COL_FSIZE), copy.text[COL_DEST].substr(0, 10).c_str());
        });
        QVERIFY(rec.seen.empty());
        const long more = large - small;
        QVERIFY2(forLarge - forSmall <= more * perEntry + slack,
                 qPrintable(QStringLiteral("%1 allocations for %2 more files, %3 per entry")
                                .arg(forLarge - forSmall)
                                .arg(more)
                                .arg(perEntry)));
    }

    // Memory that runs out anywhere in a scan never ends it with an exception: the scan
    // shows its message or lists what it could, and the next scan lists every file.
    void allocationFailsAnywhere()
    {
        QTemporaryDir tmp;
        QVERIFY(writeJpegs(tmp.path().toStdString(), QStringLiteral("/Urlaub_2025_Sommer_Tag_%04d.jpg"), 40));
        testsupport::RequesterRecorder rec;
        setCamera(tmp.path().toStdString());
        const long all = allocationsOfLaterScan();
        QVERIFY(all > 40);
        for (long n = 1; n <= all; ++n) {
            const size_t shown = rec.seen.size();
            const auto [listed, escaped, failed] = scanFailingAllocation(int(n));
            QVERIFY2(!escaped,
                     qPrintable(QStringLiteral("allocation %1 of %2 escaped the scan").arg(n).arg(all)));
            QVERIFY(failed);
            QVERIFY2(listed || rec.seen.size() > shown, "a scan that failed said nothing");
            QVERIFY(gb_GUI.liste().size() <= 40);
            gb_GUI.FreigebenListe();
        }
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(40));
        gb_GUI.FreigebenListe();
    }

    // Many files in any listing order, names differing in case only among them: the list
    // ends in the order of a stable sort of the listing.
    void tenThousandFiles()
    {
        QTemporaryDir tmp(QDir("/dev/shm").exists() ? "/dev/shm/bf_piclist_XXXXXX"
                                                    : QDir::tempPath() + "/bf_XXXXXX");
        QVERIFY(tmp.isValid());
        const std::string d = tmp.path().toStdString();
        std::mt19937 rng(20260419);
        std::set<std::string> made;
        while (made.size() < 10000) {
            char name[32];
            std::snprintf(name, sizeof name, "%s_%04u.%s", (rng() % 3) ? "IMG" : "DSC",
                          unsigned(rng() % 3000), (rng() % 4) ? "JPG" : "MOV");
            for (char* c = name; *c; ++c)
                if (std::isalpha(static_cast<unsigned char>(*c)) && rng() % 2)
                    *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            if (!made.insert(name).second)
                continue;
            int fd = ::open((d + "/" + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        expectStableNameOrder(d, 10000);
    }

    // Long names alike in their first 16 characters (case ignored) are ordered by the rest,
    // equal ones in listing order.
    void longNamesAlike()
    {
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        for (const char* name :
             {"Urlaub_2025_Sommer_Tag10.jpg", "URLAUB_2025_SOMMER_TAG1.JPG", "urlaub_2025_sommer",
              "Urlaub_2025_Sommer_A.jpg", "URLAUB_2025_SOMMER_A.JPG", "urlaub_2025_sommer_a.jpg",
              "Urlaub_2025_Sommer_", "Urlaub_2025_SommeR", "Urlaub_2025_Somme", "Urlaub_2025_Sommer_Tag2"})
            QVERIFY(testsupport::writeFile(d + "/" + name, "x"));
        expectStableNameOrder(d, 10);
    }

    // A large drawer has its heads read on several threads; whatever it holds, the entries,
    // their texts and order, and the requesters and their order are those of the scan that
    // reads every head on its own thread.
    void manyFilesSameOutcome_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<QList<unsigned long>>("answers");
        QTest::newRow("plain JPEGs in shuffled order") << 0 << QList<unsigned long>{};
        QTest::newRow("names equal but for case") << int(CaseTwins) << QList<unsigned long>{};
        QTest::newRow("without EXIF, Ok each time") << int(WithoutExif) << QList<unsigned long>(40, 1);
        QTest::newRow("without EXIF, no more messages at the third")
            << int(WithoutExif) << QList<unsigned long>{1, 1, 0};
        QTest::newRow("other formats") << int(OtherFormats) << QList<unsigned long>(40, 1);
        QTest::newRow("files that cannot be opened") << int(Unopenable) << QList<unsigned long>(40, 1);
        QTest::newRow("FIFO, link and subfolder") << int(NoPlainFiles) << QList<unsigned long>{};
        QTest::newRow("all of them, no more messages at the second")
            << int(CaseTwins | WithoutExif | OtherFormats | Unopenable | NoPlainFiles)
            << QList<unsigned long>{1, 0};
    }
    void manyFilesSameOutcome()
    {
        QFETCH(int, parts);
        QFETCH(QList<unsigned long>, answers);
        if (!severalThreads())
            QSKIP("one core: every drawer is read on the scan's own thread");
        QTemporaryDir tmp;
        QVERIFY(makeLargeDrawer(tmp.path().toStdString(), 700, parts));
        setCamera(tmp.path().toStdString());
        expectSameOutcome({answers.begin(), answers.end()});
    }

    // Files removed between the listing and their reading are left out without a word, on
    // one thread and on several.
    void manyFilesGoneSinceListing()
    {
        QTemporaryDir tmp;
        const std::string d = tmp.path().toStdString();
        std::vector<std::string> kept;
        for (int i = 0; i < 700; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
            if (i % 7 != 3)
                kept.push_back(name);
        }
        setCamera(d);
        for (const bool oneThread : {true, false}) {
            if (!oneThread && !severalThreads())
                QSKIP("one core: every drawer is read on the scan's own thread");
            QVERIFY(writeJpegs(d, QStringLiteral("/IMG_%04d.JPG"), 700));
            testsupport::RequesterRecorder rec;
            {
                // The first open of the scan, on whichever thread, removes every seventh file
                // before any file is opened.
                testsupport::FaultInjector faults;
                faults.onCall(platform::seam::CallKind::Open, 1, [&] {
                    for (int i = 3; i < 700; i += 7) {
                        char name[16];
                        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
                        ::unlink((d + name).c_str());
                    }
                });
                scanheads::readOnOneThread(oneThread);
                const bool listed = gb_GUI.ScanCamDrawer();
                scanheads::readOnOneThread(false);
                QVERIFY(listed);
            }
            QCOMPARE(scanheads::threadsOfLastScan() > 0, !oneThread);
            QCOMPARE(rec.seen.size(), size_t(0));
            QCOMPARE(gb_GUI.liste().size(), kept.size());
            for (size_t i = 0; i < kept.size(); ++i)
                QCOMPARE(gb_GUI.liste().at(i)->text[COL_NAME], kept[i]);
            gb_GUI.FreigebenListe();
        }
    }

    // A file that cannot even be looked at stops the listing at the same file on several
    // threads as on one: the files before it are listed, and the message says why. (A name
    // whose full path does not fit is only looked at by its name, and that look fails.)
    void manyFilesErrorStopsListing()
    {
        if (!severalThreads())
            QSKIP("one core: every drawer is read on the scan's own thread");
        QTemporaryDir tmp;
        std::string d = tmp.path().toStdString();
        while (d.size() < 270)
            d += "/" + std::string(std::min<size_t>(60, 270 - d.size() - 1), 'd');
        QVERIFY(QDir().mkpath(QString::fromStdString(d)));
        QVERIFY(writeJpegs(d, QStringLiteral("/IMG_%04d.JPG"), 700));
        QVERIFY(testsupport::writeFile(d + "/IMG_0400_" + std::string(40, 'L') + ".JPG", "x"));
        setCamera(d);
        testsupport::FaultInjector faults;
        faults.failFrom(platform::seam::CallKind::Stat, 1, EIO);
        expectSameOutcome({});
        const ScanOutcome parallel = scanOutcome({}, false);
        QVERIFY(!parallel.listed);
        QCOMPARE(parallel.entries.size(), size_t(401));
        QCOMPARE(parallel.requesters.size(), size_t(1));
        QVERIFY2(QString::fromStdString(parallel.requesters[0]).contains("1005"),
                 parallel.requesters[0].c_str());
    }

    // A thread that cannot be started leaves the heads to the threads that did start, or to
    // the scan itself when none did; the outcome is the same. Only a user without privileges
    // is held to a limit of threads (tasks of the user).
    void manyFilesThreadsCannotStart()
    {
        if (::geteuid() == 0)
            QSKIP("root is held to no limit of threads; run as an unprivileged user");
        if (!severalThreads())
            QSKIP("one core: every drawer is read on the scan's own thread");
        QTemporaryDir tmp;
        QVERIFY(makeLargeDrawer(tmp.path().toStdString(), 700, WithoutExif | OtherFormats));
        setCamera(tmp.path().toStdString());
        const std::vector<unsigned long> answers(40, 1);
        const ScanOutcome serial = scanOutcome(answers, true);
        struct rlimit old {};
        QVERIFY(::getrlimit(RLIMIT_NPROC, &old) == 0);
        for (const bool noneStarts : {true, false}) {
            struct rlimit held = old;
            held.rlim_cur = noneStarts ? 1 : rlim_t(threadsNow() + 1);
            QVERIFY(::setrlimit(RLIMIT_NPROC, &held) == 0);
            const ScanOutcome limited = scanOutcome(answers, false);
            const size_t used = scanheads::threadsOfLastScan();
            QVERIFY(::setrlimit(RLIMIT_NPROC, &old) == 0);
            // The limit counts every task of the user, also those of other programs of that
            // user running meanwhile (the other tests run as the same user): held at one more
            // than this program has, at most one thread starts, maybe none.
            if (noneStarts)
                QCOMPARE(used, size_t(0));
            else
                QVERIFY(used <= 1);
            QCOMPARE(limited.listed, serial.listed);
            QCOMPARE(limited.entries, serial.entries);
            QCOMPARE(limited.requesters, serial.requesters);
        }
    }

    // Memory that runs out on a thread that reads heads ends the scan with the scan's message,
    // as anywhere else in it: nothing escapes the thread, and the next scan lists every file.
    void allocationFailsOnReaderThread()
    {
        if (!severalThreads())
            QSKIP("one core: every drawer is read on the scan's own thread");
        QTemporaryDir tmp;
        // Long names: each reader's record of the name grows at its first file.
        QVERIFY(
            writeJpegs(tmp.path().toStdString(), QStringLiteral("/Urlaub_2025_Sommer_Tag_%04d.jpg"), 700));
        setCamera(tmp.path().toStdString());
        const std::vector<std::string> all = scanOutcome({}, false).entries;
        QCOMPARE(all.size(), size_t(700));
        testsupport::RequesterRecorder rec;
        // A reader that gets no buffer for its heads leaves them to be read by their paths;
        // any other allocation of a reader that fails ends the scan.
        int endedOnReader = 0;
        for (int n = 1; n <= 400 && endedOnReader < 3; ++n) {
            const long offMain = testsupport::failuresOffMain;
            const size_t shown = rec.seen.size();
            const auto [listed, escaped, failed] = scanFailingAllocation(n);
            QVERIFY2(!escaped, qPrintable(QStringLiteral("allocation %1 escaped the scan").arg(n)));
            QVERIFY(failed);
            QVERIFY2(listed || rec.seen.size() > shown, "a scan that failed said nothing");
            if (testsupport::failuresOffMain > offMain && listed) {
                QCOMPARE(entryLines(), all);
                QCOMPARE(rec.seen.size(), shown);
            } else if (testsupport::failuresOffMain > offMain) {
                ++endedOnReader;
                QCOMPARE(rec.seen.size(), shown + 1);
                QVERIFY(QString::fromStdString(rec.seen.back().body).startsWith("Fehler 103 "));
            }
            gb_GUI.FreigebenListe();
        }
        QVERIFY2(endedOnReader > 0, "no allocation of a reader thread ended the scan");
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(gb_GUI.liste().size(), size_t(700));
        QVERIFY(scanheads::threadsOfLastScan() > 0);
        gb_GUI.FreigebenListe();
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists: a private mount namespace for the whole process, where the
    // card's test mounts (skipped where it cannot be had).
    testsupport::enterMountNamespace(nullptr);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestPiclistScan test;
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::corpusExitCode(QTest::qExec(&test, argc, argv));
}
#include "test_piclist_scan.moc"
