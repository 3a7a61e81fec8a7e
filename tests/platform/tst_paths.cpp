// Path joining, splitting and the resolution of program paths to host paths.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "platform/doserror.h"
#include "platform/paths.h"
#include "support/testsupport.h"

using namespace platform;

namespace {

// Resolves links and dot parts through the C library. Given a null buffer, realpath allocates the
// result itself, so it must be released with free. On failure it returns null, which becomes an
// empty string here, and free accepts the null.
std::string realPath(const std::string& p)
{
    char* r = realpath(p.c_str(), nullptr);
    std::string out = r ? r : "";
    std::free(r);
    return out;
}

} // namespace

// Qt Test runs the private slots in order of declaration, with initTestCase first and
// cleanupTestCase last. A slot ending in _data fills a table, and the slot of the same name then
// runs once per row. Most slots need only strings; volumePaths and fromHostPath also need the two
// mounts that initTestCase sets up and are skipped without them.
class TstPaths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void programDirIsExecutableFolder();
    void addPart_data();
    void addPart();
    void fileAndPathPart_data();
    void fileAndPathPart();
    void copyBounded_data();
    void copyBounded();
    void joinHostPath_data();
    void joinHostPath();
    void hostFolderAndAnchor_data();
    void hostFolderAndAnchor();
    void toHostPath_data();
    void toHostPath();
    void volumePaths_data();
    void volumePaths();
    void fromHostPath_data();
    void fromHostPath();

private:
    // Holds the mount points. It deletes its folder when the test object is destroyed, which comes
    // after cleanupTestCase has unmounted the volumes.
    QTemporaryDir media_;
    // Becomes true only when both mounts have succeeded. It decides whether the volume tests run
    // and whether cleanupTestCase unmounts.
    bool mounted_ = false;
    // Filled on the two early returns of initTestCase and shown by QSKIP in the volume tests.
    QString skipReason_;
    std::string cam_;  // mount point of the volume "CAMERA"
    std::string work_; // mount point of the volume "Fotos_Ä"
};

// Being unable to mount is not a test failure: the method returns early with mounted_ still false,
// so the string tests run and only the volume tests are skipped. A failing QVERIFY here, in
// contrast, stops the whole test case.
void TstPaths::initTestCase()
{
    QVERIFY(media_.isValid());
    std::string why;
    if (!testsupport::enterMountNamespace(&why)) {
        skipReason_ = QString::fromStdString("no private mount namespace: " + why);
        return;
    }
    // The tests compare paths byte by byte, so links in the path of the temporary folder are
    // resolved before the expected mount points are built from it.
    const std::string root = realPath(media_.path().toStdString());
    QVERIFY(QDir().mkpath(media_.path() + "/anna"));
    // CAMERA lies one folder deeper than Fotos_Ä, so the tests cover volumes both directly in the
    // media folder and in a subfolder of it.
    cam_ = root + "/anna/CAMERA";
    work_ = root + "/Fotos_Ä";
    if (!testsupport::mountTmpfs(cam_, "size=1m") || !testsupport::mountTmpfs(work_, "size=1m")) {
        skipReason_ = "cannot mount tmpfs in the private namespace";
        return;
    }
    mounted_ = true;
    qputenv("BILDFUCHS_MEDIA", QByteArray::fromStdString(root));
    // This has to follow the mount, because a folder made earlier would be hidden beneath the new,
    // empty tmpfs. The fromHostPath rows that expect success inside DCIM need these folders to
    // exist.
    QVERIFY(QDir().mkpath(QString::fromStdString(cam_ + "/DCIM/100 PHOTO")));
}

void TstPaths::cleanupTestCase()
{
    // Unmounting has to come before media_ removes its folder, since a directory that is still a
    // mount point cannot be deleted.
    if (mounted_) {
        testsupport::unmount(cam_);
        testsupport::unmount(work_);
    }
    qunsetenv("BILDFUCHS_MEDIA");
}

void TstPaths::programDirIsExecutableFolder()
{
    // Expects the default program folder, so no override may be in force. That is why toHostPath,
    // which sets one, puts the old value back.
    QCOMPARE(QString::fromStdString(programDir()), QCoreApplication::applicationDirPath());
}

