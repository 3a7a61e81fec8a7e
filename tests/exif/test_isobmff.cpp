// The HEIF-family size reader over files built box by box: the primary item's 'ispe' among other
// items and properties, the box sizes of the format (0: to the end, 1: 64 bits), lengths that do
// not fit what holds them, its bounds on the 'meta' box and on the boxes walked, and every form
// of 'ipma'.
#include <cstdint>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "exif/isobmff.h"

// Makes std::string known to Qt's meta-type system, so that it can be the type of a test data
// column. The macro has to stand outside the namespaces.
Q_DECLARE_METATYPE(std::string)

namespace {

// Big-endian, as the format stores its numbers. Bits above the low 16 are dropped, so an item id
// over 65535 needs u32: 70000 (0x11170) would come out as 0x1170. The braces build the string from
// a list of characters, which keeps zero bytes.
std::string u16(std::uint32_t v)
{
    return {char(v >> 8), char(v)};
}

// Four bytes, the highest first: 1596 is 0x63C and gives 00 00 06 3C.
std::string u32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string u64(std::uint64_t v)
{
    return u32(std::uint32_t(v >> 32)) + u32(std::uint32_t(v));
}

// A box with a 32-bit size.
std::string box(const char* type, const std::string& body)
{
    // The size counts the header too, 4 bytes of size and 4 of type, so an empty box is 8 bytes
    // long and says 8. The type must be four characters, as it is appended without padding.
    return u32(std::uint32_t(8 + body.size())) + type + body;
}

// A box with the 64-bit size (size field 1).
std::string box64(const char* type, const std::string& body)
{
    // Here the header is 16 bytes: the 32-bit field holding 1, the type, then the real size in 64
    // bits, which counts all 16.
    return u32(1) + type + u64(16 + body.size()) + body;
}

// A box whose size field is 0: it runs to the end of what holds it.
std::string boxToEnd(const char* type, const std::string& body)
{
    // The builder writes no length at all, so what the box covers depends on where it is placed:
    // siblings put after it become part of its body.
    return u32(0) + type + body;
}

// A box whose size field says what is given, whatever the body holds.
std::string boxSized(const char* type, std::uint32_t size, const std::string& body)
{
    // The size is meant to include the 8 header bytes, as in box(); a value other than 8 plus the
    // body's length makes the box lie about its end.
    return u32(size) + type + body;
}

std::string versionFlags(unsigned version, std::uint32_t flags)
{
    // One byte of version and three of flags: substr(1) drops the highest byte of the 32-bit
    // flags, so version 0 with flags 0x000101 gives 00 00 01 01.
    return std::string(1, char(version)) + u32(flags).substr(1);
}

std::string fullBox(const char* type, unsigned version, std::uint32_t flags, const std::string& body)
{
    return box(type, versionFlags(version, flags) + body);
}

std::string ftyp(const char* major = "heic", const std::string& compatible = "mif1heic")
{
    // Major brand, a minor version of 0, then the compatible brands run together, four characters
    // each. The defaults make a box of 24 bytes; an empty list leaves the 16 bytes of the fixed
    // part.
    return box("ftyp", std::string(major) + u32(0) + compatible);
}

std::string ispe(std::uint32_t width, std::uint32_t height)
{
    // 20 bytes in all: 8 of header, 4 of version and flags, 4 for each side. The rows that give a
    // wrong size count on this length.
    return fullBox("ispe", 0, 0, u32(width) + u32(height));
}

std::string pitm(std::uint32_t item, unsigned version = 0)
{
    // Version 0 stores the item id in 16 bits, other versions in 32, so an id over 65535 must come
    // with version 1.
    return fullBox("pitm", version, 0, version == 0 ? u16(item) : u32(item));
}

std::string hdlr()
{
    // The last field is an empty name, which is a single zero byte. It is built by count, because
    // appending the literal "" would add nothing.
    return fullBox("hdlr", 0, 0, u32(0) + "pict" + u32(0) + u32(0) + u32(0) + std::string(1, '\0'));
}

// A property that is not 'ispe'.
std::string hvcC()
{
    // The 23 bytes are filler. The box matters by its type and its place: put first in 'ipco' it
    // takes index 1 and moves the 'ispe' after it to index 2.
    return box("hvcC", std::string(23, '\x01'));
}

// One item's entry in 'ipma': the property indices (1-based; 0x80 or 0x8000 marks one essential).
struct Association {
    // Written in 16 bits by ipma() for version 0 and in 32 bits otherwise.
    std::uint32_t item;
    // Only the low byte of each is written unless flag 1 is set, so 0x8002 needs that flag to keep
    // its mark.
    std::vector<std::uint16_t> indices;
};

// Item 1 with indices 0x81 and 2 becomes 00 00 00 01, 00 01, 02, 81 02: entry count, item id,
// association count, indices. The entry count is taken from the list, so rows that need a false
// count or a cut entry build the box by hand with fullBox().
std::string ipma(const std::vector<Association>& entries, unsigned version = 0, std::uint32_t flags = 0)
{
    std::string body = u32(std::uint32_t(entries.size()));
    for (const Association& a : entries) {
        body += version == 0 ? u16(a.item) : u32(a.item);
        // The count is a single byte, so an entry can hold at most 255 indices.
        body += char(a.indices.size());
        for (std::uint16_t index : a.indices)
            body += (flags & 1) ? u16(index) : std::string(1, char(index));
    }
    return fullBox("ipma", version, flags, body);
}

std::string iprp(const std::string& properties, const std::string& associations)
{
    // The associations follow 'ipco' as they are given, so a caller can pass several 'ipma' boxes
    // in a row.
    return box("iprp", box("ipco", properties) + associations);
}

// The body of a 'meta' box (version and flags first) of a picture whose primary item 1 has
// ispe 1596 x 1064 as its second property, after its decoder configuration.
std::string metaBody(const std::string& children)
{
    // These bytes without the 'meta' header are also what isobmff::primarySizeOfMeta() takes, so
    // the tests use them both inside a file and alone.
    return versionFlags(0, 0) + children;
}

std::string goodChildren()
{
    // Index 0x81 is property 1 with the essential mark, index 2 is the 'ispe'. The 'iprp' stays
    // last and its final byte is that index 2: everyTruncation() relies on it, since any cut then
    // takes away something the answer needs.
    return hdlr() + pitm(1) + iprp(hvcC() + ispe(1596, 1064), ipma({{1, {0x81, 2}}}));
}

std::string goodMeta()
{
    return box("meta", metaBody(goodChildren()));
}

std::string file(const std::string& meta, const std::string& before = {}, const std::string& after = {})
{
    // 'before' goes between 'ftyp' and 'meta', so that 'ftyp' stays the first box whatever a row
    // puts in front of the 'meta'.
    return ftyp() + before + meta + after;
}

std::string mdat()
{
    return box("mdat", std::string(1000, '\x5A'));
}

// n empty 'free' boxes.
std::string frees(int n)
{
    // Each is a bare header of 8 bytes, so many boxes cost little room: 20000 of them take 160000
    // bytes.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += box("free", {});
    return out;
}

// A box nested depth times in itself around inner.
std::string nested(const char* type, int depth, const std::string& inner)
{
    // Built from the inside out, so each size covers all the boxes within it. With an empty inner
    // string and depth 5000 the result is one outer box of 40000 bytes.
    std::string out = inner;
    for (int i = 0; i < depth; ++i)
        out = box(type, out);
    return out;
}

// Folds the result flag and the size into one string, so a single text column can expect either a
// size or a refusal, and a failure prints what was read.
QString sizeText(bool found, const isobmff::Size& size)
{
    return found ? QStringLiteral("%1x%2").arg(size.width).arg(size.height) : QStringLiteral("none");
}

} // namespace

