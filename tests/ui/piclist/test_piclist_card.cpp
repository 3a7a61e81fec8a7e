// The whole card: which folders of a card are read and in what order, and a scan and a
// transfer of a card as cameras and phones fill them (folders rolled over, a folder a day,
// a phone's long names, a RAW with its JPEG and their sidecar, a video camera's clips).
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "exif/rawmeta.h"
#include "core/frame/globals.h"
#include "ui/frame/requester.h"
#include "ui/window/myGUI.h"
#include "core/piclist/cardfolders.h"
#include "ui/piclist/piclistmodel.h"
#include "core/piclist/selectrule.h"
#include "ui/prefs/myPrefs.h"
#include "support/foldersource.h"
#include "support/jpegmaker.h"
#include "support/testsupport.h"
#include "testconfig.h"

namespace {

// A card named CAM below a media root of its own, in the test's private mount namespace.
class Card {
public:
    Card()
    {
        std::string why;
        if (!tmp_.isValid() || !testsupport::enterMountNamespace(&why)) {
            why_ = "no private mount namespace: " + why;
            return;
        }
        root_ = tmp_.path().toStdString() + "/media/CAM";
        QDir().mkpath(QString::fromStdString(root_));
        if (!testsupport::mountTmpfs(root_, "size=64m")) {
            why_ = "cannot mount a tmpfs";
            return;
        }
        qputenv("BILDFUCHS_MEDIA", (tmp_.path() + "/media").toUtf8());
        download_ = tmp_.path().toStdString() + "/download";
        QDir().mkpath(QString::fromStdString(download_));
        mounted_ = true;
    }
    ~Card()
    {
        if (mounted_)
            testsupport::unmount(root_);
        qunsetenv("BILDFUCHS_MEDIA");
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& root() const { return root_; }
    const std::string& download() const { return download_; }
    // Writes bytes to the file at rest below the card's root, folders made on the way.
    bool put(const std::string& rest, const std::string& bytes) const
    {
        const std::string path = root_ + "/" + rest;
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        return testsupport::writeFile(path, bytes);
    }
    bool folder(const std::string& rest) const
    {
        return QDir().mkpath(QString::fromStdString(root_ + "/" + rest));
    }

private:
    QTemporaryDir tmp_;
    std::string root_, download_, why_;
    bool mounted_ = false;
};

#define NEED_CARD(card)                                                                                      \
    do {                                                                                                     \
        if (!(card).mounted())                                                                               \
            QSKIP((card).why().c_str());                                                                     \
    } while (0)

void setCamera(const std::string& path)
{
    PrefsData* p = gb_Prefs.GetData();
    std::memset(p->campath, 0, sizeof p->campath);
    std::strncpy(p->campath, path.c_str(), sizeof p->campath - 1);
    gb_GUI.setCamDrawer(path);
}

std::vector<std::string> names()
{
    std::vector<std::string> all;
    for (size_t i = 0; i < gb_GUI.liste().size(); ++i)
        all.push_back(gb_GUI.liste().at(i)->text[COL_NAME]);
    return all;
}

std::string rawFile()
{
    QFile f(QStringLiteral(BF_SOURCE_DIR "/tests/data/raw/nikon_d7500.NEF"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

} // namespace

class TestPiclistCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        rawmeta::useModule(BF_RAWMETA_MODULE);
        QVERIFY(gb_GUI.allocCopyBuffer());
    }
    void cleanupTestCase() { gb_GUI.freeCopyBuffer(); }
    void init()
    {
        gb_GUI.FreigebenListe();
        gb_GUI.setWholeCard(true);
        PrefsData* p = gb_Prefs.GetData();
        std::memset(p->prefix, 0, sizeof p->prefix);
        p->offset = 0;
    }
    void cleanup()
    {
        gb_GUI.FreigebenListe();
        setRequesterHook(nullptr);
    }

    // The folders of a card in list order, whatever the camera path names of it.
    void foldersInOrder_data()
    {
        QTest::addColumn<QString>("camPath");
        QTest::addColumn<QStringList>("folders"); // path|shown, the camera path's own marked with a "*"
        const QStringList card = {"CAM:DCIM/100TEST|100TEST/",
                                  "CAM:DCIM/101TEST|101TEST/",
                                  "CAM:DCIM/102_1231|102_1231/",
                                  "CAM:DCIM/Camera|Camera/",
                                  "CAM:PRIVATE/AVCHD/BDMV/STREAM|PRIVATE/AVCHD/BDMV/STREAM/",
                                  "CAM:PRIVATE/M4ROOT/CLIP|PRIVATE/M4ROOT/CLIP/",
                                  "CAM:MP_ROOT/100ANV01|MP_ROOT/100ANV01/"};
        auto with = [&](int at, const QString& own) {
            QStringList l = card;
            l[at] = own;
            return l;
        };
        QTest::newRow("the first picture folder") << "CAM:DCIM/100TEST" << with(0, "*CAM:DCIM/100TEST|");
        QTest::newRow("a later one, in its place") << "CAM:DCIM/101TEST" << with(1, "*CAM:DCIM/101TEST|");
        QTest::newRow("another spelling of it") << "CAM:dcim/101test" << with(1, "*CAM:dcim/101test|");
        QTest::newRow("DCIM itself") << "CAM:DCIM" << QStringList{"*CAM:DCIM|"} + card;
        QTest::newRow("the volume") << "CAM:" << QStringList{"*CAM:|"} + card;
        QTest::newRow("a folder of its own") << "CAM:Fotos" << QStringList{"*CAM:Fotos|"} + card;
        QTest::newRow("a folder outside any volume") << "/tmp/fotos" << QStringList{"*/tmp/fotos|"};
    }
    void foldersInOrder()
    {
        QFETCH(QString, camPath);
        QFETCH(QStringList, folders);
        Card card;
        NEED_CARD(card);
        // Made out of order; hidden folders, MISC and files are no picture folders.
        for (const char* f :
             {"DCIM/Camera", "DCIM/102_1231", "DCIM/101TEST", "DCIM/100TEST", "DCIM/.thumbnails", "MISC",
              "PRIVATE/M4ROOT/CLIP", "PRIVATE/AVCHD/BDMV/STREAM", "MP_ROOT/100ANV01", "Fotos"})
            QVERIFY(card.folder(f));
        QVERIFY(card.put("DCIM/999FILE", "a file, not a folder"));

        QStringList seen;
        for (const CardFolder& f : cardFolders(camPath.toUtf8().constData()))
            seen << QString::fromStdString((f.camera ? "*" : "") + f.path + "|" + f.shown);
        QCOMPARE(seen, folders);
    }

    void dcfNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number"); // -1: not a DCF folder name
        QTest::newRow("camera") << "100CANON" << 100;
        QTest::newRow("a folder a day") << "102_1231" << 102;
        QTest::newRow("last") << "999ABCDE" << 999;
        QTest::newRow("below 100") << "099CANON" << -1;
        QTest::newRow("fewer characters") << "100TEST" << 100;
        QTest::newRow("the number alone") << "105" << 105;
        QTest::newRow("too short") << "10" << -1;
        QTest::newRow("too long") << "100CANON1" << -1;
        QTest::newRow("a blank") << "100 CANO" << -1;
        QTest::newRow("a phone's") << "Camera" << -1;
    }
    void dcfNames()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        int got = -1;
        const bool dcf = isDcfFolderName(name.toUtf8().constData(), got);
        QCOMPARE(dcf, number >= 0);
        if (dcf)
            QCOMPARE(got, number);
    }

