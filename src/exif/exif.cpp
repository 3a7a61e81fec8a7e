#include "exif/exif.h"

#include <cstring>
#include <fstream>
#include <limits>

namespace exif {

namespace {

// The one bounds check of the reader: true when need bytes at offset lie inside size bytes.
// Written so that nothing can wrap; every read of the block goes through it.
constexpr bool fits(std::uint64_t offset, std::uint64_t need, std::uint64_t size)
{
    return !(offset >= size || need > size || offset > size - need);
}

std::uint64_t span(const unsigned char* start, const unsigned char* end)
{
    return (start != nullptr && end > start) ? static_cast<std::uint64_t>(end - start) : 0;
}

constexpr int MARKER = 0xFF;
constexpr int SOI = 0xD8;
constexpr int APP0 = 0xE0;
constexpr int APP1 = 0xE1;

// Segment length, high byte first; -1 when the stream ended.
long readLength(std::istream& stream)
{
    const int hi = stream.get();
    const int lo = stream.get();
    if (!stream.good()) {
        return -1;
    }
    return (static_cast<long>(hi) << 8) | lo;
}

bool readMarkerStart(std::istream& stream)
{
    return stream.get() == MARKER && stream.good();
}

// Signed numerator over signed denominator; 0.0 when the denominator is 0.
double srationalAt(const unsigned char* start, std::uint64_t size, std::uint64_t offset, Endian endian)
{
    if (!fits(offset, 8, size)) {
        return 0.0;
    }
    const auto num = static_cast<std::int32_t>(to_uint32(start + offset, endian));
    const auto den = static_cast<std::int32_t>(to_uint32(start + offset + 4, endian));
    if (den == 0) {
        return 0.0;
    }
    return static_cast<double>(num) / static_cast<double>(den);
}

double rationalAt(const unsigned char* start, std::uint64_t size, std::uint64_t offset, Endian endian)
{
    return fits(offset, 8, size) ? to_rational(start + offset, endian) : 0.0;
}

constexpr std::uint64_t HEADER = 6; // "Exif" and two NUL bytes; the TIFF header follows
constexpr std::uint64_t ENTRY_SIZE = 12;

// Bytes of a directory: its count, its entries and the link to the next directory.
std::uint64_t directorySize(std::uint64_t count)
{
    return 2 + ENTRY_SIZE * count + 4;
}

enum class Dir { Ifd0, Exif, Gps };

struct Parser {
    const unsigned char* data;
    std::uint64_t length;
    Endian endian;
    Info& info;
    const unsigned char* start; // the TIFF header
    const unsigned char* end;
    bool exifSet = false;
    bool gpsSet = false;
    std::uint64_t exifPos = 0;
    std::uint64_t gpsPos = 0;

    // Reads the directory at pos, whose count has been checked to lie inside the block.
    bool directory(std::uint64_t pos, Dir dir)
    {
        const std::uint64_t count = to_uint16(data + pos, endian);
        if (!fits(pos, directorySize(count), length)) {
            return false;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const Entry entry(data + pos + 2 + ENTRY_SIZE * i, endian);
            switch (dir) {
            case Dir::Ifd0:
                ifd0Entry(entry);
                break;
            case Dir::Exif:
                exifEntry(entry);
                break;
            case Dir::Gps:
                gpsEntry(entry);
                break;
            }
        }
        return true;
    }

    void ifd0Entry(const Entry& e)
    {
        switch (e.tag) {
        case 0x0102:
            e.parse_to(info.BitsPerSample, start, end);
            break;
        case 0x0112:
            e.parse_to(info.Orientation, start, end);
            break;
        case 0x010E:
            e.parse_to(info.ImageDescription, start, end);
            break;
        case 0x010F:
            e.parse_to(info.Make, start, end);
            break;
        case 0x0110:
            e.parse_to(info.Model, start, end);
            break;
        case 0x0131:
            e.parse_to(info.Software, start, end);
            break;
        case 0x0132:
            e.parse_to(info.DateTime, start, end);
            break;
        case 0x8298:
            e.parse_to(info.Copyright, start, end);
            break;
        case 0x8769:
            exifSet = true;
            exifPos = HEADER + e.to_uint32();
            break;
        case 0x8825:
            gpsSet = true;
            gpsPos = HEADER + e.to_uint32();
            break;
        default:
            break;
        }
    }

