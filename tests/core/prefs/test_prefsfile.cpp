// The settings record and its file: the byte image, loading, saving and its faults, the
// drawer names. What the window shows of a failure is checked with the dialog.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "platform/doserror.h"
#include "core/prefs/prefsfile.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"

namespace {

// The file image built from its offsets, independent of the code's record.
struct Image {
    std::string b = std::string(656, '\0');
    Image& put(size_t off, const std::string& s)
    {
        b.replace(off, s.size(), s);
        return *this;
    }
    Image& be32(size_t off, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[off + i] = char((v >> (24 - 8 * i)) & 0xFF);
        return *this;
    }
    Image& byte(size_t off, unsigned char v)
    {
        b[off] = char(v);
        return *this;
    }
};

Image defaultImage()
{
    Image i;
    i.put(0, "FORM").be32(4, 648).put(8, "PREF").put(12, "BFX1").be32(16, 636);
    for (size_t off : {640, 644, 648, 652})
        i.be32(off, 0xFFFFFFFFu);
    return i;
}

// The settings file a failed save must leave whole.
Image oldSettingsImage()
{
    Image old = defaultImage();
    old.put(20, "OLD:settings");
    return old;
}

// What the drawer holds after a failed save: the settings file alone, no temporary file.
QStringList drawerEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

std::string recordBytes(const PrefsData& d)
{
    unsigned char buf[PREFS_FILE_SIZE];
    prefsToBytes(d, buf);
    return std::string(reinterpret_cast<char*>(buf), sizeof buf);
}

// The record of a first start.
PrefsData defaults()
{
    PrefsData d;
    prefsDefaults(d);
    return d;
}

// A record that differs from the old settings file.
PrefsData newSettings()
{
    PrefsData d = defaults();
    std::strcpy(d.campath, "NEW:settings");
    return d;
}

// The settings file in the current folder, as the program reads and writes it.
PrefsRead load(PrefsData& d)
{
    return readPrefsFile(PREFS_FILE_NAME, d);
}
long save(const PrefsData& d)
{
    return writePrefsFile(PREFS_FILE_NAME, PREFS_TEMP_NAME, d);
}

} // namespace

class TestPrefsFile : public QObject {
    Q_OBJECT

    QTemporaryDir* work = nullptr;
    QString oldCwd;
    std::vector<std::string> mounts; // undone after each test, also when it failed

    bool mountHere(const std::string& dir, const std::string& options = {})
    {
        if (!testsupport::mountTmpfs(dir, options))
            return false;
        mounts.push_back(dir);
        return true;
    }

private slots:
    void init()
    {
        oldCwd = QDir::currentPath();
        work = new QTemporaryDir;
        QVERIFY(work->isValid());
        QVERIFY(QDir::setCurrent(work->path()));
    }
    void cleanup()
    {
        QDir::setCurrent(oldCwd);
        for (const std::string& m : mounts)
            testsupport::unmount(m);
        mounts.clear();
        qunsetenv("BILDFUCHS_MEDIA");
        delete work;
        work = nullptr;
    }

    void defaultsAndImage()
    {
        const PrefsData d = defaults();
        QCOMPARE(d.campath[0], '\0');
        QCOMPARE(d.prefix[0], '\0');
        QCOMPARE(d.offset, 0);
        QCOMPARE(long(d.select), long(SELECT_none));
        QCOMPARE(d.boxWidth, -1);
        QCOMPARE(save(d), 0L);
        QCOMPARE(testsupport::readFile(PREFS_FILE_NAME), defaultImage().b);
    }

