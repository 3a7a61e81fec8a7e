// Files, drawers, listings and date stamps on real folders and real tmpfs mounts.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "platform/datestamp.h"
#include "platform/dirlist.h"
#include "platform/doserror.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"

using namespace platform;
using testsupport::CallKind;

namespace {

// Sets TZ for one scope.
class ZoneScope {
public:
    // had_ keeps an unset TZ apart from an empty one, since the two mean different things to the C
    // library and have to be restored differently.
    explicit ZoneScope(const QByteArray& tz) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        // tzset makes the C library take over the new value. The destructor calls it again after
        // putting the old one back.
        tzset();
    }
    ~ZoneScope()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

// Turns a local calendar time into a time_t under the TZ in force, so a ZoneScope has to be set up
// before the call. The fields of struct tm count years from 1900 and months from 0: July 2025
// becomes 125 and 6.
time_t localTime(int y, int mo, int d, int h, int mi, int s)
{
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 leaves it to mktime to find out whether summer time applies on that date.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

} // namespace

// Most tests follow one pattern: make a call on a real file, then compare IoErr with the expected
// DOS code and look at what is left on disk. Later ones put a FaultInjector between the platform
// code and the system to bring about errors a healthy disk does not give.
class TstFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writeReadRoundTrip();
    void openErrors_data();
    void openErrors();
    void drawerOperations();
    void renameNeverReplaces();
    void deleteOnlyTheSameFile();
    void deleteAsksTheContents_data();
    void deleteAsksTheContents();
    void fullDisk();
    void writeProtectedDisk();
    void listing();
    void openInListedFolder();
    void listingErrors_data();
    void listingErrors();
    void dateStamp_data();
    void dateStamp();
    void dateOfStampMatchesCalendar();
    void injectedFault_data();
    void injectedFault();
    void injectedFaultAtTheNthCall();
    void hookRunsBeforeTheCall();
    void afterTheRealCall_data();
    void afterTheRealCall();
    void hookArmsTheNextCall();
    void deleteIfSameUsesTheFolderItLookedIn();

private:
    // One folder serves the whole run and is not emptied between tests, so tests working in it
    // need names of their own. Several later tests make a fresh folder instead.
    QTemporaryDir tmp_;
    std::string dir_;
    // Tells whether the process got its own mount namespace. Without it the tests that mount a
    // disk are skipped, with nsWhy_ as the reason.
    bool ns_ = false;
    QString nsWhy_;
};

// Runs once before the tests. A refused namespace is noted and not treated as a failure, so the
// other tests still run.
void TstFiles::initTestCase()
{
    QVERIFY(tmp_.isValid());
    dir_ = tmp_.path().toStdString();
    std::string why;
    ns_ = testsupport::enterMountNamespace(&why);
    nsWhy_ = QString::fromStdString("no private mount namespace: " + why);
}

void TstFiles::writeReadRoundTrip()
{
    const std::string path = dir_ + "/IMG_0001.JPG";
    const std::string data(100000, 'x');
    {
        File out;
        QVERIFY(out.open(path.c_str(), MODE_NEWFILE));
        QCOMPARE(out.write(data.data(), data.size()), long(data.size()));
        QCOMPARE(IoErr(), 0L);
        QVERIFY(out.sync());
        QVERIFY(out.close());
        QVERIFY(!out.isOpen());
    }
    File in;
    QVERIFY(in.open(path.c_str(), MODE_OLDFILE));
    // The buffer is 10 bytes longer than the file. The second read asks for 83626 bytes and must
    // return the 83616 that are left.
    std::string back(data.size() + 10, '\0');
    QCOMPARE(in.read(back.data(), 16384), 16384L);
    QCOMPARE(in.read(back.data() + 16384, back.size() - 16384), long(data.size() - 16384));
    // The odd value shows that a read at the end of the file resets IoErr to 0 itself, instead of
    // leaving the previous code in place.
    SetIoErr(999);
    QCOMPARE(in.read(back.data(), 10), 0L); // the end of the file is no error
    QCOMPARE(IoErr(), 0L);
    back.resize(data.size());
    QVERIFY(back == data);
    in.dropCache();

    // A new file of the same name replaces the old contents; a move keeps the handle.
    File again;
    QVERIFY(again.open(path.c_str(), MODE_NEWFILE));
    QCOMPARE(again.write("abc", 3), 3L);
    File moved(std::move(again));
    // The source of a move must no longer own the descriptor, or it would be closed twice, the
    // second time perhaps hitting an unrelated file.
    QVERIFY(!again.isOpen());
    QVERIFY(moved.close());
    QCOMPARE(QByteArray::fromStdString(testsupport::readFile(path)), QByteArray("abc"));

    // Reading from a write-only file fails with an error code.
    File wo;
    QVERIFY(wo.openHost(path.c_str(), O_WRONLY));
    char c;
    QCOMPARE(wo.read(&c, 1), -1L);
    // An errno without a DOS counterpart is reported as 1000 plus its number, as EBADF is here.
    QCOMPARE(IoErr(), 1000L + EBADF);
    // The close-on-exec flag keeps the descriptor from leaking into programs the process starts.
    QVERIFY((fcntl(wo.fd(), F_GETFD) & FD_CLOEXEC) != 0);
}

void TstFiles::openErrors_data()
{
    QTest::addColumn<QByteArray>("path"); // "@" stands for the temp folder
    QTest::addColumn<long>("mode");
    QTest::addColumn<long>("code");

    QTest::newRow("missing file") << QByteArray("@/nothing.jpg") << long(MODE_OLDFILE) << 205L;
    // MODE_NEWFILE creates the file but not the drawers on the way to it.
    QTest::newRow("missing drawer") << QByteArray("@/no/new.jpg") << long(MODE_NEWFILE) << 205L;
    QTest::newRow("drawer as new file") << QByteArray("@") << long(MODE_NEWFILE) << 212L;
    // /dev/null is no folder, so looking up a name below it fails with "not a directory", which
    // becomes 212.
    QTest::newRow("file as drawer") << QByteArray("/dev/null/x") << long(MODE_OLDFILE) << 212L;
    QTest::newRow("unknown volume") << QByteArray("NoSuchVolume:x.jpg") << long(MODE_OLDFILE) << 205L;
    // Reading takes regular files only, and never waits in the open.
    QTest::newRow("FIFO as old file") << QByteArray("@/fifo") << long(MODE_OLDFILE) << 212L;
    QTest::newRow("drawer as old file") << QByteArray("@") << long(MODE_OLDFILE) << 212L;
    QTest::newRow("device as old file") << QByteArray("/dev/zero") << long(MODE_OLDFILE) << 212L;
}

