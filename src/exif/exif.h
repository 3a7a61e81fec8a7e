#pragma once
// The EXIF reader: finds the EXIF block at the head of a JPEG file and decodes a fixed set of
// tags from its directories. Bad input gives an empty string or a false result, never more.
#include <cstdint>
#include <istream>
#include <string>

namespace exif {

// Returns the payload of the APP1 segment that is the first segment after the start-of-image
// marker or follows exactly one APP0 segment; the empty string on every failure.
// Reads from the stream's current position, which must be the first byte of the JPEG file.
std::string extract_exif(std::istream& stream);
// The same for the named file, opened in binary mode and closed again.
std::string extract_exif(const std::string& filename);

// Byte order of a block: the mark "II" or "MM".
enum Endian : std::int32_t { LittleEndian = 0, BigEndian = 1 };

// p must point at 2, 4 or 8 readable bytes.
std::uint16_t to_uint16(const unsigned char* p, Endian endian);
std::uint32_t to_uint32(const unsigned char* p, Endian endian);
// Unsigned numerator over unsigned denominator; 0.0 when the denominator is 0.
double to_rational(const unsigned char* p, Endian endian);

// One 12-byte directory entry. start is the first byte of the TIFF header (offsets in entries
// count from it), end one past the last byte of the block; nothing outside [start, end) is read.
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t format = 0;
    std::uint32_t count = 0;
    unsigned char value[4] = {0, 0, 0, 0}; // as stored: a value that fits, or the offset of the values
    Endian endian = LittleEndian;

    // p must point at 12 readable bytes.
    Entry(const unsigned char* p, Endian endian);

    std::uint8_t to_uint8() const { return value[0]; }
    std::uint16_t to_uint16() const;
    std::uint32_t to_uint32() const;
    // The count bytes of the text, its terminating NUL included; empty when they lie outside the block.
    std::string to_string(const unsigned char* start, const unsigned char* end) const;
    // The rational at the entry's offset; 0.0 when it lies outside the block.
    double to_rational(const unsigned char* start, const unsigned char* end) const;

    template <typename T>
    void parse_to(T& out, const unsigned char* start, const unsigned char* end) const;
};

// Stores an entry into a field of type T. None of them looks at the entry's format.
template <typename T>
class EntryParser;

template <>
class EntryParser<std::string> {
public:
    static void parse_to(const Entry& entry, std::string& out, const unsigned char* start,
                         const unsigned char* end);
};

template <>
class EntryParser<double> {
public:
    static void parse_to(const Entry& entry, double& out, const unsigned char* start,
                         const unsigned char* end);
};

// The first 16-bit value: from the entry itself when count is at most 2, else from its offset
// (0 when that lies outside the block).
template <>
class EntryParser<unsigned short> {
public:
    static void parse_to(const Entry& entry, unsigned short& out, const unsigned char* start,
                         const unsigned char* end);
};

template <>
class EntryParser<char> {
public:
    static void parse_to(const Entry& entry, char& out, const unsigned char* start, const unsigned char* end);
};

template <typename T>
void Entry::parse_to(T& out, const unsigned char* start, const unsigned char* end) const
{
    EntryParser<T>::parse_to(*this, out, start, end);
}

// The decoded record; fields are named after their tags. parse writes only the fields whose
// tags it meets, so each block is parsed into a freshly constructed record.
class Info {
public:
    std::int32_t ByteOrder = 0;
    std::string ImageDescription;
    std::string Make;
    std::string Model;
    std::uint16_t Orientation = 0;
    std::uint16_t BitsPerSample = 0;
    std::string Software;
    std::string DateTime;
    std::string SubSecTimeOriginal;
    std::string Copyright;
    double ExposureTime = 0.0;
    double FNumber = 0.0;
    std::uint16_t ISOSpeedRatings = 0;
    std::string DateTimeOriginal;
    std::string DateTimeDigitized;
    double ShutterSpeedValue = 0.0;
    double ApertureValue = 0.0;
    double ExposureBiasValue = 0.0;
    double SubjectDistance = 0.0;
    std::uint16_t MeteringMode = 0;
    std::uint16_t Flash = 0;
    double FocalLength = 0.0;
    std::uint16_t FocalLengthIn35mmFilm = 0;
    std::uint32_t PixelXDimension = 0;
    std::uint32_t PixelYDimension = 0;

    struct Geolocation_t {
        double Latitude = 0.0;  // decimal degrees, negative = south
        double Longitude = 0.0; // negative = west
        double Altitude = 0.0;  // metres, negative = below sea level
        char AltitudeRef = 0;
        struct Coord_t {
            double degrees = 0.0;
            double minutes = 0.0;
            double seconds = 0.0;
            char ref = 0; // 'N'/'S' or 'E'/'W'
            double to_rational() const { return degrees + minutes / 60.0 + seconds / 3600.0; }
        } LatitudeParts, LongitudeParts;
    } Geolocation;

    // True when the header and every directory reached were read; false when the block is not an
    // EXIF block or a directory does not fit in it (fields decoded before keep their values).
    bool parse(const std::string& block);
    bool parse(const unsigned char* data, unsigned length);
};

} // namespace exif