    void imageOfEveryField()
    {
        PrefsData d = defaults();
        std::strcpy(d.campath, "EOS_DIGITAL:DCIM/100CANON");
        std::strcpy(d.downloadpath, "/home/anna/Bilder");
        std::strcpy(d.prefix, "ABC");
        d.delpic = 1;
        d.select = SELECT_yesterday;
        d.offset = -1234;
        d.winpos = WINPOS_save;
        d.winsize = WINSIZE_save;
        d.boxLeft = 10;
        d.boxTop = 20;
        d.boxWidth = 700;
        d.boxHeight = -1;
        QCOMPARE(save(d), 0L);
        Image want = defaultImage();
        want.put(20, "EOS_DIGITAL:DCIM/100CANON").put(321, "/home/anna/Bilder").put(622, "ABC");
        want.byte(626, 1).byte(627, 3).be32(628, uint32_t(-1234)).be32(632, 2).be32(636, 1);
        want.be32(640, 10).be32(644, 20).be32(648, 700).be32(652, 0xFFFFFFFFu);
        QCOMPARE(testsupport::readFile(PREFS_FILE_NAME), want.b);
        QVERIFY(!QFileInfo::exists("Bildfuchs.prefs.tmp"));

        // and back: every field as written
        PrefsData q = defaults();
        QCOMPARE(load(q), PrefsRead::Loaded);
        QCOMPARE(q.campath, "EOS_DIGITAL:DCIM/100CANON");
        QCOMPARE(q.downloadpath, "/home/anna/Bilder");
        QCOMPARE(q.prefix, "ABC");
        QCOMPARE(q.delpic, uint8_t(1));
        QCOMPARE(long(q.select), long(SELECT_yesterday));
        QCOMPARE(q.offset, -1234);
        QCOMPARE(q.winpos, int32_t(WINPOS_save));
        QCOMPARE(q.winsize, int32_t(WINSIZE_save));
        QCOMPARE(q.boxLeft, 10);
        QCOMPARE(q.boxTop, 20);
        QCOMPARE(q.boxWidth, 700);
        QCOMPARE(q.boxHeight, -1);
    }