// Qt Test pairs each test with the function of the same name ending in _data and runs it once per
// row. readsFile() and everyTruncation() go through files on disk, readsMetaBody() and brands()
// hand bytes straight to the lower-level functions.
class TestIsobmff : public QObject {
    Q_OBJECT

private slots:
    // Runs before the tests; if it fails, Qt Test runs none of them, so write() can count on the
    // folder.
    void initTestCase() { QVERIFY(dir_.isValid()); }
    void readsFile_data();
    void readsFile();
    void everyTruncation_data();
    void everyTruncation();
    void readsMetaBody_data();
    void readsMetaBody();
    void brands_data();
    void brands();

private:
    // Deleted with its contents when the test object goes away.
    QTemporaryDir dir_;
    // Counts the files written without a name, which become 1.heic, 2.heic and so on, so rows do
    // not overwrite each other.
    int files_ = 0;

    // Writes bytes to a file of the test's folder (a new one unless a name is given).
    std::string write(const std::string& bytes, const QString& name = {})
    {
        // An empty result means the file could not be written in full. A given name is truncated
        // and written anew, which lets a loop over many contents reuse one file.
        const QString path = dir_.filePath(name.isEmpty() ? QString::number(++files_) + ".heic" : name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            return {};
        // Flushes the buffered bytes to disk, so the reader, which opens the file by its path,
        // sees all of them.
        f.close();
        return QFile::encodeName(path).toStdString();
    }
};

void TestIsobmff::readsFile_data()
{
    QTest::addColumn<std::string>("bytes");
    QTest::addColumn<QString>("expected");

    // Two properties: index 1 is no 'ispe', index 2 is the one of 1596 x 1064. Rows using it get a
    // size only through index 2.
    const std::string ipco2 = hvcC() + ispe(1596, 1064);
    QTest::newRow("the primary item's ispe") << file(goodMeta()) << "1596x1064";
    QTest::newRow("meta after the picture data") << file(goodMeta(), mdat()) << "1596x1064";
    // Item 2 owns the first 'ispe' and item 1, the primary, the second. Taking the first 'ispe'
    // found, or the first 'ipma' entry, would give 4000x3000.
    QTest::newRow("another item's ispe listed first")
        << file(box("meta", metaBody(pitm(1) +
                                     iprp(ispe(4000, 3000) + ispe(1596, 1064), ipma({{2, {1}}, {1, {2}}})))))
        << "1596x1064";
    QTest::newRow("the primary item in a second ipma")
        << file(box("meta", metaBody(pitm(7) + box("iprp", box("ipco", ispe(4000, 3000) + ispe(1596, 1064)) +
                                                               ipma({{2, {1}}}) + ipma({{7, {2}}})))))
        << "1596x1064";
    // With no primary item named, the only item in 'ipma' is not taken in its place.
    QTest::newRow("no pitm") << file(box("meta", metaBody(iprp(ipco2, ipma({{1, {2}}}))))) << "none";
    // One byte is left for an item id that needs two in version 0.
    QTest::newRow("pitm too short") << file(box("meta",
                                                metaBody(fullBox("pitm", 0, 0, std::string(1, '\x01')) +
                                                         iprp(ipco2, ipma({{1, {2}}})))))
                                    << "none";
    // 70000 does not fit 16 bits, so both boxes must be read in their 32-bit form for the ids to
    // match.
    QTest::newRow("pitm version 1, a 32-bit item id")
        << file(box("meta", metaBody(pitm(70000, 1) + iprp(ipco2, ipma({{70000, {2}}}, 1))))) << "1596x1064";
    QTest::newRow("the primary item without associations")
        << file(box("meta", metaBody(pitm(1) + iprp(ispe(4000, 3000), ipma({{2, {1}}}))))) << "none";
    QTest::newRow("only another item has an ispe")
        << file(box("meta", metaBody(pitm(1) + iprp(hvcC() + ispe(4000, 3000), ipma({{1, {1}}, {2, {2}}})))))
        << "none";
    QTest::newRow("no ipco") << file(box("meta", metaBody(pitm(1) + box("iprp", ipma({{1, {1}}})))))
                             << "none";
    // A zero side rules out that one property, not the item: the search goes on to the next
    // association.
    QTest::newRow("ispe with a zero side, then a good one")
        << file(box("meta", metaBody(pitm(1) + iprp(ispe(0, 1064) + ispe(1596, 1064), ipma({{1, {1, 2}}})))))
        << "1596x1064";
    QTest::newRow("only an ispe with a zero side")
        << file(box("meta", metaBody(pitm(1) + iprp(ispe(1596, 0), ipma({{1, {1}}}))))) << "none";
    QTest::newRow("ispe too short")
        << file(box("meta", metaBody(pitm(1) + iprp(fullBox("ispe", 0, 0, u32(1596)), ipma({{1, {1}}})))))
        << "none";

    // Property indices out of range or pointing elsewhere.
    QTest::newRow("ipma index beyond ipco")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2, ipma({{1, {3}}}))))) << "none";
    // 0x7F is the largest index one byte can carry beside the essential bit.
    QTest::newRow("ipma index 127 of 2 properties")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2, ipma({{1, {0x7F}}}))))) << "none";
    QTest::newRow("ipma index 32767 of 2 properties, 2-byte indices")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2, ipma({{1, {0x7FFF}}}, 0, 1))))) << "none";
    QTest::newRow("ipma index out of range, then a good one")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2, ipma({{1, {9, 2}}}))))) << "1596x1064";
    // Indices start at 1. The 'ispe' is the only property here, so treating 0 as the first one
    // would show as 1596x1064.
    QTest::newRow("ipma index 0 (no property)")
        << file(box("meta", metaBody(pitm(1) + iprp(ispe(1596, 1064), ipma({{1, {0}}}))))) << "none";
    QTest::newRow("ipma index of a property that is no ispe")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2, ipma({{1, {1}}}))))) << "none";
    // The count of 1000 is not a reason to refuse by itself: item 1 with one association, index 2,
    // is read whole before the box runs out.
    QTest::newRow("ipma entry count beyond its box, the primary's entry whole")
        << file(box("meta",
                    metaBody(pitm(1) + iprp(ipco2, fullBox("ipma", 0, 0, u32(1000) + u16(1) + "\x01\x02")))))
        << "1596x1064";
    QTest::newRow("ipma entry count beyond its box, the primary's entry not there")
        << file(box("meta",
                    metaBody(pitm(1) + iprp(ipco2, fullBox("ipma", 0, 0, u32(1000) + u16(2) + "\x01\x02")))))
        << "none";
    // Version 1 needs four bytes for the item id and only two follow the entry count.
    QTest::newRow("ipma item id cut")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2, fullBox("ipma", 1, 0, u32(1) + u16(0))))))
        << "none";
    // The entry claims five associations and holds one. That one is the right index, yet the
    // expected answer is none, since the entry as a whole does not fit.
    QTest::newRow("ipma association count beyond its box")
        << file(box("meta",
                    metaBody(pitm(1) + iprp(ipco2, fullBox("ipma", 0, 0, u32(1) + u16(1) + "\x05\x02")))))
        << "none";

    // The forms of ipma: version 0 or 1 (16- or 32-bit item ids), flag 1 (2-byte indices).
    for (unsigned version : {0u, 1u})
        for (std::uint32_t flags : {0u, 1u}) {
            // The mark is the top bit of the index in either width, bit 15 or bit 7; the remaining
            // bits are index 2.
            const std::uint16_t essential = flags & 1 ? 0x8002 : 0x82;
            const std::string name =
                "ipma version " + std::to_string(version) + " flags " + std::to_string(flags);
            QTest::newRow((name + ", index 2").c_str())
                << file(box("meta",
                            metaBody(pitm(1) + iprp(ipco2, ipma({{2, {1}}, {1, {2}}}, version, flags)))))
                << "1596x1064";
            QTest::newRow((name + ", index 2 essential").c_str())
                << file(box("meta",
                            metaBody(pitm(1) + iprp(ipco2, ipma({{1, {1, essential}}}, version, flags)))))
                << "1596x1064";
        }
    // Only the lowest flag bit chooses the width: 0x000101 has it set and means 2-byte indices,
    // 0x000100 in the next row has it clear and means 1-byte ones. Testing the flags for non-zero
    // would misread that next row.
    QTest::newRow("ipma flag 1 among other flags")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2, ipma({{1, {2}}}, 0, 0x000101))))) << "1596x1064";
    QTest::newRow("ipma without flag 1 but other flags")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2, ipma({{1, {2}}}, 0, 0x000100))))) << "1596x1064";
    // The four bytes 00 01 01 02 are taken as the item id 65794, which is not the primary's, and
    // nothing is left for the association count.
    QTest::newRow("ipma version 1 with a 16-bit item id")
        << file(box("meta",
                    metaBody(pitm(1) + iprp(ipco2, fullBox("ipma", 1, 0, u32(1) + u16(1) + "\x01\x02")))))
        << "none";
    {
        // The ispe as property 200: only 2-byte indices reach it.
        std::string many;
        for (int i = 0; i < 199; ++i)
            many += hvcC();
        many += ispe(1596, 1064);
        QTest::newRow("ispe as property 200, 2-byte indices")
            << file(box("meta", metaBody(pitm(1) + iprp(many, ipma({{1, {200}}}, 0, 1))))) << "1596x1064";
        // 200 is 0xC8, which in one byte is the mark 0x80 plus 72. Property 72 is one of the 199
        // fillers, so no size is found.
        QTest::newRow("ispe as property 200, 1-byte index 200 is 72 with the essential bit")
            << file(box("meta", metaBody(pitm(1) + iprp(many, ipma({{1, {200}}}))))) << "none";
    }

    // Box sizes 0 and 1.
    QTest::newRow("meta of size 0, to the end of the file")
        << file(boxToEnd("meta", metaBody(goodChildren()))) << "1596x1064";
    // The 'mdat' covers everything up to the end of the file, the 'meta' included, so there is no
    // top-level 'meta' to find.
    QTest::newRow("a box of size 0 before meta")
        << file(goodMeta(), boxToEnd("mdat", std::string(100, 'x'))) << "none";
    QTest::newRow("meta with a 64-bit size") << file(box64("meta", metaBody(goodChildren()))) << "1596x1064";
    QTest::newRow("a 64-bit mdat before meta")
        << file(goodMeta(), box64("mdat", std::string(100, 'x'))) << "1596x1064";
    // The fields start 16 bytes into the box instead of 8, so their place must follow from the
    // header's real length.
    QTest::newRow("ispe with a 64-bit size")
        << file(box("meta", metaBody(pitm(1) +
                                     iprp(hvcC() + box64("ispe", versionFlags(0, 0) + u32(1596) + u32(1064)),
                                          ipma({{1, {2}}})))))
        << "1596x1064";
    QTest::newRow("ispe of size 0, to the end of ipco")
        << file(box("meta", metaBody(pitm(1) + iprp(hvcC() + boxToEnd("ispe", versionFlags(0, 0) + u32(1596) +
                                                                                  u32(1064)),
                                                    ipma({{1, {2}}})))))
        << "1596x1064";
    QTest::newRow("iprp of size 0, to the end of meta")
        << file(box("meta", metaBody(pitm(1) + boxToEnd("iprp", box("ipco", ipco2) + ipma({{1, {2}}})))))
        << "1596x1064";
    // The 64-bit header alone is 16 bytes, so a size of 12 would put the end of the box inside its
    // own header.
    QTest::newRow("64-bit size smaller than its header")
        << file(goodMeta(), u32(1) + "mdat" + u64(12) + std::string(100, 'x')) << "none";
    QTest::newRow("32-bit size smaller than its header")
        << file(goodMeta(), boxSized("free", 4, {})) << "none";
    // The box starts at 24, after 'ftyp'. Adding 2^64 - 1 in 64 bits wraps round to 23, so the
    // size must be compared with the room left and not added first.
    QTest::newRow("64-bit size of 2^64 - 1 before meta")
        << file(goodMeta(), u32(1) + "mdat" + u64(~std::uint64_t(0))) << "none";
    // One more than the largest signed 64-bit number: converted to a signed offset it would turn
    // negative.
    QTest::newRow("64-bit size of 2^63 before meta")
        << file(goodMeta(), u32(1) + "mdat" + u64(std::uint64_t(1) << 63)) << "none";

    // Sizes larger than what holds them.
    QTest::newRow("mdat larger than the file")
        << file(goodMeta(), boxSized("mdat", 1u << 30, "xyz")) << "none";
    // The 8-byte header is replaced by one that claims a single byte more than there is; all the
    // contents are whole, and the file is still refused.
    QTest::newRow("meta larger than the file")
        << file(boxSized("meta", std::uint32_t(goodMeta().size() + 1), goodMeta().substr(8))) << "none";
    QTest::newRow("meta of 64-bit size larger than the file")
        << file(u32(1) + "meta" + u64(std::uint64_t(1) << 40) + metaBody(goodChildren())) << "none";
    // The box really has 20 bytes and is the last in 'ipco', so 21 reaches one byte past its
    // parent, into the 'ipma' that follows.
    QTest::newRow("ispe larger than ipco")
        << file(box("meta",
                    metaBody(pitm(1) +
                             iprp(hvcC() + boxSized("ispe", 21, versionFlags(0, 0) + u32(1596) + u32(1064)),
                                  ipma({{1, {2}}})))))
        << "none";
    QTest::newRow("ipco larger than iprp")
        << file(box("meta",
                    metaBody(pitm(1) +
                             box("iprp", boxSized("ipco", std::uint32_t(8 + ipco2.size() + 1000), ipco2) +
                                             ipma({{1, {2}}})))))
        << "none";
    QTest::newRow("iprp larger than meta")
        << file(
               box("meta", metaBody(pitm(1) + boxSized("iprp", 4000, box("ipco", ipco2) + ipma({{1, {2}}})))))
        << "none";

    // The bound on the meta box.
    {
        const std::string children = goodChildren();
        // The 4 bytes are version and flags, so 4 + children + room is exactly the bound. The
        // bound must leave at least 8 bytes of room, or the unsigned lengths of the padding would
        // wrap.
        const std::size_t room = isobmff::MAX_META_BYTES - 4 - children.size(); // body at the bound
        // Less 8 for the box's own header, so that the whole box fills the room; the other padding
        // is one byte longer.
        const std::string padAtBound = box("free", std::string(room - 8, '\0'));
        const std::string padAbove = box("free", std::string(room - 7, '\0'));
        QTest::newRow("meta body at its bound")
            << file(box("meta", metaBody(children + padAtBound))) << "1596x1064";
        QTest::newRow("meta body one byte above its bound")
            << file(box("meta", metaBody(children + padAbove))) << "none";
        // A stated size above the bound is refused, while a box running to the end is read up to
        // the bound. The children come first and only the padding crosses it.
        QTest::newRow("meta of size 0 beyond its bound: what lies within")
            << file(boxToEnd("meta", metaBody(children + padAbove))) << "1596x1064";
        // The padding now pushes the children back by room + 1 bytes, so the 'iprp' ends one byte
        // past the bound.
        QTest::newRow("meta of size 0 beyond its bound: the iprp beyond it")
            << file(boxToEnd("meta", metaBody(padAbove + children))) << "none";
    }

    // The bound on the boxes walked to meta: 64 of them, meta the last.
    QTest::newRow("meta as the 64th top-level box") << file(goodMeta(), frees(62)) << "1596x1064";
    // 'ftyp' counts as well: 1 + 62 + 'meta' makes 64 in the row above, and with 63 'free' boxes
    // 'meta' comes one too late.
    QTest::newRow("meta as the 65th top-level box") << file(goodMeta(), frees(63)) << "none";
    // The limit of 64 does not hold for the children of 'meta'; those are bounded by its size in
    // bytes.
    QTest::newRow("many boxes inside meta")
        << file(box("meta", metaBody(frees(20000) + goodChildren()))) << "1596x1064";
    QTest::newRow("many properties after the ispe")
        << file(box("meta", metaBody(pitm(1) + iprp(ipco2 + frees(20000), ipma({{1, {2}}}))))) << "1596x1064";

    // Nesting: only meta at the top, iprp in meta and ipco in iprp are looked into.
    QTest::newRow("meta inside another box") << file(box("moov", goodMeta())) << "none";
    QTest::newRow("iprp nested in iprp")
        << file(box("meta", metaBody(pitm(1) + box("iprp", iprp(ipco2, ipma({{1, {2}}})))))) << "none";
    // Both towers are stepped over by the size of their outermost box, so depth costs nothing. A
    // reader descending into every box would go 5000 levels down.
    QTest::newRow("deeply nested boxes beside the good ones")
        << file(box("meta", metaBody(nested("dinf", 5000, {}) + goodChildren())), nested("moov", 5000, {}))
        << "1596x1064";

    // Not a file of the family.
    QTest::newRow("mp4 brand") << ftyp("isom", "mp42") + goodMeta() << "none";
    QTest::newRow("no ftyp first") << goodMeta() + ftyp() << "none";
    QTest::newRow("empty file") << std::string() << "none";
    QTest::newRow("ftyp alone") << ftyp() << "none";
}

