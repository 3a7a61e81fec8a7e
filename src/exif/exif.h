#pragma once
// The EXIF reader: finds the EXIF block at the head of a JPEG file and decodes a fixed set of
// tags from its directories. Bad input gives an empty string or a false result, never more.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

namespace exif {

// Finding the block. The segments after the start-of-image marker are walked: APP0 to APP15 and
// the comment are passed over by their 2-byte length (their bodies are never read), and the first
// APP1 segment whose payload starts with "Exif" and two NUL bytes holds the block. The walk stops
// without a block at any other marker, at the end of the file, at a length below 2 and after 64
// segments. The block is that payload: the bytes after the segment's length field, "Exif\0\0"
// and the TIFF header first, at most 65533 bytes.

// The bytes of a file beyond those a caller has read already. readAt reads up to n bytes at
// offset (counted from the first byte of the file) into buf and returns how many it read: fewer
// than n only at the end of the file or on an error. It must not throw.
class Source {
public:
    virtual std::size_t readAt(std::uint64_t offset, unsigned char* buf, std::size_t n) = 0;

protected:
    ~Source() = default;
};

// Where the walk found the block.
struct Location {
    enum Kind : std::int32_t {
        NotJpeg, // the file does not start with the start-of-image marker (or cannot be read)
        NoBlock, // a JPEG file without an EXIF block that the walk reaches
        Found,
    };
    Kind kind = NotJpeg;
    std::uint64_t offset = 0; // of the block's first byte, from the start of the file
    std::uint32_t length = 0; // of the block
};

// The walk over bytes already read. head holds the first headLength bytes of the file (the whole
// file when it is shorter); whatever the walk needs beyond them (the header of a segment that
// begins after the head, the start of an APP1 payload) it asks of more, a few bytes at a time.
// more may be null when the head is all there is. Allocates nothing and never throws.
// Found tells only that the block starts there: it may still end beyond the end of the file, so
// a caller that reads it itself must treat a short read as NoBlock. A block with
// offset + length <= headLength lies wholly in the head and can be parsed in place:
//     info.parse(head + where.offset, where.length)
Location locate_exif(const unsigned char* head, std::size_t headLength, Source* more);

// The walk, then the block copied into block: the part in the head from there, the rest read
// through more with one call. Returns Found with the block, else the reason with block empty (a
// file that ends inside the block gives NoBlock). block keeps its capacity, so a caller that
// reuses one string for many files allocates at most once.
Location::Kind read_exif(const unsigned char* head, std::size_t headLength, Source* more, std::string& block);

// The picture's size from its frame header, for a file whose EXIF block gives none. The
// segments from the start-of-image marker on are walked as a JPEG decoder reads them before it
// names a size: APPn, COM, DQT, DHT and DRI by their lengths (the tables' lengths checked), the
// frame header (SOF0, SOF1, SOF2, SOF9 or SOF10 of 8-bit samples, its length, 1 to 10
// components with sampling factors 1 to 4, width and height 1 to 65500) and the start of the
// first scan (1 to 4 components of the frame). head and more as for locate_exif; only a few
// bytes of each segment are read, at most 64 segments. True with width and height when all of
// it holds; false where the walk meets anything else (another marker, bytes between segments,
// a table or header that does not hold, the end of the file or of the walk), for a decoder
// that says what such a file gives. Allocates nothing and never throws.
bool frame_size(const unsigned char* head, std::size_t headLength, Source* more, std::uint32_t& width,
                std::uint32_t& height);

// The stream forms read from the stream's current position, which must be the first byte of the
// JPEG file; they seek over what they pass and read nothing after the block. A stream that is not
// good or cannot tell its position gives NotJpeg.
Location::Kind extract_exif(std::istream& stream, std::string& block);
// The block, or the empty string on every failure.
std::string extract_exif(std::istream& stream);
// The same for the named file, opened in binary mode and closed again.
Location::Kind extract_exif(const std::string& filename, std::string& block);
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
    // The thumbnail JPEG of IFD1 (0x0201, 0x0202): its offset from the TIFF header (block byte 6)
    // and its length. Both stay 0 unless the whole thumbnail lies inside the block.
    std::uint32_t JPEGInterchangeFormat = 0;
    std::uint32_t JPEGInterchangeFormatLength = 0;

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

    bool hasThumbnail() const { return JPEGInterchangeFormatLength != 0; }

    // True when the header and every directory reached were read; false when the block is not an
    // EXIF block or a directory does not fit in it (fields decoded before keep their values).
    bool parse(const std::string& block);
    bool parse(const unsigned char* data, unsigned length);
    // The same for a block of length bytes of which only the first available are at hand (a
    // head read from a card). reach tells how far into the block the parse looked or would have
    // looked: where it is at most available, the record and the result are those of the whole
    // block; beyond, the rest of the block is needed. The thumbnail is only placed, never read,
    // so its bytes need not be at hand.
    bool parse(const unsigned char* data, unsigned available, unsigned length, std::uint64_t& reach);
};

} // namespace exif