void TstPaths::addPart_data()
{
    QTest::addColumn<QByteArray>("drawer");
    QTest::addColumn<QByteArray>("name");
    // The size counts the whole buffer, including the terminating null byte. In rows that fail,
    // the expected text is the drawer unchanged.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("volume root") << QByteArray("Work:") << QByteArray("2025-12-24/ABC_1234.JPG") << 300
                                 << true << QByteArray("Work:2025-12-24/ABC_1234.JPG");
    QTest::newRow("drawer") << QByteArray("Work:Fotos") << QByteArray("2025-12-24/ABC_1234.JPG") << 300
                            << true << QByteArray("Work:Fotos/2025-12-24/ABC_1234.JPG");
    QTest::newRow("trailing slash") << QByteArray("DCIM:100MEDIA/") << QByteArray("IMG_0042.JPG") << 300
                                    << true << QByteArray("DCIM:100MEDIA/IMG_0042.JPG");
    // No slash may be put in front of the name here, as that would turn a relative name into an
    // absolute host path.
    QTest::newRow("empty drawer") << QByteArray("") << QByteArray("IMG_0042.JPG") << 300 << true
                                  << QByteArray("IMG_0042.JPG");
    QTest::newRow("empty name keeps drawer")
        << QByteArray("Work:Fotos") << QByteArray("") << 300 << true << QByteArray("Work:Fotos");
    QTest::newRow("host drawer") << QByteArray("/media/anna/CAM") << QByteArray("IMG 1.JPG") << 300 << true
                                 << QByteArray("/media/anna/CAM/IMG 1.JPG");
    // A name from a listing is joined whatever it holds, so it cannot point elsewhere.
    QTest::newRow("name with a colon stays a name") << QByteArray("CAM:DCIM") << QByteArray("Work:x.jpg")
                                                    << 300 << true << QByteArray("CAM:DCIM/Work:x.jpg");
    QTest::newRow("host drawer, name with a colon") << QByteArray("/media/CAM") << QByteArray("12:30.JPG")
                                                    << 300 << true << QByteArray("/media/CAM/12:30.JPG");
    QTest::newRow("colon after slash is a name")
        << QByteArray("Work:") << QByteArray("a/b:c") << 300 << true << QByteArray("Work:a/b:c");
    // "abc/de" has 6 characters and needs 7 bytes with the null byte, so a size of 7 is just
    // enough and the 6 of the next row is one too few.
    QTest::newRow("exactly fits") << QByteArray("abc") << QByteArray("de") << 7 << true
                                  << QByteArray("abc/de");
    QTest::newRow("slash does not fit")
        << QByteArray("abc") << QByteArray("de") << 6 << false << QByteArray("abc");
    // The drawer is 298 letters plus a colon, so 299 characters and the null byte already fill all
    // 300 bytes. The colon serves as separator, but even one more letter would need 301.
    QTest::newRow("299 + name does not fit")
        << QByteArray(298, 'd') + ":" << QByteArray("x") << 300 << false << QByteArray(298, 'd') + ":";
    QTest::newRow("299 fits") << QByteArray(297, 'd') + ":" << QByteArray("x") << 300 << true
                              << QByteArray(297, 'd') + ":x";
}

void TstPaths::addPart()
{
    QFETCH(QByteArray, drawer);
    QFETCH(QByteArray, name);
    QFETCH(int, size);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);

    // A guard zone behind the buffer shows any write past its size.
    QByteArray storage(size + 32, '\x7f');
    // The extra byte copies the terminating null that QByteArray keeps behind its data, because
    // AddPart needs a C string to append to.
    std::memcpy(storage.data(), drawer.constData(), drawer.size() + 1);
    QCOMPARE(AddPart(storage.data(), name.constData(), static_cast<size_t>(size)), ok);
    // Building the QByteArray from a plain pointer stops at the first null byte, so the guard
    // bytes behind the text do not enter the comparison.
    QCOMPARE(QByteArray(storage.constData()), expected);
    QCOMPARE(storage.mid(size), QByteArray(32, '\x7f'));
}