void TestIsobmff::readsFile()
{
    QFETCH(std::string, bytes);
    QFETCH(QString, expected);
    const std::string path = write(bytes);
    // Without this check a failed write would pass unnoticed in the rows that expect none.
    QVERIFY(!path.empty());
    isobmff::Size size;
    const bool found = isobmff::readPrimarySize(path, size);
    QCOMPARE(sizeText(found, size), expected);
    if (!found)
        QVERIFY(size.width == 0 && size.height == 0); // untouched
}

// Each row keeps an index to the 'ispe' as the last bytes of the body, which is what makes every
// shorter prefix incomplete. 'large' chooses the 64-bit header for 'meta'.
void TestIsobmff::everyTruncation_data()
{
    QTest::addColumn<std::string>("body"); // of the meta box
    QTest::addColumn<std::string>("before");
    QTest::addColumn<bool>("large");
    const std::string body = metaBody(goodChildren());
    QTest::newRow("plain") << body << std::string() << false;
    QTest::newRow("64-bit meta") << body << std::string() << true;
    QTest::newRow("after picture data") << body << mdat() << false;
    QTest::newRow("ipma version 1 flags 1, pitm version 1")
        << metaBody(pitm(1, 1) + iprp(hvcC() + ispe(1596, 1064), ipma({{1, {2}}}, 1, 1))) << std::string()
        << false;
}