void TstFiles::openErrors()
{
    QFETCH(QByteArray, path);
    QFETCH(long, mode);
    QFETCH(long, code);
    path.replace("@", QByteArray::fromStdString(dir_));
    // The FIFO is made when its row comes up. It has no writer, so a plain blocking open for
    // reading would wait forever; the alarm below guards against that.
    if (path.endsWith("/fifo") && !QFileInfo::exists(QString::fromUtf8(path)))
        QVERIFY(mkfifo(path.constData(), 0644) == 0);
    File f;
    SetIoErr(0);
    alarm(30); // a hang ends the test instead of blocking the run
    const bool opened = f.open(path.constData(), static_cast<OpenMode>(mode));
    alarm(0);
    QVERIFY(!opened);
    QVERIFY(!f.isOpen());
    QCOMPARE(IoErr(), code);
}

// Walks one drawer through its life, each step building on the one before: created once, refused
// the second time, filled, refused for deletion while a file is in it, then emptied and deleted.
void TstFiles::drawerOperations()
{
    const std::string drawer = dir_ + "/2025-12-24";
    QVERIFY(CreateDir(drawer.c_str()));
    QVERIFY(!CreateDir(drawer.c_str()));
    QCOMPARE(IoErr(), long(ERROR_OBJECT_EXISTS));
    QVERIFY(!CreateDir((dir_ + "/a/b").c_str())); // one level only
    QCOMPARE(IoErr(), long(ERROR_OBJECT_NOT_FOUND));
    QVERIFY(SyncDir(drawer.c_str()));
    QVERIFY(!SyncDir((dir_ + "/none").c_str()));
    QCOMPARE(IoErr(), long(ERROR_OBJECT_NOT_FOUND));

    const std::string file = drawer + "/ABC_1234.JPG";
    QVERIFY(testsupport::writeFile(file, "pic"));
    QVERIFY(Rename(file.c_str(), (drawer + "/ABC_1235.JPG").c_str()));
    QVERIFY(!DeleteFile(file.c_str()));
    QCOMPARE(IoErr(), long(ERROR_OBJECT_NOT_FOUND));
    // DeleteFile takes drawers as well as files, but a drawer must be empty. The same call
    // succeeds below once the picture is gone.
    QVERIFY(!DeleteFile(drawer.c_str()));
    QCOMPARE(IoErr(), long(ERROR_DIRECTORY_NOT_EMPTY));
    QVERIFY(DeleteFile((drawer + "/ABC_1235.JPG").c_str()));
    QVERIFY(DeleteFile(drawer.c_str())); // an empty drawer can be deleted
    QVERIFY(!QFileInfo::exists(QString::fromStdString(drawer)));
}

// The rename refuses to replace a file, also one that is already there.
void TstFiles::renameNeverReplaces()
{
    // a is refused the name b, which is taken, and both files must keep their contents. The free
    // name c then accepts it.
    const std::string a = dir_ + "/rn_a", b = dir_ + "/rn_b", c = dir_ + "/rn_c";
    QVERIFY(testsupport::writeFile(a, "new"));
    QVERIFY(testsupport::writeFile(b, "older"));
    QVERIFY(!RenameNoReplace(a.c_str(), b.c_str()));
    QCOMPARE(IoErr(), long(ERROR_OBJECT_EXISTS));
    QCOMPARE(testsupport::readFile(a), std::string("new"));
    QCOMPARE(testsupport::readFile(b), std::string("older"));
    QVERIFY(RenameNoReplace(a.c_str(), c.c_str()));
    QCOMPARE(testsupport::readFile(c), std::string("new"));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(a)));
}

// A file is deleted only while it is still the one whose identity was taken.
void TstFiles::deleteOnlyTheSameFile()
{
    const std::string path = dir_ + "/IMG_0100.JPG";
    QVERIFY(testsupport::writeFile(path, "first card"));
    FileId first;
    QVERIFY(IdentityOf(path.c_str(), first));
    // Examine and IdentityOf have to agree on the identity, since one may be taken for a file and
    // later compared with the other.
    FileType type;
    FileId seen;
    QVERIFY(Examine(path.c_str(), type, seen));
    QVERIFY(type == FileType::Regular);
    QVERIFY(seen == first);

    // Another file under the same name (a second card, a rewritten file): kept.
    QVERIFY(::unlink(path.c_str()) == 0);
    QVERIFY(testsupport::writeFile(path, "second card"));
    QVERIFY(DeleteIfSame(path.c_str(), first) == DeleteResult::Changed);
    QCOMPARE(testsupport::readFile(path), std::string("second card"));

    FileId second;
    QVERIFY(IdentityOf(path.c_str(), second));
    // Flipping the lowest bit changes the time stamp by one nanosecond and nothing else, which is
    // enough to count as another file. Flipping it again restores the identity, and the deletion
    // goes through.
    second.mtimeNsec ^= 1; // the same inode written anew
    QVERIFY(DeleteIfSame(path.c_str(), second) == DeleteResult::Changed);
    second.mtimeNsec ^= 1;
    QVERIFY(DeleteIfSame(path.c_str(), second) == DeleteResult::Deleted);
    QVERIFY(!QFileInfo::exists(QString::fromStdString(path)));
    // The two calls differ on a missing name: DeleteIfSame fails with "not found", while Examine
    // succeeds and reports FileType::None.
    QVERIFY(DeleteIfSame(path.c_str(), second) == DeleteResult::Failed);
    QCOMPARE(IoErr(), long(ERROR_OBJECT_NOT_FOUND));
    QVERIFY(Examine(path.c_str(), type, seen));
    QVERIFY(type == FileType::None);
}

