#pragma once
// Builds EXIF blocks and JPEG heads for the tests and the fuzz seeds, in either byte order.
// Header only and standard library only, so the fuzz seed maker can use it too.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exif/exif.h"

namespace exiftest {

enum class Dir { Ifd0, Exif, Gps, Ifd1 };

class BlockBuilder {
public:
    explicit BlockBuilder(exif::Endian order) : order_(order) {}

    BlockBuilder& shorts(Dir dir, std::uint16_t tag, const std::vector<std::uint16_t>& values)
    {
        std::string bytes;
        for (auto v : values) {
            bytes += u16(v);
        }
        return add(dir, tag, 3, static_cast<std::uint32_t>(values.size()), bytes);
    }
    BlockBuilder& longs(Dir dir, std::uint16_t tag, const std::vector<std::uint32_t>& values)
    {
        std::string bytes;
        for (auto v : values) {
            bytes += u32(v);
        }
        return add(dir, tag, 4, static_cast<std::uint32_t>(values.size()), bytes);
    }
    BlockBuilder& rationals(Dir dir, std::uint16_t tag,
                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values)
    {
        std::string bytes;
        for (auto [num, den] : values) {
            bytes += u32(num) + u32(den);
        }
        return add(dir, tag, 5, static_cast<std::uint32_t>(values.size()), bytes);
    }
    BlockBuilder& srationals(Dir dir, std::uint16_t tag,
                             const std::vector<std::pair<std::int32_t, std::int32_t>>& values)
    {
        std::string bytes;
        for (auto [num, den] : values) {
            bytes += u32(static_cast<std::uint32_t>(num)) + u32(static_cast<std::uint32_t>(den));
        }
        return add(dir, tag, 10, static_cast<std::uint32_t>(values.size()), bytes);
    }
    // ASCII: the count is the number of bytes given, so include the NUL where the text has one.
    BlockBuilder& text(Dir dir, std::uint16_t tag, const std::string& bytes)
    {
        return add(dir, tag, 2, static_cast<std::uint32_t>(bytes.size()), bytes);
    }
    // Any format with its bytes already in block order; up to 4 bytes stay in the entry.
    BlockBuilder& add(Dir dir, std::uint16_t tag, std::uint16_t format, std::uint32_t count,
                      const std::string& bytes)
    {
        dirs_[index(dir)].push_back({tag, format, count, bytes, false, 0});
        return *this;
    }
    // An entry whose value word is given as a number (an offset that may point anywhere).
    BlockBuilder& raw(Dir dir, std::uint16_t tag, std::uint16_t format, std::uint32_t count,
                      std::uint32_t value)
    {
        dirs_[index(dir)].push_back({tag, format, count, {}, true, value});
        return *this;
    }
    // Writes the directory and its IFD0 pointer even when it holds no entry.
    BlockBuilder& keep(Dir dir)
    {
        kept_[index(dir)] = true;
        return *this;
    }
    // A thumbnail JPEG: IFD1 gets its offset (0x0201) and length (0x0202) behind the entries
    // added to it, and the bytes end the block.
    BlockBuilder& thumbnail(const std::string& jpeg)
    {
        thumb_ = jpeg;
        hasThumb_ = true;
        return *this;
    }
    // No automatic sub-directory pointers in IFD0 (the test adds its own).
    BlockBuilder& noPointers()
    {
        pointers_ = false;
        return *this;
    }

