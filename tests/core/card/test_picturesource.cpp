// A card that is no mounted volume: its folders, the copy run, the room it takes and the
// delete run reach it only through the picture source they are given. The card "PHONE:" is a
// plain folder served by testsupport::FolderSource; no volume of that name is mounted, so a
// step that went to the mounted volumes instead would not find the card.
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "core/card/checksum.h"
#include "core/frame/texts.h"
#include "core/piclist/cardfolders.h"
#include "core/piclist/entry.h"
#include "core/transfer/cameracheck.h"
#include "core/transfer/copyfile.h"
#include "core/transfer/transferloop.h"
#include "core/transfer/transferrun.h"
#include "support/foldersource.h"
#include "support/filebytes.h"

namespace {

const char* const CAMERA = "PHONE:DCIM/Camera";

transfer::LoopHooks hooksFor(BilderListe& list, std::vector<unsigned char>& buf, card::PictureSource& source,
                             std::vector<std::string>& shown)
{
    transfer::LoopHooks h;
    h.cameraSource = &source;
    h.progress = [](long, long) {};
    h.copyBuffer = buf.data();
    h.copyBufferSize = buf.size();
    h.copyFailed = [&shown](long code, const char* name, long stage, const char*) {
        shown.push_back("not copied: " + std::string(name) + ", stage " + std::to_string(stage) + ", code " +
                        std::to_string(code));
    };
    h.detachList = [] {};
    h.attachList = [] {};
    h.deleteEntry = [&list](PicEntry* entry) { list.remove(entry); };
    h.closePreview = [] {};
    h.deleteFailed = [&shown](long count, const char* name, long code, const TextEntry* text) {
        shown.push_back("not deleted: " + std::to_string(count) + ", the first " + name + ", code " +
                        std::to_string(code) + (text ? std::string(": ") + tx(*text) : ""));
    };
    return h;
}

void addEntry(BilderListe& list, const char* name, const char* target)
{
    auto entry = std::make_unique<PicEntry>();
    entry->checked = true;
    entry->text[COL_DATE] = "2025-12-24";
    entry->text[COL_NAME] = name;
    entry->text[COL_DEST] = target;
    list.insertSorted(std::move(entry));
}

} // namespace

class TestPictureSource : public QObject {
    Q_OBJECT

private slots:
    // The card's picture folders are found by listing the card through the source.
    void cardFoldersThroughTheSource()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string card = tmp.path().toStdString();
        for (const char* f : {"DCIM/Camera", "DCIM/100ANDRO", "DCIM/.thumbnails", "MISC"})
            QVERIFY(QDir().mkpath(QString::fromStdString(card + "/" + f)));
        testsupport::FolderSource source("PHONE", card);