    void exifEntry(const Entry& e)
    {
        const std::uint64_t size = span(start, end);
        switch (e.tag) {
        case 0x829A:
            e.parse_to(info.ExposureTime, start, end);
            break;
        case 0x829D:
            e.parse_to(info.FNumber, start, end);
            break;
        case 0x9202:
            e.parse_to(info.ApertureValue, start, end);
            break;
        case 0x9206:
            e.parse_to(info.SubjectDistance, start, end);
            break;
        case 0x920A:
            e.parse_to(info.FocalLength, start, end);
            break;
        case 0x9201:
            info.ShutterSpeedValue = srationalAt(start, size, e.to_uint32(), endian);
            break;
        case 0x9204:
            info.ExposureBiasValue = srationalAt(start, size, e.to_uint32(), endian);
            break;
        case 0x8827:
            e.parse_to(info.ISOSpeedRatings, start, end);
            break;
        case 0x9207:
            e.parse_to(info.MeteringMode, start, end);
            break;
        case 0x9209:
            e.parse_to(info.Flash, start, end);
            break;
        case 0xA405:
            e.parse_to(info.FocalLengthIn35mmFilm, start, end);
            break;
        case 0x9003:
            e.parse_to(info.DateTimeOriginal, start, end);
            break;
        case 0x9004:
            e.parse_to(info.DateTimeDigitized, start, end);
            break;
        case 0x9291:
            e.parse_to(info.SubSecTimeOriginal, start, end);
            break;
        case 0xA002:
            dimension(e, info.PixelXDimension);
            break;
        case 0xA003:
            dimension(e, info.PixelYDimension);
            break;
        default:
            break;
        }
    }

    static void dimension(const Entry& e, std::uint32_t& out)
    {
        if (e.format == 4) {
            out = e.to_uint32();
        } else if (e.format == 3) {
            out = e.to_uint16();
        }
    }

    void gpsEntry(const Entry& e)
    {
        auto& geo = info.Geolocation;
        switch (e.tag) {
        case 0x0001:
            geo.LatitudeParts.ref = static_cast<char>(e.to_uint8());
            break;
        case 0x0002:
            if (coordinate(e, geo.LatitudeParts)) {
                geo.Latitude = geo.LatitudeParts.to_rational();
            }
            break;
        case 0x0003:
            geo.LongitudeParts.ref = static_cast<char>(e.to_uint8());
            break;
        case 0x0004:
            if (coordinate(e, geo.LongitudeParts)) {
                geo.Longitude = geo.LongitudeParts.to_rational();
            }
            break;
        case 0x0005:
            e.parse_to(geo.AltitudeRef, start, end);
            break;
        case 0x0006:
            e.parse_to(geo.Altitude, start, end);
            break;
        default:
            break;
        }
    }

    // Degrees, minutes and seconds: three RATIONALs, or nothing is decoded.
    bool coordinate(const Entry& e, Info::Geolocation_t::Coord_t& out) const
    {
        if (e.format != 5 || e.count != 3) {
            return false;
        }
        const std::uint64_t size = span(start, end);
        const std::uint64_t o = e.to_uint32();
        out.degrees = rationalAt(start, size, o, endian);
        out.minutes = rationalAt(start, size, o + 8, endian);
        out.seconds = rationalAt(start, size, o + 16, endian);
        return true;
    }

    void applySigns()
    {
        auto& geo = info.Geolocation;
        if (geo.LatitudeParts.ref == 'S') {
            geo.Latitude = -geo.Latitude;
        }
        if (geo.LongitudeParts.ref == 'W') {
            geo.Longitude = -geo.Longitude;
        }
        if (geo.AltitudeRef == 1) {
            geo.Altitude = -geo.Altitude;
        }
    }