    // "Exif\0\0", the TIFF header, IFD0, the EXIF and GPS directories, IFD1 (linked from IFD0),
    // then the values that do not fit in their entries and last the thumbnail.
    std::string build() const
    {
        std::vector<Field> ifd0 = dirs_[0];
        std::vector<Field> ifd1 = dirs_[3];
        const bool withExif = present(Dir::Exif), withGps = present(Dir::Gps);
        const bool withIfd1 = hasThumb_ || present(Dir::Ifd1);
        if (hasThumb_) {
            ifd1.push_back({0x0201, 4, 1, {}, true, 0});
            ifd1.push_back({0x0202, 4, 1, {}, true, static_cast<std::uint32_t>(thumb_.size())});
        }
        if (pointers_ && withExif) {
            ifd0.push_back({0x8769, 4, 1, {}, true, 0});
        }
        if (pointers_ && withGps) {
            ifd0.push_back({0x8825, 4, 1, {}, true, 0});
        }
        // Offsets count from the TIFF header.
        const std::uint32_t ifd0Pos = 8;
        const std::uint32_t exifPos = ifd0Pos + dirSize(ifd0);
        const std::uint32_t gpsPos = exifPos + (withExif ? dirSize(dirs_[1]) : 0);
        const std::uint32_t ifd1Pos = gpsPos + (withGps ? dirSize(dirs_[2]) : 0);
        std::uint32_t dataPos = ifd1Pos + (withIfd1 ? dirSize(ifd1) : 0);
        if (hasThumb_) {
            ifd1[ifd1.size() - 2].value =
                dataPos + extraSize(ifd0) + extraSize(dirs_[1]) + extraSize(dirs_[2]) + extraSize(ifd1);
        }
        if (pointers_ && withExif) {
            ifd0[ifd0.size() - (withGps ? 2 : 1)].value = exifPos;
        }
        if (pointers_ && withGps) {
            ifd0.back().value = gpsPos;
        }
        std::string tiff =
            (order_ == exif::BigEndian ? std::string("MM") : std::string("II")) + u16(42) + u32(ifd0Pos);
        std::string data;
        writeDir(tiff, data, dataPos, ifd0, withIfd1 ? ifd1Pos : 0);
        if (withExif) {
            writeDir(tiff, data, dataPos, dirs_[1], 0);
        }
        if (withGps) {
            writeDir(tiff, data, dataPos, dirs_[2], 0);
        }
        if (withIfd1) {
            writeDir(tiff, data, dataPos, ifd1, 0);
        }
        return std::string("Exif\0\0", 6) + tiff + data + thumb_;
    }

    std::string u16(std::uint16_t v) const
    {
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xFF);
        return order_ == exif::BigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    std::string u32(std::uint32_t v) const
    {
        return order_ == exif::BigEndian ? u16(static_cast<std::uint16_t>(v >> 16)) + u16(v & 0xFFFF)
                                         : u16(v & 0xFFFF) + u16(static_cast<std::uint16_t>(v >> 16));
    }

private:
    struct Field {
        std::uint16_t tag;
        std::uint16_t format;
        std::uint32_t count;
        std::string bytes;
        bool rawValue;
        std::uint32_t value;
    };

    static std::size_t index(Dir dir) { return static_cast<std::size_t>(dir); }
    static std::uint32_t dirSize(const std::vector<Field>& fields)
    {
        return static_cast<std::uint32_t>(2 + 12 * fields.size() + 4);
    }
    bool present(Dir dir) const { return kept_[index(dir)] || !dirs_[index(dir)].empty(); }
    // Bytes of the values that do not fit in their entries.
    static std::uint32_t extraSize(const std::vector<Field>& fields)
    {
        std::uint32_t size = 0;
        for (const Field& f : fields) {
            size += (!f.rawValue && f.bytes.size() > 4) ? static_cast<std::uint32_t>(f.bytes.size()) : 0;
        }
        return size;
    }

    void writeDir(std::string& tiff, std::string& data, std::uint32_t& dataPos,
                  const std::vector<Field>& fields, std::uint32_t next) const
    {
        tiff += u16(static_cast<std::uint16_t>(fields.size()));
        for (const Field& f : fields) {
            tiff += u16(f.tag) + u16(f.format) + u32(f.count);
            if (f.rawValue) {
                tiff += u32(f.value);
            } else if (f.bytes.size() <= 4) {
                tiff += f.bytes + std::string(4 - f.bytes.size(), '\0');
            } else {
                tiff += u32(dataPos);
                data += f.bytes;
                dataPos += static_cast<std::uint32_t>(f.bytes.size());
            }
        }
        tiff += u32(next); // 0: no next directory
    }

    exif::Endian order_;
    std::vector<Field> dirs_[4];
    bool kept_[4] = {false, false, false, false};
    std::string thumb_;
    bool hasThumb_ = false;
    bool pointers_ = true;
};

// A JPEG segment: marker and, for a segment with a body, its length and payload.
inline std::string segment(unsigned char marker, const std::string& payload)
{
    const std::size_t length = payload.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>((length >> 8) & 0xFF),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

inline const std::string SOI("\xFF\xD8", 2);
inline const std::string JFIF_BODY("JFIF\0\1\1\0\0\1\0\1\0\0", 14);

} // namespace exiftest
