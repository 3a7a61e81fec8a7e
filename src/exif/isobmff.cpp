// The primary item's 'ispe' property of a HEIF-family file; every length read from the file is
// checked against what holds it before it is used.
#include "exif/isobmff.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace isobmff {

namespace {

// Finds a HEIF-family picture's width and height by walking nested boxes whose lengths are
// big-endian. readPrimarySize checks the head with isHeifFamily, seeks from one top-level box to
// the next up to 'meta', and hands that body to primarySizeOfMeta. There Boxes steps through the
// containers, findAssociation turns the primary item's number into property indices, and the first
// usable 'ispe' among them gives the size. A Box points into the buffer it was read from, so that
// buffer must outlive it.
std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t be16(const unsigned char* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// One box inside [data, data + size): its type and its body.
struct Box {
    char type[4];
    const unsigned char* body;
    std::size_t bodySize;
};

// The boxes of a container's body one after another; stops at the first that does not fit.
class Boxes {
public:
    Boxes(const unsigned char* data, std::size_t size) : at_(data), left_(size) {}

    // On false, box and the position stay as they were, so a repeated call fails the same way.
    bool next(Box& box)
    {
        if (left_ < 8)
            return false;
        std::uint64_t boxSize = be32(at_);
        std::size_t header = 8;
        if (boxSize == 1) {
            if (left_ < 16)
                return false;
            boxSize = (std::uint64_t(be32(at_ + 8)) << 32) | be32(at_ + 12);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = left_; // to the end of its container
        }
        // The lower bound keeps the body size below from wrapping and makes each step move
        // forward; the upper one keeps the body inside the container and the casts to size_t
        // lossless. A size of 20 with an 8-byte header leaves a body of 12.
        if (boxSize < header || boxSize > left_)
            return false;
        std::memcpy(box.type, at_ + 4, 4);
        box.body = at_ + header;
        box.bodySize = static_cast<std::size_t>(boxSize) - header;
        at_ += boxSize;
        left_ -= static_cast<std::size_t>(boxSize);
        return true;
    }

private:
    const unsigned char* at_;
    std::size_t left_;
};

// type needs at least four characters; box.type has no terminating NUL, hence memcmp.
bool is(const Box& box, const char* type)
{
    return std::memcmp(box.type, type, 4) == 0;
}

bool heifBrand(const unsigned char* brand)
{
    static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc",
                                         "hevx", "mif1", "msf1", "avif", "avis"};
    for (const char* b : brands)
        if (std::memcmp(brand, b, 4) == 0)
            return true;
    return false;
}

// The property indices (1-based into ipco) associated with item in one 'ipma' body.
bool findAssociation(const unsigned char* p, std::size_t size, std::uint32_t item,
                     std::vector<std::uint16_t>& indices)
{
    if (size < 8)
        return false;
    const unsigned version = p[0];
    const bool wide = (p[3] & 1) != 0;
    std::uint32_t entries = be32(p + 4);
    std::size_t at = 8;
    // The entry count is not checked up front: an inflated one runs into the length checks below.
    // at never passes size, so size - at cannot wrap.
    while (entries-- > 0) {
        std::uint32_t id;
        if (version < 1) {
            if (size - at < 2)
                return false;
            id = be16(p + at);
            at += 2;
        } else {
            if (size - at < 4)
                return false;
            id = be32(p + at);
            at += 4;
        }
        if (size - at < 1)
            return false;
        const unsigned count = p[at++];
        const std::size_t each = wide ? 2 : 1;
        // Dividing avoids a product: with 5 bytes left and two-byte entries, 5 / 2 = 2, so a count
        // of 3 is refused.
        if ((size - at) / each < count)
            return false;
        for (unsigned i = 0; i < count; ++i, at += each) {
            // The top bit is a flag, not part of the index: a wide 0x8003 gives 3. Index 0 stands
            // for no property and is skipped.
            const std::uint16_t index = wide ? (be16(p + at) & 0x7FFF) : (p[at] & 0x7F);
            if (id == item && index != 0)
                indices.push_back(index);
        }
        // True even when no index was collected, which ends the caller's search; on false, indices
        // is unchanged.
        if (id == item)
            return true;
    }
    return false;
}

} // namespace

