#include "exif/exif.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

namespace exif {

namespace {

// The one bounds check of the reader: true when need bytes at offset lie inside size bytes.
// Written so that nothing can wrap; every read of the block goes through it.
constexpr bool fits(std::uint64_t offset, std::uint64_t need, std::uint64_t size)
{
    // need > size is tested before size - need is formed, so the subtraction cannot go below zero.
    // With size 12, 4 bytes at offset 8 fit, and at offset 10 they do not (10 > 8). An offset
    // equal to size fails even when need is 0.
    return !(offset >= size || need > size || offset > size - need);
}

std::uint64_t span(const unsigned char* start, const unsigned char* end)
{
    // A missing or reversed range counts as 0 bytes, and in 0 bytes no offset fits.
    return (start != nullptr && end > start) ? static_cast<std::uint64_t>(end - start) : 0;
}

constexpr unsigned char MARKER = 0xFF;
constexpr unsigned char SOI = 0xD8;
constexpr unsigned char APP0 = 0xE0;
constexpr unsigned char APP1 = 0xE1;
constexpr unsigned char APP15 = 0xEF;
constexpr unsigned char COM = 0xFE;
// Bounds the work on a file made of countless tiny segments.
constexpr int MAX_SEGMENTS = 64;
constexpr unsigned char EXIF_MARK[6] = {'E', 'x', 'i', 'f', 0, 0};

// The file as the walk sees it: the bytes the caller has read already, and where the rest comes from.
struct Window {
    // Both pointers are borrowed and either may be null: without a head everything comes from
    // more, without more the walk ends where the head does.
    const unsigned char* head;
    std::uint64_t headLength;
    Source* more;

    // n bytes at offset, from the head where they lie inside it, else from more.
    bool fetch(std::uint64_t offset, unsigned char* out, std::size_t n) const
    {
        // A range that crosses the end of the head is not split. With a head of 100 bytes, 4 bytes
        // at offset 98 come entirely from more.
        if (head != nullptr && fits(offset, n, headLength)) {
            std::memcpy(out, head + offset, n);
            return true;
        }
        // A short read counts as a failure, so callers do not look at half-filled bytes.
        return more != nullptr && more->readAt(offset, out, n) == n;
    }
};

// A segment whose body is passed over by its length: APP0 to APP15 and the comment.
bool skippable(unsigned char marker)
{
    // Any other marker, 0xDB for instance, ends the walk.
    return (marker >= APP0 && marker <= APP15) || marker == COM;
}

// length is the body without the two length bytes. A body shorter than the mark is refused before
// reading, so that the mark cannot be completed by bytes of the next segment.
bool isExifPayload(const Window& file, std::uint64_t payload, long length)
{
    unsigned char mark[sizeof EXIF_MARK];
    return length >= static_cast<long>(sizeof mark) && file.fetch(payload, mark, sizeof mark) &&
           std::memcmp(mark, EXIF_MARK, sizeof mark) == 0;
}

// Reads the file through a stream whose current position was its first byte. A read that
// continues where the last one ended needs no seek (a seek drops the stream's buffer).
class StreamSource final : public Source {
public:
    // The stream is held by reference and must outlive this object. It must stand at base now,
    // because pos_ starts at 0 and the first read at offset 0 does not seek.
    StreamSource(std::istream& stream, std::streamoff base) : stream_(stream), base_(base) {}

    std::size_t readAt(std::uint64_t offset, unsigned char* buf, std::size_t n) override
    {
        // Keeps base_ + offset and the cast of n within the signed stream types.
        const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max() - base_);
        if (offset > limit || n > static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max())) {
            return 0;
        }
        if (offset != pos_) {
            stream_.seekg(base_ + static_cast<std::streamoff>(offset), std::ios_base::beg);
        }
        // A read that came up short leaves the stream failed, and a seek does not clear that, so
        // later reads end here with 0 bytes.
        if (!stream_.good()) {
            return 0;
        }
        stream_.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n));
        const auto got = static_cast<std::size_t>(stream_.gcount());
        // Advances by what was really read, since the next call decides by pos_ whether it must
        // seek.
        pos_ = offset + got;
        return got;
    }

private:
    std::istream& stream_;
    std::streamoff base_;
    std::uint64_t pos_ = 0; // where the stream stands, from base_
};