void TstPaths::fileAndPathPart_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("file");
    // The two parts need not add up to the path: a slash between them belongs to neither, while
    // the colon of a volume and the slash of the host root stay with the drawer.
    QTest::addColumn<QByteArray>("drawer");

    QTest::newRow("deep") << QByteArray("Work:Fotos/2025-12-24/ABC_1234.JPG") << QByteArray("ABC_1234.JPG")
                          << QByteArray("Work:Fotos/2025-12-24");
    QTest::newRow("in volume root") << QByteArray("Work:2025-12-24") << QByteArray("2025-12-24")
                                    << QByteArray("Work:");
    QTest::newRow("no drawer") << QByteArray("ABC.JPG") << QByteArray("ABC.JPG") << QByteArray("");
    QTest::newRow("volume only") << QByteArray("Work:") << QByteArray("") << QByteArray("Work:");
    QTest::newRow("trailing slash") << QByteArray("Work:Fotos/") << QByteArray("")
                                    << QByteArray("Work:Fotos");
    QTest::newRow("relative") << QByteArray("a/b") << QByteArray("b") << QByteArray("a");
    QTest::newRow("host") << QByteArray("/tmp/x.jpg") << QByteArray("x.jpg") << QByteArray("/tmp");
    QTest::newRow("host root") << QByteArray("/x.jpg") << QByteArray("x.jpg") << QByteArray("/");
    // Only a colon before the first slash ends a volume name. Here the last slash divides the
    // path, and the later colon remains part of the file name.
    QTest::newRow("colon inside a name")
        << QByteArray("CAM:DCIM/12:30.JPG") << QByteArray("12:30.JPG") << QByteArray("CAM:DCIM");
    QTest::newRow("colon inside a host name")
        << QByteArray("/dl/2026-12-20/a:b.JPG") << QByteArray("a:b.JPG") << QByteArray("/dl/2026-12-20");
}

void TstPaths::fileAndPathPart()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, drawer);
    const char* p = path.constData();
    QCOMPARE(QByteArray(FilePart(p)), file);
    // PathPart returns a pointer into the string it was given, at the end of the drawer, so its
    // distance from the start is the drawer's length. The path must stay unmodified while these
    // pointers are in use.
    QCOMPARE(QByteArray(p, static_cast<int>(PathPart(p) - p)), drawer);
}

void TstPaths::copyBounded_data()
{
    QTest::addColumn<QByteArray>("src");
    // The size includes the terminating null byte: "Fotos" fits in 6 bytes, and with 5 it is cut
    // to "Foto" and reported as not fitted.
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("fitted");

    QTest::newRow("fits") << QByteArray("Fotos") << 6 << QByteArray("Fotos") << true;
    QTest::newRow("cut") << QByteArray("Fotos") << 5 << QByteArray("Foto") << false;
    QTest::newRow("size 1") << QByteArray("Fotos") << 1 << QByteArray("") << false;
    // In UTF-8 the ü takes two bytes. A size of 4 leaves 3 for text, which would end in the middle
    // of the ü, so the cut moves back to "Gr". With 5, as in the next row, the ü is kept whole.
    QTest::newRow("inside two-byte char") << QByteArray("Grüße") << 4 << QByteArray("Gr") << false;
    QTest::newRow("after two-byte char") << QByteArray("Grüße") << 5 << QByteArray("Grü") << false;
    QTest::newRow("inside three-byte char") << QByteArray("€uro") << 3 << QByteArray("") << false;
    QTest::newRow("three-byte char whole") << QByteArray("€uro") << 4 << QByteArray("€") << false;
    // The letter and the four-byte character need 5 bytes of text, but a size of 5 leaves only 4,
    // so the whole character is dropped.
    QTest::newRow("four-byte char") << QByteArray("a\xF0\x9F\x93\xB7") << 5 << QByteArray("a") << false;
}

void TstPaths::copyBounded()
{
    QFETCH(QByteArray, src);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    QFETCH(bool, fitted);
    QByteArray dst(size + 8, '\x7f');
    // The namespace must be written out, since inside this class the bare name finds the test
    // slot, which takes no arguments. The same holds for the other functions that share a slot's
    // name.
    QCOMPARE(platform::copyBounded(dst.data(), src.constData(), static_cast<size_t>(size)), fitted);
    QCOMPARE(QByteArray(dst.constData()), expected);
    QCOMPARE(dst.mid(size), QByteArray(8, '\x7f'));
}

void TstPaths::joinHostPath_data()
{
    // Qt Test stores a bare string literal as a QString, so these columns have that type.
    // QByteArray columns need the explicit constructor in each row.
    QTest::addColumn<QString>("drawer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one slash between") << "/media/CAM"
                                       << "DCIM/IMG.JPG"
                                       << "/media/CAM/DCIM/IMG.JPG";
    // The root already ends in a slash, so a second one must not be added.
    QTest::newRow("drawer ends in slash") << "/"
                                          << "IMG.JPG"
                                          << "/IMG.JPG";
    QTest::newRow("no drawer") << ""
                               << "IMG.JPG"
                               << "IMG.JPG";
    QTest::newRow("no name") << "/media/CAM"
                             << ""
                             << "/media/CAM";
    QTest::newRow("relative") << "DCIM"
                              << "IMG.JPG"
                              << "DCIM/IMG.JPG";
}