namespace {

// What the content check of a deletion does, and the file it puts under the name meanwhile.
struct ContentCase {
    // 1 means the contents match, 0 that they differ, and a negative number that they could not be
    // read.
    int answer;
    std::string replaceWith; // a file renamed over the name while the contents are read
    int calls = 0;
};

// Called back by DeleteIfSame with the opened file and its present identity. It first makes sure
// that both are usable, then plays the case described by the context.
int answerContents(File& file, const FileId& now, void* context)
{
    auto* c = static_cast<ContentCase*>(context);
    ++c->calls;
    char first = 0;
    if (!file.isOpen() || file.readAt(&first, 1, 0) != 1 || now.size <= 0)
        return -1;
    // The swap happens inside the callback, after the file was opened and before it is deleted.
    // The target name is fixed and must match the one in deleteAsksTheContents.
    if (!c->replaceWith.empty())
        ::rename(c->replaceWith.c_str(),
                 (c->replaceWith.substr(0, c->replaceWith.rfind('/')) + "/IMG_0200.JPG").c_str());
    // A reader that fails leaves its error code behind, so the callback sets one too before it
    // returns a negative answer.
    if (c->answer < 0)
        SetIoErr(ERROR_OBJECT_NOT_FOUND);
    return c->answer;
}

} // namespace

void TstFiles::deleteAsksTheContents_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<int>("result");
    QTest::newRow("the same contents") << 1 << false << int(DeleteResult::Deleted);
    QTest::newRow("other contents") << 0 << false << int(DeleteResult::Changed);
    QTest::newRow("contents cannot be read") << -1 << false << int(DeleteResult::Failed);
    // The name must still lead to the file whose contents were checked.
    QTest::newRow("another file put under the name meanwhile") << 1 << true << int(DeleteResult::Changed);
}

// The deletion reads the file it is about to delete and asks the caller about its contents;
// only the file that was checked is deleted.
void TstFiles::deleteAsksTheContents()
{
    QFETCH(int, answer);
    QFETCH(bool, replace);
    QFETCH(int, result);
    const std::string path = dir_ + "/IMG_0200.JPG";
    const std::string other = dir_ + "/other.tmp";
    QVERIFY(testsupport::writeFile(path, "the copied picture"));
    QVERIFY(testsupport::writeFile(other, "another picture"));
    FileId id;
    QVERIFY(IdentityOf(path.c_str(), id));
    ContentCase c{answer, replace ? other : std::string()};

    QCOMPARE(int(DeleteIfSame(path.c_str(), id, answerContents, &c)), result);
    // The contents are asked for once, whatever the answer.
    QCOMPARE(c.calls, 1);
    // After a swap the newcomer must still be there with its own text. Otherwise the original is
    // gone for Deleted and untouched for Changed and Failed.
    const std::string left = testsupport::readFile(path);
    if (replace)
        QCOMPARE(left, std::string("another picture"));
    else if (result == int(DeleteResult::Deleted))
        QVERIFY(!QFileInfo::exists(QString::fromStdString(path)));
    else
        QCOMPARE(left, std::string("the copied picture"));
}

void TstFiles::fullDisk()
{
    if (!ns_)
        QSKIP(qPrintable(nsWhy_));
    const std::string mp = dir_ + "/full";
    QVERIFY(testsupport::mountTmpfs(mp, "size=64k"));
    File f;
    QVERIFY(f.open((mp + "/big.jpg").c_str(), MODE_NEWFILE));
    const std::string block(16384, 'b');
    long result = 0;
    // The disk holds 64 KiB, which is at most four of these blocks, so an error is due by the
    // fifth. The limit of 64 rounds stops the loop if none ever comes.
    for (int i = 0; i < 64 && result >= 0; ++i)
        result = f.write(block.data(), block.size());
    QCOMPARE(result, -1L);
    QCOMPARE(IoErr(), long(ERROR_DISK_FULL));
    f.close();
    QVERIFY(testsupport::unmount(mp));
}

void TstFiles::writeProtectedDisk()
{
    if (!ns_)
        QSKIP(qPrintable(nsWhy_));
    const std::string mp = dir_ + "/ro";
    QVERIFY(testsupport::mountTmpfs(mp, "size=64k"));
    // The file has to be written before the remount, as nothing can be created afterwards. It
    // serves to show that deleting is refused while reading still works.
    QVERIFY(testsupport::writeFile(mp + "/old.jpg", "x"));
    QCOMPARE(system(("mount -o remount,ro '" + mp + "'").c_str()), 0);
    File f;
    QVERIFY(!f.open((mp + "/new.jpg").c_str(), MODE_NEWFILE));
    QCOMPARE(IoErr(), long(ERROR_DISK_WRITE_PROTECTED));
    QVERIFY(!DeleteFile((mp + "/old.jpg").c_str()));
    QCOMPARE(IoErr(), long(ERROR_DISK_WRITE_PROTECTED));
    QVERIFY(!CreateDir((mp + "/d").c_str()));
    QCOMPARE(IoErr(), long(ERROR_DISK_WRITE_PROTECTED));
    QVERIFY(f.open((mp + "/old.jpg").c_str(), MODE_OLDFILE));
    QVERIFY(testsupport::unmount(mp));
}

