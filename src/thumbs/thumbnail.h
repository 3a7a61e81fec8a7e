#pragma once
// The list's thumbnails: where a picture's EXIF thumbnail lies, and its decode at list size.
// Plain functions without windows; the decode may run on any thread.
#include <cstdint>

#include <QImage>
#include <QString>

#include "core/piclist/entry.h"
#include "core/piclist/thumbplace.h"

// The picture turned upright by its EXIF orientation (1..8); other values leave it as it is.
QImage uprightImage(const QImage& image, int orientation);

// Reads the thumbnail's bytes from the file, decodes them fitted into edge x edge pixels (edge 0:
// at their own size, a smaller thumbnail is never enlarged) and turns the result upright. A null
// image when the file cannot be read, the bytes are no JPEG or their picture is implausibly large.
QImage decodeThumbnail(const QString& hostPath, ThumbPlace place, int edge);
