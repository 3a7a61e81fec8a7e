// The list's thumbnails: their place from the EXIF record, the decode and its orientation, the
// corpus thumbnails, and the loader behind the model with a real (offscreen) view.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include "exif/exif.h"
#include "exif/rawmeta.h"
#include "ui/piclist/visiblerows.h"
#include "core/piclist/entry.h"
#include "ui/piclist/piclistmodel.h"
#include "thumbs/thumbnail.h"
#include "thumbs/thumbnailloader.h"
#include "support/corpus.h"
#include "support/testsupport.h"
#include "testconfig.h"

namespace {

std::string jpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A w x h picture whose four quarters have four colours: top left red, top right green,
// bottom left blue, bottom right white.
QImage quarters(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            image.setPixel(x, y,
                           !bottom ? (right ? 0xFF00FF00 : 0xFFFF0000) : (right ? 0xFFFFFFFF : 0xFF0000FF));
        }
    }
    return image;
}

// The colour of a quarter's middle: 'r', 'g', 'b', 'w', or '?' when it is none of them.
char colourAt(const QImage& image, double fx, double fy)
{
    const QColor c = image.pixelColor(int(fx * image.width()), int(fy * image.height()));
    auto high = [](int v) { return v > 160; };
    auto low = [](int v) { return v < 96; };
    if (high(c.red()) && low(c.green()) && low(c.blue()))
        return 'r';
    if (low(c.red()) && high(c.green()) && low(c.blue()))
        return 'g';
    if (low(c.red()) && low(c.green()) && high(c.blue()))
        return 'b';
    if (high(c.red()) && high(c.green()) && high(c.blue()))
        return 'w';
    return '?';
}

// The four quarters, top left, top right, bottom left, bottom right.
QString quartersOf(const QImage& image)
{
    const char quarter[] = {colourAt(image, 0.25, 0.25), colourAt(image, 0.75, 0.25),
                            colourAt(image, 0.25, 0.75), colourAt(image, 0.75, 0.75)};
    return QString::fromLatin1(quarter, 4);
}

// A file that holds a thumbnail JPEG behind `before` bytes of something else.
struct ThumbFile {
    QString path;
    ThumbPlace place;
};

ThumbFile writeThumbFile(const QString& path, const std::string& jpeg, std::size_t before = 100)
{
    const std::string bytes = std::string(before, '\x55') + jpeg + std::string(50, '\x55');
    if (!testsupport::writeFile(path.toStdString(), bytes))
        return {};
    ThumbPlace place;
    place.offset = static_cast<std::uint32_t>(before);
    place.length = static_cast<std::uint16_t>(jpeg.size());
    place.orientation = 1;
    return {path, place};
}

std::unique_ptr<PicEntry> entryNamed(const std::string& name, ThumbPlace place)
{
    auto entry = std::make_unique<PicEntry>();
    entry->text[COL_NAME] = name;
    entry->thumb = place;
    return entry;
}

// Waits until the loader has nothing left to do and its results have arrived.
bool settle(ThumbnailLoader& loader)
{
    return QTest::qWaitFor([&] { return loader.idle(); }, 10000);
}

// The rows of the pictures of one drawer: n names, all of them links to one file with a
// thumbnail, every third one without thumbnail.
struct Drawer {
    QTemporaryDir dir;
    BilderListe list;
    ThumbPlace place;

    explicit Drawer(int n)
    {
        const ThumbFile file = writeThumbFile(dir.filePath("source.jpg"), jpegBytes(quarters(160, 120)));
        place = file.place;
        for (int i = 0; i < n; ++i) {
            const QString name = QString("IMG_%1.JPG").arg(i, 5, 10, QChar('0'));
            QFile::link(file.path, dir.filePath(name));
            list.insertSorted(entryNamed(name.toStdString(), i % 3 == 2 ? ThumbPlace{} : place));
        }
    }
    std::string name(int row) const { return list.at(static_cast<std::size_t>(row))->text[COL_NAME]; }
};

// One row of the place table: the block's offset in the file, the IFD1 values and the orientation.
struct PlaceCase {
    quint64 blockOffset;
    quint32 thumbOffset;
    quint32 thumbLength;
    int orientation;
};

// A real view over the drawer's list, shown offscreen, with its rows followed for thumbnails.
struct ShownList {
    ThumbnailLoader loader;
    PicListModel model;
    QTreeView view;