// Puts one entry of each kind into a folder, lists it in full, then lists it again by type alone
// and completes each entry one at a time. Both ways must give the same data.
void TstFiles::listing()
{
    const std::string d = dir_ + "/DCIM";
    QVERIFY(QDir().mkpath(QString::fromStdString(d + "/SUB")));
    QVERIFY(testsupport::writeFile(d + "/IMG_0001.JPG", "12345"));
    QVERIFY(symlink("IMG_0001.JPG", (d + "/link.jpg").c_str()) == 0);
    QVERIFY(mkfifo((d + "/pipe").c_str(), 0600) == 0);
    // A sparse file past 4 GiB keeps its full size.
    const int fd = open((d + "/MVI_0002.MOV").c_str(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    // 5 GiB plus 7 bytes does not fit in 32 bits, and the odd 7 would be lost by a size counted in
    // blocks.
    const int64_t big = (int64_t{5} << 30) + 7;
    QVERIFY(ftruncate(fd, big) == 0);
    close(fd);
    const time_t when = localTime(2025, 12, 24, 10, 11, 12);
    // The first time is that of the last access, the second that of the last change. The half
    // second on the second one shows up below as 25 ticks.
    const struct timespec times[2] = {{when, 0}, {when, 500000000}};
    QVERIFY(utimensat(AT_FDCWD, (d + "/IMG_0001.JPG").c_str(), times, 0) == 0);

    DirContext ctx;
    QVERIFY(ctx.open(d.c_str()));
    std::map<std::string, ExamineData> seen;
    ExamineData e;
    while (ctx.next(e))
        seen[e.name] = e;
    // The end of the listing is told from a real error by this code, and asking once more gives
    // the same answer.
    QCOMPARE(IoErr(), long(ERROR_NO_MORE_ENTRIES));
    QVERIFY(!ctx.next(e));
    QCOMPARE(IoErr(), long(ERROR_NO_MORE_ENTRIES));

    // The two files, the subfolder, the link and the pipe make five, so the entries "." and ".."
    // are not reported.
    QCOMPARE(seen.size(), size_t(5));
    QCOMPARE(seen["IMG_0001.JPG"].type, long(ST_FILE));
    QCOMPARE(seen["IMG_0001.JPG"].fileSize, int64_t{5});
    QCOMPARE(seen["MVI_0002.MOV"].type, long(ST_FILE));
    QCOMPARE(seen["MVI_0002.MOV"].fileSize, big);
    QCOMPARE(seen["SUB"].type, long(ST_DIR));
    QCOMPARE(seen["link.jpg"].type, long(ST_LINK)); // not followed to the picture
    QCOMPARE(seen["pipe"].type, long(ST_OTHER));

    const DateStamp& ds = seen["IMG_0001.JPG"].date;
    int y = 0, m = 0, day = 0;
    dateOfStamp(ds, y, m, day);
    QCOMPARE(QDate(y, m, day), QDate(2025, 12, 24));
    // Minutes count from midnight, 10 * 60 + 11 = 611, and ticks are fiftieths of a second within
    // the minute, 12 * 50 + 25 = 625.
    QCOMPARE(ds.ds_Minute, 10L * 60 + 11);
    QCOMPARE(ds.ds_Tick, 12L * 50 + 25);

    // The types of the listing itself, each entry then completed through its open file or by
    // its name, give what the full listing gives.
    QVERIFY(ctx.open(d.c_str()));
    size_t completed = 0;
    while (ctx.nextListed(e)) {
        const ExamineData& full = seen[e.name];
        QCOMPARE(e.type, full.type);
        File f;
        // The type comes from the listing and may be out of date by the time of the open.
        // O_NOFOLLOW refuses a link put there since, and O_NONBLOCK keeps a pipe from blocking.
        if (e.type == ST_FILE && f.openAt(ctx.fd(), e.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK))
            QVERIFY(DirContext::examineOpen(f, e));
        else
            QVERIFY(ctx.examine(e));
        QVERIFY2(e.examined, e.name.c_str());
        QCOMPARE(e.type, full.type);
        QCOMPARE(e.fileSize, full.fileSize);
        QCOMPARE(e.date.ds_Days, full.date.ds_Days);
        QCOMPARE(e.date.ds_Minute, full.date.ds_Minute);
        QCOMPARE(e.date.ds_Tick, full.date.ds_Tick);
        ++completed;
    }
    QCOMPARE(IoErr(), long(ERROR_NO_MORE_ENTRIES));
    QCOMPARE(completed, seen.size());
    // Changing the name alone is enough to look for another entry, because examine goes by the
    // name in the listed folder.
    e.name = "gone since the listing";
    QVERIFY(!ctx.examine(e));
    QCOMPARE(IoErr(), 205L);
}

// A file of a listed folder opened by its name there, read once and read at an offset.
void TstFiles::openInListedFolder()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const std::string dir = here.path().toStdString();
    QVERIFY(testsupport::writeFile(dir + "/a.jpg", "0123456789"));
    QCOMPARE(symlink("a.jpg", (dir + "/link.jpg").c_str()), 0);
    DirContext listing;
    QVERIFY(listing.open(dir.c_str()));
    QVERIFY(listing.fd() >= 0);
    File f;
    QVERIFY(f.openAt(listing.fd(), "a.jpg", O_RDONLY));
    char buf[64];
    // The buffer has room for 64 bytes, but the file holds 10. The next readSome returns 0 for the
    // end of the file.
    QCOMPARE(f.readSome(buf, sizeof buf), 10L); // what there is, in one read
    QCOMPARE(f.readSome(buf, sizeof buf), 0L);
    // readAt works from the given offset and not from the current position, which is at the end by
    // now. From offset 8 two bytes remain, and from 100 none, which is no error.
    QCOMPARE(f.readAt(buf, 4, 3), 4L);
    QCOMPARE(std::string(buf, 4), std::string("3456"));
    QCOMPARE(f.readAt(buf, sizeof buf, 8), 2L);
    QCOMPARE(f.readAt(buf, sizeof buf, 100), 0L);
    // one name, in that folder only, and no link followed when asked so
    QVERIFY(!f.openAt(listing.fd(), "../a.jpg", O_RDONLY));
    QCOMPARE(IoErr(), 205L);
    QVERIFY(!f.openAt(listing.fd(), "missing.jpg", O_RDONLY));
    QCOMPARE(IoErr(), 205L);
    QVERIFY(!f.openAt(listing.fd(), "link.jpg", O_RDONLY | O_NOFOLLOW));
    QVERIFY(!f.isOpen());
    // the fault seam sees every one of these calls
    testsupport::FaultInjector faults;
    faults.failAt(CallKind::Open, 1, EACCES);
    // readSome and readAt count as the same kind of call, so failures 1 and 2 hit one of each. The
    // third read goes through and still finds all 10 bytes, since the failed ones did not move the
    // position.
    faults.failAt(CallKind::Read, 1, EIO);
    faults.failAt(CallKind::Read, 2, EIO);
    QVERIFY(!f.openAt(listing.fd(), "a.jpg", O_RDONLY));
    // EACCES gives 224 when the file was to be read. Opening for writing gives 223 instead, as in
    // injectedFault.
    QCOMPARE(IoErr(), 224L);
    QVERIFY(f.openAt(listing.fd(), "a.jpg", O_RDONLY));
    QCOMPARE(f.readSome(buf, sizeof buf), -1L);
    QCOMPARE(IoErr(), mapErrno(EIO, Access::Read));
    QCOMPARE(f.readAt(buf, 4, 0), -1L);
    QCOMPARE(f.readSome(buf, sizeof buf), 10L);
    QCOMPARE(faults.calls(CallKind::Read), 3);
}

void TstFiles::listingErrors_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<long>("code");

    QTest::newRow("missing folder") << QByteArray("@/no such folder") << 205L;
    QTest::newRow("a file") << QByteArray("/dev/null") << 212L;
    QTest::newRow("unknown volume") << QByteArray("NoSuchVolume:DCIM") << 205L;
}

