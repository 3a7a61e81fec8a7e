// Mounted volumes from mountinfo and the notification of mount changes.
#include <climits>
#include <cstdlib>
#include <poll.h>
#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "platform/paths.h"
#include "platform/volumes.h"
#include "support/testsupport.h"

using namespace platform;

namespace {

// Joins each volume as name=mountPoint with ';' between them and keeps the order of the vector, so
// a single QCOMPARE checks names, paths, order and number at once. No volumes give an empty array,
// which equals the QByteArray() of the data rows. The number a Volume may also carry is not part
// of the text.
QByteArray describe(const std::vector<Volume>& volumes)
{
    QByteArray out;
    for (const Volume& v : volumes) {
        if (!out.isEmpty())
            out += ';';
        out += QByteArray::fromStdString(v.name) + '=' + QByteArray::fromStdString(v.mountPoint);
    }
    return out;
}

// POLLPRI within the timeout.
bool changeSignalled(const MountWatch& watch, int timeoutMs)
{
    pollfd p{watch.fd(), POLLPRI, 0};
    // poll() also returns 1 for POLLERR, POLLHUP or POLLNVAL, which nobody has to ask for, so the
    // return value alone does not prove a mount change. A timeout of 0 only looks at the present
    // state.
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLPRI) != 0;
}

// The path with symbolic links resolved, as the mount table shows it; a temporary directory
// reached through a link would otherwise not match. Empty when the path cannot be resolved.
std::string realPath(const QString& p)
{
    // With a null buffer realpath() allocates the result, so it has to be freed here; free()
    // accepts the null of a failed call.
    char* r = realpath(p.toLocal8Bit().constData(), nullptr);
    std::string out = r ? r : "";
    std::free(r);
    return out;
}

// The mount point is the fifth field, the second "/" here. This line also heads each table built
// by lines() below, where "/" must not turn up as a volume.
const char* const kRootLine = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro";

} // namespace

// The slots run in the order declared, each _data slot filling the table for the test of the same
// name. Parsing is checked on plain text first; later tests use real mounts and the list of
// desktop volumes. The variable BILDFUCHS_MEDIA and that list belong to the whole process, so the
// tests that set them also reset them.
class TstVolumes : public QObject {
    Q_OBJECT

private slots:
    void parseMountInfoLine_data();
    void parseMountInfoLine();
    void volumesFromMountInfo_data();
    void volumesFromMountInfo();
    void mediaRoots_data();
    void mediaRoots();
    void realMountsAndWatch();
    void mergeVolumes_data();
    void mergeVolumes();
    void desktopVolumes();
};

void TstVolumes::parseMountInfoLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("mountPoint");

    QTest::newRow("root") << QByteArray(kRootLine) << true << QByteArray("/");
    QTest::newRow("usb stick") << QByteArray("101 22 8:17 / /media/anna/EOS_DIGITAL rw,nosuid,nodev,relatime "
                                             "shared:301 - vfat /dev/sdb1 rw,fmask=0022")
                               << true << QByteArray("/media/anna/EOS_DIGITAL");
    QTest::newRow("escaped blank") << QByteArray(
                                          "102 22 8:33 / /media/anna/NIKON\\040D90 rw - vfat /dev/sdc1 rw")
                                   << true << QByteArray("/media/anna/NIKON D90");
    // The escapes are octal: \011 is 9 (tab), \012 is 10 (newline) and \134 is 92 (backslash).
    QTest::newRow("tab newline backslash")
        << QByteArray("103 22 0:50 / /mnt/a\\011b\\012c\\134d rw - tmpfs tmpfs rw") << true
        << QByteArray("/mnt/a\tb\nc\\d");
    // The fourth field is the directory inside the file system, the fifth the place where it is
    // mounted; only the latter is wanted.
    QTest::newRow("bind mount with root")
        << QByteArray("40 22 8:1 /srv/photos /mnt/photos rw - ext4 /dev/sda1 rw") << true
        << QByteArray("/mnt/photos");
    // The number of fields before the lone "-" varies: the USB stick has shared:301 there, this
    // line has none.
    QTest::newRow("optional fields absent")
        << QByteArray("41 22 0:51 / /run/media/bob/CAM rw - vfat /dev/sdd1 rw") << true
        << QByteArray("/run/media/bob/CAM");
    // An escape needs three octal digits; with two, the backslash and digits are kept as they are
    // and the line stays valid.
    QTest::newRow("unfinished escape stays")
        << QByteArray("42 22 0:52 / /mnt/x\\04 rw - tmpfs t rw") << true << QByteArray("/mnt/x\\04");
    QTest::newRow("utf-8 name") << QByteArray("43 22 0:53 / /media/Fotos_Ä rw - tmpfs t rw") << true
                                << QByteArray("/media/Fotos_Ä");
    QTest::newRow("empty") << QByteArray("") << false << QByteArray();
    QTest::newRow("garbage") << QByteArray("not a mountinfo line at all") << false << QByteArray();
    QTest::newRow("too few fields") << QByteArray("22 1 8:1 /") << false << QByteArray();
    // Complete except that the third field is not of the form major:minor, which is enough to
    // reject the line.
    QTest::newRow("bad device") << QByteArray("22 1 sda / /mnt/x rw - ext4 x rw") << false << QByteArray();
}

