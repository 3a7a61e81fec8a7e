// The reader of RAW, HEIC and AVIF files against the values exiftool reads from the fixtures, and
// every kind of file it must turn down without throwing; the loading of its module, and what a
// missing or broken module gives.
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "exif/rawmeta.h"
#include "platform/paths.h"
#include "support/testsupport.h"
#include "testconfig.h"

namespace {

// The folder comes in as a string literal from the build configuration; a name that does not exist
// there simply gives a path to nothing.
std::string fixture(const QString& name)
{
    return (QString(BF_TEST_DATA_DIR) + "/raw/" + name).toStdString();
}

// Reads a good NEF: 1 when it gave its values, 0 when it was refused and the record left as
// it was, -1 for anything else.
int readNef()
{
    // The two preset values differ from the fixture's, so a refused read that still wrote to
    // either of these fields is told apart from a clean refusal.
    rawmeta::Picture picture;
    picture.DateTimeOriginal = "untouched";
    picture.width = 7;
    if (rawmeta::readPicture(fixture("nikon_d7500.NEF"), picture))
        return picture.DateTimeOriginal == "2025:08:03 16:42:10" && picture.width == 5600 ? 1 : -1;
    return picture.DateTimeOriginal == "untouched" && picture.width == 7 ? 0 : -1;
}

} // namespace

// The chosen module is state shared by the whole process, so each test must leave the real one in
// use. The last two tests change it on purpose; the others only read files through it.
class TestRawmeta : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { rawmeta::useModule(BF_RAWMETA_MODULE); }
    // Qt Test calls this after every row, also when a check has ended the row early, so a broken
    // module chosen by one row does not reach the next.
    void cleanup() { rawmeta::useModule(BF_RAWMETA_MODULE); }
    void reads_data();
    void reads();
    void previews_data();
    void previews();
    void noPreview_data();
    void noPreview();
    void turnsDown_data();
    void turnsDown();
    void unusableModule_data();
    void unusableModule();
    void moduleFolders_data();
    void moduleFolders();
};

// A row without a date still expects a successful read: the last one has no EXIF and takes its
// size from the image's own properties.
void TestRawmeta::reads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("date");
    QTest::addColumn<uint>("width");
    QTest::addColumn<uint>("height");
    // As exiftool -n reads them: DateTimeOriginal, ExifImageWidth/Height, else ImageSize.
    const struct {
        const char* name;
        const char* file;
        const char* date;
        uint width, height;
    } rows[] = {
        {"NEF: size of the full image in the sub-IFD", "nikon_d7500.NEF", "2025:08:03 16:42:10", 5600, 3728},
        {"CR2: EXIF pixel dimensions", "canon_5d4.CR2", "2024:12:24 18:05:33", 6720, 4480},
        {"ORF", "olympus_em10.ORF", "2021:05:09 07:15:00", 5240, 3912},
        {"DNG, big-endian", "pixel7.DNG", "2023:10:31 22:01:02", 4080, 3072},
        {"CR3: boxes of the ISO media file", "canon_eosr6.CR3", "2022:06:18 11:22:33", 5472, 3648},
        {"HEIC: EXIF pixel dimensions", "iphone12.HEIC", "2024:07:14 09:30:05", 4032, 3024},
        {"HEIC: size of the image", "galaxy_s23_nodims.HEIC", "2023:02:01 18:00:00", 128, 96},
        {"AVIF", "galaxy_s23_nodims.AVIF", "2023:02:01 18:00:00", 128, 96},
        {"DNG: a maker note libexiv2 logs as invalid keeps date and sub-IFD size", "canon_bad_makernote.DNG",
         "2019:04:20 13:14:15", 3516, 2328},
        {"RW2: the crop inside the sensor borders", "panasonic_gx7.RW2", "2016:09:10 08:07:06", 3648, 2736},
        {"HEIC without EXIF: the primary item's ispe", "noexif_ispe.HEIC", "", 1596, 1064},
    };
    for (const auto& r : rows) {
        QTest::newRow(r.name) << QString(r.file) << QString(r.date) << r.width << r.height;
    }
}