    ShownList(Drawer& drawer, int capacity) : loader(capacity), model(&drawer.list)
    {
        loader.reset(drawer.dir.path());
        model.setThumbnails(&loader);
        view.setUniformRowHeights(true);
        view.setIconSize(QSize(32, 32));
        view.setModel(&model);
        new VisibleRows(&view, &model);
        view.resize(400, 600);
        view.show();
    }
    // Lets the view tell its rows and waits for their thumbnails.
    bool settled()
    {
        QCoreApplication::processEvents();
        return settle(loader);
    }
};

} // namespace

Q_DECLARE_METATYPE(PlaceCase)

class TestThumbnails : public QObject {
    Q_OBJECT

private slots:
    void placeOf_data();
    void placeOf();
    void upright_data();
    void upright();
    void decodeFitsAndTurns_data();
    void decodeFitsAndTurns();
    void decodeRefuses_data();
    void decodeRefuses();
    void corpus_data();
    void corpus();
    void decoration();
    void decodePicture_data();
    void decodePicture();
    void videoShowsFilm();
    void noThumbnailsWhenEdgeIsZero();
    void resetDropsOldResults();
    void scrollingKeepsTheCacheBound();
    void rowsNeverShownAreNeverAskedFor();
};

void TestThumbnails::placeOf_data()
{
    QTest::addColumn<PlaceCase>("in");
    QTest::addColumn<QList<int>>("want"); // offset, length, orientation; length 0: no thumbnail

    QTest::newRow("after APP0") << PlaceCase{24, 900, 5000, 6} << QList<int>{930, 5000, 6};
    QTest::newRow("none") << PlaceCase{24, 0, 0, 1} << QList<int>{0, 0, 0};
    QTest::newRow("largest length") << PlaceCase{2, 8, 65535, 1} << QList<int>{16, 65535, 1};
    QTest::newRow("longer than a segment") << PlaceCase{2, 8, 65536, 1} << QList<int>{0, 0, 0};
    QTest::newRow("beyond 4 GiB") << PlaceCase{0xFFFFFFF0u, 16, 100, 1} << QList<int>{0, 0, 0};
    QTest::newRow("orientation out of range") << PlaceCase{2, 8, 10, 9} << QList<int>{16, 10, 0};
}

void TestThumbnails::placeOf()
{
    QFETCH(PlaceCase, in);
    QFETCH(QList<int>, want);
    exif::Info info;
    info.JPEGInterchangeFormat = in.thumbOffset;
    info.JPEGInterchangeFormatLength = in.thumbLength;
    info.Orientation = static_cast<std::uint16_t>(in.orientation);
    const ThumbPlace place = thumbPlaceOf(info, in.blockOffset);
    QCOMPARE((QList<int>{int(place.offset), int(place.length), int(place.orientation)}), want);
    QCOMPARE(sizeof(ThumbPlace), std::size_t(8));
}

void TestThumbnails::upright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>(
        "want"); // the quarters after turning: top left, top right, bottom left, bottom right
    QTest::addColumn<bool>("turned"); // width and height exchanged
    // stored: r g / b w
    QTest::newRow("1 as stored") << 1 << "rgbw" << false;
    QTest::newRow("2 mirrored") << 2 << "grwb" << false;
    QTest::newRow("3 half turn") << 3 << "wbgr" << false;
    QTest::newRow("4 upside down") << 4 << "bwrg" << false;
    QTest::newRow("5 transposed") << 5 << "rbgw" << true;
    QTest::newRow("6 turned right") << 6 << "brwg" << true;
    QTest::newRow("7 transversed") << 7 << "wgbr" << true;
    QTest::newRow("8 turned left") << 8 << "gwrb" << true;
    QTest::newRow("0 unknown") << 0 << "rgbw" << false;
    QTest::newRow("9 invalid") << 9 << "rgbw" << false;
}

void TestThumbnails::upright()
{
    QFETCH(int, orientation);
    QFETCH(QString, want);
    QFETCH(bool, turned);
    const QImage image = uprightImage(quarters(40, 30), orientation);
    QCOMPARE(image.size(), turned ? QSize(30, 40) : QSize(40, 30));
    QCOMPARE(quartersOf(image), want);
}