void TstVolumes::parseMountInfoLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(QByteArray, mountPoint);
    // The qualification is needed: inside the class the plain name means the test slot, which
    // hides the function of the namespace.
    const std::optional<std::string> mp = platform::parseMountInfoLine(line.toStdString());
    QCOMPARE(mp.has_value(), valid);
    if (valid)
        QCOMPARE(QByteArray::fromStdString(*mp), mountPoint);
}

void TstVolumes::volumesFromMountInfo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<QByteArray>("expected");

    const QStringList defaults{"/media", "/run/media", "/mnt"};
    // Builds a mount table: the root line, then one line per mount point with ids from 100 up.
    // {"/media/A"} adds "100 22 0:100 / /media/A rw,relatime - vfat /dev/sdb1 rw". The text goes
    // in unchanged, so blanks must come already escaped.
    auto lines = [](std::initializer_list<const char*> mps) {
        QByteArray text = QByteArray(kRootLine) + '\n';
        int id = 100;
        for (const char* mp : mps) {
            text += QByteArray::number(id) + " 22 0:" + QByteArray::number(id) + " / " + mp +
                    " rw,relatime - vfat /dev/sdb1 rw\n";
            ++id;
        }
        return text;
    };

    QTest::newRow("none") << lines({}) << defaults << QByteArray();
    QTest::newRow("desktop mount") << lines({"/media/anna/EOS_DIGITAL"}) << defaults
                                   << QByteArray("EOS_DIGITAL=/media/anna/EOS_DIGITAL");
    QTest::newRow("every default root") << lines({"/media/A", "/run/media/bob/B", "/mnt/C"}) << defaults
                                        << QByteArray("A=/media/A;B=/run/media/bob/B;C=/mnt/C");
    QTest::newRow("escaped blank") << lines({"/media/anna/NIKON\\040D90"}) << defaults
                                   << QByteArray("NIKON D90=/media/anna/NIKON D90");
    QTest::newRow("roots themselves") << lines({"/media", "/run/media", "/mnt"}) << defaults << QByteArray();
    // /mediaX/CAM begins with the letters of /media but is not below it, so a root has to match
    // whole path components.
    QTest::newRow("outside the roots")
        << lines({"/home/anna/CAM", "/mediaX/CAM", "/run/user/1000", "/"}) << defaults << QByteArray();
    // Any depth below a root counts, and a volume inside another is listed as well; the name is
    // the last path component.
    QTest::newRow("nested") << lines({"/run/media/anna", "/run/media/anna/CAM"}) << defaults
                            << QByteArray("anna=/run/media/anna;CAM=/run/media/anna/CAM");
    // The two lines differ in id and device, yet one path gives one volume.
    QTest::newRow("stacked on one point")
        << lines({"/media/CAM", "/media/CAM"}) << defaults << QByteArray("CAM=/media/CAM");
    // Given roots replace the defaults, so /media/X is left out, and the slash at the end of the
    // root makes no difference.
    QTest::newRow("own root with slash") << lines({"/tmp/m/CAM", "/tmp/m", "/media/X"})
                                         << QStringList{"/tmp/m/"} << QByteArray("CAM=/tmp/m/CAM");
    QTest::newRow("two own roots") << lines({"/a/X", "/b/Y/Z"}) << QStringList{"/a", "/b"}
                                   << QByteArray("X=/a/X;Z=/b/Y/Z");
    QTest::newRow("broken lines skipped")
        << QByteArray("junk\n\n") + lines({"/media/OK"}) << defaults << QByteArray("OK=/media/OK");
}

