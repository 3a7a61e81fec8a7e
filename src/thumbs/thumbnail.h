#pragma once
// The list's thumbnails: where a picture's EXIF thumbnail lies, and its decode at list size; for
// a picture without one, its decode from the picture itself (a JPEG at the decoder's reduced
// size, a RAW or HEIC file from its embedded preview). Plain functions without windows; the
// decode may run on any thread.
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

// A picture without an EXIF thumbnail, decoded from the file itself fitted into edge x edge (edge
// 0: at its own size) and turned upright: a JPEG through the decoder's 1/2 to 1/8 scaling, a RAW
// or HEIF-family file through the smallest embedded preview at least as large as the edge (edge
// 0: the largest), another picture format Qt reads at its size. A null image for a file that
// gives none of these, a broken one or one whose picture is implausibly large.
QImage decodePicture(const QString& hostPath, int edge);

// For tests: how many times decodeThumbnail and decodePicture were called in this process.
long thumbnailDecodes();