void TstPaths::joinHostPath()
{
    QFETCH(QString, drawer);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(platform::joinHostPath(drawer.toStdString(), name.toStdString())),
             expected);
}

// The folder of a host path as the copy, the settings file and the deletion take it, and the
// "./" that keeps a relative one from being read as a volume path.
void TstPaths::hostFolderAndAnchor_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("anchored");
    QTest::newRow("absolute") << QByteArray("/media/CAM/DCIM/IMG.JPG") << QByteArray("/media/CAM/DCIM")
                              << QByteArray("/media/CAM/DCIM/IMG.JPG");
    QTest::newRow("in the root") << QByteArray("/IMG.JPG") << QByteArray("/") << QByteArray("/IMG.JPG");
    // A bare name lies in the current folder, so the folder is "." and not an empty string.
    QTest::newRow("name alone") << QByteArray("IMG.JPG") << QByteArray(".") << QByteArray("./IMG.JPG");
    // Without the "./", toHostPath would take CAM for a volume. With it, a slash comes before the
    // colon, and the text is read as an ordinary relative path.
    QTest::newRow("relative with a colon")
        << QByteArray("CAM:x/IMG.JPG") << QByteArray("CAM:x") << QByteArray("./CAM:x/IMG.JPG");
    // An empty path stays empty when anchored, because a "./" would turn it into the current
    // folder.
    QTest::newRow("empty") << QByteArray("") << QByteArray(".") << QByteArray("");
}

void TstPaths::hostFolderAndAnchor()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, anchored);
    const std::string p = path.toStdString();
    QCOMPARE(QByteArray::fromStdString(platform::hostFolder(p)), folder);
    // The old text shows that this overload replaces the content of its output and does not append
    // to it.
    std::string out = "left over";
    platform::hostFolder(p, out);
    QCOMPARE(QByteArray::fromStdString(out), folder);
    std::string a = p;
    platform::anchorHostPath(a);
    QCOMPARE(QByteArray::fromStdString(a), anchored);
}

void TstPaths::toHostPath_data()
{
    QTest::addColumn<QByteArray>("prog");
    QTest::addColumn<bool>("ok");
    // Compared only in rows that succeed. The PROGDIR: rows rely on the program folder that the
    // test slot sets.
    QTest::addColumn<QByteArray>("host");

    QTest::newRow("PROGDIR: file") << QByteArray("PROGDIR:Bildfuchs.prefs") << true
                                   << QByteArray("/opt/bildfuchs/Bildfuchs.prefs");
    QTest::newRow("progdir: any case")
        << QByteArray("progdir:catalogs/en") << true << QByteArray("/opt/bildfuchs/catalogs/en");
    // The slash at the end of the program folder is dropped when nothing follows the colon.
    QTest::newRow("PROGDIR: alone") << QByteArray("PROGDIR:") << true << QByteArray("/opt/bildfuchs");
    QTest::newRow("relative file") << QByteArray("Bildfuchs.prefs") << true << QByteArray("Bildfuchs.prefs");
    QTest::newRow("relative with colon later") << QByteArray("a/b:c") << true << QByteArray("a/b:c");
    QTest::newRow("host") << QByteArray("/tmp/x.jpg") << true << QByteArray("/tmp/x.jpg");
    QTest::newRow("host with colon") << QByteArray("/tmp/Work:x") << true << QByteArray("/tmp/Work:x");
    QTest::newRow("empty is current") << QByteArray("") << true << QByteArray(".");
    QTest::newRow("NIL:") << QByteArray("NIL:") << true << QByteArray("/dev/null");
    QTest::newRow("unknown volume") << QByteArray("NoSuchVolume:DCIM") << false << QByteArray();
    QTest::newRow("empty volume") << QByteArray(":DCIM") << false << QByteArray();
}

