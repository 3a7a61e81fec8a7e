// Finding, reading and decoding the EXIF thumbnail of one picture.
#include "thumbs/thumbnail.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QTransform>

#include "exif/exif.h"

namespace {

// An EXIF thumbnail is about 160 x 120; one that claims more is not decoded.
constexpr int MAX_THUMB_SIDE = 2048;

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

QImage decodeThumbnail(const QString& hostPath, ThumbPlace place, int edge)
{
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