void TstFiles::listingErrors()
{
    QFETCH(QByteArray, path);
    QFETCH(long, code);
    path.replace("@", QByteArray::fromStdString(dir_));
    DirContext ctx;
    SetIoErr(0);
    QVERIFY(!ctx.open(path.constData()));
    QCOMPARE(IoErr(), code);
    ExamineData e;
    // A context that failed to open lists nothing, so a caller's loop ends at once.
    QVERIFY(!ctx.next(e));
}

// Days count from 1 January 1978. For 1 January 2000 that is 22 * 365 = 8030 plus the 5 leap days
// from 1980 to 1996, so 8035.
void TstFiles::dateStamp_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<long>("days");

    QTest::newRow("epoch") << QByteArray("UTC0") << QDate(1978, 1, 1) << QTime(0, 0, 0) << 0L;
    QTest::newRow("1978 last day") << QByteArray("UTC0") << QDate(1978, 12, 31) << QTime(23, 59, 59) << 364L;
    QTest::newRow("1999") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << QDate(1999, 12, 31)
                          << QTime(23, 59, 0) << 8034L;
    QTest::newRow("2000") << QByteArray("UTC0") << QDate(2000, 1, 1) << QTime(0, 0, 0) << 8035L;
    QTest::newRow("leap day 2000") << QByteArray("UTC0") << QDate(2000, 2, 29) << QTime(12, 0, 0) << 8094L;
    QTest::newRow("after leap day") << QByteArray("UTC0") << QDate(2000, 3, 1) << QTime(12, 0, 0) << 8095L;
    QTest::newRow("leap day 2024") << QByteArray("UTC0") << QDate(2024, 2, 29) << QTime(8, 30, 0) << 16860L;
    // Half past midnight in summer time is 22:30 UTC on the day before, so counting days in UTC
    // would give 17347.
    QTest::newRow("summer time") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << QDate(2025, 7, 1)
                                 << QTime(0, 30, 0) << 17348L;
    // The sign in TZ runs against the usual one: "-14" lies 14 hours ahead of UTC. This moment is
    // 10:30 UTC on 23 December, yet the stamp must carry the 24th.
    QTest::newRow("far east just after midnight")
        << QByteArray("XST-14") << QDate(2025, 12, 24) << QTime(0, 30, 0) << 17524L;
    // The opposite case, 11 hours behind: 23:30 on the 24th is already 10:30 UTC on the 25th. Both
    // rows give the same day number.
    QTest::newRow("far west just before midnight")
        << QByteArray("YST+11") << QDate(2025, 12, 24) << QTime(23, 30, 0) << 17524L;
    QTest::newRow("2099") << QByteArray("UTC0") << QDate(2099, 12, 31) << QTime(18, 0, 0) << 44559L;
}

void TstFiles::dateStamp()
{
    QFETCH(QByteArray, tz);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(long, days);
    // The zone must be in place before localTime, because both that conversion and
    // dateStampFromTime depend on it.
    ZoneScope zone(tz);
    const time_t t =
        localTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
    const DateStamp ds = dateStampFromTime(t);
    QCOMPARE(ds.ds_Days, days);
    QCOMPARE(ds.ds_Minute, long(time.hour() * 60 + time.minute()));
    QCOMPARE(ds.ds_Tick, long(time.second() * 50));
    int y = 0, m = 0, d = 0;
    dateOfStamp(ds, y, m, d);
    QCOMPARE(QDate(y, m, d), date);
}

void TstFiles::dateOfStampMatchesCalendar()
{
    const QDate epoch(1978, 1, 1);
    // The range starts in 1975, so it takes in days before the epoch and the leap day of 1976. It
    // ends in 2114, past 2000, which has a leap day, and 2100, which has none.
    for (long days = -800; days < 50000; ++days) {
        int y = 0, m = 0, d = 0;
        dateOfStamp(DateStamp{days, 0, 0}, y, m, d);
        if (QDate(y, m, d) != epoch.addDays(days))
            QFAIL(qPrintable(QString("day %1 gave %2-%3-%4").arg(days).arg(y).arg(m).arg(d)));
    }
    // Now is today's local date.
    const DateStamp now = DateStampNow();
    int y = 0, m = 0, d = 0;
    dateOfStamp(now, y, m, d);
    const QDate today = QDate::currentDate();
    QVERIFY(QDate(y, m, d) == today || QDate(y, m, d) == today.addDays(-1)); // across midnight
    // A day has 1440 minutes and a minute 60 * 50 = 3000 ticks, so both fields stay below these
    // numbers.
    QVERIFY(now.ds_Minute >= 0 && now.ds_Minute < 1440);
    QVERIFY(now.ds_Tick >= 0 && now.ds_Tick < 3000);
}

