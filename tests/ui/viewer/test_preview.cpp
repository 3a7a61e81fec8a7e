// The preview window: box by orientation, titles, load errors, reuse and closing.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "core/frame/texts.h"
#include "exif/rawmeta.h"
#include "ui/window/myGUI.h"
#include "support/corpus.h"
#include "support/testsupport.h"
#include "testconfig.h"
#include "ui/viewer/myViewer.h"
#include "ui/viewer/previewwindow.h"

namespace {

// Four quadrants of different colours, so a scaled copy shows whether the box is filled.
QImage quadrants(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return img;
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 &&
           std::abs(a.blue() - b.blue()) < 60;
}

PreviewWindow* previewWin()
{
    return static_cast<PreviewWindow*>(gb_Viewer.getWin());
}

std::string errorText(const TextEntry& what)
{
    return std::string(tx(STR_TX_ErrorCreatingThumbnail)) + ":\n" + tx(what);
}

} // namespace

class TestPreview : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    std::string file(const QString& name) const { return (dir.path() + "/" + name).toStdString(); }
    std::string picture(const QString& name, int w, int h, const char* format = nullptr)
    {
        const std::string path = file(name);
        if (!quadrants(w, h).save(QString::fromStdString(path), format, 90))
            qFatal("cannot write %s", path.c_str());
        return path;
    }

