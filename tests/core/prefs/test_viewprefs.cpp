// The file of the list's look beside the settings file: its lines, a missing or broken file,
// saving whole and its faults, and the settings file left as it is.
#include <cerrno>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/prefs/viewprefs.h"
#include "support/faultinjector.h"
#include "support/testsupport.h"

Q_DECLARE_METATYPE(ThumbSize)

namespace {

// A fresh empty drawer as the current directory, for as long as it lives.
class CurrentDrawer {
public:
    CurrentDrawer() : previous_(QDir::currentPath())
    {
        entered_ = dir_.isValid() && QDir::setCurrent(dir_.path());
    }
    ~CurrentDrawer() { QDir::setCurrent(previous_); }
    bool entered() const { return entered_; }

private:
    QString previous_;
    QTemporaryDir dir_;
    bool entered_ = false;
};

QStringList filesHere()
{
    return QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestViewPrefs : public QObject {
    Q_OBJECT

    std::unique_ptr<CurrentDrawer> here;

private slots:
    void init()
    {
        here = std::make_unique<CurrentDrawer>();
        QVERIFY(here->entered());
    }
    void cleanup() { here.reset(); }

    void edges()
    {
        QCOMPARE(thumbEdge(ThumbSize::None), 0);
        QCOMPARE(thumbEdge(ThumbSize::Small), 32);
        QCOMPARE(thumbEdge(ThumbSize::Large), 64);
        QCOMPARE(THUMBS_DEFAULT, ThumbSize::Small);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<ThumbSize>("want");
        QTest::newRow("none") << QByteArray("thumbnails=none\n") << ThumbSize::None;
        QTest::newRow("small") << QByteArray("thumbnails=small\n") << ThumbSize::Small;
        QTest::newRow("large") << QByteArray("thumbnails=large\n") << ThumbSize::Large;
        QTest::newRow("large without newline") << QByteArray("thumbnails=large") << ThumbSize::Large;
        QTest::newRow("empty file") << QByteArray() << ThumbSize::Small;
        QTest::newRow("cut") << QByteArray("thumbnails=lar") << ThumbSize::Small;
        QTest::newRow("unknown size") << QByteArray("thumbnails=huge\n") << ThumbSize::Small;
        QTest::newRow("second line") << QByteArray("thumbnails=none\nthumbnails=large\n") << ThumbSize::Small;
        QTest::newRow("binary") << QByteArray("\x00\xFF\x10thumbnails=none\n", 19) << ThumbSize::Small;
        QTest::newRow("long file") << QByteArray("thumbnails=none\n") + QByteArray(100000, ' ')
                                   << ThumbSize::Small;
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(ThumbSize, want);
        QVERIFY(testsupport::writeFile(VIEW_FILE_NAME, content.toStdString()));
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), want);
    }

    void readMissingOrNoFile()
    {
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ThumbSize::Small);
        QVERIFY(QDir().mkdir(VIEW_FILE_NAME));
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ThumbSize::Small); // a drawer of that name
        QVERIFY(QDir().rmdir(VIEW_FILE_NAME));
        QCOMPARE(mkfifo(VIEW_FILE_NAME, 0600), 0);
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ThumbSize::Small); // never waits for a writer
    }

    // Every choice survives the round trip, and the 656-byte settings file is not touched.
    void writeAndReadBack()
    {
        const std::string prefs = std::string("FORM") + std::string(652, '\x07');
        QVERIFY(testsupport::writeFile("Bildfuchs.prefs", prefs));
        for (ThumbSize size : {ThumbSize::None, ThumbSize::Large, ThumbSize::Small}) {
            QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, size), 0L);
            QCOMPARE(readViewPrefs(VIEW_FILE_NAME), size);
        }
        QCOMPARE(testsupport::readFile(VIEW_FILE_NAME), std::string("thumbnails=small\n"));
        QCOMPARE(testsupport::readFile("Bildfuchs.prefs"), prefs);
        QCOMPARE(filesHere(), (QStringList{"Bildfuchs.prefs", VIEW_FILE_NAME}));
    }

    // A step of the save made to fail: the old file stays whole, no temporary file is left.
    void writeStepFails_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("err");
        QTest::addColumn<long>("code");
        QTest::newRow("open") << int(testsupport::CallKind::Open) << EACCES << 223L;
        QTest::newRow("write") << int(testsupport::CallKind::Write) << ENOSPC << 221L;
        QTest::newRow("fsync") << int(testsupport::CallKind::Fsync) << EIO << 0L;
        QTest::newRow("close") << int(testsupport::CallKind::Close) << EDQUOT << 221L;
        QTest::newRow("rename") << int(testsupport::CallKind::Rename) << EACCES << 223L;
    }
    void writeStepFails()
    {
        QFETCH(int, kind);
        QFETCH(int, err);
        QFETCH(long, code);
        QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, ThumbSize::Large), 0L);
        long got = 0;
        {
            testsupport::FaultInjector faults;
            // the first open is the probe of the old file; the temporary file is the second
            faults.failAt(testsupport::CallKind(kind), kind == int(testsupport::CallKind::Open) ? 2 : 1, err);
            got = writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, ThumbSize::None);
            QCOMPARE(faults.failed(testsupport::CallKind(kind)), 1);
        }
        if (code != 0)
            QCOMPARE(got, code);
        QVERIFY(got != 0);
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ThumbSize::Large);
        QCOMPARE(filesHere(), QStringList{VIEW_FILE_NAME});
    }

    // A file that may not be written stays as it is. Root may write every file: the
    // unprivileged pass runs this.
    void keepsWriteProtectedFile()
    {
        if (geteuid() == 0)
            QSKIP("root may write every file; the unprivileged pass runs this");
        QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, ThumbSize::Large), 0L);
        QCOMPARE(chmod(VIEW_FILE_NAME, 0444), 0);
        QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, ThumbSize::None), 223L);
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ThumbSize::Large);
        QCOMPARE(chmod(".", 0555), 0); // and in a drawer that may not be written
        QCOMPARE(chmod(VIEW_FILE_NAME, 0644), 0);
        QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, ThumbSize::None), 223L);
        QCOMPARE(chmod(".", 0755), 0);
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ThumbSize::Large);
        QCOMPARE(filesHere(), QStringList{VIEW_FILE_NAME});
    }
};

QTEST_GUILESS_MAIN(TestViewPrefs)
#include "test_viewprefs.moc"