// Signed numerator over signed denominator; 0.0 when the denominator is 0.
double srationalAt(const unsigned char* start, std::uint64_t size, std::uint64_t offset, Endian endian)
{
    if (!fits(offset, 8, size)) {
        return 0.0;
    }
    // The cast turns the unsigned bits back into a signed number: 0xFFFFFFFE over 3 is -2/3.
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
    // The count has 16 bits, so the largest result is 2 + 12 * 65535 + 4 = 786426 and nothing can
    // overflow.
    return 2 + ENTRY_SIZE * count + 4;
}

enum class Dir { Ifd0, Exif, Gps };

// The bytes of an entry's values that lie at its offset, for each kind of field; 0 when they
// lie in the entry itself (as EntryParser reads them).
std::uint64_t valueBytes(const Entry& e, const std::string&)
{
    return e.count <= sizeof e.value ? 0 : e.count;
}
std::uint64_t valueBytes(const Entry&, const double&)
{
    return 8;
}
std::uint64_t valueBytes(const Entry& e, const unsigned short&)
{
    return e.count <= 2 ? 0 : 2;
}
std::uint64_t valueBytes(const Entry&, const char&)
{
    return 0;
}

// data holds the first length bytes of a block of blockLength bytes. Every look at the bytes
// asks have() first, which notes how far into the block the parse reached: a parse whose reach
// stays within length went exactly as over the whole block.
struct Parser {
    const unsigned char* data;
    std::uint64_t length;
    std::uint64_t blockLength;
    Endian endian;
    Info& info;
    const unsigned char* start; // the TIFF header
    const unsigned char* end;   // of the bytes at hand
    std::uint64_t reach = 0;
    bool exifSet = false;
    bool gpsSet = false;
    std::uint64_t exifPos = 0;
    std::uint64_t gpsPos = 0;

    // need bytes at offset (from the block's first byte): false when they lie outside the
    // block, or beyond the bytes at hand.
    bool have(std::uint64_t offset, std::uint64_t need)
    {
        if (!fits(offset, need, blockLength)) {
            return false;
        }
        reach = std::max(reach, offset + need);
        return fits(offset, need, length);
    }

    // The entry's values into out, where they lie at hand.
    template <typename T>
    void value(const Entry& e, T& out)
    {
        if (const std::uint64_t bytes = valueBytes(e, out); bytes != 0) {
            have(HEADER + e.to_uint32(), bytes);
        }
        e.parse_to(out, start, end);
    }

    // The signed or unsigned rational at offset o (from the TIFF header).
    double rational(std::uint64_t o, bool isSigned)
    {
        have(HEADER + o, 8);
        const std::uint64_t size = span(start, end);
        return isSigned ? srationalAt(start, size, o, endian) : rationalAt(start, size, o, endian);
    }

