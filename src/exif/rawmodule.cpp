// The RAW reader's module: date, picture size and embedded previews of RAW, CR3, HEIC and AVIF
// files through libexiv2 (HEIF-family pictures and their thumbnails through libheif). Built as a
// module of its own (bildfuchs-rawmeta.so) so that the program loads these libraries only when
// it meets such a file; see rawmodule.h for its border.
#include "exif/rawmodule.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <cstdlib>
#include <fstream>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include "exif/isobmff.h"

namespace {

// libexiv2 logs the damage it reads past (a maker note's directory it cannot make sense of, an
// entry outside the file) instead of throwing; what it did read is kept, and nothing is printed.
void onLibraryMessage(int, const char*) {}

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

// A Panasonic RAW's directory entry by its number (libexiv2's names for them differ between
// its versions), or 0 when it is missing or holds no number.
long long panasonicValue(const Exiv2::ExifData& exif, std::uint16_t tag)
{
    const auto it = exif.findKey(Exiv2::ExifKey(tag, "PanasonicRaw"));
    if (it == exif.end() || it->count() == 0)
        return 0;
    return numberOf(*it);
}

// The part of a Panasonic sensor that makes the picture: inside its top, left, bottom and right
// borders (entries 4 to 7). 0 x 0 without them.
void panasonicCrop(const Exiv2::ExifData& exif, std::uint32_t& width, std::uint32_t& height)
{
    width = height = 0;
    const long long top = panasonicValue(exif, 0x0004), left = panasonicValue(exif, 0x0005);
    const long long bottom = panasonicValue(exif, 0x0006), right = panasonicValue(exif, 0x0007);
    if (dimension(right - left) != 0 && dimension(bottom - top) != 0) {
        width = dimension(right - left);
        height = dimension(bottom - top);
    }
}

// Whether the main image libexiv2 names is IFD0 marked as a reduced-resolution image (a RAW
// file's small preview, found when the directory of the full image is cut off or unread): its
// size is not the picture's.
bool reducedImageOnly(const Exiv2::ExifData& exif, const Exiv2::Image& image)
{
    const std::uint32_t kind = tagDimension(exif, "Exif.Image.NewSubfileType");
    return (kind & 1) != 0 && tagDimension(exif, "Exif.Image.ImageWidth") == dimension(image.pixelWidth()) &&
           tagDimension(exif, "Exif.Image.ImageLength") == dimension(image.pixelHeight());
}

// Date and size as far as the file gives them; false when it gives neither. The size is the
// EXIF pixel dimensions, else the main image's own: a Panasonic RAW's crop, a HEIF-family
// file's primary item, else what libexiv2 takes for the main image.
bool readWith(const std::string& hostPath, bf_raw_picture& out)
{
    auto image = openFile(hostPath);
    if (!image.get() || !image->good()) {
        return false;
    }
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    bf_raw_picture picture{};
    picture.exif = exif.empty() ? 0 : 1;
    const auto date = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (date != exif.end()) {
        copyDate(date->toString(), picture.date);
    }
    picture.width = tagDimension(exif, "Exif.Photo.PixelXDimension");
    picture.height = tagDimension(exif, "Exif.Photo.PixelYDimension");
    if (picture.width == 0 || picture.height == 0) {
        panasonicCrop(exif, picture.width, picture.height);
    }
    if (picture.width == 0 || picture.height == 0) {
        isobmff::Size primary;
        if (isobmff::readPrimarySize(hostPath, primary)) {
            picture.width = primary.width;
            picture.height = primary.height;
        }
    }
    if ((picture.width == 0 || picture.height == 0) && !reducedImageOnly(exif, *image)) {
        picture.width = dimension(image->pixelWidth());
        picture.height = dimension(image->pixelHeight());
    }
    if (picture.width == 0 || picture.height == 0) {
        picture.width = picture.height = 0;
        if (picture.date[0] == '\0')
            return false;
    }
    out = picture;
    return true;
}

// The module's own copy of bytes for the program, or false when there is no memory for them.
bool handOver(const unsigned char* data, std::size_t size, bf_raw_preview& out)
{
    if (size == 0 || size > BF_PREVIEW_MAX_BYTES)
        return false;
    auto* copy = static_cast<unsigned char*>(std::malloc(size));
    if (!copy)
        return false;
    std::memcpy(copy, data, size);
    out.bytes = copy;
    out.size = size;
    return true;
}

// Whether the file's head names a HEIF-family brand: those go to libheif.
bool heifFile(const std::string& hostPath)
{
    std::ifstream file(hostPath, std::ios_base::in | std::ios_base::binary);
    unsigned char head[64];
    file.read(reinterpret_cast<char*>(head), sizeof head);
    return isobmff::isHeifFamily(head, static_cast<std::size_t>(file.gcount()));
}

// Pictures larger than this (in pixels) are not decoded for a preview.
constexpr long long MAX_HEIF_PIXELS = 80LL * 1000 * 1000;

struct HeifContext {
    heif_context* context = heif_context_alloc();
    heif_image_handle* primary = nullptr;
    heif_image_handle* chosen = nullptr;
    heif_image* decoded = nullptr;
    ~HeifContext()
    {
        if (decoded)
            heif_image_release(decoded);
        if (chosen && chosen != primary)
            heif_image_handle_release(chosen);
        if (primary)
            heif_image_handle_release(primary);
        if (context)
            heif_context_free(context);
    }
};

// A HEIF-family picture's thumbnail (the smallest with a longer side of at least minEdge, else
// the largest), or the primary picture itself where no thumbnail is large enough; decoded
// upright by libheif.
bool heifPreview(const std::string& hostPath, std::uint32_t minEdge, bf_raw_preview& out)
{
    HeifContext h;
    if (!h.context)
        return false;
    heif_context_set_maximum_image_size_limit(h.context, 16384);
    if (heif_context_read_from_file(h.context, hostPath.c_str(), nullptr).code != heif_error_Ok)
        return false;
    if (heif_context_get_primary_image_handle(h.context, &h.primary).code != heif_error_Ok)
        return false;
    h.chosen = h.primary;
    const int count = heif_image_handle_get_number_of_thumbnails(h.primary);
    if (count > 0 && count <= 16) {
        heif_item_id ids[16];
        const int n = heif_image_handle_get_list_of_thumbnail_IDs(h.primary, ids, count);
        int bestEdge = 0;
        for (int i = 0; i < n; ++i) {
            heif_image_handle* thumb = nullptr;
            if (heif_image_handle_get_thumbnail(h.primary, ids[i], &thumb).code != heif_error_Ok)
                continue;
            const int edge =
                std::max(heif_image_handle_get_width(thumb), heif_image_handle_get_height(thumb));
            // Good enough when large enough; among those the smallest, otherwise the largest.
            const bool enough = minEdge != 0 && edge >= static_cast<int>(minEdge);
            const bool bestEnough = minEdge != 0 && bestEdge >= static_cast<int>(minEdge);
            const bool better = bestEdge == 0 || (enough && (!bestEnough || edge < bestEdge)) ||
                                (!enough && !bestEnough && edge > bestEdge);
            if (better && edge > 0) {
                if (h.chosen != h.primary)
                    heif_image_handle_release(h.chosen);
                h.chosen = thumb;
                bestEdge = edge;
            } else {
                heif_image_handle_release(thumb);
            }
        }
        // A thumbnail smaller than asked for while the picture is larger: the picture itself.
        if (h.chosen != h.primary && (minEdge == 0 || bestEdge < static_cast<int>(minEdge))) {
            heif_image_handle_release(h.chosen);
            h.chosen = h.primary;
        }
    }
    const long long pixels = static_cast<long long>(heif_image_handle_get_width(h.chosen)) *
                             heif_image_handle_get_height(h.chosen);
    if (pixels <= 0 || pixels > MAX_HEIF_PIXELS)
        return false;
    if (heif_decode_image(h.chosen, &h.decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
            .code != heif_error_Ok)
        return false;
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(h.decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(h.decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(h.decoded, heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0 || stride < width * 3)
        return false;
    if (!handOver(plane, static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), out))
        return false;
    out.format = BF_PREVIEW_RGB;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.stride = static_cast<std::uint32_t>(stride);
    out.orientation = 0; // libheif turns it by the file's own rotation
    return true;
}

// The embedded preview libexiv2 finds (sorted smallest first), chosen as readPreview says.
bool exivPreview(const std::string& hostPath, std::uint32_t minEdge, bf_raw_preview& out)
{
    auto image = openFile(hostPath);
    if (!image.get() || !image->good())
        return false;
    image->readMetadata();
    Exiv2::PreviewManager previews(*image);
    const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
    if (list.empty())
        return false;
    const Exiv2::PreviewProperties* chosen = &list.back();
    if (minEdge != 0) {
        for (const Exiv2::PreviewProperties& p : list) {
            if (std::max(p.width_, p.height_) >= minEdge) {
                chosen = &p;
                break;
            }
        }
    }
    if (chosen->size_ == 0 || chosen->size_ > BF_PREVIEW_MAX_BYTES)
        return false;
    const Exiv2::PreviewImage preview = previews.getPreviewImage(*chosen);
    if (!handOver(preview.pData(), preview.size(), out))
        return false;
    out.format = BF_PREVIEW_ENCODED;
    out.width = preview.width();
    out.height = preview.height();
    out.orientation = tagDimension(image->exifData(), "Exif.Image.Orientation");
    if (out.orientation > 8)
        out.orientation = 0;
    return true;
}

int readPicture(const char* hostPath, bf_raw_picture* out) noexcept
{
    if (!hostPath || !out)
        return 0;
    try {
        setUpLibrary();
        return readWith(hostPath, *out) ? 1 : 0;
    } catch (...) {
        return 0; // a broken file, or no memory for its directories: a file without EXIF data
    }
}

void freePreview(bf_raw_preview* preview) noexcept
{
    if (!preview)
        return;
    std::free(preview->bytes);
    *preview = bf_raw_preview{};
}

int readPreview(const char* hostPath, std::uint32_t minEdge, bf_raw_preview* out) noexcept
{
    if (!hostPath || !out)
        return 0;
    *out = bf_raw_preview{};
    try {
        setUpLibrary();
        const std::string path(hostPath);
        if (heifFile(path) ? heifPreview(path, minEdge, *out) : exivPreview(path, minEdge, *out))
            return 1;
    } catch (...) {
        // a broken file, or no memory for it: no preview
    }
    freePreview(out);
    return 0;
}

constexpr bf_rawmeta_table table = {BF_RAWMETA_VERSION, sizeof(bf_rawmeta_table), readPicture, readPreview,
                                    freePreview};

} // namespace

extern "C" __attribute__((visibility("default"))) const bf_rawmeta_table* bf_rawmeta_entry(void)
{
    return &table;
}