// A file cut anywhere, and its meta box's body cut anywhere, gives no size: the picture's
// properties are the last bytes of each.
void TestIsobmff::everyTruncation()
{
    QFETCH(std::string, body);
    QFETCH(std::string, before);
    QFETCH(bool, large);
    const std::string bytes = file(large ? box64("meta", body) : box("meta", body), before);
    isobmff::Size size;
    // The whole file has to give its size first; otherwise the refusals below would prove nothing.
    QVERIFY(isobmff::readPrimarySize(write(bytes), size));
    QCOMPARE(sizeText(true, size), QStringLiteral("1596x1064"));
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        isobmff::Size cut;
        // The fixed name makes each cut replace the one before, so the folder does not fill up
        // with one file per byte.
        if (isobmff::readPrimarySize(write(bytes.substr(0, n), "cut.heic"), cut))
            QFAIL(qPrintable(
                QStringLiteral("the file cut to %1 bytes gave %2").arg(n).arg(sizeText(true, cut))));
    }
    // Cutting the body alone gets past the size check of the 'meta' box, which stops the cut files
    // early, and reaches the checks on the boxes inside.
    for (std::size_t n = 0; n < body.size(); ++n) {
        // A copy of its own, so that a read beyond n shows under the sanitizer.
        const std::vector<unsigned char> cut(body.begin(), body.begin() + std::ptrdiff_t(n));
        isobmff::Size got;
        if (isobmff::primarySizeOfMeta(cut.data(), cut.size(), got))
            QFAIL(qPrintable(QStringLiteral("the meta body cut to %1 bytes gave a size").arg(n)));
    }
}