    // Files that load; Save then writes the first 656 bytes back unchanged.
    void loadsAndRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("file");
        Image full = defaultImage();
        full.put(20, "CAM:DCIM").put(29, "junk after the end").put(321, "Work:Fotos").put(622, "XYZ");
        full.byte(626, 1).byte(627, 2).be32(628, 9999).be32(640, 5).be32(652, 480);
        QTest::newRow("every field, bytes behind the NULs") << QByteArray::fromStdString(full.b);
        Image form = full;
        form.be32(4, 12345);
        QTest::newRow("form size not 648") << QByteArray::fromStdString(form.b);
        QTest::newRow("longer file") << QByteArray::fromStdString(full.b + std::string(100, 'x'));
    }
    void loadsAndRoundTrips()
    {
        QFETCH(QByteArray, file);
        QVERIFY(testsupport::writeFile(PREFS_FILE_NAME, file.toStdString()));
        PrefsData d = defaults();
        QCOMPARE(load(d), PrefsRead::Loaded);
        QCOMPARE(d.campath, "CAM:DCIM");
        QCOMPARE(d.offset, 9999);
        QCOMPARE(save(d), 0L);
        QCOMPARE(QByteArray::fromStdString(testsupport::readFile(PREFS_FILE_NAME)), file.left(656));
    }

    // Files that are refused as no settings file of ours and leave the record as it was.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("file");
        Image good = defaultImage();
        good.put(20, "CAM:DCIM");
        auto bad = [&](size_t off, const std::string& s) {
            return QByteArray::fromStdString(Image(good).put(off, s).b);
        };
        QTest::newRow("group id") << bad(0, "LIST");
        QTest::newRow("form type") << bad(8, "PRFS");
        QTest::newRow("chunk id") << bad(12, "BFX2");
        QTest::newRow("chunk size") << QByteArray::fromStdString(Image(good).be32(16, 637).b);
        QTest::newRow("one byte short") << QByteArray::fromStdString(good.b.substr(0, 655));
        QTest::newRow("header only") << QByteArray::fromStdString(good.b.substr(0, 20));
        QTest::newRow("empty") << QByteArray();
    }
    void refused()
    {
        QFETCH(QByteArray, file);
        QVERIFY(testsupport::writeFile(PREFS_FILE_NAME, file.toStdString()));
        PrefsData d = defaults();
        std::strcpy(d.campath, "HELD:before");
        const std::string before = recordBytes(d);
        QCOMPARE(load(d), PrefsRead::WrongType);
        QCOMPARE(recordBytes(d), before);
    }

    // A FIFO or a folder under the settings file's name: refused at once, never an open
    // that waits for a writer.
    void refusesWhatIsNoFile_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << true;
        QTest::newRow("folder") << false;
    }
    void refusesWhatIsNoFile()
    {
        QFETCH(bool, fifo);
        if (fifo)
            QVERIFY(mkfifo(PREFS_FILE_NAME, 0644) == 0);
        else
            QVERIFY(QDir().mkdir(PREFS_FILE_NAME));
        PrefsData d = defaults();
        const std::string before = recordBytes(d);
        alarm(30); // a hang ends the test instead of blocking the run
        const PrefsRead read = load(d);
        alarm(0);
        QCOMPARE(read, PrefsRead::WrongType);
        QCOMPARE(recordBytes(d), before);
    }

    void noFileIsSilent()
    {
        PrefsData d = defaults();
        const std::string before = recordBytes(d);
        QCOMPARE(load(d), PrefsRead::Unread);
        QCOMPARE(recordBytes(d), before);
    }

    // A text field without a NUL ends at its last byte, never inside a UTF-8 character.
    void fieldWithoutNul_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("loaded");
        const QByteArray a301(301, 'a');
        QTest::newRow("camera drawer") << 20 << a301 << a301.left(300);
        QTest::newRow("download drawer") << 321 << a301 << a301.left(300);
        QTest::newRow("cut inside a character")
            << 321 << QByteArray(299, 'a') + "\xc3\xa4" << QByteArray(299, 'a');
        QTest::newRow("cut behind a character")
            << 20 << QByteArray(298, 'a') + "\xc3\xa4" + "b" << QByteArray(298, 'a') + "\xc3\xa4";
        QTest::newRow("prefix") << 622 << QByteArray("ABCD") << QByteArray("ABC");
    }
    void fieldWithoutNul()
    {
        QFETCH(int, offset);
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, loaded);
        Image img = defaultImage();
        img.put(size_t(offset), field.toStdString());
        QVERIFY(testsupport::writeFile(PREFS_FILE_NAME, img.b));
        PrefsData d = defaults();
        QCOMPARE(load(d), PrefsRead::Loaded);
        const char* text = offset == 20 ? d.campath : offset == 321 ? d.downloadpath : d.prefix;
        QCOMPARE(QByteArray(text), loaded);
        // the neighbour field is untouched
        QCOMPARE(d.delpic, uint8_t(0));
    }

    // Faults of the disk: the old file stays whole, no temporary file is left behind.
    void saveFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("code");
        QTest::newRow("write-protected drawer") << "readonly"
                                                << "214";
        QTest::newRow("disk full while writing") << "full"
                                                 << "221";
    }
    void saveFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, code);
        std::string why;
        if (!testsupport::enterMountNamespace(&why))
            QSKIP(("no private mounts: " + why).c_str());
        const std::string dir = (work->path() + "/disk").toStdString();
        // one page: the old file fills it
        if (!mountHere(dir, fault == "full" ? "size=4k" : "size=64k"))
            QSKIP("cannot mount a tmpfs");
        const Image old = oldSettingsImage();
        QVERIFY(testsupport::writeFile(dir + "/Bildfuchs.prefs", old.b));
        if (fault == "readonly" && mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            QSKIP("cannot remount read-only");
        QVERIFY(QDir::setCurrent(QString::fromStdString(dir)));

        PrefsData d = newSettings();
        const long saved = save(d);
        QDir::setCurrent(work->path());

        QCOMPARE(QString::number(saved), code);
        QCOMPARE(testsupport::readFile(dir + "/Bildfuchs.prefs"), old.b);
        QCOMPARE(drawerEntries(QString::fromStdString(dir)), QStringList{"Bildfuchs.prefs"});
    }

    // A step of the save made to fail: the old file stays whole and no temporary file is
    // left; the message names the step's error.
    void saveStepFails_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("code");
        QTest::newRow("write") << int(testsupport::CallKind::Write) << ENOSPC << "221";
        QTest::newRow("fsync") << int(testsupport::CallKind::Fsync) << ENOSPC << "221";
        QTest::newRow("close") << int(testsupport::CallKind::Close) << EDQUOT << "221";
        QTest::newRow("rename") << int(testsupport::CallKind::Rename) << EACCES << "223";
    }
    void saveStepFails()
    {
        QFETCH(int, kind);
        QFETCH(int, err);
        QFETCH(QString, code);
        const Image old = oldSettingsImage();
        QVERIFY(testsupport::writeFile("Bildfuchs.prefs", old.b));
        PrefsData d = newSettings();
        {
            testsupport::FaultInjector faults;
            faults.failAt(testsupport::CallKind(kind), 1, err);
            QCOMPARE(QString::number(save(d)), code);
            QCOMPARE(faults.failed(testsupport::CallKind(kind)), 1);
        }
        QCOMPARE(testsupport::readFile("Bildfuchs.prefs"), old.b);
        QCOMPARE(drawerEntries("."), QStringList{"Bildfuchs.prefs"});
    }

    // The new file is in place but the fsync of its folder, which makes the new name
    // durable, fails (before or after the real call): that name may not outlive a crash, so
    // the save is reported as failed with the folder's error, and the next one tries again.
    // A file system that cannot sync a folder (EINVAL) keeps its names its own way: saved.
    void saveFolderSyncFails_data()
    {
        QTest::addColumn<bool>("after");
        QTest::addColumn<int>("err");
        QTest::addColumn<long>("code");
        const long eio = platform::mapErrno(EIO, platform::Access::Write);
        QTest::newRow("fsync of the folder fails") << false << EIO << eio;
        QTest::newRow("fsync of the folder reports EIO") << true << EIO << eio;
        QTest::newRow("fsync of the folder, disk full") << true << ENOSPC << 221L;
        QTest::newRow("folder that cannot be synced") << true << EINVAL << 0L;
    }
    void saveFolderSyncFails()
    {
        QFETCH(bool, after);
        QFETCH(int, err);
        QFETCH(long, code);
        QVERIFY(testsupport::writeFile("Bildfuchs.prefs", oldSettingsImage().b));
        PrefsData d = newSettings();
        {
            testsupport::FaultInjector faults;
            if (after)
                faults.replaceAt(testsupport::CallKind::SyncDir, 1, -1, err);
            else
                faults.failAt(testsupport::CallKind::SyncDir, 1, err);
            QCOMPARE(save(d), code);
            QCOMPARE(faults.calls(testsupport::CallKind::SyncDir), 1);
            QCOMPARE(faults.calls(testsupport::CallKind::Rename), 1); // the new file is in place
        }
        unsigned char image[PREFS_FILE_SIZE];
        prefsToBytes(d, image);
        QCOMPARE(testsupport::readFile("Bildfuchs.prefs"),
                 std::string(reinterpret_cast<char*>(image), sizeof image));
        QCOMPARE(drawerEntries("."), QStringList{"Bildfuchs.prefs"});
    }

    // A temporary file that appears after the leftover of an earlier run was removed is
    // someone else's: it is never opened, the save fails and both files stay as they were.
    void temporaryNameTakenMeanwhile()
    {
        const Image old = oldSettingsImage();
        QVERIFY(testsupport::writeFile("Bildfuchs.prefs", old.b));
        PrefsData d = newSettings();
        {
            testsupport::FaultInjector faults;
            // open 1 looks at the settings file, open 2 makes the temporary one
            faults.onCall(testsupport::CallKind::Open, 2,
                          [] { QVERIFY(testsupport::writeFile("Bildfuchs.prefs.tmp", "someone else's")); });
            QCOMPARE(save(d), 203L);
        }
        QCOMPARE(testsupport::readFile("Bildfuchs.prefs"), old.b);
        QCOMPARE(testsupport::readFile("Bildfuchs.prefs.tmp"), std::string("someone else's"));
    }

    // A settings file that may not be written stays as it is, though its drawer would let a
    // new one take its place. Root may write every file: the unprivileged pass runs this.
    void keepsWriteProtectedFile()
    {
        if (geteuid() == 0)
            QSKIP("root may write every file; the unprivileged pass runs this");
        const Image old = oldSettingsImage();
        QVERIFY(testsupport::writeFile("Bildfuchs.prefs", old.b));
        QCOMPARE(chmod("Bildfuchs.prefs", 0444), 0);
        PrefsData d = newSettings();
        QCOMPARE(save(d), 223L);
        QCOMPARE(testsupport::readFile("Bildfuchs.prefs"), old.b);
        QCOMPARE(drawerEntries("."), QStringList{"Bildfuchs.prefs"});
    }

    // Drawer names: inside a mounted volume NAME:rest, elsewhere the host path, a missing
    // drawer as given, never longer than 300 characters.
    void volumeName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // @V = the volume's mount point, @W = the canonical work folder, @R = a long drawer
        QTest::newRow("host path inside the volume") << "@V/DCIM/100"
                                                     << "KAMERA:DCIM/100";
        QTest::newRow("volume root") << "@V"
                                     << "KAMERA:";
        QTest::newRow("volume name in other case") << "kamera:DCIM"
                                                   << "KAMERA:DCIM";
        QTest::newRow("elsewhere") << "@W/plain"
                                   << "@W/plain";
        QTest::newRow("relative") << "plain"
                                  << "@W/plain";
        QTest::newRow("missing drawer") << "@W/nothing/here"
                                        << "@W/nothing/here";
        QTest::newRow("volume not mounted") << "NOCAM:DCIM/100"
                                            << "NOCAM:DCIM/100";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("long host path, short volume name") << "@V/@R"
                                                           << "KAMERA:@R";
        QTest::newRow("resolved too long, kept as given") << "deep/@R"
                                                          << "deep/@R";
        QTest::newRow("nothing fits") << "@W/deep/@R/@R"
                                      << "";
    }
    void volumeName()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        std::string why;
        if (!testsupport::enterMountNamespace(&why))
            QSKIP(("no private mounts: " + why).c_str());
        const QString wdir = QFileInfo(work->path()).canonicalFilePath();
        const QString media = wdir + "/media";
        const QString vol = media + "/KAMERA";
        QVERIFY(QDir().mkpath(media));
        if (!mountHere(vol.toStdString()))
            QSKIP("cannot mount a tmpfs");
        qputenv("BILDFUCHS_MEDIA", media.toUtf8());
        // a drawer name of 270 characters, in nested parts of 45
        QString longRel;
        for (int i = 0; i < 6; ++i)
            longRel += (i ? "/" : "") + QString(44, QChar('a' + i));
        QVERIFY(QDir().mkpath(vol + "/DCIM/100"));
        QVERIFY(QDir().mkpath(vol + "/" + longRel));
        QVERIFY(QDir().mkpath(wdir + "/plain"));
        QVERIFY(QDir().mkpath(wdir + "/deep/" + longRel + "/" + longRel));
        QVERIFY(wdir.size() + 6 + longRel.size() > 300);
        auto fill = [&](QString s) {
            return s.replace("@V", vol).replace("@W", wdir).replace("@R", longRel);
        };
        input = fill(input);
        expected = fill(expected);

        char got[301];
        std::memset(got, 'z', sizeof got);
        ::volumeName(input.toUtf8().constData(), got, sizeof got);
        QCOMPARE(QString::fromUtf8(got), expected);
        QVERIFY(std::strlen(got) <= 300);
    }
};

QTEST_GUILESS_MAIN(TestPrefsFile)
#include "test_prefsfile.moc"