void TstVolumes::volumesFromMountInfo()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, roots);
    QFETCH(QByteArray, expected);
    std::vector<std::string> r;
    for (const QString& root : roots)
        r.push_back(root.toStdString());
    QCOMPARE(describe(platform::volumesFromMountInfo(text.toStdString(), r)), expected);
}

void TstVolumes::mediaRoots_data()
{
    QTest::addColumn<QByteArray>("env"); // null: unset
    QTest::addColumn<QStringList>("roots");

    const QStringList defaults{"/media", "/run/media", "/mnt"};
    QTest::newRow("unset") << QByteArray() << defaults;
    QTest::newRow("empty") << QByteArray("") << defaults;
    QTest::newRow("one") << QByteArray("/tmp/media") << QStringList{"/tmp/media"};
    // Splitting at ':' gives "/a", "", "/b/" and ""; the empty parts are dropped and the slash at
    // the end is cut.
    QTest::newRow("list with gaps") << QByteArray("/a::/b/:") << QStringList{"/a", "/b"};
}

void TstVolumes::mediaRoots()
{
    QFETCH(QByteArray, env);
    QFETCH(QStringList, roots);
    // isNull() tells QByteArray() from QByteArray(""); isEmpty() is true for both and would never
    // test a variable that is set but empty.
    if (env.isNull())
        qunsetenv("BILDFUCHS_MEDIA");
    else
        qputenv("BILDFUCHS_MEDIA", env);
    QStringList got;
    for (const std::string& r : platform::mediaRoots())
        got << QString::fromStdString(r);
    // Comes before QCOMPARE, which returns from the function on failure and would leave the
    // variable set for the following tests.
    qunsetenv("BILDFUCHS_MEDIA");
    QCOMPARE(got, roots);
}

void TstVolumes::realMountsAndWatch()
{
    std::string why;
    if (!testsupport::enterMountNamespace(&why))
        QSKIP(qPrintable(QString::fromStdString("no private mount namespace: " + why)));
    QTemporaryDir media;
    QVERIFY(media.isValid());
    const std::string root = realPath(media.path());
    // Limits the search to the temporary directory, so media mounted on the machine do not change
    // the counts.
    qputenv("BILDFUCHS_MEDIA", QByteArray::fromStdString(root));
    const std::string cam = root + "/CAM";
    const std::string other = root + "/anna/cam";
    QVERIFY(QDir().mkpath(QString::fromStdString(root + "/anna")));

    MountWatch watch;
    QVERIFY(watch.open());
    QVERIFY(watch.fd() >= 0);
    // Nothing may be pending right after open(), or the wait after the first mount would prove
    // nothing.
    QVERIFY(!changeSignalled(watch, 0));
    QCOMPARE(countVolumes("CAM"), 0);
    QVERIFY(!findVolume("CAM"));

    QVERIFY(testsupport::mountTmpfs(cam, "size=64k"));
    QVERIFY2(changeSignalled(watch, 3000), "no POLLPRI after mount");
    watch.acknowledge();
    // acknowledge() must use up the event; a leftover one would satisfy the next wait without a
    // new change.
    QVERIFY(!changeSignalled(watch, 0));
    QCOMPARE(countVolumes("cam"), 1);
    QCOMPARE(findVolume("Cam").value_or(""), cam);

    // A second volume of the same name, e.g. two cards with one label.
    QVERIFY(testsupport::mountTmpfs(other, "size=64k"));
    QVERIFY2(changeSignalled(watch, 3000), "no POLLPRI after second mount");
    watch.acknowledge();
    // The directories are CAM and cam: names are compared without case, so both count.
    QCOMPARE(countVolumes("CAM"), 2);

    QVERIFY(testsupport::unmount(other));
    QVERIFY2(changeSignalled(watch, 3000), "no POLLPRI after umount");
    watch.acknowledge();
    QCOMPARE(countVolumes("CAM"), 1);

    // Also needed for cleaning up: media cannot remove a directory that is still a mount point.
    QVERIFY(testsupport::unmount(cam));
    QVERIFY2(changeSignalled(watch, 3000), "no POLLPRI after last umount");
    watch.acknowledge();
    QCOMPARE(countVolumes("CAM"), 0);
    QVERIFY(!findVolume("CAM"));
    qunsetenv("BILDFUCHS_MEDIA");
}