void TestIsobmff::readsMetaBody_data()
{
    QTest::addColumn<std::string>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("good") << metaBody(goodChildren()) << "1596x1064";
    QTest::newRow("empty") << std::string() << "none";
    QTest::newRow("version and flags alone") << metaBody({}) << "none";
    // The 'free' box takes in the 'iprp' after it, so the primary item is known but has no
    // properties.
    QTest::newRow("a child of size 0 running over the rest")
        << metaBody(pitm(1) + boxToEnd("free", goodChildren())) << "none";
    QTest::newRow("pitm cut, the last box") << metaBody(iprp(hvcC() + ispe(1596, 1064), ipma({{1, {2}}})) +
                                                        fullBox("pitm", 0, 0, std::string(1, '\0')))
                                            << "none";
    // Three bytes of the four that a version 1 id needs.
    QTest::newRow("pitm version 1 cut, the last box")
        << metaBody(iprp(hvcC() + ispe(1596, 1064), ipma({{1, {2}}})) + fullBox("pitm", 1, 0, u16(0) + '\0'))
        << "none";
    // The counterpart of the two rows above: the same order with a whole 'pitm' is read, so they
    // fail for the cut and not because 'pitm' comes after 'iprp'.
    QTest::newRow("pitm the last box")
        << metaBody(iprp(hvcC() + ispe(1596, 1064), ipma({{1, {2}}})) + pitm(1)) << "1596x1064";
    QTest::newRow("a 64-bit child larger than the body")
        << metaBody(u32(1) + "free" + u64(1u << 20) + goodChildren()) << "none";
}