void TestThumbnails::decodeFitsAndTurns_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QSize>("want");
    QTest::newRow("own size") << QSize(160, 120) << 1 << 0 << QSize(160, 120);
    QTest::newRow("small") << QSize(160, 120) << 1 << 32 << QSize(32, 24);
    QTest::newRow("large") << QSize(160, 120) << 1 << 64 << QSize(64, 48);
    QTest::newRow("large, turned right") << QSize(160, 120) << 6 << 64 << QSize(48, 64);
    QTest::newRow("standing thumbnail") << QSize(120, 160) << 1 << 32 << QSize(24, 32);
    QTest::newRow("smaller than the edge stays") << QSize(56, 40) << 1 << 64 << QSize(56, 40);
}

void TestThumbnails::decodeFitsAndTurns()
{
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(int, edge);
    QFETCH(QSize, want);
    QTemporaryDir dir;
    ThumbFile file =
        writeThumbFile(dir.filePath("p.jpg"), jpegBytes(quarters(stored.width(), stored.height())));
    file.place.orientation = static_cast<std::uint8_t>(orientation);
    const QImage image = decodeThumbnail(file.path, file.place, edge);
    QCOMPARE(image.size(), want);
    QCOMPARE(quartersOf(image), QString(orientation == 6 ? "brwg" : "rgbw"));
}

void TestThumbnails::decodeRefuses_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("no thumbnail") << "length 0";
    QTest::newRow("place past the end of the file") << "past end";
    QTest::newRow("bytes that are no JPEG") << "no jpeg";
    QTest::newRow("cut JPEG") << "cut";
    QTest::newRow("thumbnail claiming 60000 x 60000") << "huge";
}

void TestThumbnails::decodeRefuses()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    std::string jpeg = jpegBytes(quarters(160, 120));
    if (what == "no jpeg")
        jpeg = std::string(jpeg.size(), 'x');
    if (what == "cut")
        jpeg = jpeg.substr(0, 300);
    if (what == "huge") {
        // The frame header (FFC0 length precision height width) says 60000 x 60000.
        const std::size_t sof = jpeg.find("\xFF\xC0");
        QVERIFY(sof != std::string::npos);
        jpeg.replace(sof + 5, 4, std::string("\xEA\x60\xEA\x60", 4));
    }
    ThumbFile file = writeThumbFile(dir.filePath("p.jpg"), jpeg);
    if (what == "missing")
        file.path = dir.filePath("gone.jpg");
    if (what == "length 0")
        file.place.length = 0;
    if (what == "past end")
        file.place.offset += 1000;
    QVERIFY(decodeThumbnail(file.path, file.place, 32).isNull());
}

void TestThumbnails::corpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("want");
    QFile tsv(QString(BF_TEST_DATA_DIR) + "/corpus_thumbnails.tsv");
    QVERIFY(tsv.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!tsv.atEnd()) {
        const QStringList row = QString::fromUtf8(tsv.readLine()).trimmed().split('\t');
        if (row.size() == 5 && !row[0].startsWith('#') && row[0] != "file")
            QTest::newRow(qPrintable(row[0])) << row[0] << QSize(row[3].toInt(), row[4].toInt());
    }
}

// Each corpus thumbnail, found by the EXIF reader, decodes to the size its JPEG says.
void TestThumbnails::corpus()
{
    QFETCH(QString, file);
    QFETCH(QSize, want);
    BF_REQUIRE_CORPUS("jpeg/" + file);
    const QString path = testsupport::corpusPath("jpeg/" + file);
    const std::string bytes = testsupport::readFile(path.toStdString());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const exif::Location where = exif::locate_exif(data, bytes.size(), nullptr);
    QCOMPARE(where.kind, exif::Location::Found);
    exif::Info info;
    QVERIFY(where.offset + where.length <= bytes.size());
    info.parse(data + where.offset, where.length);
    ThumbPlace place = thumbPlaceOf(info, where.offset);
    QVERIFY(place.valid());
    place.orientation = 1; // the size as stored
    QCOMPARE(decodeThumbnail(path, place, 0).size(), want);
    QVERIFY(!decodeThumbnail(path, place, 32).isNull());
}

