#pragma once
// Whether two parsed records hold the same value in every field the parser writes. Header only
// and standard library only, for the tests and the parser's fuzzer.
#include <cstring>

#include "exif/exif.h"

namespace exiftest {

inline bool sameRecord(const exif::Info& a, const exif::Info& b)
{
    const auto& ga = a.Geolocation;
    const auto& gb = b.Geolocation;
    // The numbers by their bits: a record computed twice from the same bytes is the same to the bit.
    auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return a.ByteOrder == b.ByteOrder && a.ImageDescription == b.ImageDescription && a.Make == b.Make &&
           a.Model == b.Model && a.Orientation == b.Orientation && a.BitsPerSample == b.BitsPerSample &&
           a.Software == b.Software && a.DateTime == b.DateTime &&
           a.SubSecTimeOriginal == b.SubSecTimeOriginal && a.Copyright == b.Copyright &&
           same(a.ExposureTime, b.ExposureTime) && same(a.FNumber, b.FNumber) &&
           a.ISOSpeedRatings == b.ISOSpeedRatings && a.DateTimeOriginal == b.DateTimeOriginal &&
           a.DateTimeDigitized == b.DateTimeDigitized && same(a.ShutterSpeedValue, b.ShutterSpeedValue) &&
           same(a.ApertureValue, b.ApertureValue) && same(a.ExposureBiasValue, b.ExposureBiasValue) &&
           same(a.SubjectDistance, b.SubjectDistance) && a.MeteringMode == b.MeteringMode &&
           a.Flash == b.Flash && same(a.FocalLength, b.FocalLength) &&
           a.FocalLengthIn35mmFilm == b.FocalLengthIn35mmFilm && a.PixelXDimension == b.PixelXDimension &&
           a.PixelYDimension == b.PixelYDimension && a.JPEGInterchangeFormat == b.JPEGInterchangeFormat &&
           a.JPEGInterchangeFormatLength == b.JPEGInterchangeFormatLength && same(ga.Latitude, gb.Latitude) &&
           same(ga.Longitude, gb.Longitude) && same(ga.Altitude, gb.Altitude) &&
           ga.AltitudeRef == gb.AltitudeRef && ga.LatitudeParts.ref == gb.LatitudeParts.ref &&
           ga.LongitudeParts.ref == gb.LongitudeParts.ref;
}

} // namespace exiftest
