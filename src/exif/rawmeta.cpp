#include "exif/rawmeta.h"

#include <cstdint>
#include <limits>
#include <memory>

#include <exiv2/exiv2.hpp>

namespace rawmeta {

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

bool readWith(const std::string& hostPath, Picture& out)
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
    Picture picture;
    const auto date = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (date != exif.end()) {
        picture.DateTimeOriginal = date->toString();
    }
    picture.width = tagDimension(exif, "Exif.Photo.PixelXDimension");
    picture.height = tagDimension(exif, "Exif.Photo.PixelYDimension");
    if (picture.width == 0 || picture.height == 0) {
        picture.width = dimension(image->pixelWidth());
        picture.height = dimension(image->pixelHeight());
    }
    out = std::move(picture);
    return true;
}

} // namespace

bool readPicture(const std::string& hostPath, Picture& out) noexcept
{
    try {
        setUpLibrary();
        errorReported = false;
        return readWith(hostPath, out);
    } catch (...) {
        return false; // a broken file, or no memory for its directories: a file without EXIF data
    }
}

} // namespace rawmeta
