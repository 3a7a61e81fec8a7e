// The file of the list's look beside the settings file: its lines (the older file of one line
// too), a missing or broken file, saving whole and its faults, and the settings file left as
// it is.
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
Q_DECLARE_METATYPE(ViewPrefs)

char* toString(const ViewPrefs& prefs)
{
    return QTest::toString(QStringLiteral("{thumbs %1, %2}")
                               .arg(static_cast<int>(prefs.thumbs))
                               .arg(prefs.oneFolder ? "one folder" : "whole card"));
}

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

// Our two lines, then a line of another key that brings the file to length bytes.
QByteArray paddedTo(int length)
{
    const QByteArray ours("thumbnails=large\nfolders=one\n");
    return ours + "x=" + QByteArray(length - ours.size() - 3, 'a') + "\n";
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
        QTest::addColumn<bool>("oneFolder");
        // the older program's file: the one line, with or without its newline
        QTest::newRow("none") << QByteArray("thumbnails=none\n") << ThumbSize::None << false;
        QTest::newRow("small") << QByteArray("thumbnails=small\n") << ThumbSize::Small << false;
        QTest::newRow("large") << QByteArray("thumbnails=large\n") << ThumbSize::Large << false;
        QTest::newRow("large without newline") << QByteArray("thumbnails=large") << ThumbSize::Large << false;
        QTest::newRow("empty file") << QByteArray() << ThumbSize::Small << false;
        QTest::newRow("cut") << QByteArray("thumbnails=lar") << ThumbSize::Small << false;
        QTest::newRow("unknown size") << QByteArray("thumbnails=huge\n") << ThumbSize::Small << false;
        QTest::newRow("second line") << QByteArray("thumbnails=none\nthumbnails=large\n") << ThumbSize::Small
                                     << false;
        QTest::newRow("binary") << QByteArray("\x00\xFF\x10thumbnails=none\n", 19) << ThumbSize::Small
                                << false;
        QTest::newRow("long file") << QByteArray("thumbnails=none\n") + QByteArray(100000, ' ')
                                   << ThumbSize::Small << false;
        // both lines, in either order
        QTest::newRow("both") << QByteArray("thumbnails=large\nfolders=one\n") << ThumbSize::Large << true;
        QTest::newRow("both, folders first")
            << QByteArray("folders=one\nthumbnails=none") << ThumbSize::None << true;
        QTest::newRow("whole card") << QByteArray("thumbnails=none\nfolders=card\n") << ThumbSize::None
                                    << false;
        QTest::newRow("folders alone") << QByteArray("folders=one\n") << ThumbSize::Small << true;
        // only "one" is the one folder
        QTest::newRow("folders other")
            << QByteArray("thumbnails=large\nfolders=all\n") << ThumbSize::Large << false;
        QTest::newRow("folders upper case") << QByteArray("folders=ONE\n") << ThumbSize::Small << false;
        QTest::newRow("folders blank after") << QByteArray("folders=one \n") << ThumbSize::Small << false;
        QTest::newRow("folders empty")
            << QByteArray("thumbnails=large\nfolders=\n") << ThumbSize::Large << false;
        QTest::newRow("unknown size, folders kept")
            << QByteArray("thumbnails=huge\nfolders=one\n") << ThumbSize::Small << true;
        // lines ending in CR LF, and empty lines
        QTest::newRow("crlf") << QByteArray("thumbnails=large\r\nfolders=one\r\n") << ThumbSize::Large
                              << true;
        QTest::newRow("crlf, no last newline")
            << QByteArray("folders=one\r\nthumbnails=large\r") << ThumbSize::Large << true;
        QTest::newRow("empty lines") << QByteArray("\nthumbnails=large\n\n\r\nfolders=one\n\n")
                                     << ThumbSize::Large << true;
        // a later version's keys are passed over
        QTest::newRow("other key") << QByteArray("thumbnails=large\ncolour=blue\nfolders=one\n")
                                   << ThumbSize::Large << true;
        QTest::newRow("other key twice")
            << QByteArray("sort.order=date\nsort.order=name\nfolders=one\n") << ThumbSize::Small << true;
        QTest::newRow("UTF-8 in another key's value")
            << QByteArray("thumbnails=large\nfolders=one\nname=Gr\xC3\xB6\xC3\x9F\x65\n") << ThumbSize::Large
            << true;
        // broken: every key of ours takes its default
        QTest::newRow("folders twice")
            << QByteArray("thumbnails=large\nfolders=one\nfolders=card\n") << ThumbSize::Small << false;
        QTest::newRow("folders twice, same")
            << QByteArray("thumbnails=large\nfolders=one\nfolders=one\n") << ThumbSize::Small << false;
        QTest::newRow("line without =")
            << QByteArray("thumbnails=large\nfolders=one\nfolders\n") << ThumbSize::Small << false;
        QTest::newRow("empty key") << QByteArray("thumbnails=large\nfolders=one\n=one\n") << ThumbSize::Small
                                   << false;
        QTest::newRow("upper case key")
            << QByteArray("Thumbnails=large\nfolders=one\n") << ThumbSize::Small << false;
        QTest::newRow("blanks around =")
            << QByteArray("thumbnails = large\nfolders=one\n") << ThumbSize::Small << false;
        QTest::newRow("lone CR") << QByteArray("thumbnails=large\rfolders=one\n") << ThumbSize::Small
                                 << false;
        QTest::newRow("NUL in a value")
            << QByteArray("thumbnails=large\nfolders=one\0\n", 30) << ThumbSize::Small << false;
        // the length: one byte short of the limit reads, the limit is broken
        QTest::newRow("255 bytes") << paddedTo(255) << ThumbSize::Large << true;
        QTest::newRow("256 bytes") << paddedTo(256) << ThumbSize::Small << false;
        QTest::newRow("257 bytes") << paddedTo(257) << ThumbSize::Small << false;
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(ThumbSize, want);
        QFETCH(bool, oneFolder);
        QVERIFY(testsupport::writeFile(VIEW_FILE_NAME, content.toStdString()));
        const ViewPrefs got = readViewPrefs(VIEW_FILE_NAME);
        QCOMPARE(got.thumbs, want);
        QCOMPARE(got.oneFolder, oneFolder);
        // the bytes themselves read alike
        QCOMPARE(viewPrefsFromBytes(content.constData(), size_t(content.size())), got);
    }

    void readMissingOrNoFile()
    {
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ViewPrefs());
        QVERIFY(QDir().mkdir(VIEW_FILE_NAME));
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ViewPrefs()); // a drawer of that name
        QVERIFY(QDir().rmdir(VIEW_FILE_NAME));
        QCOMPARE(mkfifo(VIEW_FILE_NAME, 0600), 0);
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), ViewPrefs()); // never waits for a writer
    }

    void defaults()
    {
        const ViewPrefs prefs;
        QCOMPARE(prefs.thumbs, ThumbSize::Small);
        QCOMPARE(prefs.oneFolder, false); // the whole card
    }

    // What is written: both lines, whole.
    void bytes_data()
    {
        QTest::addColumn<ViewPrefs>("prefs");
        QTest::addColumn<QByteArray>("want");
        QTest::newRow("defaults") << ViewPrefs() << QByteArray("thumbnails=small\nfolders=card\n");
        QTest::newRow("none, one") << ViewPrefs{ThumbSize::None, true}
                                   << QByteArray("thumbnails=none\nfolders=one\n");
        QTest::newRow("large, card") << ViewPrefs{ThumbSize::Large, false}
                                     << QByteArray("thumbnails=large\nfolders=card\n");
    }
    void bytes()
    {
        QFETCH(ViewPrefs, prefs);
        QFETCH(QByteArray, want);
        char buf[VIEW_FILE_LIMIT];
        const size_t length = viewPrefsBytes(prefs, buf, sizeof buf);
        QCOMPARE(QByteArray(buf, qsizetype(length)), want);
        QCOMPARE(viewPrefsBytes(prefs, buf, size_t(want.size()) - 1), size_t(0)); // does not fit
        QCOMPARE(viewPrefsBytes(prefs, nullptr, sizeof buf), size_t(0));
    }

    // Every choice survives the round trip, and the 656-byte settings file is not touched.
    void writeAndReadBack()
    {
        const std::string prefs = std::string("FORM") + std::string(652, '\x07');
        QVERIFY(testsupport::writeFile("Bildfuchs.prefs", prefs));
        for (bool oneFolder : {true, false}) {
            for (ThumbSize size : {ThumbSize::None, ThumbSize::Large, ThumbSize::Small}) {
                const ViewPrefs choice{size, oneFolder};
                QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, choice), 0L);
                QCOMPARE(readViewPrefs(VIEW_FILE_NAME), choice);
            }
        }
        QCOMPARE(testsupport::readFile(VIEW_FILE_NAME), std::string("thumbnails=small\nfolders=card\n"));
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
        const ViewPrefs before{ThumbSize::Large, true};
        QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, before), 0L);
        long got = 0;
        {
            testsupport::FaultInjector faults;
            // the first open is the probe of the old file; the temporary file is the second
            faults.failAt(testsupport::CallKind(kind), kind == int(testsupport::CallKind::Open) ? 2 : 1, err);
            got = writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, ViewPrefs{ThumbSize::None, false});
            QCOMPARE(faults.failed(testsupport::CallKind(kind)), 1);
        }
        if (code != 0)
            QCOMPARE(got, code);
        QVERIFY(got != 0);
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), before);
        QCOMPARE(filesHere(), QStringList{VIEW_FILE_NAME});
    }

    // A file that may not be written stays as it is. Root may write every file: the
    // unprivileged pass runs this.
    void keepsWriteProtectedFile()
    {
        if (geteuid() == 0)
            QSKIP("root may write every file; the unprivileged pass runs this");
        const ViewPrefs before{ThumbSize::Large, true};
        const ViewPrefs after{ThumbSize::None, false};
        QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, before), 0L);
        QCOMPARE(chmod(VIEW_FILE_NAME, 0444), 0);
        QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, after), 223L);
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), before);
        QCOMPARE(chmod(".", 0555), 0); // and in a drawer that may not be written
        QCOMPARE(chmod(VIEW_FILE_NAME, 0644), 0);
        QCOMPARE(writeViewPrefs(VIEW_FILE_NAME, VIEW_TEMP_NAME, after), 223L);
        QCOMPARE(chmod(".", 0755), 0);
        QCOMPARE(readViewPrefs(VIEW_FILE_NAME), before);
        QCOMPARE(filesHere(), QStringList{VIEW_FILE_NAME});
    }
};

QTEST_GUILESS_MAIN(TestViewPrefs)
#include "test_viewprefs.moc"