void TestThumbnails::decoration()
{
    Drawer drawer(3); // rows 0 and 1 with a thumbnail, row 2 without
    ThumbnailLoader loader;
    loader.setEdge(32);
    loader.reset(drawer.dir.path());
    PicListModel model(&drawer.list);
    model.setThumbnails(&loader);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    auto decorationOf = [&](int row) { return model.data(model.index(row, COL_NAME), Qt::DecorationRole); };
    const QPixmap blank = decorationOf(0).value<QPixmap>();
    QCOMPARE(blank.size(), QSize(32, 32));
    // Without an EXIF thumbnail the picture itself is decoded: blank until then, too.
    QCOMPARE(decorationOf(2).value<QPixmap>().toImage(), blank.toImage());
    QVERIFY(!model.data(model.index(0, COL_DATE), Qt::DecorationRole).isValid()); // only the name column
    QCOMPARE(loader.requests(), 0L); // asking for the decoration asks for no decode

    model.showRows(0, 2);
    QVERIFY(settle(loader));
    QVERIFY(loader.wasRequested(drawer.name(2)));
    QCOMPARE(loader.requests(), 3L);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().column(), int(COL_NAME));
    const QImage shown = decorationOf(0).value<QPixmap>().toImage();
    QCOMPARE(shown.size(), QSize(32, 32));
    QCOMPARE(quartersOf(shown.copy(0, 4, 32, 24)), QString("rgbw")); // 32 x 24, centred in the square
    // Row 2's file is no picture (the thumbnail behind other bytes): the neutral card.
    const QPixmap neutral = decorationOf(2).value<QPixmap>();
    QCOMPARE(neutral.size(), QSize(32, 32));
    QVERIFY(neutral.toImage() != blank.toImage());

    model.showRows(0, 2); // known thumbnails, and known failures, are not decoded again
    QVERIFY(settle(loader));
    QCOMPARE(loader.requests(), 3L);
}

// Pictures without an EXIF thumbnail, decoded from the file: a JPEG at the decoder's reduced
// size, a RAW file from the smallest embedded preview large enough, a HEIC from its picture;
// files that give none come out null.
void TestThumbnails::decodePicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QSize>("want");   // invalid: null
    QTest::addColumn<QChar>("colour"); // the middle of the right half, ' ': not looked at
    QTest::newRow("JPEG without thumbnail, 800 x 600")
        << "nothumb_800x600.JPG" << 64 << QSize(64, 48) << QChar('g');
    QTest::newRow("NEF, list size: the small preview (red)")
        << "nikon_previews.NEF" << 96 << QSize(96, 72) << QChar('r');
    QTest::newRow("NEF, larger: the large preview (blue)")
        << "nikon_previews.NEF" << 200 << QSize(200, 132) << QChar('b');
    QTest::newRow("HEIC: its picture") << "galaxy_s23_nodims.HEIC" << 64 << QSize(64, 48) << QChar(' ');
    QTest::newRow("NEF without preview") << "truncated_inside_ifd0.NEF" << 64 << QSize() << QChar(' ');
    QTest::newRow("HEIC whose items hold nothing") << "noexif_ispe.HEIC" << 64 << QSize() << QChar(' ');
    QTest::newRow("RW2 without preview") << "panasonic_gx7.RW2" << 64 << QSize() << QChar(' ');
}

void TestThumbnails::decodePicture()
{
    QFETCH(QString, file);
    QFETCH(int, edge);
    QFETCH(QSize, want);
    QFETCH(QChar, colour);
    rawmeta::useModule(BF_RAWMETA_MODULE);
    const QImage image = ::decodePicture(QString(BF_TEST_DATA_DIR) + "/raw/" + file, edge);
    if (!want.isValid()) {
        QVERIFY(image.isNull());
        return;
    }
    QCOMPARE(image.size(), want);
    if (colour != ' ')
        QCOMPARE(QChar(colourAt(image, 0.75, 0.5)), colour);
}