// The sizes are cast to uint because QCOMPARE wants the same type on both sides as the fetched
// columns.
void TestRawmeta::reads()
{
    QFETCH(QString, file);
    QFETCH(QString, date);
    QFETCH(uint, width);
    QFETCH(uint, height);
    rawmeta::Picture picture;
    QVERIFY(rawmeta::readPicture(fixture(file), picture));
    QCOMPARE(QString::fromStdString(picture.DateTimeOriginal), date);
    QCOMPARE(uint(picture.width), width);
    QCOMPARE(uint(picture.height), height);
}

// The smallest embedded preview at least as large as asked for, else the largest; a HEIF-family
// picture's own pixels where it holds no thumbnail.
void TestRawmeta::previews_data()
{
    // minEdge is the size asked for, and 0 asks for the largest. For the NEF with previews of
    // 160x120 and 640x424, 64 gives the first; 200 is more than 160, so it gives the second; 4000
    // is more than either and falls back to the second as well.
    QTest::addColumn<QString>("file");
    QTest::addColumn<uint>("minEdge");
    QTest::addColumn<uint>("width");
    QTest::addColumn<uint>("height");
    QTest::addColumn<bool>("rgb");
    QTest::newRow("NEF, thumbnail size: the IFD1 preview")
        << "nikon_previews.NEF" << 64u << 160u << 120u << false;
    QTest::newRow("NEF, larger than IFD1: the sub-IFD preview")
        << "nikon_previews.NEF" << 200u << 640u << 424u << false;
    QTest::newRow("NEF, the largest") << "nikon_previews.NEF" << 0u << 640u << 424u << false;
    QTest::newRow("NEF, larger than any: the largest")
        << "nikon_previews.NEF" << 4000u << 640u << 424u << false;
    // 'rgb' is true where the preview comes as decoded pixels and not as an embedded JPEG.
    QTest::newRow("HEIC without thumbnail: the picture")
        << "galaxy_s23_nodims.HEIC" << 64u << 128u << 96u << true;
    QTest::newRow("AVIF: the picture") << "galaxy_s23_nodims.AVIF" << 0u << 128u << 96u << true;
}

void TestRawmeta::previews()
{
    QFETCH(QString, file);
    QFETCH(uint, minEdge);
    QFETCH(uint, width);
    QFETCH(uint, height);
    QFETCH(bool, rgb);
    rawmeta::Preview preview;
    QVERIFY(rawmeta::readPreview(fixture(file), minEdge, preview));
    QCOMPARE(preview.rgb, rgb);
    QCOMPARE(uint(preview.width), width);
    QCOMPARE(uint(preview.height), height);
    if (rgb) {
        // Three bytes for each pixel, and rows may be padded: at width 128 a row takes at least
        // 384 bytes.
        QVERIFY(preview.stride >= width * 3);
        // The cast comes before the multiplication, so the product is computed in size_t.
        QVERIFY(preview.bytes.size() >= size_t(preview.stride) * height);
    } else {
        // Checked before the first two bytes are looked at, which would otherwise be read from a
        // buffer that may be empty.
        QVERIFY(preview.bytes.size() > 4);
        QCOMPARE(int(preview.bytes[0]), 0xFF); // a JPEG
        QCOMPARE(int(preview.bytes[1]), 0xD8);
    }
}

void TestRawmeta::noPreview_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("NEF without preview data") << "truncated_inside_ifd0.NEF";
    QTest::newRow("HEIC cut inside its meta box") << "truncated_iphone12.HEIC";
    // The same file gives its size in reads(), so this refusal is about missing picture data and
    // not about an unreadable file.
    QTest::newRow("HEIC whose items hold no picture data") << "noexif_ispe.HEIC";
    QTest::newRow("missing") << "no-such-file.NEF";
}

void TestRawmeta::noPreview()
{
    QFETCH(QString, file);
    rawmeta::Preview preview;
    // A preset value that must survive the refusal, as a failed read may not touch the caller's
    // record.
    preview.width = 7;
    QVERIFY(!rawmeta::readPreview(fixture(file), 64, preview));
    QCOMPARE(preview.width, std::uint32_t(7));
}