    // A card as a camera, a phone and a video camera leave it, prefix set, everything ticked
    // on arrival: every picture and video of it is listed, in the order of its folders, with
    // no requester; the sidecar goes with its picture; copied, every picture and the video
    // stand in the download folder byte for byte, the sidecar beside its picture, the long
    // name with its extension. Reading only the camera folder gives the list of that folder.
    void wholeCardListedAndCopied()
    {
        Card card;
        NEED_CARD(card);
        const std::string jpeg = piclisttest::sampleJpeg();
        const std::string raw = rawFile();
        QVERIFY(!raw.empty());
        QVERIFY(card.put("DCIM/100TEST/IMG_0001.JPG", jpeg));
        QVERIFY(card.put("DCIM/100TEST/DSC_0002.NEF", raw));
        QVERIFY(card.put("DCIM/100TEST/DSC_0002.JPG", jpeg + "pair"));
        QVERIFY(card.put("DCIM/100TEST/DSC_0002.XMP", "<x:xmpmeta/>"));
        QVERIFY(card.put("DCIM/100TEST/DSC_0002.NEF.xmp",
                         "<x:xmpmeta raw/>")); // named after the RAW's whole name
        QVERIFY(card.put("DCIM/100TEST/NOTES.TXT", "no picture"));
        QVERIFY(card.put("DCIM/101TEST/IMG_0101.JPG", jpeg + "101"));
        QVERIFY(card.put("DCIM/102_1231/PXL_20261231_101010123.jpg", jpeg + "phone"));
        QVERIFY(card.put("DCIM/.thumbnails/IMG_0001.JPG", jpeg));
        QVERIFY(card.put("MISC/AUTPRINT.MRK", "[HDR]"));
        QVERIFY(card.put("PRIVATE/M4ROOT/CLIP/C0001.MP4", std::string(5000, 'v')));
        setCamera("CAM:DCIM/100TEST");
        gb_GUI.setDownloadDrawer(card.download());
        std::strncpy(gb_Prefs.GetData()->prefix, "SKI", 4);
        std::vector<std::string> asked;
        setRequesterHook([&](unsigned long, const char* body, const char*) -> unsigned long {
            asked.push_back(body);
            return 0;
        });

        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(asked, std::vector<std::string>());
        const std::vector<std::string> listed = {"DSC_0002.JPG",
                                                 "DSC_0002.NEF",
                                                 "IMG_0001.JPG",
                                                 "101TEST/IMG_0101.JPG",
                                                 "102_1231/PXL_20261231_101010123.jpg",
                                                 "PRIVATE/M4ROOT/CLIP/C0001.MP4"};
        QCOMPARE(names(), listed);
        QCOMPARE(gb_GUI.liste().at(0)->sidecars.size(), size_t(1));
        QCOMPARE(gb_GUI.liste().at(1)->sidecars.size(), size_t(1));
        QCOMPARE(gb_GUI.liste().at(1)->sidecars[0].name, std::string("DSC_0002.NEF.xmp"));
        QCOMPARE(gb_GUI.liste().at(0)->sidecars[0].name, std::string("DSC_0002.XMP"));
        PicListModel model(&gb_GUI.liste());
        QCOMPARE(model.data(model.index(0, COL_NAME), Qt::ToolTipRole).toString(),
                 QStringLiteral("Kommt mit: DSC_0002.XMP"));
        QCOMPARE(model.data(model.index(1, COL_NAME), Qt::ToolTipRole).toString(),
                 QStringLiteral("Kommt mit: DSC_0002.NEF.xmp"));
        QVERIFY(!model.data(model.index(2, COL_NAME), Qt::ToolTipRole).isValid());
        QCOMPARE(gb_GUI.liste().at(1)->text[COL_PSIZE],
                 std::string("5600 x 3728")); // the RAW, through libexiv2

        gb_GUI.doSelect(SEL_all);
        gb_GUI.setDelpic(false);
        asked.clear();
        gb_GUI.doCopy();
        QCOMPARE(asked.size(), size_t(1)); // the summary
        QVERIFY2(asked[0].rfind("Alle 6 Bilder wurden kopiert.", 0) == 0, asked[0].c_str());
        const std::string day = card.download() + "/" + gb_GUI.liste().at(0)->datedrawer;
        QVERIFY(testsupport::readFile(day + "/SKI_0002.JPG") == jpeg + "pair");
        QVERIFY(testsupport::readFile(day + "/SKI_0002.XMP") == "<x:xmpmeta/>");
        QVERIFY(testsupport::readFile(day + "/SKI_0002.NEF") == raw);
        QVERIFY(testsupport::readFile(day + "/SKI_0002.NEF.xmp") == "<x:xmpmeta raw/>");
        QVERIFY(testsupport::readFile(day + "/SKI_0001.JPG") == jpeg);
        QVERIFY(testsupport::readFile(day + "/SKI_0101.JPG") == jpeg + "101");
        QVERIFY(testsupport::readFile(day + "/SKI_20261231_101010123.jpg") == jpeg + "phone");
        QVERIFY(testsupport::readFile(day + "/SKI_0001.MP4") == std::string(5000, 'v'));

        // Only the camera folder: the list of that folder alone.
        gb_GUI.FreigebenListe();
        gb_GUI.setWholeCard(false);
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(names(), (std::vector<std::string>{"DSC_0002.JPG", "DSC_0002.NEF", "DSC_0002.NEF.xmp",
                                                    "DSC_0002.XMP", "IMG_0001.JPG", "NOTES.TXT"}));
    }