// A call made to fail reports the mapped error and leaves the disk as it was; a failed
// close still gives the descriptor back.
void TstFiles::injectedFault_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("err");
    QTest::addColumn<long>("code");
    // The open in this row is for writing, which turns EACCES into the write protection code 223.
    QTest::newRow("open") << int(CallKind::Open) << EACCES << 223L;
    QTest::newRow("read") << int(CallKind::Read) << EIO << mapErrno(EIO, Access::Read);
    QTest::newRow("write") << int(CallKind::Write) << ENOSPC << 221L;
    QTest::newRow("fsync") << int(CallKind::Fsync) << EIO << mapErrno(EIO);
    QTest::newRow("close") << int(CallKind::Close) << EDQUOT << 221L;
    QTest::newRow("rename") << int(CallKind::Rename) << EXDEV << 215L;
    QTest::newRow("fsync of a folder") << int(CallKind::SyncDir) << EIO << mapErrno(EIO);
    QTest::newRow("unlink") << int(CallKind::Unlink) << EBUSY << 202L;
    QTest::newRow("mkdir") << int(CallKind::Mkdir) << EROFS << 214L;
    QTest::newRow("early write-back") << int(CallKind::Writeback) << EIO << mapErrno(EIO);
    QTest::newRow("stat") << int(CallKind::Stat) << EACCES << mapErrno(EACCES, Access::Read);
    QTest::newRow("lock") << int(CallKind::Lock) << ENOLCK << mapErrno(ENOLCK, Access::Write);
}

void TstFiles::injectedFault()
{
    QFETCH(int, kind);
    QFETCH(int, err);
    QFETCH(long, code);
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const std::string a = here.path().toStdString() + "/a.jpg";
    const std::string b = here.path().toStdString() + "/b.jpg";
    QVERIFY(testsupport::writeFile(a, "old"));

    File file;
    // Every kind but Open needs an open file first. It is opened before the injector exists, so
    // this call is neither counted nor made to fail.
    if (kind != int(CallKind::Open))
        QVERIFY(file.openHost(a.c_str(), kind == int(CallKind::Read) ? O_RDONLY : O_WRONLY | O_APPEND));
    // The number is kept because the File no longer has it after close, and the Close case needs
    // it to ask the system about the descriptor.
    const int fd = file.fd();
    testsupport::FaultInjector faults;
    faults.failAt(CallKind(kind), 1, err);
    char buf[8];
    bool ok = true;
    switch (CallKind(kind)) {
    case CallKind::Open:
        // O_TRUNC would empty the file if the call got through, so finding "old" at the end shows
        // that it did not.
        ok = file.openHost(a.c_str(), O_WRONLY | O_TRUNC);
        break;
    case CallKind::Read:
        ok = file.read(buf, sizeof buf) >= 0;
        break;
    case CallKind::Write:
        ok = file.write("new", 3) == 3;
        break;
    case CallKind::Fsync:
        ok = file.sync();
        break;
    case CallKind::Writeback:
        ok = file.startWriteback(0, 3);
        break;
    case CallKind::Close:
        ok = file.close();
        QVERIFY(!file.isOpen());
        // fcntl returns -1 for a number that is not open, which proves that the descriptor was
        // released in spite of the reported error.
        QCOMPARE(fcntl(fd, F_GETFD), -1);
        break;
    case CallKind::Rename:
        ok = Rename(a.c_str(), b.c_str());
        break;
    case CallKind::SyncDir:
        ok = SyncDir(here.path().toUtf8().constData());
        break;
    case CallKind::Unlink:
        ok = DeleteFile(a.c_str());
        break;
    case CallKind::Mkdir:
        ok = CreateDir(b.c_str());
        break;
    case CallKind::Stat: {
        FileType type;
        FileId id;
        ok = Examine(a.c_str(), type, id);
        break;
    }
    case CallKind::Lock:
        ok = file.lockShared();
        break;
    // Count is no call of its own; reaching it means the data table is wrong.
    case CallKind::Count:
        QFAIL("no such call");
    }
    QVERIFY(!ok);
    QCOMPARE(IoErr(), code);
    // One call made and one failed: after the error the wrapper neither tries again nor falls back
    // to another call of this kind.
    QCOMPARE(faults.calls(CallKind(kind)), 1);
    QCOMPARE(faults.failed(CallKind(kind)), 1);
    file.close();
    QCOMPARE(testsupport::readFile(a), std::string("old"));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(b)));
}

// Only the chosen call fails; the ones before and after it go ahead.
void TstFiles::injectedFaultAtTheNthCall()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const std::string path = here.path().toStdString() + "/c.jpg";
    File file;
    QVERIFY(file.openHost(path.c_str(), O_WRONLY | O_CREAT | O_EXCL));
    testsupport::FaultInjector faults;
    // "ab" is stored, "cd" is refused and "ef" is stored right behind "ab". The count of 3 shows
    // that the refused write was not repeated.
    faults.failAt(CallKind::Write, 2, ENOSPC);
    QCOMPARE(file.write("ab", 2), 2L);
    QCOMPARE(file.write("cd", 2), -1L);
    QCOMPARE(IoErr(), 221L);
    QCOMPARE(file.write("ef", 2), 2L);
    QVERIFY(file.close());
    QCOMPARE(testsupport::readFile(path), std::string("abef"));
    QCOMPARE(faults.calls(CallKind::Write), 3);
    QCOMPARE(faults.failed(CallKind::Write), 1);
}