private slots:
    void cleanup() { gb_Viewer.CloseWin(); }

    void box_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("boxW");
        QTest::addColumn<int>("boxH");
        QTest::newRow("landscape jpeg") << "IMG_0042.JPG" << 800 << 600 << 320 << 250;
        QTest::newRow("portrait png") << "IMG_0043.png" << 600 << 800 << 250 << 320;
        QTest::newRow("square") << "square.jpg" << 400 << 400 << 320 << 250;
        QTest::newRow("one taller") << "tall.png" << 400 << 401 << 250 << 320;
        QTest::newRow("wide strip, aspect not kept") << "strip.png" << 1000 << 100 << 320 << 250;
        QTest::newRow("smaller than the box") << "tiny.png" << 40 << 30 << 320 << 250;
    }
    void box()
    {
        QFETCH(QString, name);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, boxW);
        QFETCH(int, boxH);
        const std::string path = picture(name, w, h);
        testsupport::RequesterRecorder rec;
        gb_Viewer.Show(path.c_str());

        QVERIFY(rec.seen.empty());
        QCOMPARE(int(gb_Viewer.boxWidth()), boxW);
        QCOMPARE(int(gb_Viewer.boxHeight()), boxH);
        QVERIFY(previewWin());
        QCOMPARE(previewWin()->size(), QSize(boxW, boxH));
        QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()), "Vorschau: " + name);
        QCOMPARE(previewWin()->windowTitle(), "Vorschau: " + name);
        QVERIFY(gb_Viewer.getSig() != 0);
        QVERIFY(!gb_Viewer.holdsPicture());
        // The whole box shows the picture: every corner has its quadrant's colour.
        const QImage shown = previewWin()->picture().toImage();
        QCOMPARE(shown.size(), QSize(boxW, boxH));
        QVERIFY(near(shown.pixelColor(2, 2), Qt::red));
        QVERIFY(near(shown.pixelColor(boxW - 3, 2), Qt::green));
        QVERIFY(near(shown.pixelColor(2, boxH - 3), Qt::blue));
        QVERIFY(near(shown.pixelColor(boxW - 3, boxH - 3), Qt::yellow));
        // What is on the screen is what was kept.
        const QImage grabbed = previewWin()->grab().toImage();
        QVERIFY(near(grabbed.pixelColor(boxW - 3, boxH - 3), Qt::yellow));
    }

    // A camera that stores the picture lying and says so in its EXIF orientation.
    void exifTurnedPicture()
    {
        BF_REQUIRE_CORPUS("jpeg/blackberry_z10_o6.jpg"); // 3264 x 1836, orientation 6
        const QString path = testsupport::corpusPath("jpeg/blackberry_z10_o6.jpg");
        testsupport::RequesterRecorder rec;
        gb_Viewer.Show(path.toUtf8().constData());
        QVERIFY(rec.seen.empty());
        QCOMPARE(int(gb_Viewer.boxWidth()), 250);
        QCOMPARE(int(gb_Viewer.boxHeight()), 320);
        QCOMPARE(previewWin()->picture().size(), QSize(250, 320));
    }

    void titleCut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        const QString fits = QString(39, 'a') + ".J"; // "Vorschau: " + 41 = 51 -> 49
        QTest::newRow("ascii cut at 49") << fits << "Vorschau: " + QString(39, 'a');
        QTest::newRow("exactly 49") << QString(35, 'b') + ".JPG"
                                    << "Vorschau: " + QString(35, 'b') + ".JPG";
        // 19 two-byte characters are 38 bytes; the 20th would end at byte 50.
        QTest::newRow("never inside a character") << QString(30, QChar(0xE4)) + ".JPG"
                                                  << "Vorschau: " + QString(19, QChar(0xE4));
    }
    void titleCut()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        const std::string path = picture(name, 64, 48, "PNG");
        gb_Viewer.Show(path.c_str());
        QVERIFY(std::strlen(gb_Viewer.getTitle()) <= 49);
        QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()), title);
        QCOMPARE(previewWin()->windowTitle(), title);
    }

    void notAPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // empty name of bytes: the file does not exist
        QTest::addColumn<bool>("exists");
        QTest::newRow("movie") << "MVI_0001.MOV"
                               << QByteArray("\0\0\0\x18"
                                             "ftypqt  \0\0\0\0qt  ",
                                             20)
                               << true;
        QTest::newRow("text named jpg") << "IMG_0001.JPG" << QByteArray("this is no picture\n") << true;
        QTest::newRow("empty file") << "IMG_0002.JPG" << QByteArray() << true;
        QTest::newRow("vanished") << "IMG_0003.JPG" << QByteArray() << false;
    }
    void notAPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        const std::string path = file(name);
        if (exists)
            QVERIFY(testsupport::writeFile(path, bytes.toStdString()));
        testsupport::RequesterRecorder rec;
        gb_Viewer.Show(path.c_str());
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, errorText(STR_TX_NotAPicture));
        QCOMPARE(rec.seen[0].buttons, std::string(tx(STR_TX_Ok)));
        QVERIFY(previewWin());
        QVERIFY(!previewWin()->hasPicture());
        // The window names the file and shows the stand-in with the reason.
        QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()), QString("Vorschau: ") + name);
        QVERIFY(previewWin()->showsStandIn());
        QCOMPARE(previewWin()->standInReason(), QString::fromUtf8(tx(STR_TX_NotAPicture)));
        QVERIFY(!gb_Viewer.holdsPicture());
    }

    // RAW and HEIC files show their embedded preview (a HEIC without one: its picture), in the
    // box of the preview's shape, upright.
    void embeddedPreview_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QRgb>("right"); // the colour in the middle of the right half
        QTest::newRow("NEF: the large preview, blue")
            << "nikon_previews.NEF" << QSize(320, 250) << qRgb(0, 0, 255);
        QTest::newRow("HEIC") << "galaxy_s23_nodims.HEIC" << QSize(320, 250) << QRgb(0);
    }
    void embeddedPreview()
    {
        QFETCH(QString, file);
        QFETCH(QSize, box);
        QFETCH(QRgb, right);
        rawmeta::useModule(BF_RAWMETA_MODULE);
        testsupport::RequesterRecorder rec;
        const std::string path = (QString(BF_TEST_DATA_DIR) + "/raw/" + file).toStdString();
        gb_Viewer.Show(path.c_str());
        QVERIFY(rec.seen.empty());
        QVERIFY(previewWin()->hasPicture());
        QVERIFY(!previewWin()->showsStandIn());
        QCOMPARE(previewWin()->picture().size(), box);
        if (right != 0) {
            const QColor c =
                previewWin()->picture().toImage().pixelColor(box.width() * 3 / 4, box.height() / 2);
            QVERIFY2(c.blue() > 160 && c.red() < 96 && c.green() < 96, qPrintable(c.name()));
        }
        QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()), QString("Vorschau: ") + file);
    }

    // A file whose head promises a picture that is not there.
    void brokenPicture()
    {
        QImage img = quadrants(64, 48);
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        const std::string path = file("cut.jpg");
        QVERIFY(testsupport::writeFile(path, jpeg.left(40).toStdString()));
        testsupport::RequesterRecorder rec;
        gb_Viewer.Show(path.c_str());
        QCOMPARE(rec.seen.size(), size_t(1));
        QVERIFY2(rec.seen[0].body.rfind("Fehler bei Vorschaubild erzeugen:\n", 0) == 0,
                 rec.seen[0].body.c_str());
        QVERIFY(previewWin() && !previewWin()->hasPicture());
        QVERIFY(!gb_Viewer.holdsPicture());
    }

    // An error after a good picture leaves the window cleared, not showing the old one.
    void failureClearsOldPicture()
    {
        gb_Viewer.Show(picture("good.png", 64, 48).c_str());
        QVERIFY(previewWin()->hasPicture());
        testsupport::RequesterRecorder rec;
        gb_Viewer.Show(file("gone.jpg").c_str());
        QVERIFY(!previewWin()->hasPicture());
    }

    // Positions are given from a corner of the screen's free area: (1, 1) is its last
    // pixel column and row, so (1, 10) asks for a window starting one pixel before the
    // right edge, 10 pixels down.
    void openingPosition_data()
    {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<bool>("fromRight");
        QTest::addColumn<bool>("fromBottom");
        QTest::addColumn<QPoint>("expected"); // measured the same way
        QTest::newRow("where asked") << QPoint(200, 100) << false << false << QPoint(200, 100);
        QTest::newRow("beyond the right edge") << QPoint(10, 10) << true << false << QPoint(320, 10);
        QTest::newRow("right edge just fits") << QPoint(320, 10) << true << false << QPoint(320, 10);
        QTest::newRow("beyond the bottom") << QPoint(10, 10) << false << true << QPoint(10, 250);
        QTest::newRow("left of and above the screen") << QPoint(-50, -20) << false << false << QPoint(0, 0);
    }
    void openingPosition()
    {
        QFETCH(QPoint, wanted);
        QFETCH(bool, fromRight);
        QFETCH(bool, fromBottom);
        QFETCH(QPoint, expected);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        auto place = [&](QPoint p) {
            return QPoint(fromRight ? area.right() + 1 - p.x() : area.left() + p.x(),
                          fromBottom ? area.bottom() + 1 - p.y() : area.top() + p.y());
        };
        const QPoint corner = place(wanted);
        gb_Viewer.setWinData(short(corner.x()), short(corner.y()));
        gb_Viewer.Show(picture("pos.png", 64, 48).c_str());
        QCOMPARE(previewWin()->pos(), place(expected));
    }

    // A second preview reuses the open window where the user left it.
    void secondPreviewReusesWindow()
    {
        gb_Viewer.setWinData(100, 100);
        gb_Viewer.Show(picture("first.png", 80, 60).c_str());
        QWidget* first = gb_Viewer.getWin();
        first->move(150, 120);
        gb_Viewer.setWinData(400, 300); // only for the next opening
        gb_Viewer.Show(picture("second.png", 60, 80).c_str());
        QCOMPARE(gb_Viewer.getWin(), first);
        QCOMPARE(first->pos(), QPoint(150, 120));
        QCOMPARE(first->size(), QSize(250, 320));
        QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()), QString("Vorschau: second.png"));
        QVERIFY(!gb_Viewer.holdsPicture());
    }

    void closing_data()
    {
        QTest::addColumn<int>("how"); // 0 Esc, 1 close button, 2 CloseWin
        QTest::newRow("Esc") << 0;
        QTest::newRow("close button") << 1;
        QTest::newRow("main window closes") << 2;
    }
    void closing()
    {
        QFETCH(int, how);
        gb_Viewer.setWinData(30, 40);
        gb_Viewer.Show(picture("close.png", 64, 48).c_str());
        QPointer<QWidget> w = gb_Viewer.getWin();
        QVERIFY(w);
        if (how == 0)
            QTest::keyClick(w, Qt::Key_Escape);
        else if (how == 1)
            QVERIFY(w->close());
        else
            gb_Viewer.CloseWin();
        QTRY_VERIFY(!gb_Viewer.getWin());
        QCOMPARE(gb_Viewer.getSig(), 0ul);
        QTRY_VERIFY(w.isNull()); // the widget itself is gone, not just hidden
        // The next preview opens a new window at the stored place.
        gb_Viewer.Show(picture("again.png", 64, 48).c_str());
        QVERIFY(gb_Viewer.getWin());
        QCOMPARE(gb_Viewer.getWin()->pos(), QPoint(30, 40));
    }

    void otherKeysKeepWindow()
    {
        gb_Viewer.Show(picture("keys.png", 64, 48).c_str());
        QTest::keyClick(gb_Viewer.getWin(), Qt::Key_A);
        QTest::keyClick(gb_Viewer.getWin(), Qt::Key_Down);
        QCoreApplication::processEvents();
        QVERIFY(gb_Viewer.getWin());
        QVERIFY(gb_Viewer.getWin()->isVisible());
    }

    void windowKind()
    {
        gb_Viewer.Show(picture("kind.png", 64, 48).c_str());
        QWidget* w = gb_Viewer.getWin();
        QVERIFY(w->isWindow());
        QVERIFY(w->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w->minimumSize(), w->maximumSize()); // not resizable
    }

    // A click on a row: the camera drawer and the entry's name make the path.
    void previewOfEntry()
    {
        picture("IMG_0100.JPG", 120, 90);
        gb_GUI.setCamDrawer(dir.path().toStdString());
        PicEntry entry;
        entry.text[COL_NAME] = "IMG_0100.JPG";
        gb_GUI.doBildPreview(&entry);
        QVERIFY(gb_Viewer.getWin());
        QCOMPARE(QString::fromUtf8(gb_Viewer.getTitle()), QString("Vorschau: IMG_0100.JPG"));
        gb_Viewer.CloseWin();
        gb_GUI.doBildPreview(nullptr); // no row selected
        QVERIFY(!gb_Viewer.getWin());
    }

    // A camera path that does not fit the path buffer previews nothing, not a cut path, and
    // says so.
    void previewOfTooLongPath()
    {
        gb_GUI.setCamDrawer(dir.path().toStdString() + "/" + std::string(290, 'd'));
        PicEntry entry;
        entry.text[COL_NAME] = "IMG_0100.JPG";
        testsupport::RequesterRecorder rec;
        gb_GUI.doBildPreview(&entry);
        QVERIFY(!gb_Viewer.getWin() || !previewWin()->hasPicture());
        QCOMPARE(rec.seen.size(), size_t(1));
        QCOMPARE(rec.seen[0].body, errorText(STR_TX_NotAPicture));
    }

    // A name that is not UTF-8 (Latin-1 bytes from an old camera) previews like any other.
    void previewOfLatin1Name()
    {
        const std::string good = picture("latin1.jpg", 120, 90);
        const std::string latin1 = "IMG_\xE9t\xE9.JPG"; // "été" in Latin-1
        QVERIFY(std::rename(good.c_str(), file("").append(latin1).c_str()) == 0);
        gb_GUI.setCamDrawer(dir.path().toStdString());
        PicEntry entry;
        entry.text[COL_NAME] = latin1;
        testsupport::RequesterRecorder rec;
        gb_GUI.doBildPreview(&entry);
        QVERIFY(rec.seen.empty());
        QVERIFY(gb_Viewer.getWin());
        QVERIFY(previewWin()->hasPicture());
    }
};

BF_CORPUS_TEST_MAIN(TestPreview, QApplication)
#include "test_preview.moc"
