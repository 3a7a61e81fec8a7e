// fuzz_exif_seeds EXTRACT_DIR PARSE_DIR [JPEG...]
// Writes the seed corpora of the fuzzers: every JPEG given, as it is, into EXTRACT_DIR
// and its EXIF block into PARSE_DIR; then the blocks and heads the unit tests build, in both
// byte orders, among them heads whose block ends around the scan's first read of 16 KiB (and
// around 64 KiB, where it ended before), and files with frame headers before and after it.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "exif/blockbuilder.h"
#include "exif/exif.h"
#include "support/filebytes.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Texts are built with explicit lengths because a plain literal would end at its first NUL. The
// sizes are mixed so that both ways of reading an entry are used: one SHORT fits into the entry
// itself, three SHORTs (6 bytes) need an offset. The reference "S" and the altitude reference 1
// lead the parser into its sign changes.
std::string builtBlock(exif::Endian order)
{
    using exiftest::Dir;
    return exiftest::BlockBuilder(order)
        .text(Dir::Ifd0, 0x010F, std::string("Canon\0", 6))
        .shorts(Dir::Ifd0, 0x0112, {6})
        .rationals(Dir::Exif, 0x829D, {{28, 10}})
        .shorts(Dir::Exif, 0x8827, {100, 200, 300})
        .text(Dir::Exif, 0x9003, std::string("2024:05:01 12:34:56\0", 20))
        .srationals(Dir::Exif, 0x9204, {{-2, 3}})
        .shorts(Dir::Exif, 0xA002, {4000})
        .longs(Dir::Exif, 0xA003, {3000})
        .add(Dir::Gps, 0x0001, 2, 2, std::string("S\0", 2))
        .rationals(Dir::Gps, 0x0002, {{48, 1}, {30, 1}, {0, 1}})
        .add(Dir::Gps, 0x0005, 1, 1, std::string("\1", 1))
        .rationals(Dir::Gps, 0x0006, {{100, 1}})
        .shorts(Dir::Ifd1, 0x0103, {6})
        .thumbnail(std::string("\xFF\xD8\xFF\xDB\0\x03\0\xFF\xD9", 9))
        .build();
}

// A JPEG head whose APP1 segment starts at headerAt (from the file's first byte): a padding
// APP2 after the APP0 moves it there. Empty when headerAt lies before the place after the APP0.
std::string headWithBlockAt(std::size_t headerAt, const std::string& block)
{
    std::string head = exiftest::SOI + exiftest::segment(0xE0, exiftest::JFIF_BODY);
    if (headerAt != head.size()) {
        if (headerAt < head.size() + 4 || headerAt - head.size() - 4 > 65533) {
            return {};
        }
        head += exiftest::segment(0xE2, std::string(headerAt - head.size() - 4, '\x55'));
    }
    return head + exiftest::segment(0xE1, block);
}

// Heads whose block ends at, or starts around, the end of a first read of FIRST_READ bytes:
// followed by more of the file, ending the file, and cut one byte before the block's end.
bool writeNearFirstRead(const std::string& dir, const std::string& block, const std::string& name,
                        std::size_t FIRST_READ)
{
    const std::size_t total = block.size() + 4;              // APP1 header and block
    std::vector<std::pair<std::string, std::size_t>> places; // name, where the APP1 header starts
    for (const std::size_t end :
         {FIRST_READ - 4, FIRST_READ - 1, FIRST_READ, FIRST_READ + 1, FIRST_READ + 4}) {
        places.emplace_back("end" + std::to_string(end), end - total);
    }
    places.emplace_back("header_ends_first_read", FIRST_READ - 4);
    places.emplace_back("header_across_first_read", FIRST_READ - 2);
    places.emplace_back("mark_across_first_read", FIRST_READ - 7);
    places.emplace_back("starts_after_first_read", FIRST_READ + 10);
    bool ok = true;
    for (const auto& [place, at] : places) {
        const std::string head = headWithBlockAt(at, block);
        if (head.empty()) {
            continue;
        }
        const std::string stem =
            dir + "/near" + std::to_string(FIRST_READ / 1024) + "k_" + name + "_" + place;
        ok = writeFile(stem + "_more.jpg", head + "\xFF\xD9") && ok;
        ok = writeFile(stem + "_fileend.jpg", head) && ok;
        ok = writeFile(stem + "_cut.jpg", head.substr(0, head.size() - 1)) && ok;
    }
    // The longest block there is, from inside the first read to beyond it.
    std::string longest = block;
    longest.resize(65533, '\0');
    const std::string head = headWithBlockAt(1000, longest);
    const std::string stem = dir + "/near" + std::to_string(FIRST_READ / 1024) + "k_" + name;
    ok = writeFile(stem + "_longest_more.jpg", head + "\xFF\xD9") && ok;
    ok = writeFile(stem + "_longest_cut.jpg", head.substr(0, head.size() - 1)) && ok;
    return ok;
}