// A hook runs just before its call reaches the system, so a test can put a file where a
// check has just found none; its own file calls go ahead uncounted.
void TstFiles::hookRunsBeforeTheCall()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const std::string from = here.path().toStdString() + "/from.jpg";
    const std::string to = here.path().toStdString() + "/to.jpg";
    QVERIFY(testsupport::writeFile(from, "picture"));
    testsupport::FaultInjector faults;
    bool ran = false;
    faults.onCall(CallKind::Rename, 1, [&] {
        QVERIFY(!QFileInfo::exists(QString::fromStdString(to)));
        File other;
        // O_EXCL succeeds only while the name is free, so this open also confirms that the rename
        // has not happened yet.
        QVERIFY(other.openHost(to.c_str(), O_WRONLY | O_CREAT | O_EXCL));
        QCOMPARE(other.write("other", 5), 5L);
        ran = true;
    });
    QVERIFY(Rename(from.c_str(), to.c_str()));
    QVERIFY(ran);
    // Plain Rename replaces a file that is in the way, so "other" is gone. RenameNoReplace is the
    // call that refuses.
    QCOMPARE(testsupport::readFile(to), std::string("picture"));
    QCOMPARE(faults.calls(CallKind::Rename), 1);
    QCOMPARE(faults.calls(CallKind::Open), 0);
    QCOMPARE(faults.calls(CallKind::Write), 0);
}

// The real call runs and what it reports is replaced, or it moves fewer bytes than asked: each
// wrapper goes on as it would after the same result from the system. An interrupted read or
// write is repeated, a short one goes on with the rest, a read of nothing is the end of the
// file, a write of nothing a full disk; EINVAL of an fsync or early write-back means nothing
// to flush; every other error fails the call with its code.
void TstFiles::afterTheRealCall_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("kind");
    QTest::addColumn<long>("result"); // -1: replace with err; else shorten to this many bytes
    QTest::addColumn<int>("err");
    QTest::addColumn<long>("code"); // IoErr afterwards; 0 for a call that succeeds
    QTest::addColumn<int>("calls"); // of kind, with the repetitions
    const int read = int(CallKind::Read), write = int(CallKind::Write);
    const long eioRead = mapErrno(EIO, Access::Read), eioWrite = mapErrno(EIO, Access::Write);
    QTest::newRow("read interrupted") << "read" << read << -1L << EINTR << 0L << 2;
    QTest::newRow("read fails") << "read" << read << -1L << EIO << eioRead << 1;
    // The first read is held to 7 bytes, so a second one must fetch the other 93.
    QTest::newRow("short read") << "read" << read << 7L << 0 << 0L << 2;
    // A first read that returns nothing ends the reading at once: one call, zero bytes, and no
    // error although 100 bytes were asked for.
    QTest::newRow("read finds the end early") << "read early end" << read << 0L << 0 << 0L << 1;
    QTest::newRow("one read interrupted") << "readSome" << read << -1L << EINTR << 0L << 2;
    QTest::newRow("one read fails") << "readSome" << read << -1L << EIO << eioRead << 1;
    QTest::newRow("pread interrupted") << "readAt" << read << -1L << EINTR << 0L << 2;
    // readAt asks for 50 bytes. After 10 it has to go on at offset 35 for the remaining 40.
    QTest::newRow("short pread") << "readAt" << read << 10L << 0 << 0L << 2;
    QTest::newRow("write interrupted") << "write" << write << -1L << EINTR << 0L << 2;
    QTest::newRow("write fails") << "write" << write << -1L << EIO << eioWrite << 1;
    QTest::newRow("disk full while writing") << "write" << write << -1L << ENOSPC << 221L << 1;
    QTest::newRow("short write") << "write" << write << 3L << 0 << 0L << 2;
    QTest::newRow("write stores nothing") << "write" << write << 0L << 0 << 221L << 1;
    QTest::newRow("fsync fails") << "fsync" << int(CallKind::Fsync) << -1L << EIO << eioWrite << 1;
    QTest::newRow("fsync: nothing to flush") << "fsync" << int(CallKind::Fsync) << -1L << EINVAL << 0L << 1;
    QTest::newRow("early write-back fails")
        << "writeback" << int(CallKind::Writeback) << -1L << EIO << eioWrite << 1;
    QTest::newRow("early write-back, disk full")
        << "writeback" << int(CallKind::Writeback) << -1L << ENOSPC << 221L << 1;
    QTest::newRow("early write-back not known here")
        << "writeback" << int(CallKind::Writeback) << -1L << EINVAL << 0L << 1;
    // For an early write-back EOPNOTSUPP is treated like EINVAL: the call counts as a success.
    QTest::newRow("early write-back not supported")
        << "writeback" << int(CallKind::Writeback) << -1L << EOPNOTSUPP << 0L << 1;
    QTest::newRow("fsync of a folder fails")
        << "syncdir" << int(CallKind::SyncDir) << -1L << EIO << eioWrite << 1;
    QTest::newRow("fsync of a folder: nothing to flush")
        << "syncdir" << int(CallKind::SyncDir) << -1L << EINVAL << 0L << 1;
    QTest::newRow("close fails") << "close" << int(CallKind::Close) << -1L << EIO << eioWrite << 1;
    QTest::newRow("close, quota full") << "close" << int(CallKind::Close) << -1L << EDQUOT << 221L << 1;
}