void TestRawmeta::turnsDown_data()
{
    QTest::addColumn<QByteArray>("bytes"); // written to a file, unless the fixture is named
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("directory");
    QTest::newRow("NEF cut inside IFD0") << QByteArray() << "truncated_inside_ifd0.NEF" << false;
    QTest::newRow("HEIC cut inside its meta box") << QByteArray() << "truncated_iphone12.HEIC" << false;
    // Little-endian, with the first IFD at 0xFFF0 (65520) in a file of 8 bytes. The length is
    // given because the literal holds zero bytes, at the first of which it would otherwise end.
    QTest::newRow("TIFF header, IFD0 beyond the end")
        << QByteArray("II*\0\xF0\xFF\0\0", 8) << QString() << false;
    // The header is 8 bytes, the IFD at offset 8 has one entry of 12, and its link to the next IFD
    // is 8 again, so it points to itself. A reader following the chain without a check would not
    // come to an end.
    QTest::newRow("TIFF header, endless IFD chain")
        << QByteArray("II*\0\x08\0\0\0\x01\0\x0F\x01\x02\0\x02\0\0\0A\0\0\0\x08\0\0\0", 26) << QString()
        << false;
    // The literal is split after \x14 because the 'f' of "ftyp" is a hex digit and would be taken
    // into the escape. 0x14 is 20, the length of the whole 'ftyp' box.
    QTest::newRow("QuickTime video") << QByteArray("\0\0\0\x14"
                                                   "ftypqt  \0\0\0\0qt  ",
                                                   20) +
                                            QByteArray(400, 'v')
                                     << QString() << false;
    // Also a well-formed box of 24 bytes, but with no HEIF-family brand in it.
    QTest::newRow("MP4 video") << QByteArray("\0\0\0\x18"
                                             "ftypisom\0\0\0\0isommp42",
                                             24) +
                                      QByteArray(400, 'v')
                               << QString() << false;
    QTest::newRow("PNG without EXIF")
        << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) << QString() << false;
    QTest::newRow("text") << QByteArray("just some text\n") << QString() << false;
    // No bytes, no fixture and no directory: the test writes a file of length 0.
    QTest::newRow("empty") << QByteArray() << QString() << false;
    QTest::newRow("missing") << QByteArray() << "no-such-file.NEF" << false;
    QTest::newRow("directory") << QByteArray() << QString() << true;
}

void TestRawmeta::turnsDown()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fixture);
    QFETCH(bool, directory);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file's name ends in .RAW in each written case, so the refusal has to come from the
    // contents.
    std::string path = dir.filePath("PICT0001.RAW").toStdString();
    if (directory) {
        QVERIFY(QDir(dir.path()).mkdir("PICT0001.RAW"));
    } else if (!fixture.isEmpty()) {
        // QFETCH has declared a local variable called fixture, which hides the function; the ::
        // reaches the function.
        path = ::fixture(fixture);
    } else {
        QVERIFY(testsupport::writeFile(path, bytes.toStdString()));
    }
    rawmeta::Picture picture;
    picture.DateTimeOriginal = "untouched";
    picture.width = 7;
    QVERIFY(!rawmeta::readPicture(path, picture));
    QCOMPARE(picture.DateTimeOriginal, std::string("untouched"));
    QCOMPARE(picture.width, std::uint32_t(7));
}

// A module that is missing, broken or not ours makes every file unreadable, as a broken RAW
// file is; nothing crashes, and the reason is kept. A bare or relative name is never searched
// for, not even where the real module lies in the current folder.
void TestRawmeta::unusableModule_data()
{
    QTest::addColumn<QString>("module");     // relative to the temporary folder, unless absolute
    QTest::addColumn<QByteArray>("bytes");   // written there first, unless empty
    QTest::addColumn<bool>("inBuildFolder"); // the current folder holds the real module
    const QString fakes = BF_FAKE_MODULE_DIR "/";
    QTest::newRow("missing") << "none/bildfuchs-rawmeta.so" << QByteArray() << false;
    QTest::newRow("not a shared object") << "bildfuchs-rawmeta.so" << QByteArray("not a module\n") << false;
    // "head" is not the content but a marker: unusableModule() replaces it with the first bytes of
    // the real module.
    QTest::newRow("cut after its headers") << "bildfuchs-rawmeta.so" << QByteArray("head") << false;
    QTest::newRow("no entry point") << fakes + "bf_fake_rawmeta_noentry.so" << QByteArray() << false;
    QTest::newRow("entry without a table") << fakes + "bf_fake_rawmeta_notable.so" << QByteArray() << false;
    QTest::newRow("table of another version")
        << fakes + "bf_fake_rawmeta_version2.so" << QByteArray() << false;
    // A leading '=' tells the test to pass the rest on as it stands, instead of placing it in the
    // temporary folder.
    QTest::newRow("bare name") << "=bildfuchs-rawmeta.so" << QByteArray() << true;
    QTest::newRow("relative path") << "=./bildfuchs-rawmeta.so" << QByteArray() << true;
}

