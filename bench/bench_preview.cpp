// The preview's load (decoded straight to its box) against a full-size decode of the
// same 6000 x 4000 JPEG, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include "ui/viewer/myViewer.h"

namespace {

const char* const kPicture = "/tmp/bildfuchs_bench_6000x4000.jpg";

// A gradient with noise, so the encoder cannot squeeze it into nothing.
bool makePicture()
{
    // A picture left by an earlier run is reused unchecked, so a change to the size, noise or
    // quality below takes effect only once that file is deleted.
    if (QFile::exists(kPicture))
        return true;
    QImage img(6000, 4000, QImage::Format_RGB32);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> noise(-24, 24);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = noise(rng);
            // One n shifts all three channels, so the noise is in brightness. The clamp matters
            // because qRgb keeps only the low 8 bits: at x = 5999 red is 254, and with n = 24 the
            // sum 278 would wrap to 22.
            line[x] = qRgb(std::clamp(x * 255 / 6000 + n, 0, 255), std::clamp(y * 255 / 4000 + n, 0, 255),
                           std::clamp(128 + n, 0, 255));
        }
    }
    return img.save(kPicture, "JPG", 90);
}

template <class F>
double bestMs(int runs, F&& f)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // With 7 runs this is index 3, the fourth fastest; runs must be at least 1, or there is no
    // element to return.
    return ms[ms.size() / 2]; // median
}

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QGuiApplication, which picks its platform on construction; a platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!makePicture()) {
        std::fprintf(stderr, "cannot write %s\n", kPicture);
        return 1;
    }
    const int runs = 7;
    myViewer viewer;
    bool ok = true;
    const double preview = bestMs(runs, [&] {
        // After one failed load the && skips the others, so the median means nothing then; the
        // check of ok below stops before it is printed.
        ok = ok && viewer.Load(kPicture);
        viewer.Unload();
    });
    QSize fullSize;
    const double full = bestMs(runs, [&] {
        QImageReader reader(QString::fromUtf8(kPicture));
        const QImage img = reader.read();
        // A failed read leaves a null image of size 0 x 0, which the comparison below rejects.
        fullSize = img.size();
    });
    if (!ok || fullSize != QSize(6000, 4000)) {
        std::fprintf(stderr, "decode failed\n");
        return 1;
    }
    std::printf("picture: %s (6000 x 4000, quality 90), median of %d runs\n", kPicture, runs);
    std::printf("myViewer::Load to %u x %u: %8.1f ms\n", viewer.boxWidth(), viewer.boxHeight(), preview);
    std::printf("full-size decode:          %8.1f ms\n", full);
    std::printf("ratio full / preview:      %8.1f x\n", full / preview);
    std::printf("RESULT preview_load_6000x4000 %.1f ms (full decode %.1f ms, x%.1f)\n", preview, full,
                full / preview);
    return 0;
}