void TstFiles::afterTheRealCall()
{
    QFETCH(QString, call);
    QFETCH(int, kind);
    QFETCH(long, result);
    QFETCH(int, err);
    QFETCH(long, code);
    QFETCH(int, calls);
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const std::string path = here.path().toStdString() + "/p.jpg";
    std::string bytes;
    // The pattern repeats only after 50 bytes, so a piece lost, doubled or out of place changes
    // the text and not just its length.
    for (int i = 0; i < 100; ++i)
        bytes.push_back(char('A' + i % 50));
    const bool reads = kind == int(CallKind::Read);
    // For reading the file starts with the pattern, for the other calls empty, so what it holds
    // afterwards comes from the call under test.
    QVERIFY(testsupport::writeFile(path, reads ? bytes : std::string()));
    File file;
    QVERIFY(file.openHost(path.c_str(), reads ? O_RDONLY : O_WRONLY));
    const int fd = file.fd();

    testsupport::FaultInjector faults;
    // A negative result is reported in place of the real one, together with err. Zero or more
    // limits how many bytes the call may move.
    if (result < 0)
        faults.replaceAt(CallKind(kind), 1, result, err);
    else
        faults.shortenAt(CallKind(kind), 1, size_t(result));
    // None of the expected codes has this value, so a failing call that forgets to set IoErr is
    // caught.
    SetIoErr(12345);
    char buf[128] = {};
    long got = 0;
    bool ok = true;
    std::string expected = bytes; // what was read, or what the file holds afterwards
    if (call == "read" || call == "read early end") {
        got = file.read(buf, 100);
        ok = got >= 0;
        if (call == "read early end")
            expected.clear();
    } else if (call == "readSome") {
        got = file.readSome(buf, 100);
        ok = got >= 0;
    } else if (call == "readAt") {
        got = file.readAt(buf, 50, 25);
        ok = got >= 0;
        expected = bytes.substr(25, 50);
    } else if (call == "write") {
        got = file.write(bytes.data(), bytes.size());
        ok = got >= 0;
        if (!ok)
            expected.clear(); // a failed write moved nothing
    } else if (call == "fsync") {
        // The bytes are written before the flush is tried, so the file holds "abc" even in the
        // rows where the flush fails.
        QCOMPARE(file.write("abc", 3), 3L);
        ok = file.sync();
        expected = "abc";
    } else if (call == "writeback") {
        QCOMPARE(file.write("abc", 3), 3L);
        ok = file.startWriteback(0, 3);
        expected = "abc";
    } else if (call == "syncdir") {
        ok = SyncDir(here.path().toUtf8().constData());
        expected.clear();
    } else if (call == "close") {
        ok = file.close();
        QVERIFY(!file.isOpen());
        QCOMPARE(fcntl(fd, F_GETFD), -1); // the descriptor is given back either way
        expected.clear();
    } else {
        QFAIL("no such call");
    }
    // The counts are taken here, before the closing and reading back below.
    const int made = faults.calls(CallKind(kind));
    const int altered = faults.altered(CallKind(kind));

    QCOMPARE(ok, code == 0);
    if (!ok)
        QCOMPARE(IoErr(), code);
    QCOMPARE(made, calls);
    // One call was altered, so a repeated or continued call reached the system unchanged.
    QCOMPARE(altered, 1);
    if (reads) {
        if (ok)
            QCOMPARE(std::string(buf, size_t(got)), expected);
    } else {
        if (call == "write" && ok)
            QCOMPARE(got, long(bytes.size()));
        // In the close rows the file is closed already, and this second close must do no harm to
        // the check that follows.
        file.close();
        QCOMPARE(testsupport::readFile(path), expected); // each byte once
    }
}

// A hook may arm a fault relative to its own call: here the second read after an open.
void TstFiles::hookArmsTheNextCall()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const std::string path = here.path().toStdString() + "/q.jpg";
    QVERIFY(testsupport::writeFile(path, "0123456789"));
    testsupport::FaultInjector faults;
    File file;
    char buf[4];
    QVERIFY(file.openHost(path.c_str(), O_RDONLY));
    QCOMPARE(file.readSome(buf, 4), 4L);
    // The first open and read happen before this line, so the count is 1 when the second open
    // triggers the hook. That arms read 3: read 2 gives "0123", read 3 fails and read 4 gives
    // "4567".
    faults.onCall(CallKind::Open, 2,
                  [&] { faults.replaceAt(CallKind::Read, faults.calls(CallKind::Read) + 2, -1, EIO); });
    File again;
    QVERIFY(again.openHost(path.c_str(), O_RDONLY));
    QCOMPARE(again.readSome(buf, 4), 4L);
    QCOMPARE(again.readSome(buf, 4), -1L);
    QCOMPARE(IoErr(), mapErrno(EIO));
    QCOMPARE(again.readSome(buf, 4), 4L); // the failed read moved nothing
    QCOMPARE(std::string(buf, 4), std::string("4567"));
    // A result replaced by an error counts as failed, just like a call stopped by failAt.
    QCOMPARE(faults.failed(CallKind::Read), 1);
}

// The look and the unlink go through one descriptor of the folder: when the folder at the path
// is put aside and another one with a file of the same name takes its place between the two,
// the file that was looked at is deleted and the newcomer stays.
void TstFiles::deleteIfSameUsesTheFolderItLookedIn()
{
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const std::string folder = here.path().toStdString() + "/DCIM";
    const std::string aside = here.path().toStdString() + "/DCIM.old";
    QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
    const std::string path = folder + "/IMG_0001.JPG";
    QVERIFY(testsupport::writeFile(path, "copied picture"));
    FileId id;
    QVERIFY(IdentityOf(path.c_str(), id));
    DeleteResult result = DeleteResult::Failed;
    {
        testsupport::FaultInjector faults;
        // The hook runs when the identity has been checked and the unlink is about to happen, the
        // one moment at which the swap matters.
        faults.onCall(CallKind::Unlink, 1, [&] {
            QCOMPARE(::rename(folder.c_str(), aside.c_str()), 0);
            QCOMPARE(::mkdir(folder.c_str(), 0755), 0);
            QVERIFY(testsupport::writeFile(path, "another card's picture"));
        });
        result = DeleteIfSame(path.c_str(), id);
        // The count has to be read inside this block, because the injector ends with it.
        QCOMPARE(faults.calls(CallKind::Unlink), 1);
    }
    QVERIFY(result == DeleteResult::Deleted);
    // A deletion that looked up the whole path again would have removed this new file and left the
    // copied one in DCIM.old.
    QCOMPARE(testsupport::readFile(path), std::string("another card's picture"));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(aside + "/IMG_0001.JPG")));
}

// No window is shown here, so an application object without a display is enough.
QTEST_GUILESS_MAIN(TstFiles)
#include "tst_files.moc"