    // With deletion on and one picture unticked, the summary says what stays on the card,
    // and the card keeps exactly that picture and the files that are no pictures.
    void summarySaysWhatStays()
    {
        Card card;
        NEED_CARD(card);
        const std::string jpeg = piclisttest::sampleJpeg();
        QVERIFY(card.put("DCIM/100TEST/IMG_0001.JPG", jpeg));
        QVERIFY(card.put("DCIM/101TEST/IMG_0101.JPG", jpeg + "1"));
        QVERIFY(card.put("DCIM/101TEST/IMG_0102.JPG", jpeg + "2"));
        QVERIFY(card.put("MISC/AUTPRINT.MRK", "[HDR]"));
        setCamera("CAM:DCIM/100TEST");
        gb_GUI.setDownloadDrawer(card.download());
        std::vector<std::string> asked;
        setRequesterHook([&](unsigned long, const char* body, const char*) -> unsigned long {
            asked.push_back(body);
            return asked.size() == 1 ? 1 : 0; // "Ja" to the deletion question
        });
        QVERIFY(gb_GUI.ScanCamDrawer());
        gb_GUI.doSelect(SEL_all);
        gb_GUI.liste().at(1)->checked = false;
        gb_GUI.setDelpic(true);
        gb_GUI.doCopy();
        QCOMPARE(asked.size(), size_t(2));
        QCOMPARE(asked[1],
                 std::string("Alle 2 Bilder wurden kopiert und gelöscht.\n1 nicht ausgewählte Bilder und "
                             "Videos bleiben auf der Kamera."));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(card.root() + "/DCIM/100TEST/IMG_0001.JPG")));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(card.root() + "/DCIM/101TEST/IMG_0102.JPG")));
        QVERIFY(QFileInfo::exists(QString::fromStdString(card.root() + "/DCIM/101TEST/IMG_0101.JPG")));
        QVERIFY(QFileInfo::exists(QString::fromStdString(card.root() + "/MISC/AUTPRINT.MRK")));
    }

    // A camera folder emptied and removed by the camera: the card's other folders are still
    // read, and nothing is reported; their pictures are copied and deleted as any others.
    void cameraFolderGone()
    {
        Card card;
        NEED_CARD(card);
        QVERIFY(card.put("DCIM/101TEST/IMG_0101.JPG", piclisttest::sampleJpeg()));
        setCamera("CAM:DCIM/100TEST");
        std::vector<std::string> asked;
        setRequesterHook([&](unsigned long, const char* body, const char*) -> unsigned long {
            asked.push_back(body);
            return 0;
        });
        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(asked, std::vector<std::string>());
        QCOMPARE(names(), std::vector<std::string>{"101TEST/IMG_0101.JPG"});

        gb_GUI.setDownloadDrawer(card.download());
        gb_GUI.doSelect(SEL_all);
        gb_GUI.setDelpic(true);
        setRequesterHook([&](unsigned long, const char* body, const char*) -> unsigned long {
            asked.push_back(body);
            return asked.size() == 1 ? 1 : 0; // "Ja" to the deletion question
        });
        gb_GUI.doCopy();
        QCOMPARE(asked.size(), size_t(2));
        QCOMPARE(asked[1], std::string("Alle 1 Bilder wurden kopiert und gelöscht."));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(card.root() + "/DCIM/101TEST/IMG_0101.JPG")));
    }

    // Each folder of the card is listed once in a scan, whichever folder the camera path names:
    // the volume itself and its DCIM folder, which the search for the card's folders lists,
    // are not listed again for their own files.
    void eachFolderListedOnce_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QStringList>("listed");
        const QStringList fromRoot{"IMG_0001.JPG", "IMG_0002.JPG", "100CANON/IMG_0100.JPG"};
        QTest::newRow("the volume itself") << "PHONE:" << fromRoot;
        QTest::newRow("the volume itself, with a slash") << "PHONE:/" << fromRoot;
        QTest::newRow("its DCIM folder") << "PHONE:DCIM" << QStringList{"100CANON/IMG_0100.JPG"};
        QTest::newRow("a folder in DCIM") << "PHONE:DCIM/100CANON" << QStringList{"IMG_0100.JPG"};
    }
    void eachFolderListedOnce()
    {
        QFETCH(QString, camera);
        QFETCH(QStringList, listed);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string root = tmp.path().toStdString() + "/phone";
        const std::string jpeg = piclisttest::sampleJpeg();
        for (const char* f : {"IMG_0001.JPG", "IMG_0002.JPG", "DCIM/100CANON/IMG_0100.JPG"}) {
            const std::string path = root + "/" + f;
            QVERIFY(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
            QVERIFY(testsupport::writeFile(path, jpeg));
        }
        QVERIFY(testsupport::writeFile(root + "/IMG_0002.XMP", "<x:xmpmeta/>"));
        QVERIFY(QDir().mkpath(QString::fromStdString(root + "/MISC")));
        auto owned = std::make_unique<testsupport::FolderSource>("PHONE", root);
        testsupport::FolderSource& source = *owned;
        gb_GUI.setCameraSource(std::move(owned));
        struct Restore {
            ~Restore() { gb_GUI.setCameraSource(nullptr); }
        } restore;
        setCamera(camera.toStdString());
        testsupport::RequesterRecorder rec;

        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(rec.bodies(), std::vector<std::string>());
        std::vector<std::string> want;
        for (const QString& n : listed)
            want.push_back(n.toStdString());
        QCOMPARE(names(), want);
        if (listed.size() == 3)
            QCOMPARE(gb_GUI.liste().at(1)->sidecars.size(), size_t(1));
        // the volume's five entries, DCIM's one and 100CANON's one
        QCOMPARE(source.entriesListed.load(), 7);
    }

    // A card that the window reads through a source of its own, with no volume of its name
    // mounted: its folders are listed, every head is read and every picture copied through
    // that source.
    void cardOfAnotherSource()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string root = tmp.path().toStdString() + "/phone";
        const std::string download = tmp.path().toStdString() + "/download";
        QVERIFY(QDir().mkpath(QString::fromStdString(download)));
        const std::string jpeg = piclisttest::sampleJpeg();
        auto put = [&](const std::string& rest, const std::string& bytes) {
            const std::string path = root + "/" + rest;
            return QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()) &&
                   testsupport::writeFile(path, bytes);
        };
        QVERIFY(put("DCIM/Camera/PXL_0001.jpg", jpeg));
        QVERIFY(put("DCIM/Camera/PXL_0001.xmp", "<x:xmpmeta/>"));
        QVERIFY(put("DCIM/Screenshots/SCR_0002.jpg", jpeg + "2"));
        auto owned = std::make_unique<testsupport::FolderSource>("PHONE", root);
        testsupport::FolderSource& source = *owned;
        gb_GUI.setCameraSource(std::move(owned));
        struct Restore {
            ~Restore() { gb_GUI.setCameraSource(nullptr); }
        } restore;
        setCamera("PHONE:DCIM/Camera");
        gb_GUI.setDownloadDrawer(download);
        std::vector<std::string> asked;
        setRequesterHook([&](unsigned long, const char* body, const char*) -> unsigned long {
            asked.push_back(body);
            return 0;
        });

        QVERIFY(gb_GUI.ScanCamDrawer());
        QCOMPARE(asked, std::vector<std::string>());
        QCOMPARE(names(), (std::vector<std::string>{"PXL_0001.jpg", "Screenshots/SCR_0002.jpg"}));
        QCOMPARE(gb_GUI.liste().at(0)->sidecars.size(), size_t(1));
        QCOMPARE(source.headsOpened.load(), 2);

        gb_GUI.doSelect(SEL_all);
        gb_GUI.setDelpic(false);
        gb_GUI.doCopy();
        QCOMPARE(asked.size(), size_t(1)); // the summary
        QVERIFY2(asked[0].rfind("Alle 2 Bilder wurden kopiert.", 0) == 0, asked[0].c_str());
        QCOMPARE(source.copiesOpened.load(), 3); // the two pictures and the sidecar
        const std::string day = download + "/" + gb_GUI.liste().at(0)->datedrawer;
        QVERIFY(testsupport::readFile(day + "/PXL_0001.jpg") == jpeg);
        QVERIFY(testsupport::readFile(day + "/PXL_0001.xmp") == "<x:xmpmeta/>");
        QVERIFY(testsupport::readFile(day + "/SCR_0002.jpg") == jpeg + "2");
    }
};

int main(int argc, char** argv)
{
    // Before any thread exists: a private mount namespace for the whole process.
    testsupport::enterMountNamespace(nullptr);
    QApplication app(argc, argv);
    TestPiclistCard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_piclist_card.moc"