void TstVolumes::mergeVolumes_data()
{
    QTest::addColumn<QByteArray>("desktop"); // name=path;...
    QTest::addColumn<QByteArray>("expect");
    // The mount table holds CAM=/media/a/CAM.
    QTest::newRow("none") << QByteArray() << QByteArray("CAM=/media/a/CAM");
    QTest::newRow("a phone") << QByteArray("Pixel 7=/run/user/1/gvfs/mtp:host=X")
                             << QByteArray("CAM=/media/a/CAM;Pixel 7=/run/user/1/gvfs/mtp:host=X");
    // The card the desktop reports too is one volume under the mount table's name.
    QTest::newRow("the card again") << QByteArray("16 GB Volume=/media/a/CAM")
                                    << QByteArray("CAM=/media/a/CAM");
    QTest::newRow("the card again, with a slash")
        << QByteArray("16 GB Volume=/media/a/CAM/") << QByteArray("CAM=/media/a/CAM");
    // Among desktop entries with the same path the first one stays, here A.
    QTest::newRow("two mounts at one place")
        << QByteArray("A=/run/x;B=/run/x") << QByteArray("CAM=/media/a/CAM;A=/run/x");
    QTest::newRow("inside the card is another place")
        << QByteArray("Sub=/media/a/CAM/sub") << QByteArray("CAM=/media/a/CAM;Sub=/media/a/CAM/sub");
}

void TstVolumes::mergeVolumes()
{
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, expect);
    std::vector<Volume> d;
    // Splitting an empty array still yields one empty item, which the check below skips.
    for (const QByteArray& item : desktop.split(';')) {
        if (item.isEmpty())
            continue;
        // Only the first '=' separates, since the path may hold more: "Pixel
        // 7=/run/user/1/gvfs/mtp:host=X" is cut at index 7 and keeps host=X in the path.
        const int eq = item.indexOf('=');
        // The entries are numbered from 1, because size() is read before the new one is added.
        d.push_back({item.left(eq).toStdString(), item.mid(eq + 1).toStdString(), uint64_t(d.size() + 1)});
    }
    QCOMPARE(describe(platform::mergeVolumes({{"CAM", "/media/a/CAM"}}, d)), expect);
}

// A phone of the desktop is a volume: counted, found without case, its paths resolved both
// ways, and the mount's stamp tells a phone mounted anew from the one before.
void TstVolumes::desktopVolumes()
{
    QTemporaryDir fuse;
    QVERIFY(fuse.isValid());
    const std::string phone = realPath(fuse.path()) + "/mtp:host=Pixel";
    QVERIFY(QDir().mkpath(QString::fromStdString(phone + "/DCIM/Camera")));
    // Points to a directory that does not exist, so that only the desktop's list can supply
    // volumes.
    qputenv("BILDFUCHS_MEDIA", QByteArray::fromStdString(realPath(fuse.path()) + "/no-media"));
    setDesktopVolumes({{"Pixel 7", phone, 41}});
    QCOMPARE(countVolumes("pixel 7"), 1);
    QCOMPARE(findVolume("PIXEL 7").value_or(""), phone);
    std::string host;
    QVERIFY(toHostPath("Pixel 7:DCIM/Camera", host));
    QCOMPARE(host, phone + "/DCIM/Camera");
    std::string prog;
    QVERIFY(fromHostPath((phone + "/DCIM/Camera").c_str(), prog));
    QCOMPARE(prog, std::string("Pixel 7:DCIM/Camera"));

    MountStamp before;
    QVERIFY(stampMount((phone + "/DCIM").c_str(), before));
    QCOMPARE(before.desktopSerial, uint64_t(41));
    MountStamp elsewhere;
    // The parent directory lies outside the phone's path, so its stamp carries serial 0 instead of
    // 41.
    QVERIFY(stampMount(realPath(fuse.path()).c_str(), elsewhere));
    QCOMPARE(elsewhere.desktopSerial, uint64_t(0));
    // The same phone mounted anew: the same FUSE mount, another serial.
    setDesktopVolumes({{"Pixel 7", phone, 42}});
    MountStamp after;
    QVERIFY(stampMount((phone + "/DCIM").c_str(), after));
    QVERIFY(!(after == before));

    // An empty list takes the phone away again: its name is no longer counted and its paths no
    // longer resolve, although the directory still exists.
    setDesktopVolumes({});
    QCOMPARE(countVolumes("Pixel 7"), 0);
    QVERIFY(!toHostPath("Pixel 7:DCIM", host));
    qunsetenv("BILDFUCHS_MEDIA");
}

QTEST_GUILESS_MAIN(TstVolumes)
#include "tst_volumes.moc"