// The tables, frame header and first scan header of a 40 x 30 baseline JPEG of three components.
std::string frameSegments()
{
    std::string dqt = std::string(1, '\0') + std::string(64, '\1');
    std::string dht =
        std::string(1, '\0') + std::string(1, '\1') + std::string(15, '\0') + std::string(1, '\0');
    const std::string sof("\x08\x00\x1E\x00\x28\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 15);
    const std::string sos("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10);
    return exiftest::segment(0xDB, dqt) + exiftest::segment(0xC0, sof) + exiftest::segment(0xC4, dht) +
           exiftest::segment(0xDA, sos) + std::string("\x12\x34\xFF\xD9", 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s EXTRACT_DIR PARSE_DIR [JPEG...]\n", argv[0]);
        return 2;
    }
    const std::string extractDir = argv[1], parseDir = argv[2];
    bool ok = true;
    int blocks = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string block = exif::extract_exif(std::string(argv[i]));
        ok = writeFile(extractDir + "/" + baseName(argv[i]), readFile(argv[i])) && ok;
        if (!block.empty()) {
            ok = writeFile(parseDir + "/" + baseName(argv[i]) + ".exif", block) && ok;
            ++blocks;
        }
    }
    for (exif::Endian order : {exif::LittleEndian, exif::BigEndian}) {
        const std::string name = order == exif::BigEndian ? "built_mm" : "built_ii";
        const std::string block = builtBlock(order);
        ok = writeFile(parseDir + "/" + name + ".exif", block) && ok;
        const std::string app0 = exiftest::segment(0xE0, exiftest::JFIF_BODY);
        const std::string app1 = exiftest::segment(0xE1, block);
        ok = writeFile(extractDir + "/" + name + "_app1.jpg", exiftest::SOI + app1 + "\xFF\xD9") && ok;
        ok =
            writeFile(extractDir + "/" + name + "_app0_app1.jpg", exiftest::SOI + app0 + app1 + "\xFF\xD9") &&
            ok;
        const std::string icc =
            exiftest::segment(0xE2, std::string("ICC_PROFILE\0\1\1", 14) + std::string(200, '\7'));
        const std::string xmp =
            exiftest::segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
        ok = writeFile(extractDir + "/" + name + "_app0_app2_xmp_app1.jpg",
                       exiftest::SOI + app0 + icc + xmp + app1 + "\xFF\xD9") &&
             ok;
        std::string many;
        for (int s = 0; s < 63; ++s) {
            many += exiftest::segment(0xFE, "c");
        }
        ok = writeFile(extractDir + "/" + name + "_63_comments_app1.jpg",
                       exiftest::SOI + many + app1 + "\xFF\xD9") &&
             ok;
        ok = writeNearFirstRead(extractDir, block, name, 16 * 1024) && ok;
        ok = writeNearFirstRead(extractDir, block, name, 64 * 1024) && ok;
        // Frame headers: right after the block, and after padding that puts them beyond the
        // first read, with a block that names no pixel dimensions and with none at all.
        const std::string noDims =
            exiftest::BlockBuilder(order)
                .text(exiftest::Dir::Exif, 0x9003, std::string("2025:12:24 10:11:12\0", 20))
                .build();
        const std::string pad = exiftest::segment(0xE2, std::string(20000, '\x55'));
        ok = writeFile(extractDir + "/" + name + "_frame.jpg", exiftest::SOI + app0 + frameSegments()) && ok;
        ok = writeFile(extractDir + "/" + name + "_nodims_frame.jpg",
                       exiftest::SOI + app0 + exiftest::segment(0xE1, noDims) + frameSegments()) &&
             ok;
        ok = writeFile(extractDir + "/" + name + "_nodims_pad_frame.jpg",
                       exiftest::SOI + app0 + exiftest::segment(0xE1, noDims) + pad + frameSegments()) &&
             ok;
    }
    std::printf("fuzz seeds: %d files, %d EXIF blocks, plus built blocks\n", argc - 3, blocks);
    return ok ? 0 : 1;
}