void TestRawmeta::unusableModule()
{
    QFETCH(QString, module);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, inBuildFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An absolute path or a marked one is kept; other names are put in the temporary folder, where
    // the bytes, if the row has some, are written.
    QString path = module.startsWith('/') || module.startsWith('=') ? module : dir.filePath(module);
    if (path.startsWith('='))
        path = path.mid(1);
    if (bytes == "head") { // the ELF headers, the segments they describe beyond the end
        QFile real(BF_RAWMETA_MODULE);
        QVERIFY(real.open(QIODevice::ReadOnly));
        // 4096 bytes keep the headers, while the segments they announce are mostly not there.
        bytes = real.read(4096);
    }
    if (!bytes.isEmpty())
        QVERIFY(testsupport::writeFile(path.toStdString(), bytes.toStdString()));
    // The current folder belongs to the whole process, so it is kept here to be put back.
    const QString previous = QDir::currentPath();
    if (inBuildFolder)
        QVERIFY(QDir::setCurrent(BF_BINARY_DIR));
    rawmeta::useModule(path.toStdString());
    // The results are stored and the folder restored before the first check, because a failing
    // QCOMPARE or QVERIFY returns at once and would leave later rows in the build folder.
    const int read = readNef();
    const bool loaded = rawmeta::moduleLoaded();
    QDir::setCurrent(previous);
    // 0 means that the read was refused and the record left alone; -1 would show a refusal that
    // had changed it.
    QCOMPARE(read, 0);
    QVERIFY(!loaded);
    QVERIFY(!rawmeta::moduleProblem().empty());
    // A failed module must not stick: with the real one chosen again, the same process reads the
    // file and the kept reason is gone.
    rawmeta::useModule(BF_RAWMETA_MODULE);
    QCOMPARE(readNef(), 1);
    QVERIFY(rawmeta::moduleProblem().empty());
}

// Found without being told: beside the program, else in the installed module folder beside
// it; the one beside the program comes first, even when it is broken.
void TestRawmeta::moduleFolders_data()
{
    QTest::addColumn<QString>("beside"); // "", "real" or "broken"
    QTest::addColumn<QString>("installed");
    QTest::addColumn<bool>("loads");
    // 'none' is an empty string, for which no file is put in the folder.
    const QString none, real = "real", broken = "broken";
    QTest::newRow("beside the program") << real << none << true;
    QTest::newRow("in the installed module folder") << none << real << true;
    // The good module in the second folder is not used as a fallback, so the expected result is a
    // failed load.
    QTest::newRow("a broken one beside the program comes first") << broken << real << false;
}

void TestRawmeta::moduleFolders()
{
    QFETCH(QString, beside);
    QFETCH(QString, installed);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath("bin");
    // The module folder is given relative to the program's; cleanPath() resolves the steps up in
    // it, so mkpath() below gets a plain path.
    const QString lib = QDir::cleanPath(bin + "/" BF_MODULE_RELDIR);
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QDir().mkpath(lib));
    // Returns whether the folder is now as the row wants it, so a failed copy ends the row there
    // instead of looking like a module that was not found.
    auto place = [](const QString& kind, const QString& folder) {
        const QString target = folder + "/bildfuchs-rawmeta.so";
        if (kind == "real")
            return QFile::copy(BF_RAWMETA_MODULE, target);
        if (kind == "broken")
            return testsupport::writeFile(target.toStdString(), "broken\n");
        return true;
    };
    QVERIFY(place(beside, bin));
    QVERIFY(place(installed, lib));
    // cleanup() puts back the module but not the program folder, so this test has to restore it
    // itself, and does so before the checks that may return early.
    const std::string previous = platform::programDir();
    platform::setProgramDir(bin.toStdString());
    // An empty path drops the module set before and leaves it to the search through the folders.
    rawmeta::useModule("");
    const bool loaded = rawmeta::moduleLoaded();
    const int read = readNef();
    platform::setProgramDir(previous);
    QCOMPARE(loaded, loads);
    QCOMPARE(read, loads ? 1 : 0);
}

// Gives the tests a QCoreApplication but no graphical one, so no display is needed.
QTEST_GUILESS_MAIN(TestRawmeta)
#include "test_rawmeta.moc"