bool isHeifFamily(const unsigned char* head, std::size_t size)
{
    // A head may end inside the file's first box: only its own length is checked here.
    if (size < 16 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return false;
    std::size_t ftypSize = be32(head);
    if (ftypSize < 16)
        return false;
    if (ftypSize > size)
        ftypSize = size;
    if (heifBrand(head + 8))
        return true;
    // Bytes 12 to 15 hold the minor version, so compatible brands start at 16; a box of 24 bytes
    // has them at 16 and 20.
    for (std::size_t at = 16; at + 4 <= ftypSize; at += 4)
        if (heifBrand(head + at))
            return true;
    return false;
}

bool primarySizeOfMeta(const unsigned char* meta, std::size_t size, Size& out)
{
    if (size < 4)
        return false;
    bool havePrimary = false;
    std::uint32_t primary = 0;
    const unsigned char* ipco = nullptr;
    std::size_t ipcoSize = 0;
    std::vector<std::uint16_t> indices;
    // Kept until the walk is over, because 'pitm' may come after 'iprp' and the item number is
    // needed first.
    std::vector<std::pair<const unsigned char*, std::size_t>> ipmas;

    Boxes children(meta + 4, size - 4);
    Box box;
    while (children.next(box)) {
        if (is(box, "pitm") && box.bodySize >= 4) {
            // Version 0 stores a two-byte item number, later versions four bytes, both after the
            // version and flags.
            if (box.body[0] == 0 && box.bodySize >= 6) {
                primary = be16(box.body + 4);
                havePrimary = true;
            } else if (box.body[0] != 0 && box.bodySize >= 8) {
                primary = be32(box.body + 4);
                havePrimary = true;
            }
        } else if (is(box, "iprp")) {
            Boxes inner(box.body, box.bodySize);
            Box part;
            while (inner.next(part)) {
                if (is(part, "ipco") && !ipco) {
                    ipco = part.body;
                    ipcoSize = part.bodySize;
                } else if (is(part, "ipma")) {
                    ipmas.emplace_back(part.body, part.bodySize);
                }
            }
        }
    }
    if (!havePrimary || !ipco)
        return false;
    for (const auto& ipma : ipmas)
        if (findAssociation(ipma.first, ipma.second, primary, indices))
            break;
    for (std::uint16_t index : indices) {
        // Boxes moves only forward, so the count restarts at the first property for each index. n
        // stops at index, at most 0x7FFF, before it could wrap.
        Boxes properties(ipco, ipcoSize);
        Box property;
        std::uint16_t n = 0;
        bool found = false;
        while (properties.next(property))
            if (++n == index) {
                found = true;
                break;
            }
        // found is tested first because property may be unfilled. Other kinds of property are
        // passed over; 12 bytes cover version and flags, width and height.
        if (!found || !is(property, "ispe") || property.bodySize < 12)
            continue;
        const std::uint32_t width = be32(property.body + 4);
        const std::uint32_t height = be32(property.body + 8);
        if (width == 0 || height == 0)
            continue;
        out.width = width;
        out.height = height;
        return true;
    }
    return false;
}

bool readPrimarySize(const std::string& hostPath, Size& out)
{
    std::ifstream file(hostPath, std::ios_base::in | std::ios_base::binary);
    if (!file)
        return false;
    unsigned char head[64];
    // A file shorter than head fails the read but still counts if it gave 16 bytes.
    if (!file.read(reinterpret_cast<char*>(head), sizeof head) && file.gcount() < 16)
        return false;
    if (!isHeifFamily(head, static_cast<std::size_t>(file.gcount())))
        return false;
    // A short read leaves the fail bit set, which would make the seek below fail.
    file.clear();
    std::uint64_t at = 0;
    for (int boxes = 0; boxes < 64; ++boxes) {
        unsigned char header[16];
        if (!file.seekg(static_cast<std::streamoff>(at)) || !file.read(reinterpret_cast<char*>(header), 8))
            return false;
        std::uint64_t boxSize = be32(header);
        std::uint64_t headerSize = 8;
        if (boxSize == 1) {
            if (!file.read(reinterpret_cast<char*>(header + 8), 8))
                return false;
            boxSize = (std::uint64_t(be32(header + 8)) << 32) | be32(header + 12);
            headerSize = 16;
        }
        if (boxSize == 0 && std::memcmp(header + 4, "meta", 4) != 0)
            return false; // the last box, and not the one looked for
        if (boxSize != 0 && boxSize < headerSize)
            return false;
        if (std::memcmp(header + 4, "meta", 4) == 0) {
            // For size 0 this wraps and is replaced just below.
            std::uint64_t bodySize = boxSize - headerSize;
            if (boxSize == 0)
                bodySize = MAX_META_BYTES; // to the end of the file: what is there
            if (bodySize > MAX_META_BYTES)
                return false;
            std::vector<unsigned char> body(static_cast<std::size_t>(bodySize));
            file.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()));
            const auto got = static_cast<std::size_t>(file.gcount());
            // A box of stated size must be there in full; one running to the end of the file may
            // be shorter, so got, not body.size(), is passed on.
            if (boxSize != 0 && got != body.size())
                return false;
            return primarySizeOfMeta(body.data(), got, out);
        }
        at += boxSize;
    }
    return false;
}

} // namespace isobmff