    // Reads the directory at pos, whose count has been checked to lie inside the block.
    bool directory(std::uint64_t pos, Dir dir)
    {
        const std::uint64_t count = to_uint16(data + pos, endian);
        if (!have(pos, directorySize(count))) {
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
            value(e, info.BitsPerSample);
            break;
        case 0x0112:
            value(e, info.Orientation);
            break;
        case 0x010E:
            value(e, info.ImageDescription);
            break;
        case 0x010F:
            value(e, info.Make);
            break;
        case 0x0110:
            value(e, info.Model);
            break;
        case 0x0131:
            value(e, info.Software);
            break;
        case 0x0132:
            value(e, info.DateTime);
            break;
        case 0x8298:
            value(e, info.Copyright);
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
        switch (e.tag) {
        case 0x829A:
            value(e, info.ExposureTime);
            break;
        case 0x829D:
            value(e, info.FNumber);
            break;
        case 0x9202:
            value(e, info.ApertureValue);
            break;
        case 0x9206:
            value(e, info.SubjectDistance);
            break;
        case 0x920A:
            value(e, info.FocalLength);
            break;
        case 0x9201:
            info.ShutterSpeedValue = rational(e.to_uint32(), true);
            break;
        case 0x9204:
            info.ExposureBiasValue = rational(e.to_uint32(), true);
            break;
        case 0x8827:
            value(e, info.ISOSpeedRatings);
            break;
        case 0x9207:
            value(e, info.MeteringMode);
            break;
        case 0x9209:
            value(e, info.Flash);
            break;
        case 0xA405:
            value(e, info.FocalLengthIn35mmFilm);
            break;
        case 0x9003:
            value(e, info.DateTimeOriginal);
            break;
        case 0x9004:
            value(e, info.DateTimeDigitized);
            break;
        case 0x9291:
            value(e, info.SubSecTimeOriginal);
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
        // The format decides, because a SHORT fills only the first two value bytes. A big-endian
        // 4000 is 0F A0 00 00, which read as a LONG would be 262144000. Any other format leaves
        // out as it was.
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
            value(e, geo.AltitudeRef);
            break;
        case 0x0006:
            value(e, geo.Altitude);
            break;
        default:
            break;
        }
    }

    // Degrees, minutes and seconds: three RATIONALs, or nothing is decoded.
    bool coordinate(const Entry& e, Info::Geolocation_t::Coord_t& out)
    {
        if (e.format != 5 || e.count != 3) {
            return false;
        }
        const std::uint64_t o = e.to_uint32();
        out.degrees = rational(o, false);
        out.minutes = rational(o + 8, false);
        out.seconds = rational(o + 16, false);
        return true;
    }

    // IFD1, the thumbnail's directory, behind IFD0's link: only where the thumbnail JPEG lies.
    // It is read once; a link back to IFD0 and IFD1's own link are never followed. A directory
    // or thumbnail outside the block is no thumbnail, and never a failure of the parse.
    void thumbnail(std::uint64_t ifd0)
    {
        const std::uint64_t count = to_uint16(data + ifd0, endian);
        const std::uint32_t next = to_uint32(data + ifd0 + 2 + ENTRY_SIZE * count, endian);
        const std::uint64_t ifd1 = HEADER + next;
        if (next == 0 || ifd1 == ifd0 || !have(ifd1, 2)) {
            return;
        }
        const std::uint64_t entries = to_uint16(data + ifd1, endian);
        if (!have(ifd1, 2 + ENTRY_SIZE * entries)) {
            return;
        }
        std::uint32_t offset = 0, size = 0;
        for (std::uint64_t i = 0; i < entries; ++i) {
            const Entry e(data + ifd1 + 2 + ENTRY_SIZE * i, endian);
            if (e.tag == 0x0201) {
                offset = e.format == 3 ? e.to_uint16() : e.to_uint32();
            } else if (e.tag == 0x0202) {
                size = e.format == 3 ? e.to_uint16() : e.to_uint32();
            }
        }
        // The thumbnail's bytes are not read here: it only has to lie inside the block.
        if (size != 0 && fits(HEADER + offset, size, blockLength)) {
            info.JPEGInterchangeFormat = offset;
            info.JPEGInterchangeFormatLength = size;
        }
    }

    // Must run just once per parse, after the GPS directory: a second call would turn the signs
    // back.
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
        if (!have(ifd0, 2) || !directory(ifd0, Dir::Ifd0)) {
            return false;
        }
        thumbnail(ifd0);
        // A sub-directory that starts outside the block (its count and 2 more bytes) is passed over.
        if (exifSet && have(exifPos, 4) && !directory(exifPos, Dir::Exif)) {
            return false;
        }
        if (!gpsSet || !have(gpsPos, 4)) {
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

Location locate_exif(const unsigned char* head, std::size_t headLength, Source* more)
{
    const Window file{head, headLength, more};
    Location found;
    unsigned char bytes[4];
    if (!file.fetch(0, bytes, 2) || bytes[0] != MARKER || bytes[1] != SOI) {
        return found;
    }
    // From here on the file counts as a JPEG, so whatever stops the walk is reported as NoBlock.
    found.kind = Location::NoBlock;
    std::uint64_t pos = 2;
    for (int segments = 0; segments < MAX_SEGMENTS; ++segments) {
        if (!file.fetch(pos, bytes, sizeof bytes) || bytes[0] != MARKER || !skippable(bytes[1])) {
            return found;
        }
        // Segment lengths are big-endian whatever the byte order of the EXIF block, and they
        // include their own two bytes. So 2 is an empty body, and anything less would put the next
        // position inside this segment's header.
        const long length = (static_cast<long>(bytes[2]) << 8) | bytes[3];
        if (length < 2) {
            return found;
        }
        const std::uint64_t payload = pos + 4;
        if (bytes[1] == APP1 && isExifPayload(file, payload, length - 2)) {
            found.kind = Location::Found;
            found.offset = payload;
            found.length = static_cast<std::uint32_t>(length - 2);
            return found;
        }
        // An APP0 at 2 with length 16 has its payload at 6, and the next marker is expected at 6 +
        // 14 = 20.
        pos = payload + static_cast<std::uint64_t>(length - 2);
    }
    return found;
}

namespace {

constexpr unsigned char SOS = 0xDA;
constexpr unsigned char DHT = 0xC4;
constexpr unsigned char DQT = 0xDB;
constexpr unsigned char DRI = 0xDD;
constexpr long MAX_DIMENSION = 65500;
constexpr unsigned MAX_COMPONENTS = 10;
constexpr unsigned MAX_SCAN_COMPONENTS = 4;

// The frame headers a decoder of 8-bit baseline, extended, progressive and arithmetic JPEG reads.
bool readableFrame(unsigned char marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

// The Huffman tables of a DHT segment fill its body exactly: 17 bytes and at most 256 values each.
bool tablesHold(const Window& file, std::uint64_t body, long length)
{
    while (length > 16) {
        unsigned char counts[17];
        if (!file.fetch(body, counts, sizeof counts) || (counts[0] & 0x0F) > 3 || (counts[0] >> 4) > 1) {
            return false;
        }
        long values = 0;
        for (int i = 1; i <= 16; ++i) {
            values += counts[i];
        }
        length -= 17;
        if (values > 256 || values > length) {
            return false;
        }
        body += 17 + static_cast<std::uint64_t>(values);
        length -= values;
    }
    return length == 0;
}

// The quantization tables of a DQT segment fill its body exactly: 1 + 64 or 1 + 128 bytes each.
bool quantTablesHold(const Window& file, std::uint64_t body, long length)
{
    while (length > 0) {
        unsigned char kind;
        if (!file.fetch(body, &kind, 1) || (kind & 0x0F) > 3) {
            return false;
        }
        const long size = 1 + 64 * ((kind >> 4) != 0 ? 2 : 1);
        if (length < size) {
            return false;
        }
        body += static_cast<std::uint64_t>(size);
        length -= size;
    }
    return length == 0;
}

} // namespace

bool frame_size(const unsigned char* head, std::size_t headLength, Source* more, std::uint32_t& width,
                std::uint32_t& height)
{
    const Window file{head, headLength, more};
    unsigned char bytes[4];
    if (!file.fetch(0, bytes, 2) || bytes[0] != MARKER || bytes[1] != SOI) {
        return false;
    }
    unsigned char ids[MAX_COMPONENTS];
    unsigned components = 0; // of the frame; 0 before its header
    long frameWidth = 0;
    long frameHeight = 0;
    std::uint64_t pos = 2;
    for (int segments = 0; segments < MAX_SEGMENTS; ++segments) {
        if (!file.fetch(pos, bytes, sizeof bytes) || bytes[0] != MARKER) {
            return false;
        }
        const unsigned char marker = bytes[1];
        const long length = (static_cast<long>(bytes[2]) << 8) | bytes[3];
        if (length < 2) {
            return false;
        }
        const std::uint64_t body = pos + 4;
        const long bodyLength = length - 2;
        if (readableFrame(marker)) {
            unsigned char frame[6 + 3 * MAX_COMPONENTS];
            if (components != 0 || bodyLength < 6 || bodyLength > static_cast<long>(sizeof frame) ||
                !file.fetch(body, frame, static_cast<std::size_t>(bodyLength))) {
                return false;
            }
            frameHeight = (static_cast<long>(frame[1]) << 8) | frame[2];
            frameWidth = (static_cast<long>(frame[3]) << 8) | frame[4];
            components = frame[5];
            if (frame[0] != 8 || components == 0 || components > MAX_COMPONENTS ||
                bodyLength != 6 + 3 * static_cast<long>(components) || frameWidth == 0 || frameHeight == 0 ||
                frameWidth > MAX_DIMENSION || frameHeight > MAX_DIMENSION) {
                return false;
            }
            for (unsigned c = 0; c < components; ++c) {
                const unsigned char* part = frame + 6 + 3 * c;
                const unsigned h = part[1] >> 4, v = part[1] & 0x0F;
                if (h < 1 || h > 4 || v < 1 || v > 4 || part[2] > 3) {
                    return false;
                }
                for (unsigned before = 0; before < c; ++before) {
                    if (ids[before] == part[0]) {
                        return false; // a decoder makes up ids for these: not ours to guess
                    }
                }
                ids[c] = part[0];
            }
        } else if (marker == SOS) {
            unsigned char scan[1 + 2 * MAX_SCAN_COMPONENTS + 3];
            if (components == 0 || bodyLength < 6 || bodyLength > static_cast<long>(sizeof scan) ||
                !file.fetch(body, scan, static_cast<std::size_t>(bodyLength))) {
                return false;
            }
            const unsigned inScan = scan[0];
            if (inScan < 1 || inScan > MAX_SCAN_COMPONENTS || inScan > components ||
                bodyLength != 4 + 2 * static_cast<long>(inScan)) {
                return false;
            }
            for (unsigned s = 0; s < inScan; ++s) {
                const unsigned char id = scan[1 + 2 * s];
                bool inFrame = false;
                for (unsigned c = 0; c < components; ++c) {
                    inFrame = inFrame || ids[c] == id;
                }
                for (unsigned before = 0; before < s; ++before) {
                    inFrame = inFrame && scan[1 + 2 * before] != id;
                }
                if (!inFrame) {
                    return false;
                }
            }
            width = static_cast<std::uint32_t>(frameWidth);
            height = static_cast<std::uint32_t>(frameHeight);
            return true;
        } else if (marker == DHT) {
            if (!tablesHold(file, body, bodyLength)) {
                return false;
            }
        } else if (marker == DQT) {
            if (!quantTablesHold(file, body, bodyLength)) {
                return false;
            }
        } else if (marker == DRI) {
            if (bodyLength != 2) {
                return false;
            }
        } else if (!skippable(marker)) {
            return false;
        }
        pos = body + static_cast<std::uint64_t>(bodyLength);
    }
    return false;
}

// block is emptied first and holds something only when the result is Found.
Location::Kind read_exif(const unsigned char* head, std::size_t headLength, Source* more, std::string& block)
{
    block.clear();
    const Location where = locate_exif(head, headLength, more);
    if (where.kind != Location::Found) {
        return where.kind;
    }
    block.resize(where.length);
    auto* out = reinterpret_cast<unsigned char*>(block.data());
    // The walk has read the mark already; the rest follows on from it.
    std::memcpy(out, EXIF_MARK, sizeof EXIF_MARK);
    std::size_t done = sizeof EXIF_MARK;
    const std::uint64_t from = where.offset + done;
    // Takes what the head still has of the block. For a block of 1000 bytes at offset 30 and a
    // head of 500, from is 36, 464 bytes are copied, and the remaining 530 are read at offset 500.
    if (head != nullptr && from < headLength) {
        const std::size_t inHead =
            static_cast<std::size_t>(std::min<std::uint64_t>(headLength - from, where.length - done));
        std::memcpy(out + done, head + from, inHead);
        done += inHead;
    }
    // Without a head this read starts right behind the mark, where the walk left the stream, so
    // StreamSource need not seek.
    const std::size_t rest = where.length - done;
    if (rest > 0 && (more == nullptr || more->readAt(where.offset + done, out + done, rest) != rest)) {
        block.clear();
        return Location::NoBlock; // the file ends inside the block
    }
    return Location::Found;
}

Location::Kind extract_exif(std::istream& stream, std::string& block)
{
    block.clear();
    if (!stream.good()) {
        return Location::NotJpeg;
    }
    // The JPEG may begin anywhere in the stream; its offsets count from the current position. A
    // stream that cannot tell its position is refused.
    const std::streamoff base = stream.tellg();
    if (base < 0) {
        return Location::NotJpeg;
    }
    StreamSource source(stream, base);
    return read_exif(nullptr, 0, &source, block);
}

// An empty result does not say whether the input was no JPEG or had no block; the form that
// returns the kind does.
std::string extract_exif(std::istream& stream)
{
    std::string block;
    extract_exif(stream, block);
    return block;
}

Location::Kind extract_exif(const std::string& filename, std::string& block)
{
    std::ifstream file(filename, std::ios_base::in | std::ios_base::binary);
    // A file that did not open leaves the stream failed, which is reported as NotJpeg.
    return extract_exif(file, block);
}

std::string extract_exif(const std::string& filename)
{
    std::string block;
    extract_exif(filename, block);
    return block;
}

// The caller must have checked that the bytes exist. Reading byte by byte works at odd addresses
// and on any host: 01 02 is 258 in big-endian order and 513 in little-endian.
std::uint16_t to_uint16(const unsigned char* p, Endian endian)
{
    if (endian == BigEndian) {
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    return static_cast<std::uint16_t>((p[1] << 8) | p[0]);
}

std::uint32_t to_uint32(const unsigned char* p, Endian endian)
{
    // Widened before shifting, because a byte of 0x80 or more shifted by 24 would overflow an int.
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
    // den is a whole number, so this only keeps out 0.
    return den > 1e-20 ? num / den : 0.0;
}

Entry::Entry(const unsigned char* p, Endian order)
    : tag(exif::to_uint16(p, order)), format(exif::to_uint16(p + 2, order)),
      count(exif::to_uint32(p + 4, order)), endian(order)
{
    // Copied raw, because only the tag's reader knows whether these bytes are a value or an
    // offset.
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

namespace {

// Where the count bytes of an entry's text lie: in the entry itself or at its offset. False
// when they lie outside the block.
bool textBytes(const Entry& entry, const unsigned char* start, const unsigned char* end, const char*& text)
{
    // Short texts lie in the entry itself, such as "S" with its NUL; text then points into entry
    // and is valid only as long as entry is. Longer ones point into the block. A count of 0 ends
    // here too and gives an empty text.
    if (entry.count <= sizeof entry.value) {
        text = reinterpret_cast<const char*>(entry.value);
        return true;
    }
    const std::uint64_t o = entry.to_uint32();
    if (!fits(o, entry.count, span(start, end)))
        return false;
    text = reinterpret_cast<const char*>(start + o);
    return true;
}

} // namespace

std::string Entry::to_string(const unsigned char* start, const unsigned char* end) const
{
    const char* text = nullptr;
    if (!textBytes(*this, start, end, text))
        return {};
    // Takes count bytes as they are, including a closing NUL if the count covers it.
    return std::string(text, count);
}

double Entry::to_rational(const unsigned char* start, const unsigned char* end) const
{
    // A RATIONAL has 8 bytes and cannot fit into the entry, so the value is taken as an offset
    // without looking at the format.
    return rationalAt(start, span(start, end), to_uint32(), endian);
}

void EntryParser<std::string>::parse_to(const Entry& entry, std::string& out, const unsigned char* start,
                                        const unsigned char* end)
{
    // Assigned in place: a record that is reused for many blocks keeps its buffers.
    const char* text = nullptr;
    if (textBytes(entry, start, end, text))
        out.assign(text, entry.count);
    else
        out.clear();
}

void EntryParser<double>::parse_to(const Entry& entry, double& out, const unsigned char* start,
                                   const unsigned char* end)
{
    out = entry.to_rational(start, end);
}

void EntryParser<unsigned short>::parse_to(const Entry& entry, unsigned short& out,
                                           const unsigned char* start, const unsigned char* end)
{
    // Two SHORTs still fit into the entry, three need an offset. Either way only the first is
    // kept: 100, 200, 300 gives 100. An offset outside the block gives 0.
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
    std::uint64_t reach = 0;
    return parse(data, length, length, reach);
}

bool Info::parse(const unsigned char* data, unsigned available, unsigned length, std::uint64_t& reach)
{
    available = std::min(available, length);
    reach = std::min(14u, length);
    if (data == nullptr || length < 14 || available < 14) {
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
    Parser parser{data, available, length, endian, *this, data + HEADER, data + available};
    const bool parsed = parser.run();
    reach = std::max(reach, parser.reach);
    return parsed;
}

} // namespace exif
