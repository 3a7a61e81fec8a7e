// Every read the program makes of a RAW or HEIC file, run over each file of a folder of hostile
// and broken files (exiv2's own test data with its crash reproducers, fetched by scripts/setup):
// the scan's date and size, the thumbnail's smallest preview at list size, the preview's at box
// size. Passes when it comes through them all; a crash, a sanitizer finding or a hang (the test's
// time limit) fails it. Exits 77 (skipped) when the folder is not there.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>

#include "exif/rawmeta.h"
#include "testconfig.h"
#include "thumbs/thumbnail.h"

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const char* given = std::getenv("BF_HOSTILE_FILES");
    const QString folder = QString::fromLocal8Bit(given && *given ? given : BF_HOSTILE_FILES_DIR);
    if (!QDir(folder).exists()) {
        std::printf("SKIP: no hostile files at %s (scripts/setup fetches them)\n", qPrintable(folder));
        return 77;
    }
    rawmeta::useModule(BF_RAWMETA_MODULE);
    if (!rawmeta::moduleLoaded()) {
        std::printf("FAIL: module %s: %s\n", BF_RAWMETA_MODULE, rawmeta::moduleProblem().c_str());
        return 1;
    }
    int files = 0, read = 0, thumbs = 0, previews = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const auto start = std::chrono::steady_clock::now();
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout); // the last name printed is the one that harmed the program
        rawmeta::Picture picture;
        read += rawmeta::readPicture(QFile::encodeName(path).toStdString(), picture) ? 1 : 0;
        thumbs += decodePicture(path, 32).isNull() ? 0 : 1;
        previews += decodePicture(path, 320).isNull() ? 0 : 1;
        ++files;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (ms > 2000)
            std::printf("  slow: %lld ms\n", static_cast<long long>(ms));
    }
    std::printf("%d files: %d with date or size, %d thumbnails, %d previews\n", files, read, thumbs,
                previews);
    return files > 0 ? 0 : 1;
}
