// The RAW reader's module: date and picture size of RAW, CR3, HEIC and AVIF files through
// libexiv2. Built as a module of its own (bildfuchs-rawmeta.so) so that the program loads
// libexiv2 only when it meets such a file; see rawmodule.h for its border.
#include "exif/rawmodule.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <exiv2/exiv2.hpp>

namespace {

// Set by the log handler when libexiv2 reports an error while it reads a file: it reports some
// damage (a directory cut off, an entry outside the file) that way instead of throwing.
bool errorReported = false;

void onLibraryMessage(int level, const char*)
{
    if (level >= Exiv2::LogMsg::error) {
        errorReported = true;
    }
}

// Once per run: HEIC, AVIF and CR3 are read only when asked for, and no message goes to stderr.
void setUpLibrary()
{
    static const bool done = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
        Exiv2::LogMsg::setHandler(onLibraryMessage);
        Exiv2::enableBMFF(true);
        return true;
    }();
    (void)done;
}

std::uint32_t dimension(long long value)
{
    if (value <= 0 || value > static_cast<long long>(std::numeric_limits<std::uint32_t>::max())) {
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

long long numberOf(const Exiv2::Exifdatum& datum)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return static_cast<long long>(datum.toInt64());
#else
    return static_cast<long long>(datum.toLong());
#endif
}

// The first value of the tag, or 0 when the tag is missing or holds no number.
std::uint32_t tagDimension(const Exiv2::ExifData& exif, const char* key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0) {
        return 0;
    }
    return dimension(numberOf(*it));
}

auto openFile(const std::string& hostPath)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return Exiv2::ImageFactory::open(Exiv2::BasicIo::UniquePtr(new Exiv2::FileIo(hostPath)));
#else
    return Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(hostPath)));
#endif
}

// The first sizeof out - 1 bytes of text, NUL-terminated.
void copyDate(const std::string& text, char (&out)[sizeof bf_raw_picture::date])
{
    const std::size_t n = std::min(text.size(), sizeof out - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool readWith(const std::string& hostPath, bf_raw_picture& out)
{
    auto image = openFile(hostPath);
    if (!image.get() || !image->good()) {
        return false;
    }
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    if (exif.empty() || errorReported) {
        return false;
    }
    bf_raw_picture picture{};
    const auto date = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (date != exif.end()) {
        copyDate(date->toString(), picture.date);
    }
    picture.width = tagDimension(exif, "Exif.Photo.PixelXDimension");
    picture.height = tagDimension(exif, "Exif.Photo.PixelYDimension");
    if (picture.width == 0 || picture.height == 0) {
        picture.width = dimension(image->pixelWidth());
        picture.height = dimension(image->pixelHeight());
    }
    out = picture;
    return true;
}

int readPicture(const char* hostPath, bf_raw_picture* out) noexcept
{
    if (!hostPath || !out)
        return 0;
    try {
        setUpLibrary();
        errorReported = false;
        return readWith(hostPath, *out) ? 1 : 0;
    } catch (...) {
        return 0; // a broken file, or no memory for its directories: a file without EXIF data
    }
}

constexpr bf_rawmeta_table table = {BF_RAWMETA_VERSION, sizeof(bf_rawmeta_table), readPicture};

} // namespace

extern "C" __attribute__((visibility("default"))) const bf_rawmeta_table* bf_rawmeta_entry(void)
{
    return &table;
}
