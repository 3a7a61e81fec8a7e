// Finding, reading and decoding the EXIF thumbnail of one picture.
#include "thumbs/thumbnail.h"

#include <atomic>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QTransform>

#include "exif/exif.h"
#include "exif/rawmeta.h"

namespace {

std::atomic<long> decodes{0};

// An EXIF thumbnail is about 160 x 120; one that claims more is not decoded.
constexpr int MAX_THUMB_SIDE = 2048;
// A picture decoded whole is at most this large (a 100-megapixel camera's), each side at most
// MAX_PICTURE_SIDE.
constexpr qint64 MAX_PICTURE_PIXELS = 120LL * 1000 * 1000;
constexpr int MAX_PICTURE_SIDE = 30000;

bool plausible(const QSize& size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= MAX_PICTURE_SIDE &&
           size.height() <= MAX_PICTURE_SIDE && qint64(size.width()) * size.height() <= MAX_PICTURE_PIXELS;
}

// Decodes what reader reads fitted into edge x edge (0: at its own size), the decoder scaling
// while it decodes where it can.
QImage readFitted(QImageReader& reader, int edge)
{
    const QSize size = reader.size();
    if (!plausible(size))
        return {};
    if (edge > 0 && (size.width() > edge || size.height() > edge))
        reader.setScaledSize(size.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    reader.setQuality(0); // the fast inverse DCT: at list size the difference does not show
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A decoder that does not scale by itself (TIFF, PNG) gives the full size.
    if (edge > 0 && (image.width() > edge || image.height() > edge))
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool startsAsJpeg(const QString& hostPath)
{
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(3);
    return head.size() == 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

QImage decodeEmbedded(const rawmeta::Preview& preview, int edge)
{
    QImage image;
    if (preview.rgb) {
        if (!plausible(QSize(int(preview.width), int(preview.height))))
            return {};
        // Wraps the module's rows without a copy; scaled or copied before they go.
        const QImage rows(preview.bytes.data(), int(preview.width), int(preview.height), int(preview.stride),
                          QImage::Format_RGB888);
        if (edge > 0 && (rows.width() > edge || rows.height() > edge))
            image = rows.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        else
            image = rows.copy();
    } else {
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(preview.bytes.data()),
                                                   qsizetype(preview.bytes.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(false); // turned by the RAW file's orientation below
        image = readFitted(reader, edge);
        image.detach();
    }
    if (image.isNull())
        return {};
    return uprightImage(image, preview.orientation);
}

QImage rotated(const QImage& image, qreal degrees)
{
    return image.transformed(QTransform().rotate(degrees));
}

} // namespace

QImage uprightImage(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return rotated(image, 180);
    case 4:
        return image.mirrored(false, true);
    case 5: // transposed: the first row becomes the first column
        return rotated(image, 90).mirrored(true, false);
    case 6:
        return rotated(image, 90);
    case 7:
        return rotated(image, 90).mirrored(false, true);
    case 8:
        return rotated(image, 270);
    default:
        return image;
    }
}

long thumbnailDecodes()
{
    return decodes.load();
}

QImage decodeThumbnail(const QString& hostPath, ThumbPlace place, int edge)
{
    ++decodes;
    if (!place.valid())
        return {};
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(place.offset))
        return {};
    QByteArray bytes = file.read(place.length);
    if (bytes.size() != place.length)
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false); // the thumbnail follows the picture's orientation, not its own
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > MAX_THUMB_SIDE || size.height() > MAX_THUMB_SIDE)
        return {};
    if (edge > 0 && (size.width() > edge || size.height() > edge))
        reader.setScaledSize(size.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return uprightImage(image, place.orientation);
}

QImage decodePicture(const QString& hostPath, int edge)
{
    ++decodes;
    if (startsAsJpeg(hostPath)) {
        QImageReader reader(hostPath, "jpeg");
        reader.setAutoTransform(true); // the EXIF orientation
        return readFitted(reader, edge);
    }
    rawmeta::Preview preview;
    if (rawmeta::readPreview(QFile::encodeName(hostPath).toStdString(), std::uint32_t(edge > 0 ? edge : 0),
                             preview))
        return decodeEmbedded(preview, edge);
    QImageReader reader(hostPath);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    // TIFF-based RAW files the module read no preview from are not decoded as TIFF: their
    // first directory is a thumbnail of a few pixels at best.
    if (format.isEmpty() || (format == "tiff" && !hostPath.endsWith(".tif", Qt::CaseInsensitive) &&
                             !hostPath.endsWith(".tiff", Qt::CaseInsensitive)))
        return {};
    return readFitted(reader, edge);
}