        const std::vector<CardFolder> folders = cardFolders(CAMERA, source);
        QCOMPARE(folders.size(), size_t(2));
        QCOMPARE(folders[0].path, std::string("PHONE:DCIM/100ANDRO"));
        QCOMPARE(folders[0].shown, std::string("100ANDRO/"));
        QVERIFY(!folders[0].camera);
        QCOMPARE(folders[1].path, std::string(CAMERA));
        QVERIFY(folders[1].camera);
        QVERIFY(source.foldersOpened > 0);
        // The mounted volumes know no such card: only the camera path's own folder.
        QCOMPARE(cardFolders(CAMERA).size(), size_t(1));
    }

    // The copy run opens every camera file, its sidecar too, through the source, and weighs
    // the sidecar's room through it; the delete run deletes through it, and a source whose
    // check finds another file keeps every file.
    void transferThroughTheSource_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("the copied files are deleted") << false;
        QTest::newRow("the source finds other files") << true;
    }
    void transferThroughTheSource()
    {
        QFETCH(bool, refuse);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string card = tmp.path().toStdString() + "/card";
        const std::string camera = card + "/DCIM/Camera";
        const std::string dl = tmp.path().toStdString() + "/dl";
        QVERIFY(QDir().mkpath(QString::fromStdString(camera)));
        QVERIFY(QDir().mkpath(QString::fromStdString(dl)));
        const std::string one(300000, 'a'), two(5000, 'b'), xmp(7000, 'x');
        QVERIFY(testsupport::writeFile(camera + "/IMG_1.JPG", one));
        QVERIFY(testsupport::writeFile(camera + "/IMG_1.XMP", xmp));
        QVERIFY(testsupport::writeFile(camera + "/IMG_2.JPG", two));

        BilderListe list;
        addEntry(list, "IMG_1.JPG", "2025-12-24/IMG_1.JPG");
        addEntry(list, "IMG_2.JPG", "2025-12-24/IMG_2.JPG");
        Sidecar sidecar;
        sidecar.name = "IMG_1.XMP";
        list.at(0)->sidecars.push_back(sidecar);
        list.at(0)->text[COL_FSIZE] = std::to_string(one.size());
        list.at(1)->text[COL_FSIZE] = std::to_string(two.size());
        testsupport::FolderSource source("PHONE", card);
        std::vector<unsigned char> buf(transfer::COPY_BUFFER_SIZE);
        std::vector<std::string> shown;
        const transfer::LoopHooks hooks = hooksFor(list, buf, source, shown);

        // The sidecar's size is the card's, looked up through the source; the mounted
        // volumes cannot look at it and count one unit.
        QCOMPARE(transfer::roomNeeded(list, CAMERA, 1, source), one.size() + two.size() + xmp.size());
        QCOMPARE(transfer::roomNeeded(list, CAMERA, 1), one.size() + two.size() + 1);

        QVERIFY(!transfer::runLoop(LOOP_copy, 2, list, CAMERA, dl.c_str(), hooks));
        QCOMPARE(shown, std::vector<std::string>());
        QCOMPARE(source.copiesOpened.load(), 3);
        QVERIFY(testsupport::readFile(dl + "/2025-12-24/IMG_1.JPG") == one);
        QVERIFY(testsupport::readFile(dl + "/2025-12-24/IMG_1.XMP") == xmp);
        QVERIFY(testsupport::readFile(dl + "/2025-12-24/IMG_2.JPG") == two);

        source.refuseDeletions(refuse);
        QCOMPARE(transfer::runLoop(LOOP_delete, 0, list, CAMERA, dl.c_str(), hooks), refuse);
        if (refuse) {
            // Nothing deleted, the sidecar not even tried: its picture stays.
            QCOMPARE(source.deletions.load(), 2);
            QCOMPARE(shown, std::vector<std::string>{"not deleted: 2, the first IMG_1.JPG, code 0: " +
                                                     std::string(tx(STR_TX_Err_NotTheCopied))});
            QCOMPARE(list.size(), size_t(2));
        } else {
            QCOMPARE(source.deletions.load(), 3);
            QCOMPARE(shown, std::vector<std::string>());
            QCOMPARE(list.size(), size_t(0));
        }
        for (const char* name : {"IMG_1.JPG", "IMG_1.XMP", "IMG_2.JPG"})
            QCOMPARE(QFileInfo::exists(QString::fromStdString(camera + "/" + name)), refuse);
    }

    // The deletion's check of the camera's medium goes through the source too: while the
    // card's stamp holds every copied file is deleted; a medium changed after the copies
    // (the phone connected anew) keeps every file; a source that cannot stamp the camera
    // path (another card's path) counts as changed from the start.
    void deletionWhileTheMediumHolds_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<bool>("changeMedium");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("the medium holds") << QString(CAMERA) << false << true;
        QTest::newRow("another medium after the copies") << QString(CAMERA) << true << false;
        QTest::newRow("a card the source does not know")
            << QStringLiteral("OTHER:DCIM/Camera") << false << false;
    }
    void deletionWhileTheMediumHolds()
    {
        QFETCH(QString, camera);
        QFETCH(bool, changeMedium);
        QFETCH(bool, deleted);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const std::string card = tmp.path().toStdString() + "/card";
        const std::string folder = card + "/DCIM/Camera";
        const std::string dl = tmp.path().toStdString() + "/dl";
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        QVERIFY(QDir().mkpath(QString::fromStdString(dl)));
        const std::string one(300000, 'a'), two(5000, 'b');
        QVERIFY(testsupport::writeFile(folder + "/IMG_1.JPG", one));
        QVERIFY(testsupport::writeFile(folder + "/IMG_2.JPG", two));
        BilderListe list;
        addEntry(list, "IMG_1.JPG", "2025-12-24/IMG_1.JPG");
        addEntry(list, "IMG_2.JPG", "2025-12-24/IMG_2.JPG");
        testsupport::FolderSource source("PHONE", card);
        std::vector<unsigned char> buf(transfer::COPY_BUFFER_SIZE);
        std::vector<std::string> shown;
        transfer::LoopHooks hooks = hooksFor(list, buf, source, shown);
        // The camera is stamped as the command begins, before its copies.
        transfer::CameraCheck check(source);
        check.begin(camera.toStdString().c_str());
        hooks.cameraChanged = [&check] { return check.changed(); };
        QVERIFY(source.stamps > 0);

        QVERIFY(!transfer::runLoop(LOOP_copy, 2, list, CAMERA, dl.c_str(), hooks));
        QCOMPARE(shown, std::vector<std::string>());
        if (changeMedium)
            source.changeMedium();
        QCOMPARE(transfer::runLoop(LOOP_delete, 0, list, CAMERA, dl.c_str(), hooks), !deleted);
        if (deleted) {
            QCOMPARE(shown, std::vector<std::string>());
            QCOMPARE(source.deletions.load(), 2);
            QCOMPARE(list.size(), size_t(0));
        } else {
            QCOMPARE(shown, std::vector<std::string>{"not deleted: 2, the first IMG_1.JPG, code 0: " +
                                                     std::string(tx(STR_TX_Err_CameraChanged))});
            QCOMPARE(source.deletions.load(), 0);
            QCOMPARE(list.size(), size_t(2));
        }
        for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"})
            QCOMPARE(QFileInfo::exists(QString::fromStdString(folder + "/" + name)), !deleted);
        QVERIFY(check.changed() == !deleted); // and stays so
    }
};

QTEST_GUILESS_MAIN(TestPictureSource)
#include "test_picturesource.moc"