// A video shows the film icon at once, is never decoded, and differs from the neutral card.
void TestThumbnails::videoShowsFilm()
{
    QTemporaryDir dir;
    QVERIFY(testsupport::writeFile(dir.filePath("MVI_0001.MP4").toStdString(), std::string(64, 'v')));
    QVERIFY(testsupport::writeFile(dir.filePath("IMG_0001.JPG").toStdString(), std::string(64, 'x')));
    BilderListe list;
    list.insertSorted(entryNamed("MVI_0001.MP4", ThumbPlace{}));
    list.insertSorted(entryNamed("IMG_0001.JPG", ThumbPlace{}));
    ThumbnailLoader loader;
    loader.setEdge(32);
    loader.reset(dir.path());
    PicListModel model(&list);
    model.setThumbnails(&loader);
    model.showRows(0, 1);
    QVERIFY(settle(loader));
    QVERIFY(!loader.wasRequested("MVI_0001.MP4"));
    QVERIFY(loader.wasRequested("IMG_0001.JPG"));
    const int video = list.at(0)->text[COL_NAME] == "MVI_0001.MP4" ? 0 : 1;
    const QImage film =
        model.data(model.index(video, COL_NAME), Qt::DecorationRole).value<QPixmap>().toImage();
    const QImage broken =
        model.data(model.index(1 - video, COL_NAME), Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(film.size(), QSize(32, 32));
    QCOMPARE(broken.size(), QSize(32, 32));
    QVERIFY(film != broken); // the broken JPEG shows the grey card, the video its film
}

void TestThumbnails::noThumbnailsWhenEdgeIsZero()
{
    Drawer drawer(2);
    ThumbnailLoader loader;
    loader.reset(drawer.dir.path());
    loader.setEdge(0);
    PicListModel model(&drawer.list);
    model.setThumbnails(&loader);
    model.showRows(0, 1);
    QVERIFY(settle(loader));
    QCOMPARE(loader.requests(), 0L);
    QVERIFY(!model.data(model.index(0, COL_NAME), Qt::DecorationRole).isValid());
    QVERIFY(!model.data(model.index(2, COL_NAME), Qt::DecorationRole).isValid());
}

// A new list (a new card) forgets the thumbnails of the old one, even those still on their way.
void TestThumbnails::resetDropsOldResults()
{
    Drawer drawer(2);
    ThumbnailLoader loader;
    loader.reset(drawer.dir.path());
    PicListModel model(&drawer.list);
    model.setThumbnails(&loader);
    model.showRows(0, 1);
    model.detach(); // the list is emptied and filled again
    model.attach();
    QVERIFY(settle(loader));
    QCOMPARE(loader.cached(), 0);
    QCOMPARE(
        model.data(model.index(0, COL_NAME), Qt::DecorationRole).value<QPixmap>().toImage().pixel(16, 16),
        qRgba(0, 0, 0, 0)); // the blank: asked for again when shown
}

void TestThumbnails::scrollingKeepsTheCacheBound()
{
    Drawer drawer(2000);
    ShownList shown(drawer, 100);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));

    QScrollBar* bar = shown.view.verticalScrollBar();
    int pages = 0;
    for (int value = 0;; value = std::min(bar->maximum(), value + bar->pageStep())) {
        bar->setValue(value);
        QVERIFY(shown.settled());
        QVERIFY2(shown.loader.cached() <= shown.loader.capacity(),
                 qPrintable(QString::number(shown.loader.cached())));
        ++pages;
        if (value == bar->maximum())
            break;
    }
    QVERIFY(pages > 20);
    QCOMPARE(shown.loader.cached(), shown.loader.capacity());
    // The last page is shown with its thumbnails.
    const QModelIndex last = shown.model.index(1998, COL_NAME);
    shown.view.scrollTo(last);
    QVERIFY(shown.settled());
    const QImage image = shown.model.data(last, Qt::DecorationRole).value<QPixmap>().toImage();
    QCOMPARE(quartersOf(image.copy(0, 4, 32, 24)), QString("rgbw"));
}

void TestThumbnails::rowsNeverShownAreNeverAskedFor()
{
    Drawer drawer(2000);
    ShownList shown(drawer, ThumbnailLoader::DEFAULT_CAPACITY);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
    QVERIFY(shown.settled());
    QVERIFY(shown.loader.wasRequested(drawer.name(0)));
    shown.view.scrollToBottom();
    QVERIFY(shown.settled());
    QVERIFY(shown.loader.wasRequested(drawer.name(1999 - 1))); // 1999 has none (every third)
    shown.view.resizeColumnToContents(COL_NAME); // a size hint looks at many rows, and asks for nothing
    QVERIFY(shown.settled());

    const int page =
        shown.view.viewport()->height() / shown.view.visualRect(shown.model.index(0, 0)).height() + 1;
    long asked = 0;
    for (int row = 0; row < 2000; ++row)
        asked += shown.loader.wasRequested(drawer.name(row)) ? 1 : 0;
    QVERIFY2(asked <= 2 * page, qPrintable(QString("%1 rows asked for, a page is %2").arg(asked).arg(page)));
    for (int row = page + 1; row < 2000 - page - 1; ++row)
        QVERIFY2(!shown.loader.wasRequested(drawer.name(row)), drawer.name(row).c_str());
}

BF_CORPUS_TEST_MAIN(TestThumbnails, QApplication)
#include "test_piclist_thumbnails.moc"