    bool run()
    {
        const std::uint64_t ifd0 = HEADER + to_uint32(data + 10, endian);
        if (!fits(ifd0, 2, length) || !directory(ifd0, Dir::Ifd0)) {
            return false;
        }
        // A sub-directory that starts outside the block (its count and 2 more bytes) is passed over.
        if (exifSet && fits(exifPos, 4, length) && !directory(exifPos, Dir::Exif)) {
            return false;
        }
        if (!gpsSet || !fits(gpsPos, 4, length)) {
            return true;
        }
        if (!directory(gpsPos, Dir::Gps)) {
            return false;
        }
        applySigns();
        return true;
    }
};

} // namespace

std::string extract_exif(std::istream& stream)
{
    if (stream.get() != MARKER || stream.get() != SOI) {
        return {};
    }
    if (!readMarkerStart(stream)) {
        return {};
    }
    int marker = stream.get();
    if (marker == APP0) {
        const long length = readLength(stream);
        if (length < 2) {
            return {};
        }
        // Passing over the body may seek beyond the end; the stream state tells.
        stream.seekg(length - 2, std::ios_base::cur);
        if (!stream.good() || !readMarkerStart(stream)) {
            return {};
        }
        marker = stream.get();
    }
    if (marker != APP1) {
        return {};
    }
    const long length = readLength(stream);
    if (length < 2) {
        return {};
    }
    std::string block(static_cast<std::size_t>(length - 2), '\0');
    stream.read(block.data(), static_cast<std::streamsize>(block.size()));
    if (!stream.good()) {
        return {};
    }
    return block;
}

std::string extract_exif(const std::string& filename)
{
    std::ifstream file(filename, std::ios_base::in | std::ios_base::binary);
    return extract_exif(file);
}

std::uint16_t to_uint16(const unsigned char* p, Endian endian)
{
    if (endian == BigEndian) {
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    return static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

std::uint32_t to_uint32(const unsigned char* p, Endian endian)
{
    const std::uint32_t b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];
    if (endian == BigEndian) {
        return (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
    }
    return (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
}

double to_rational(const unsigned char* p, Endian endian)
{
    const double num = to_uint32(p, endian);
    const double den = to_uint32(p + 4, endian);
    return den > 1e-20 ? num / den : 0.0;
}

Entry::Entry(const unsigned char* p, Endian order)
    : tag(exif::to_uint16(p, order)), format(exif::to_uint16(p + 2, order)),
      count(exif::to_uint32(p + 4, order)), endian(order)
{
    std::memcpy(value, p + 8, sizeof value);
}

std::uint16_t Entry::to_uint16() const
{
    return exif::to_uint16(value, endian);
}

std::uint32_t Entry::to_uint32() const
{
    return exif::to_uint32(value, endian);
}

std::string Entry::to_string(const unsigned char* start, const unsigned char* end) const
{
    if (count <= sizeof value) {
        return std::string(reinterpret_cast<const char*>(value), count);
    }
    const std::uint64_t o = to_uint32();
    if (!fits(o, count, span(start, end))) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(start + o), count);
}

double Entry::to_rational(const unsigned char* start, const unsigned char* end) const
{
    return rationalAt(start, span(start, end), to_uint32(), endian);
}

void EntryParser<std::string>::parse_to(const Entry& entry, std::string& out, const unsigned char* start,
                                        const unsigned char* end)
{
    out = entry.to_string(start, end);
}

void EntryParser<double>::parse_to(const Entry& entry, double& out, const unsigned char* start,
                                   const unsigned char* end)
{
    out = entry.to_rational(start, end);
}

void EntryParser<unsigned short>::parse_to(const Entry& entry, unsigned short& out,
                                           const unsigned char* start, const unsigned char* end)
{
    if (entry.count <= 2) {
        out = entry.to_uint16();
        return;
    }
    const std::uint64_t o = entry.to_uint32();
    out = fits(o, 2, span(start, end)) ? exif::to_uint16(start + o, entry.endian) : 0;
}

void EntryParser<char>::parse_to(const Entry& entry, char& out, const unsigned char*, const unsigned char*)
{
    out = static_cast<char>(entry.to_uint8());
}

bool Info::parse(const std::string& block)
{
    // A block beyond 4 GiB cannot come from a JPEG segment; only its head is looked at.
    const std::size_t limit = std::numeric_limits<unsigned>::max();
    const auto length = static_cast<unsigned>(block.size() < limit ? block.size() : limit);
    return parse(reinterpret_cast<const unsigned char*>(block.data()), length);
}

bool Info::parse(const unsigned char* data, unsigned length)
{
    if (data == nullptr || length < 14) {
        return false;
    }
    if (std::memcmp(data, "Exif\0\0", 6) != 0) {
        return false;
    }
    Endian endian;
    if (data[6] == 'I' && data[7] == 'I') {
        endian = LittleEndian;
    } else if (data[6] == 'M' && data[7] == 'M') {
        endian = BigEndian;
    } else {
        return false;
    }
    ByteOrder = endian;
    if (to_uint16(data + 8, endian) != 42) {
        return false;
    }
    Parser parser{data, length, endian, *this, data + HEADER, data + length};
    return parser.run();
}

} // namespace exif
