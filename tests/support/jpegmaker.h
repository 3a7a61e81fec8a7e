#pragma once
// Small JPEG files with an EXIF block of our choosing, so that no test needs the corpus.
#include <cstdint>
#include <string>

#include <QBuffer>
#include <QImage>

namespace piclisttest {

inline std::string le16(std::uint16_t v)
{
    return {char(v & 0xFF), char(v >> 8)};
}
inline std::string le32(std::uint32_t v)
{
    return le16(std::uint16_t(v & 0xFFFF)) + le16(std::uint16_t(v >> 16));
}

// A little-endian EXIF block: IFD0 pointing to an EXIF directory with DateTimeOriginal and
// the pixel dimensions (LONG).
inline std::string exifBlock(const std::string& dateTimeOriginal, std::uint32_t width, std::uint32_t height)
{
    auto entry = [](std::uint16_t tag, std::uint16_t format, std::uint32_t count, std::uint32_t value) {
        return le16(tag) + le16(format) + le32(count) + le32(value);
    };
    const std::uint32_t exifIfd = 8 + 2 + 12 + 4; // TIFF offsets
    const std::uint32_t dateAt = exifIfd + 2 + 3 * 12 + 4;
    std::string date = dateTimeOriginal;
    date.push_back('\0');
    std::string b = std::string("Exif\0\0", 6) + "II" + le16(42) + le32(8);
    b += le16(1) + entry(0x8769, 4, 1, exifIfd) + le32(0);
    // A text of up to 4 bytes lies in the entry itself.
    const bool inlineDate = date.size() <= 4;
    std::string dateEntry = le16(0x9003) + le16(2) + le32(std::uint32_t(date.size()));
    dateEntry += inlineDate ? (date + std::string(4 - date.size(), '\0')) : le32(dateAt);
    b += le16(3) + dateEntry + entry(0xA002, 4, 1, width) + entry(0xA003, 4, 1, height) + le32(0);
    if (!inlineDate)
        b += date;
    return b;
}

// A real w x h JPEG (JFIF) with the EXIF block as APP1 right after its APP0.
inline std::string jpegWithExif(int w, int h, const std::string& block)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0xFF3366AA);
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    std::string bytes(jpg.constData(), size_t(jpg.size()));
    if (bytes.size() < 6 || (unsigned char)bytes[2] != 0xFF || (unsigned char)bytes[3] != 0xE0)
        return {};
    size_t app0 = size_t((unsigned char)bytes[4]) << 8 | (unsigned char)bytes[5];
    std::string app1 = "\xFF\xE1";
    std::uint16_t len = std::uint16_t(block.size() + 2);
    app1 += char(len >> 8);
    app1 += char(len & 0xFF);
    app1 += block;
    bytes.insert(4 + app0, app1);
    return bytes;
}

// A 64 x 48 camera picture with EXIF date and size, as every test may use it.
inline std::string sampleJpeg()
{
    return jpegWithExif(64, 48, exifBlock("2025:12:24 10:11:12", 64, 48));
}

} // namespace piclisttest