void TstPaths::toHostPath()
{
    QFETCH(QByteArray, prog);
    QFETCH(bool, ok);
    QFETCH(QByteArray, host);
    // The program folder is shared by the whole process. It is restored before the first QCOMPARE,
    // because a failing QCOMPARE leaves the method at once and would hand the changed folder to
    // later tests.
    const std::string saved = programDir();
    setProgramDir("/opt/bildfuchs/");
    // Cleared so that the error checked below must come from this call and not from an earlier
    // one.
    SetIoErr(0);
    std::string out = "untouched";
    const bool result = platform::toHostPath(prog.constData(), out);
    setProgramDir(saved);
    QCOMPARE(result, ok);
    // A failed call is judged by its error code alone, not by the output string. The cast gives
    // both sides the type long, as QCOMPARE requires equal types.
    if (ok)
        QCOMPARE(QByteArray::fromStdString(out), host);
    else
        QCOMPARE(IoErr(), long(ERROR_OBJECT_NOT_FOUND));
}

void TstPaths::volumePaths_data()
{
    QTest::addColumn<QByteArray>("prog");
    QTest::addColumn<QByteArray>("volume"); // which mount point, "cam" or "work"
    QTest::addColumn<QByteArray>("rest");

    QTest::newRow("drawer") << QByteArray("CAMERA:DCIM/100 PHOTO") << QByteArray("cam")
                            << QByteArray("/DCIM/100 PHOTO");
    QTest::newRow("case ignored") << QByteArray("camera:DCIM") << QByteArray("cam") << QByteArray("/DCIM");
    // A volume without a drawer gives the mount point itself, with no slash at its end.
    QTest::newRow("root") << QByteArray("Camera:") << QByteArray("cam") << QByteArray("");
    QTest::newRow("umlaut") << QByteArray("Fotos_Ä:2025-12-24") << QByteArray("work")
                            << QByteArray("/2025-12-24");
    // Ignoring case has to work beyond ASCII, as Ä and ä differ in their UTF-8 bytes. No file x is
    // created on the volume, so the conversion must succeed without its target existing.
    QTest::newRow("umlaut case ignored") << QByteArray("FOTOS_ä:x") << QByteArray("work") << QByteArray("/x");
}

void TstPaths::volumePaths()
{
    if (!mounted_)
        QSKIP(qPrintable(skipReason_));
    QFETCH(QByteArray, prog);
    QFETCH(QByteArray, volume);
    QFETCH(QByteArray, rest);
    std::string host;
    QVERIFY(platform::toHostPath(prog.constData(), host));
    // Any value other than "cam" selects the mount point of Fotos_Ä.
    QCOMPARE(QByteArray::fromStdString(host),
             QByteArray::fromStdString(volume == "cam" ? cam_ : work_) + rest);
}

void TstPaths::fromHostPath_data()
{
    QTest::addColumn<QByteArray>("host"); // "@cam" stands for the camera mount point
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("prog");

    QTest::newRow("volume root") << QByteArray("@cam") << true << QByteArray("CAMERA:");
    QTest::newRow("drawer") << QByteArray("@cam/DCIM/100 PHOTO") << true
                            << QByteArray("CAMERA:DCIM/100 PHOTO");
    QTest::newRow("dot-dot resolved") << QByteArray("@cam/DCIM/../DCIM") << true << QByteArray("CAMERA:DCIM");
    // A place outside the mounted volumes keeps its host form, but its dot-dot part is still
    // resolved.
    QTest::newRow("outside volumes") << QByteArray("/proc/self/..") << true << QByteArray("/proc");
    // For a path that does not exist, the call returns false and the output holds the path as it
    // was passed in.
    QTest::newRow("missing") << QByteArray("@cam/nothing/here") << false << QByteArray("@cam/nothing/here");
}

void TstPaths::fromHostPath()
{
    if (!mounted_)
        QSKIP(qPrintable(skipReason_));
    QFETCH(QByteArray, host);
    QFETCH(bool, ok);
    QFETCH(QByteArray, prog);
    // The mount point is known only at run time, so the placeholder is replaced in the input and
    // in the expected text alike.
    host.replace("@cam", QByteArray::fromStdString(cam_));
    prog.replace("@cam", QByteArray::fromStdString(cam_));
    std::string out;
    QCOMPARE(platform::fromHostPath(host.constData(), out), ok);
    QCOMPARE(QByteArray::fromStdString(out), prog);
    if (!ok)
        return;
    // Back again: the program path names the same place.
    std::string again;
    QVERIFY(platform::toHostPath(out.c_str(), again));
    // Both sides are resolved first, because the host path of a row may still hold a dot-dot part
    // that the round trip has removed.
    QCOMPARE(realPath(again), realPath(host.toStdString()));
}

// Creates a QCoreApplication without any GUI, which programDirIsExecutableFolder needs for
// applicationDirPath. The moc output is included below because the Q_OBJECT class is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TstPaths)
#include "tst_paths.moc"