void TestIsobmff::readsMetaBody()
{
    QFETCH(std::string, body);
    QFETCH(QString, expected);
    const std::vector<unsigned char> bytes(body.begin(), body.end());
    isobmff::Size size;
    const bool found = isobmff::primarySizeOfMeta(bytes.data(), bytes.size(), size);
    QCOMPARE(sizeText(found, size), expected);
}

void TestIsobmff::brands_data()
{
    QTest::addColumn<std::string>("head");
    QTest::addColumn<bool>("heif");
    QTest::newRow("major heic") << ftyp("heic", "") << true;
    QTest::newRow("major mif1") << ftyp("mif1", "") << true;
    QTest::newRow("major avif") << ftyp("avif", "") << true;
    QTest::newRow("heic compatible only") << ftyp("isom", "mp41heic") << true;
    QTest::newRow("mp4") << ftyp("isom", "mp41mp42") << false;
    // Size 20 covers the major brand, the minor version and "mp41"; the "heic" after it belongs to
    // whatever comes next.
    QTest::newRow("brand beyond the ftyp's own size")
        << boxSized("ftyp", 20, std::string("isom") + u32(0) + "mp41" + "heic") << false;
    // The box says 28 bytes and 24 are given, which still include "heic". Unlike for 'meta', a box
    // longer than the buffer is accepted, as the input is only the head of a file.
    QTest::newRow("ftyp cut in the head: the brands there")
        << ftyp("isom", "mp41heicmif1").substr(0, 24) << true;
    // The major brand and minor version need 16 bytes with the header, so a stated 12 is refused
    // although the brand itself would match.
    QTest::newRow("ftyp smaller than its fields")
        << boxSized("ftyp", 12, std::string("heic") + u32(0)) << false;
    QTest::newRow("not ftyp") << box("free", std::string("heic") + u32(0)) << false;
    QTest::newRow("too short") << ftyp("heic", "").substr(0, 15) << false;
}

void TestIsobmff::brands()
{
    QFETCH(std::string, head);
    QFETCH(bool, heif);
    const std::vector<unsigned char> bytes(head.begin(), head.end());
    QCOMPARE(isobmff::isHeifFamily(bytes.data(), bytes.size()), heif);
}

// Supplies a main() without an application object. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestIsobmff)
#include "test_isobmff.moc"
