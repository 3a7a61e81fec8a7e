// Scrolling through 10,000 rows with thumbnails, offscreen: the time from moving to the next
// page until every thumbnail of it is decoded and the page is painted, with a cold thumbnail
// cache (the first pass from top to bottom) and a warm one (back up over the pages still in the
// cache), for small and large thumbnails. The pictures are links to one JPEG on tmpfs whose EXIF
// thumbnail is 160 x 120, so the page cache is warm throughout: this measures our work. Then the
// same over a mixed card: in turn a JPEG with an EXIF thumbnail, a 2400 x 1600 JPEG without one
// (decoded at reduced size), a RAW file with embedded previews, a HEIC and a video; before it, what
// one thumbnail of each kind costs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTreeView>

#include "benchstats.h"
#include "exif/rawmeta.h"
#include "ui/piclist/visiblerows.h"
#include "core/piclist/entry.h"
#include "ui/piclist/piclistmodel.h"
#include "thumbs/thumbnail.h"
#include "thumbs/thumbnailloader.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ROWS = 10000;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A JPEG of noise, so that its decode cannot be skipped.
std::string thumbnailJpeg(int width = 160, int height = 120)
{
    QImage image(width, height, QImage::Format_RGB32);
    unsigned seed = 4711;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, 0xFF000000u | ((seed = seed * 1103515245u + 12345u) >> 8));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool writeAll(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

struct Pass {
    std::vector<double> coldMs, warmMs;
};

bool settle(ThumbnailLoader& loader)
{
    const auto t0 = Clock::now();
    // The view's look at its rows waits in a zero timer; the results come as queued calls.
    QCoreApplication::processEvents();
    while (!loader.idle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (msSince(t0) > 20000)
            return false;
    }
    QCoreApplication::processEvents();
    return true;
}

// Moves to value, lets the view ask for its rows, waits for their thumbnails, paints.
double showPage(QTreeView& view, ThumbnailLoader& loader, int value, bool& ok)
{
    const auto t0 = Clock::now();
    view.verticalScrollBar()->setValue(value);
    ok = settle(loader) && ok;
    view.viewport()->repaint();
    return msSince(t0);
}

bool measure(const std::string& dir, BilderListe& list, int edge, Pass& pass)
{
    ThumbnailLoader loader;
    loader.reset(QString::fromStdString(dir));
    loader.setEdge(edge);
    PicListModel model(&list);
    model.setThumbnails(&loader);
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setIconSize(QSize(edge, edge));
    view.setModel(&model);
    new VisibleRows(&view, &model);
    view.resize(700, 800);
    view.show();
    bool ok = settle(loader);
    QScrollBar* bar = view.verticalScrollBar();
    const int step = bar->pageStep();
    std::vector<int> values;
    for (int v = 0;; v = std::min(bar->maximum(), v + step)) {
        values.push_back(v);
        if (v == bar->maximum())
            break;
    }
    for (int v : values)
        pass.coldMs.push_back(showPage(view, loader, v, ok));
    // Back up over the pages whose thumbnails the cache still holds.
    const int rowsPerPage = std::max(1, view.viewport()->height() / std::max(1, view.sizeHintForRow(0)));
    const int warmPages = std::max(1, loader.capacity() / rowsPerPage - 1);
    for (int i = 0; i < warmPages && i + 1 < int(values.size()); ++i)
        pass.warmMs.push_back(showPage(view, loader, values[values.size() - 2 - i], ok));
    std::printf("  edge %2d: %zu pages of %d rows, %ld decodes asked for, cache %d of %d\n", edge,
                values.size(), rowsPerPage, loader.requests(), loader.cached(), loader.capacity());
    return ok;
}

// The median time of one thumbnail decode of the file at path (its EXIF thumbnail where place
// is valid, else the picture), and the size it gave.
double decodeMs(const std::string& path, ThumbPlace place, int edge, QSize& size)
{
    std::vector<double> ms;
    const QString host = QString::fromStdString(path);
    for (int i = 0; i < 15; ++i) {
        const auto t0 = Clock::now();
        const QImage image = place.valid() ? decodeThumbnail(host, place, edge) : decodePicture(host, edge);
        ms.push_back(msSince(t0));
        size = image.size();
    }
    return bench::median(ms);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    char tmpl[] = "/dev/shm/bf_bench_thumbs_XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    const std::string before(2000, '\x55'); // where a thumbnail lies in a camera file: in its head
    const std::string jpeg = thumbnailJpeg();
    const std::string source = dir + "/source.jpg";
    if (!writeAll(source, before + jpeg + std::string(100000, '\x55')))
        return 1;
    ThumbPlace place;
    place.offset = static_cast<std::uint32_t>(before.size());
    place.length = static_cast<std::uint16_t>(jpeg.size());
    place.orientation = 1;
    BilderListe list;
    bool ok = true;
    for (int i = 0; i < ROWS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d.JPG", i);
        ok = link(source.c_str(), (dir + "/" + name).c_str()) == 0 && ok;
        auto entry = std::make_unique<PicEntry>();
        entry->text[COL_NAME] = name;
        entry->thumb = place;
        list.insertSorted(std::move(entry));
    }
    std::printf("scrolling %d rows offscreen, page by page; thumbnails %zu bytes, 160 x 120\n", ROWS,
                jpeg.size());
    for (int edge : {32, 64}) {
        Pass pass;
        ok = measure(dir, list, edge, pass) && ok;
        const double cold = bench::median(pass.coldMs), warm = bench::median(pass.warmMs);
        std::printf("RESULT thumbs_%dpx_page_cold %.2f ms per page (warm %.2f ms, x%.1f)\n", edge, cold, warm,
                    warm > 0 ? cold / warm : 0.0);
    }

    // The mixed card.
    rawmeta::useModule(BF_RAWMETA_MODULE);
    const std::string plain = dir + "/plain.jpg", video = dir + "/video.mp4";
    ok = writeAll(plain, thumbnailJpeg(2400, 1600)) && writeAll(video, std::string(4096, 'v')) && ok;
    const std::string raw = BF_RAW_FIXTURES "/nikon_previews.NEF",
                      heic = BF_RAW_FIXTURES "/galaxy_s23_nodims.HEIC";
    const char* const exts[] = {"JPG", "JPG", "NEF", "HEIC", "MP4"};
    const std::string* const sources[] = {&source, &plain, &raw, &heic, &video};
    BilderListe mixed;
    for (int i = 0; i < ROWS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "MIX_%05d.%s", i, exts[i % 5]);
        const std::string target = dir + "/" + name;
        ok = (link(sources[i % 5]->c_str(), target.c_str()) == 0 ||
              symlink(sources[i % 5]->c_str(), target.c_str()) == 0) &&
             ok;
        auto entry = std::make_unique<PicEntry>();
        entry->text[COL_NAME] = name;
        entry->thumb = i % 5 == 0 ? place : ThumbPlace{};
        mixed.insertSorted(std::move(entry));
    }
    // What one row of each kind costs at the list's small size; the JPEG without a thumbnail
    // also at its full size, which the decoder's scaling saves.
    const char* const kinds[] = {"JPEG with EXIF thumbnail", "JPEG 2400 x 1600 without one", "NEF", "HEIC"};
    const char* const keys[] = {"exif", "nothumb", "nef", "heic"};
    for (int k = 0; k < 4; ++k) {
        QSize size;
        const double ms = decodeMs(*sources[k], k == 0 ? place : ThumbPlace{}, 32, size);
        std::printf("RESULT thumbs_decode_%s_32px %.2f ms (%s, to %d x %d)\n", keys[k], ms, kinds[k],
                    size.width(), size.height());
    }
    {
        QSize size;
        const double ms = decodeMs(plain, ThumbPlace{}, 0, size);
        std::printf("RESULT thumbs_decode_nothumb_full %.2f ms (the same JPEG at its own size, %d x %d)\n",
                    ms, size.width(), size.height());
    }
    std::printf("scrolling %d mixed rows: JPEG with and without EXIF thumbnail, NEF, HEIC, MP4\n", ROWS);
    for (int edge : {32, 64}) {
        Pass pass;
        ok = measure(dir, mixed, edge, pass) && ok;
        const double cold = bench::median(pass.coldMs), warm = bench::median(pass.warmMs);
        std::printf("RESULT thumbs_mixed_%dpx_page_warm %.2f ms per page (cold %.2f ms)\n", edge, warm, cold);
    }

    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0)
        ok = false;
    return ok ? 0 : 1;
}
