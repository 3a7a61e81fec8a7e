// The EXIF reader: block extraction from the JPEG head, the directory parser, and the real
// camera files of the shared corpus against their reference values.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "exif/blockbuilder.h"
#include "exif/samerecord.h"
#include "exif/exif.h"
#include "support/corpus.h"
#include "support/testsupport.h"
#include "testconfig.h"

// Checks that the JPEG walk finds the EXIF block and that the parser turns it into an exif::Info,
// first on built input and then on corpus files. Data functions build blocks with BlockBuilder or
// wrap them in JPEG segments. The test functions run the extract, locate and parse forms on them
// and compare whole records through differences() or sameRecord(), so a field set by mistake fails
// as surely as one missed. Heap copies of exact size expose reads past the input. Registering
// exif::Info with the meta-type system lets a data row carry an expected record from parse_data()
// to parse().
Q_DECLARE_METATYPE(exif::Info)

using exiftest::BlockBuilder;
using exiftest::Dir;
using exiftest::sameRecord;

namespace {

// The size is passed along because blocks and texts contain NUL bytes; a conversion from a plain C
// string would stop at the first one, which in a block is the byte after "Exif".
QByteArray qbytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Inverse of qbytes(), again with the explicit size so that embedded NULs survive the round trip
// through a test data row.
std::string sbytes(const QByteArray& b)
{
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Makes a text printable for a failure message, so a counted NUL is visible: the six bytes of
// "Canon" and its NUL come out as "Canon\x00" in quotes.
QString shown(const std::string& s)
{
    QString out;
    // Taken as unsigned char, since a byte from 0x80 up could be negative as a plain char and
    // would not give two hex digits.
    for (unsigned char c : s) {
        out += (c >= 0x20 && c < 0x7F) ? QString(QChar(c)) : QString("\\x%1").arg(c, 2, 16, QChar('0'));
    }
    return '"' + out + '"';
}

// The bytes on the heap with nothing after them: a read one past the end is one past the
// allocation, which the address sanitizer reports (a std::string has its terminator and maybe
// more capacity there).
std::unique_ptr<unsigned char[]> exactCopy(const std::string& bytes, std::size_t n)
{
    // The size is exactly n, also when n is 0, where the array has no readable byte at all.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[n]);
    // Copies no more than the string holds. For n above bytes.size() the rest of the buffer would
    // stay uninitialized; the callers here pass at most the size.
    std::memcpy(copy.get(), bytes.data(), std::min(n, bytes.size()));
    return copy;
}

// The tolerance scales with the larger magnitude but never drops below that for 1.0, so values
// under one are compared absolutely: with 1e-9, 0.008 may be off by 1e-9 and not by 8e-12. A NaN
// on either side never counts as near.
bool near(double a, double b, double relative)
{
    return std::fabs(a - b) <= relative * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// Every field that differs, as "name: got X, want Y".
QStringList differences(const exif::Info& got, const exif::Info& want)
{
    // Differences are collected instead of stopping at the first, so one failure message shows
    // everything that went wrong in a record.
    QStringList out;
    // Texts must match byte for byte, the trailing NUL included. All three arguments go into one
    // arg() call, which fills the places in a single pass, so a "%2" or "%3" inside a camera's
    // text is not taken for a placeholder.
    auto text = [&](const char* name, const std::string& g, const std::string& w) {
        if (g != w) {
            out << QString("%1: got %2, want %3").arg(name, shown(g), shown(w));
        }
    };
    // Integer fields come through here too: 32-bit values convert to double exactly, and the
    // tolerance still catches an error of one in the sizes used. For 0x12345678, which is
    // 305419896, it is about 0.31.
    auto number = [&](const char* name, double g, double w) {
        if (!near(g, w, 1e-9)) {
            out << QString("%1: got %2, want %3").arg(name).arg(g, 0, 'g', 12).arg(w, 0, 'g', 12);
        }
    };
    number("ByteOrder", got.ByteOrder, want.ByteOrder);
    text("ImageDescription", got.ImageDescription, want.ImageDescription);
    text("Make", got.Make, want.Make);
    text("Model", got.Model, want.Model);
    number("Orientation", got.Orientation, want.Orientation);
    number("BitsPerSample", got.BitsPerSample, want.BitsPerSample);
    text("Software", got.Software, want.Software);
    text("DateTime", got.DateTime, want.DateTime);
    text("SubSecTimeOriginal", got.SubSecTimeOriginal, want.SubSecTimeOriginal);
    text("Copyright", got.Copyright, want.Copyright);
    number("ExposureTime", got.ExposureTime, want.ExposureTime);
    number("FNumber", got.FNumber, want.FNumber);
    number("ISOSpeedRatings", got.ISOSpeedRatings, want.ISOSpeedRatings);
    text("DateTimeOriginal", got.DateTimeOriginal, want.DateTimeOriginal);
    text("DateTimeDigitized", got.DateTimeDigitized, want.DateTimeDigitized);
    number("ShutterSpeedValue", got.ShutterSpeedValue, want.ShutterSpeedValue);
    number("ApertureValue", got.ApertureValue, want.ApertureValue);
    number("ExposureBiasValue", got.ExposureBiasValue, want.ExposureBiasValue);
    number("SubjectDistance", got.SubjectDistance, want.SubjectDistance);
    number("MeteringMode", got.MeteringMode, want.MeteringMode);
    number("Flash", got.Flash, want.Flash);
    number("FocalLength", got.FocalLength, want.FocalLength);
    number("FocalLengthIn35mmFilm", got.FocalLengthIn35mmFilm, want.FocalLengthIn35mmFilm);
    number("PixelXDimension", got.PixelXDimension, want.PixelXDimension);
    number("PixelYDimension", got.PixelYDimension, want.PixelYDimension);
    number("JPEGInterchangeFormat", got.JPEGInterchangeFormat, want.JPEGInterchangeFormat);
    number("JPEGInterchangeFormatLength", got.JPEGInterchangeFormatLength, want.JPEGInterchangeFormatLength);
    const auto &g = got.Geolocation, &w = want.Geolocation;
    number("Latitude", g.Latitude, w.Latitude);
    number("Longitude", g.Longitude, w.Longitude);
    number("Altitude", g.Altitude, w.Altitude);
    number("AltitudeRef", g.AltitudeRef, w.AltitudeRef);
    // The parts are compared one by one next to the combined angle, because a wrong split into
    // degrees, minutes and seconds could still add up to the right latitude.
    const std::pair<const char*, const exif::Info::Geolocation_t::Coord_t*> parts[] = {
        {"LatitudeParts", &g.LatitudeParts}, {"LongitudeParts", &g.LongitudeParts}};
    // Same order as parts; the loop pairs the two arrays by index.
    const exif::Info::Geolocation_t::Coord_t* wantParts[] = {&w.LatitudeParts, &w.LongitudeParts};
    for (int i = 0; i < 2; ++i) {
        const QString name = parts[i].first;
        // The temporary string behind qPrintable() lives until the end of the full statement,
        // which covers the whole call to number().
        number(qPrintable(name + ".degrees"), parts[i].second->degrees, wantParts[i]->degrees);
        number(qPrintable(name + ".minutes"), parts[i].second->minutes, wantParts[i]->minutes);
        number(qPrintable(name + ".seconds"), parts[i].second->seconds, wantParts[i]->seconds);
        number(qPrintable(name + ".ref"), parts[i].second->ref, wantParts[i]->ref);
    }
    return out;
}

// The two letters are the byte-order mark a TIFF header carries; they tell the two rows of a case
// apart in the test output.
const char* orderName(exif::Endian order)
{
    return order == exif::BigEndian ? "MM" : "II";
}

// A parser case for one byte order: the block, the result and the whole record expected.
struct ParseCase {
    // Starts with the six-byte EXIF mark, followed by the TIFF header. Offsets stored inside count
    // from that header, so block position is offset plus 6.
    std::string block;
    // What parse() must return. A value that cannot be read costs only its field and leaves this
    // true; a broken header, IFD0 or entered sub-directory makes it false.
    bool ok;
    // Compared when ok is false as well: fields decoded before the failure are expected to stay in
    // the record.
    exif::Info want;
};

// The least a record holds once the byte-order mark has been accepted. Cases that fail before that
// point expect a plain empty record instead, which pins down the order of the parser's first
// checks.
exif::Info recordFor(exif::Endian order)
{
    exif::Info info;
    info.ByteOrder = order;
    return info;
}

// The smallest block that parses: 6 bytes of mark, 8 of TIFF header, a 2-byte entry count of zero
// and a 4-byte link, 20 bytes in all. In it the IFD0 offset sits at position 10 and IFD0 itself at
// 14.
std::string minimalBlock(exif::Endian order)
{
    return BlockBuilder(order).build();
}

// Replaces the 32-bit word at block position pos.
std::string patched32(std::string block, std::size_t pos, exif::Endian order, std::uint32_t v)
{
    // Four bytes replace four bytes, so the block keeps its length and the positions behind pos
    // stay valid. A pos beyond the end would throw.
    block.replace(pos, 4, BlockBuilder(order).u32(v));
    return block;
}

// IFD0 with an orientation and a sub-directory pointer (tag) to the block position that
// lies back bytes before the end of the block.
ParseCase pointerFromEnd(exif::Endian order, std::uint16_t tag, std::uint32_t back, bool ok)
{
    // The block's length does not depend on the pointer's value, so a first build with 0 measures
    // it and a second one places the pointer.
    auto build = [&](std::uint32_t v) {
        return BlockBuilder(order).shorts(Dir::Ifd0, 0x0112, {3}).raw(Dir::Ifd0, tag, 4, 1, v).build();
    };
    const auto length = static_cast<std::uint32_t>(build(0).size());
    // The 6 turns a block position into an offset from the TIFF header. With two entries the block
    // has 20 + 2 * 12 = 44 bytes, so back 3 gives offset 35, which is position 41, three bytes
    // before the end.
    ParseCase c{build(length - back - 6), ok, recordFor(order)};
    // IFD0 itself is sound in all these cases, so its orientation is expected even where the
    // sub-directory makes the parse fail.
    c.want.Orientation = 3;
    return c;
}

// Block position of IFD0's link to the next directory.
std::size_t ifd0Link(const std::string& block, exif::Endian order)
{
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    // Read from the header and not assumed: an IFD0 offset of 8 gives position 14.
    const std::size_t ifd0 = 6 + exif::to_uint32(p + 10, order);
    // The link follows the 2-byte count and 12 bytes per entry; with one entry it lies at 14 + 2 +
    // 12 = 28.
    return ifd0 + 2 + 12 * exif::to_uint16(p + ifd0, order);
}

// A stand-in for a thumbnail JPEG; the parser never looks inside it.
const std::string THUMB("\xFF\xD8\xFF\xDB thumbnail \xFF\xD9", 16);

// The record of a block built with THUMB as its thumbnail (which ends the block).
ParseCase withThumb(exif::Endian o, const std::string& block)
{
    ParseCase c{block, true, recordFor(o)};
    // The thumbnail's first byte as an offset from the TIFF header, found by counting back from
    // the block's end. It holds only while nothing follows THUMB.
    c.want.JPEGInterchangeFormat = static_cast<std::uint32_t>(block.size() - THUMB.size() - 6);
    c.want.JPEGInterchangeFormatLength = static_cast<std::uint32_t>(THUMB.size());
    return c;
}

using CaseMaker = std::function<ParseCase(exif::Endian)>;

// The table of parser cases, built on the first call and kept for the program's life, so the
// returned reference stays valid. Each entry is a maker and not a finished block, which lets
// parse_data() run it in both byte orders and bothByteOrdersAlike() set the two results side by
// side.
const std::vector<std::pair<const char*, CaseMaker>>& parseCases()
{
    static const std::vector<std::pair<const char*, CaseMaker>> cases = {
        {"empty block",
         [](exif::Endian) {
             return ParseCase{{}, false, {}};
         }},
        {"13 bytes",
         [](exif::Endian o) {
             // One byte short of the mark and TIFF header, 6 + 8 = 14. The byte-order mark is
             // already inside these 13 bytes, yet the expected record is empty: the length is
             // checked before anything is stored.
             return ParseCase{minimalBlock(o).substr(0, 13), false, {}};
         }},
        {"minimal 20 bytes",
         [](exif::Endian o) {
             return ParseCase{minimalBlock(o), true, recordFor(o)};
         }},
        {"minimal cut to 19 bytes",
         [](exif::Endian o) {
             // Only the last byte of IFD0's link is gone. That fails the parse, but the byte order
             // has been recorded by then.
             return ParseCase{minimalBlock(o).substr(0, 19), false, recordFor(o)};
         }},
        {"XMP instead of EXIF",
         [](exif::Endian) {
             // The explicit length of 41 keeps the NUL in the middle and the text behind it.
             return ParseCase{std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41), false, {}};
         }},
        {"one NUL after Exif",
         [](exif::Endian o) {
             // Dropping the second NUL shifts all that follows by one; the NUL added at the end
             // restores the 20 bytes, so the case fails for its mark and not for its length.
             return ParseCase{minimalBlock(o).erase(5, 1) + '\0', false, {}};
         }},
        {"mixed byte-order mark",
         [](exif::Endian o) {
             std::string b = minimalBlock(o);
             // Gives "IM" or "MI". Both letters have to agree, so a parser that looked at the
             // first one only would accept this block.
             b[7] = b[6] == 'I' ? 'M' : 'I';
             return ParseCase{b, false, {}};
         }},
        {"43 instead of 42",
         [](exif::Endian o) {
             std::string b = minimalBlock(o);
             // Position 8 holds the TIFF header's number 42, right after the byte-order mark. The
             // record expected below has its byte order set, since that mark has to be read first
             // to decode this number.
             b.replace(8, 2, BlockBuilder(o).u16(43));
             return ParseCase{b, false, recordFor(o)};
         }},
        {"IFD0 beyond the block",
         [](exif::Endian o) {
             // Offset 15 is block position 21, one past the end position of the 20-byte block.
             return ParseCase{patched32(minimalBlock(o), 10, o, 15), false, recordFor(o)};
         }},
        {"IFD0 count is the last byte",
         [](exif::Endian o) {
             // Offset 13 is position 19, the last byte: the directory starts inside the block, but
             // its 2-byte count does not fit.
             return ParseCase{patched32(minimalBlock(o), 10, o, 13), false, recordFor(o)};
         }},
        {"IFD0 offset 0xFFFFFFFA",
         [](exif::Endian o) {
             // Plus 6 this is exactly 2^32, which wraps to 0 in 32 bits and would look like the
             // start of the block. The bounds check has to hold without such a wrap.
             return ParseCase{patched32(minimalBlock(o), 10, o, 0xFFFFFFFAu), false, recordFor(o)};
         }},
        {"IFD0 offset 0xFFFFFFFF",
         [](exif::Endian o) {
             // Wraps to position 5 if 6 is added in 32 bits, again a place inside the block.
             return ParseCase{patched32(minimalBlock(o), 10, o, 0xFFFFFFFFu), false, recordFor(o)};
         }},
        {"IFD0 link cut",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).shorts(Dir::Ifd0, 0x0112, {6}).build();
             // The orientation entry is complete, yet the expected record lacks it: the
             // directory's full extent, link included, has to fit before an entry is decoded.
             return ParseCase{b.substr(0, b.size() - 1), false, recordFor(o)};
         }},
        {"IFD0 only",
         [](exif::Endian o) {
             ParseCase c{BlockBuilder(o)
                             .text(Dir::Ifd0, 0x010F, std::string("Canon\0", 6))
                             .text(Dir::Ifd0, 0x0110, std::string("EOS\0", 4))
                             .shorts(Dir::Ifd0, 0x0112, {8})
                             .text(Dir::Ifd0, 0x0132, std::string("2024:05:01 12:00:00\0", 20))
                             .build(),
                         true, recordFor(o)};
             // The text is expected with its NUL, because every byte the entry counts is kept.
             c.want.Make = std::string("Canon\0", 6);
             c.want.Model = std::string("EOS\0", 4);
             c.want.Orientation = 8;
             c.want.DateTime = std::string("2024:05:01 12:00:00\0", 20);
             return c;
         }},
        {"EXIF pointer to the end of the block",
         [](exif::Endian o) { return pointerFromEnd(o, 0x8769, 0, true); }},
        {"EXIF pointer into the last two bytes",
         [](exif::Endian o) { return pointerFromEnd(o, 0x8769, 2, true); }},
        {"EXIF pointer into the last three bytes (its count and 2 bytes one past the end)",
         [](exif::Endian o) { return pointerFromEnd(o, 0x8769, 3, true); }},
        {"EXIF pointer into the last four bytes (read, its directory runs past the block)",
         [](exif::Endian o) { return pointerFromEnd(o, 0x8769, 4, false); }},
        {"GPS pointer into the last two bytes",
         [](exif::Endian o) { return pointerFromEnd(o, 0x8825, 2, true); }},
        {"GPS pointer into the last three bytes (its count and 2 bytes one past the end)",
         [](exif::Endian o) { return pointerFromEnd(o, 0x8825, 3, true); }},
        {"GPS pointer into the last four bytes (read, its directory runs past the block)",
         [](exif::Endian o) { return pointerFromEnd(o, 0x8825, 4, false); }},
        {"EXIF directory runs past the block",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o)
                                 .text(Dir::Ifd0, 0x010F, std::string("Ab\0", 3))
                                 .shorts(Dir::Ifd0, 0x0112, {6})
                                 .shorts(Dir::Exif, 0x8827, {200})
                                 .shorts(Dir::Exif, 0xA002, {640})
                                 .build();
             // Cuts the EXIF directory's 4-byte link and half of its last 12-byte entry. The ISO
             // entry before the cut is whole but must not be decoded, while what IFD0 gave stays.
             ParseCase c{b.substr(0, b.size() - 4 - 6), false, recordFor(o)};
             c.want.Make = std::string("Ab\0", 3);
             c.want.Orientation = 6;
             return c;
         }},
        {"EXIF directory link cut",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).shorts(Dir::Exif, 0x8827, {200}).build();
             // A cut link is an error in the EXIF directory, as it is in IFD0. Only IFD1 may lack
             // its link.
             return ParseCase{b.substr(0, b.size() - 1), false, recordFor(o)};
         }},
        {"GPS pointer beyond the block",
         [](exif::Endian o) {
             // Offset 4096 lies far outside, so the GPS directory counts as absent and the parse
             // still succeeds. A directory that starts inside the block and runs out of it fails
             // instead.
             ParseCase c{
                 BlockBuilder(o).shorts(Dir::Exif, 0x8827, {400}).raw(Dir::Ifd0, 0x8825, 4, 1, 4096).build(),
                 true, recordFor(o)};
             c.want.ISOSpeedRatings = 400;
             return c;
         }},
        {"GPS directory runs past the block",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o)
                                 .shorts(Dir::Exif, 0x8827, {400})
                                 .add(Dir::Gps, 0x0001, 2, 2, std::string("S\0", 2))
                                 .build();
             // Takes the 4-byte link and one byte of the only GPS entry. The ISO value expected
             // next to the failure shows that the EXIF directory is read before the GPS one.
             ParseCase c{b.substr(0, b.size() - 5), false, recordFor(o)};
             c.want.ISOSpeedRatings = 400;
             return c;
         }},
        {"empty GPS directory",
         [](exif::Endian o) {
             // A GPS directory without entries is valid and leaves every GPS field as it was.
             return ParseCase{BlockBuilder(o).keep(Dir::Gps).build(), true, recordFor(o)};
         }},
        {"pixel dimensions SHORT",
         [](exif::Endian o) {
             ParseCase c{
                 BlockBuilder(o).shorts(Dir::Exif, 0xA002, {4000}).shorts(Dir::Exif, 0xA003, {3000}).build(),
                 true, recordFor(o)};
             c.want.PixelXDimension = 4000;
             c.want.PixelYDimension = 3000;
             return c;
         }},
        {"pixel dimensions LONG",
         [](exif::Endian o) {
             // The four bytes of 0x12345678 all differ, so any mix-up of their order shows. The
             // height of 70000 is above 65535 and would come out as 4464 if cut to 16 bits.
             ParseCase c{BlockBuilder(o)
                             .longs(Dir::Exif, 0xA002, {0x12345678u})
                             .longs(Dir::Exif, 0xA003, {70000})
                             .build(),
                         true, recordFor(o)};
             c.want.PixelXDimension = 0x12345678u;
             c.want.PixelYDimension = 70000;
             return c;
         }},
        {"pixel dimension RATIONAL leaves the field",
         [](exif::Endian o) {
             // A type that does not fit the field is ignored and does not reset it: the width is
             // never set, and the height keeps the 3000 of the SHORT entry that came before the
             // RATIONAL one.
             ParseCase c{BlockBuilder(o)
                             .rationals(Dir::Exif, 0xA002, {{4000, 1}})
                             .shorts(Dir::Exif, 0xA003, {3000})
                             .rationals(Dir::Exif, 0xA003, {{2000, 1}})
                             .build(),
                         true, recordFor(o)};
             c.want.PixelYDimension = 3000;
             return c;
         }},
        {"pixel dimensions SHORT count 2",
         [](exif::Endian o) {
             // Two SHORTs fill the 4-byte value field. Read as one LONG they would still give 100
             // in little-endian order but 100 * 65536 = 6553600 in big-endian order, so the type
             // has to decide and not the size.
             ParseCase c{BlockBuilder(o)
                             .shorts(Dir::Exif, 0xA002, {100, 0})
                             .shorts(Dir::Exif, 0xA003, {78, 0})
                             .build(),
                         true, recordFor(o)};
             c.want.PixelXDimension = 100;
             c.want.PixelYDimension = 78;
             return c;
         }},
        {"16-bit field from its offset when count is 3",
         [](exif::Endian o) {
             // Three SHORTs take 6 bytes and no longer fit the 4-byte value field, which then
             // holds an offset. Taking the field itself for the value would give part of that
             // offset.
             ParseCase c{BlockBuilder(o).shorts(Dir::Exif, 0x8827, {100, 200, 300}).build(), true,
                         recordFor(o)};
             c.want.ISOSpeedRatings = 100;
             return c;
         }},
        {"text keeps its NUL, short text from the value bytes",
         [](exif::Endian o) {
             // One text of each kind: 20 bytes are reached through an offset, while 3 bytes lie in
             // the entry's value field.
             ParseCase c{BlockBuilder(o)
                             .text(Dir::Exif, 0x9003, std::string("2024:05:01 12:34:56\0", 20))
                             .text(Dir::Exif, 0x9291, std::string("42\0", 3))
                             .build(),
                         true, recordFor(o)};
             c.want.DateTimeOriginal = std::string("2024:05:01 12:34:56\0", 20);
             c.want.SubSecTimeOriginal = std::string("42\0", 3);
             return c;
         }},
        {"text ending at the block end",
         [](exif::Endian o) {
             // The text's last byte is the block's last byte, so the upper bound has to be
             // inclusive of an end that equals the length.
             ParseCase c{
                 BlockBuilder(o).text(Dir::Exif, 0x9004, std::string("2024:05:01 12:34:56\0", 20)).build(),
                 true, recordFor(o)};
             c.want.DateTimeDigitized = std::string("2024:05:01 12:34:56\0", 20);
             return c;
         }},
        {"text one byte past the block",
         [](exif::Endian o) {
             std::string b =
                 BlockBuilder(o).text(Dir::Exif, 0x9004, std::string("2024:05:01 12:34:56\0", 20)).build();
             // The text is dropped as a whole and not shortened, and since only one value is
             // affected the parse still succeeds.
             return ParseCase{b.substr(0, b.size() - 1), true, recordFor(o)};
         }},
        {"16-bit value at its offset, in the last two bytes",
         [](exif::Endian o) {
             // Three SHORTs are 6 bytes: their first one at the block's last two bytes.
             std::string b = BlockBuilder(o).shorts(Dir::Exif, 0x8827, {100, 200, 300}).build();
             // Leaves two of the six bytes. Only the SHORT that is really read has to lie in the
             // block, not all three the entry counts.
             b.resize(b.size() - 4);
             ParseCase c{b, true, recordFor(o)};
             c.want.ISOSpeedRatings = 100;
             return c;
         }},
        {"16-bit value at its offset, one byte past the block",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).shorts(Dir::Exif, 0x8827, {100, 200, 300}).build();
             // Cutting five bytes leaves one, half of the first SHORT, so the field stays unset.
             return ParseCase{b.substr(0, b.size() - 5), true, recordFor(o)};
         }},
        {"rational ending at the block end",
         [](exif::Endian o) {
             // A rational is 8 bytes, two 32-bit numbers; here they end exactly with the block,
             // and 28 / 10 gives 2.8.
             ParseCase c{BlockBuilder(o).rationals(Dir::Exif, 0x829D, {{28, 10}}).build(), true,
                         recordFor(o)};
             c.want.FNumber = 2.8;
             return c;
         }},
        {"rational one byte past the block",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).rationals(Dir::Exif, 0x829D, {{28, 10}}).build();
             // The denominator's last byte is missing. The numerator alone must not be used, so
             // the f-number stays unset.
             return ParseCase{b.substr(0, b.size() - 1), true, recordFor(o)};
         }},
        {"signed rational one byte past the block",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).srationals(Dir::Exif, 0x9204, {{-2, 3}}).build();
             return ParseCase{b.substr(0, b.size() - 1), true, recordFor(o)};
         }},
        {"GPS seconds one byte past the block",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).rationals(Dir::Gps, 0x0002, {{48, 1}, {30, 1}, {36, 1}}).build();
             ParseCase c{b.substr(0, b.size() - 1), true, recordFor(o)};
             // The three rationals are bounded one at a time: degrees and minutes still fit, and
             // the cut seconds count as 0. That gives 48 + 30 / 60 = 48.5, positive because there
             // is no reference letter.
             c.want.Geolocation.LatitudeParts = {48, 30, 0, 0};
             c.want.Geolocation.Latitude = 48.5;
             return c;
         }},
        {"rationals, denominator 0",
         [](exif::Endian o) {
             // Three things at once: 1 / 125 is 0.008, a zero denominator leaves the f-number as
             // in a new record, and 0xFFFFFFFF has to be read as unsigned, since a signed reading
             // would give -0.5 and not 2147483647.5.
             ParseCase c{BlockBuilder(o)
                             .rationals(Dir::Exif, 0x829A, {{1, 125}})
                             .rationals(Dir::Exif, 0x829D, {{28, 0}})
                             .rationals(Dir::Exif, 0x920A, {{0xFFFFFFFFu, 2}})
                             .build(),
                         true, recordFor(o)};
             c.want.ExposureTime = 0.008;
             c.want.FocalLength = 4294967295.0 / 2;
             return c;
         }},
        {"signed rationals",
         [](exif::Endian o) {
             // The minus stands in the numerator once and in the denominator once; both halves
             // have to be read as signed, so 7 / -2 is -3.5.
             ParseCase c{BlockBuilder(o)
                             .srationals(Dir::Exif, 0x9204, {{-2, 3}})
                             .srationals(Dir::Exif, 0x9201, {{7, -2}})
                             .build(),
                         true, recordFor(o)};
             c.want.ExposureBiasValue = -2.0 / 3;
             c.want.ShutterSpeedValue = -3.5;
             return c;
         }},
        {"signed rational, denominator 0",
         [](exif::Endian o) {
             // No division takes place: the field keeps the value of a new record, where a plain
             // division would store minus infinity.
             ParseCase c{BlockBuilder(o).srationals(Dir::Exif, 0x9204, {{-2, 0}}).build(), true,
                         recordFor(o)};
             return c;
         }},
        {"GPS south and west",
         [](exif::Endian o) {
             ParseCase c{BlockBuilder(o)
                             .add(Dir::Gps, 0x0001, 2, 2, std::string("S\0", 2))
                             .rationals(Dir::Gps, 0x0002, {{48, 1}, {30, 1}, {0, 1}})
                             .add(Dir::Gps, 0x0003, 2, 2, std::string("W\0", 2))
                             .rationals(Dir::Gps, 0x0004, {{11, 1}, {34, 1}, {30, 1}})
                             .build(),
                         true, recordFor(o)};
             auto& g = c.want.Geolocation;
             // South makes the angle negative, but the parts below stay positive and keep the
             // letter, so the sign is held in the combined value and in ref.
             g.Latitude = -48.5;
             g.LatitudeParts = {48, 30, 0, 'S'};
             // The parts add up to 11 + 0.56667 + 0.00833 = 11.575 degrees, negative for west.
             g.Longitude = -(11 + 34 / 60.0 + 30 / 3600.0);
             g.LongitudeParts = {11, 34, 30, 'W'};
             return c;
         }},
        {"GPS reference letter after the coordinate",
         [](exif::Endian o) {
             // The coordinate comes before its letter here. The sign may therefore not depend on
             // the order of the two entries.
             ParseCase c{BlockBuilder(o)
                             .rationals(Dir::Gps, 0x0002, {{48, 1}, {30, 1}, {0, 1}})
                             .add(Dir::Gps, 0x0001, 2, 2, std::string("S\0", 2))
                             .build(),
                         true, recordFor(o)};
             c.want.Geolocation.Latitude = -48.5;
             c.want.Geolocation.LatitudeParts = {48, 30, 0, 'S'};
             return c;
         }},
        {"GPS latitude count 2 or SRATIONAL not decoded",
         [](exif::Endian o) {
             // Latitude has two rationals where three are needed, and longitude has three of the
             // signed type. Neither is decoded, yet the letter is a field of its own and is kept.
             ParseCase c{BlockBuilder(o)
                             .add(Dir::Gps, 0x0001, 2, 2, std::string("N\0", 2))
                             .rationals(Dir::Gps, 0x0002, {{48, 1}, {30, 1}})
                             .srationals(Dir::Gps, 0x0004, {{11, 1}, {34, 1}, {30, 1}})
                             .build(),
                         true, recordFor(o)};
             c.want.Geolocation.LatitudeParts.ref = 'N';
             return c;
         }},
        {"altitude below sea level",
         [](exif::Endian o) {
             // A reference byte of 1 marks an altitude below sea level, so 100 is stored as -100.
             // The byte is itself kept in AltitudeRef.
             ParseCase c{BlockBuilder(o)
                             .add(Dir::Gps, 0x0005, 1, 1, std::string("\1", 1))
                             .rationals(Dir::Gps, 0x0006, {{100, 1}})
                             .build(),
                         true, recordFor(o)};
             c.want.Geolocation.AltitudeRef = 1;
             c.want.Geolocation.Altitude = -100;
             return c;
         }},
        {"later entry wins",
         [](exif::Endian o) {
             // The same tag twice in one directory is no error. Each entry overwrites the field,
             // and the second text is one byte longer, so a copy that kept the old length would
             // show.
             ParseCase c{BlockBuilder(o)
                             .text(Dir::Ifd0, 0x010F, std::string("First\0", 6))
                             .text(Dir::Ifd0, 0x010F, std::string("Second\0", 7))
                             .shorts(Dir::Exif, 0x8827, {100})
                             .shorts(Dir::Exif, 0x8827, {800})
                             .build(),
                         true, recordFor(o)};
             c.want.Make = std::string("Second\0", 7);
             c.want.ISOSpeedRatings = 800;
             return c;
         }},
        {"tags only in their own directory",
         [](exif::Endian o) {
             // IFD0 holds EXIF and GPS tags, the EXIF directory a GPS pointer back to IFD0 and
             // IFD0 tags: none of them is decoded.
             ParseCase c{BlockBuilder(o)
                             .shorts(Dir::Ifd0, 0x8827, {100})
                             .add(Dir::Ifd0, 0x0001, 2, 2, std::string("S\0", 2))
                             .add(Dir::Ifd0, 0x0005, 1, 1, std::string("\1", 1))
                             .text(Dir::Exif, 0x010F, std::string("Nikon\0", 6))
                             .shorts(Dir::Exif, 0x0112, {6})
                             .raw(Dir::Exif, 0x8825, 4, 1, 8)
                             .raw(Dir::Gps, 0x8769, 4, 1, 8)
                             .shorts(Dir::Gps, 0x8827, {200})
                             .build(),
                         true, recordFor(o)};
             // Nothing is added to the expected record. The two pointers hold 8, the offset of
             // IFD0, so following either would read IFD0's entries as those of another directory.
             return c;
         }},
        {"offsets near 0xFFFFFFFF",
         [](exif::Endian o) {
             // Each of these sums wraps in 32 bits to a small number that looks valid: offset 8
             // plus count 0xFFFFFFFF is 7, and 0xFFFFFFFC plus the 8 bytes of a rational is 4. The
             // fields must stay unset and, as only values are bad, the parse succeeds.
             ParseCase c{BlockBuilder(o)
                             .raw(Dir::Ifd0, 0x010F, 2, 10, 0xFFFFFFFAu)
                             .raw(Dir::Ifd0, 0x0110, 2, 0xFFFFFFFFu, 8)
                             .raw(Dir::Exif, 0x829D, 5, 1, 0xFFFFFFFCu)
                             .raw(Dir::Exif, 0x9204, 10, 1, 0xFFFFFFF9u)
                             .raw(Dir::Exif, 0x8827, 3, 3, 0xFFFFFFFFu)
                             .raw(Dir::Gps, 0x0002, 5, 3, 0xFFFFFFF0u)
                             .raw(Dir::Gps, 0x0006, 5, 1, 0xFFFFFFF8u)
                             .build(),
                         true, recordFor(o)};
             return c;
         }},
        {"sub-directory offsets near 0xFFFFFFFF",
         [](exif::Endian o) {
             // Like the bad IFD0 offsets above, but for sub-directories: these are treated as
             // absent, so the parse succeeds and the orientation is kept.
             ParseCase c{BlockBuilder(o)
                             .shorts(Dir::Ifd0, 0x0112, {1})
                             .raw(Dir::Ifd0, 0x8769, 4, 1, 0xFFFFFFFAu)
                             .raw(Dir::Ifd0, 0x8825, 4, 1, 0xFFFFFFFFu)
                             .build(),
                         true, recordFor(o)};
             c.want.Orientation = 1;
             return c;
         }},
        {"IFD1 gives the thumbnail",
         [](exif::Endian o) {
             // The compression entry in IFD1 has no field in the record; it checks that an
             // unrelated tag there does not disturb the two that place the thumbnail.
             ParseCase c = withThumb(o, BlockBuilder(o)
                                            .shorts(Dir::Ifd0, 0x0112, {6})
                                            .shorts(Dir::Exif, 0xA002, {640})
                                            .shorts(Dir::Ifd1, 0x0103, {6})
                                            .thumbnail(THUMB)
                                            .build());
             c.want.Orientation = 6;
             c.want.PixelXDimension = 640;
             return c;
         }},
        {"thumbnail as SHORT values",
         [](exif::Endian o) {
             BlockBuilder b(o);
             std::string block = b.raw(Dir::Ifd1, 0x0201, 3, 1, 0).raw(Dir::Ifd1, 0x0202, 3, 1, 0).build();
             // IFD1 is the last thing in this block: a 2-byte count, two 12-byte entries and a
             // 4-byte link, so it starts 30 bytes before the end.
             const std::size_t ifd1 = block.size() - (2 + 2 * 12 + 4);
             // A SHORT occupies the first two bytes of the 4-byte value field in either byte
             // order. A 32-bit 8 in big-endian order would have its 8 in the last byte and read as
             // 0, hence the patch. The value field starts 8 bytes into the entry.
             block.replace(ifd1 + 2 + 8, 4, b.u16(8) + b.u16(0));
             // The second entry begins 2 + 12 = 14 bytes into the directory.
             block.replace(ifd1 + 14 + 8, 4, b.u16(12) + b.u16(0));
             ParseCase c{block, true, recordFor(o)};
             // Offset 8 and length 12 end at offset 20, well inside the block, so the range check
             // passes and only the SHORT type is under test.
             c.want.JPEGInterchangeFormat = 8;
             c.want.JPEGInterchangeFormatLength = 12;
             return c;
         }},
        {"thumbnail ends at the block end",
         [](exif::Endian o) {
             // The text's bytes lie between the directories and the thumbnail.
             ParseCase c = withThumb(
                 o,
                 BlockBuilder(o).text(Dir::Ifd0, 0x010F, std::string("Nikon\0", 6)).thumbnail(THUMB).build());
             c.want.Make = std::string("Nikon\0", 6);
             return c;
         }},
        {"no IFD1: next offset 0",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).shorts(Dir::Ifd0, 0x0112, {1}).thumbnail(THUMB).build();
             // IFD1 and the thumbnail are still in the block, but with a link of 0 nothing leads
             // to them, so no thumbnail may be reported.
             ParseCase c{patched32(b, ifd0Link(b, o), o, 0), true, recordFor(o)};
             c.want.Orientation = 1;
             return c;
         }},
        {"next offset outside the block",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).thumbnail(THUMB).build();
             // Offset size - 7 is position size - 1, the last byte, where a 2-byte count does not
             // fit. A bad link only loses the thumbnail and does not fail the parse.
             return ParseCase{patched32(b, ifd0Link(b, o), o, static_cast<std::uint32_t>(b.size() - 7)), true,
                              recordFor(o)};
         }},
        {"next offset 0xFFFFFFFF",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).thumbnail(THUMB).build();
             // Adding 6 in 32 bits would wrap this link to position 5.
             return ParseCase{patched32(b, ifd0Link(b, o), o, 0xFFFFFFFFu), true, recordFor(o)};
         }},
        {"IFD1 entries run past the block",
         [](exif::Endian o) {
             std::string b =
                 BlockBuilder(o).raw(Dir::Ifd1, 0x0201, 4, 1, 8).raw(Dir::Ifd1, 0x0202, 4, 1, 12).build();
             // Takes the link and one byte of the length entry. The offset entry is complete, but
             // the directory is dropped as a whole and the parse still succeeds, in contrast to
             // the EXIF and GPS directories.
             return ParseCase{b.substr(0, b.size() - 4 - 1), true, recordFor(o)};
         }},
        {"IFD1 without its link",
         [](exif::Endian o) {
             std::string b =
                 BlockBuilder(o).raw(Dir::Ifd1, 0x0201, 4, 1, 8).raw(Dir::Ifd1, 0x0202, 4, 1, 12).build();
             // Exactly the 4-byte link is gone. It is not needed, since nothing after IFD1 is
             // followed, so the entries count.
             ParseCase c{b.substr(0, b.size() - 4), true, recordFor(o)};
             c.want.JPEGInterchangeFormat = 8;
             c.want.JPEGInterchangeFormatLength = 12;
             return c;
         }},
        {"thumbnail offset + length one past the end",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).thumbnail(THUMB).build();
             // Offset plus length now ends one past the block. Neither number is kept, so the
             // record never holds a thumbnail range that leaves the block.
             return ParseCase{b.substr(0, b.size() - 1), true, recordFor(o)};
         }},
        {"thumbnail length near 0xFFFFFFFF",
         [](exif::Endian o) {
             // Offset 8 plus this length wraps to 7 in 32 bits, which would pass a careless end
             // check.
             return ParseCase{BlockBuilder(o)
                                  .raw(Dir::Ifd1, 0x0201, 4, 1, 8)
                                  .raw(Dir::Ifd1, 0x0202, 4, 1, 0xFFFFFFFFu)
                                  .build(),
                              true, recordFor(o)};
         }},
        {"thumbnail offset near 0xFFFFFFFF",
         [](exif::Endian o) {
             // Here the offset is the large one: 0xFFFFFFFC + 8 wraps to 4.
             return ParseCase{BlockBuilder(o)
                                  .raw(Dir::Ifd1, 0x0201, 4, 1, 0xFFFFFFFCu)
                                  .raw(Dir::Ifd1, 0x0202, 4, 1, 8)
                                  .build(),
                              true, recordFor(o)};
         }},
        {"thumbnail length 0",
         [](exif::Endian o) {
             // An empty range is no thumbnail, so the offset is expected to stay unset as well.
             return ParseCase{
                 BlockBuilder(o).raw(Dir::Ifd1, 0x0201, 4, 1, 8).raw(Dir::Ifd1, 0x0202, 4, 1, 0).build(),
                 true, recordFor(o)};
         }},
        {"thumbnail offset without length",
         [](exif::Endian o) {
             // The two values count only as a pair; an offset alone leaves both fields unset.
             return ParseCase{BlockBuilder(o).raw(Dir::Ifd1, 0x0201, 4, 1, 8).build(), true, recordFor(o)};
         }},
        {"IFD0 links to itself: read once, no thumbnail",
         [](exif::Endian o) {
             // Thumbnail tags in IFD0 count only if IFD0 were read again as IFD1.
             std::string b = BlockBuilder(o)
                                 .text(Dir::Ifd0, 0x010F, std::string("Sony\0", 5))
                                 .raw(Dir::Ifd0, 0x0201, 4, 1, 8)
                                 .raw(Dir::Ifd0, 0x0202, 4, 1, 12)
                                 .build();
             // Offset 8 is IFD0's own place, so the link points at the directory it belongs to.
             ParseCase c{patched32(b, ifd0Link(b, o), o, 8), true, recordFor(o)};
             c.want.Make = std::string("Sony\0", 5);
             return c;
         }},
        {"IFD1 links back to IFD0: never followed",
         [](exif::Endian o) {
             std::string b = BlockBuilder(o).shorts(Dir::Ifd0, 0x0112, {8}).thumbnail(THUMB).build();
             // In this block IFD1's link lies directly before the thumbnail, which ends the block.
             const std::size_t ifd1Link = b.size() - THUMB.size() - 4;
             // The back link to offset 8 would make a loop if it were followed. Everything else is
             // as in a sound block, so the thumbnail and orientation are expected.
             ParseCase c = withThumb(o, patched32(b, ifd1Link, o, 8));
             c.want.Orientation = 8;
             return c;
         }},
        {"every field",
         [](exif::Endian o) {
             // Fills IFD0, the EXIF and the GPS directory in one block, with values both in the
             // entries and at offsets, so a long run of entries and their data is decoded
             // together. Tag 0x0000 of the GPS directory has no field in the record and must be
             // passed over.
             ParseCase c{BlockBuilder(o)
                             .text(Dir::Ifd0, 0x010E, std::string("Harbour\0", 8))
                             .text(Dir::Ifd0, 0x010F, std::string("FUJIFILM\0", 9))
                             .text(Dir::Ifd0, 0x0110, std::string("X-T5\0", 5))
                             .shorts(Dir::Ifd0, 0x0112, {6})
                             .shorts(Dir::Ifd0, 0x0102, {8, 8, 8})
                             .text(Dir::Ifd0, 0x0131, std::string("Digital Camera X-T5 Ver2.00\0", 28))
                             .text(Dir::Ifd0, 0x0132, std::string("2024:06:01 10:11:12\0", 20))
                             .text(Dir::Ifd0, 0x8298, std::string("A. Photographer\0", 16))
                             .rationals(Dir::Exif, 0x829A, {{1, 250}})
                             .rationals(Dir::Exif, 0x829D, {{56, 10}})
                             .shorts(Dir::Exif, 0x8827, {320})
                             .text(Dir::Exif, 0x9003, std::string("2024:06:01 10:11:12\0", 20))
                             .text(Dir::Exif, 0x9004, std::string("2024:06:01 10:11:13\0", 20))
                             .srationals(Dir::Exif, 0x9201, {{797, 100}})
                             .rationals(Dir::Exif, 0x9202, {{497, 100}})
                             .srationals(Dir::Exif, 0x9204, {{-1, 3}})
                             .rationals(Dir::Exif, 0x9206, {{35, 10}})
                             .shorts(Dir::Exif, 0x9207, {5})
                             .shorts(Dir::Exif, 0x9209, {16})
                             .rationals(Dir::Exif, 0x920A, {{230, 10}})
                             .text(Dir::Exif, 0x9291, std::string("07\0", 3))
                             .longs(Dir::Exif, 0xA002, {7728})
                             .shorts(Dir::Exif, 0xA003, {5152})
                             .shorts(Dir::Exif, 0xA405, {35})
                             .add(Dir::Gps, 0x0000, 1, 4, std::string("\2\3\0\0", 4))
                             .add(Dir::Gps, 0x0001, 2, 2, std::string("N\0", 2))
                             .rationals(Dir::Gps, 0x0002, {{52, 1}, {31, 1}, {1234, 100}})
                             .add(Dir::Gps, 0x0003, 2, 2, std::string("E\0", 2))
                             .rationals(Dir::Gps, 0x0004, {{13, 1}, {24, 1}, {0, 1}})
                             .add(Dir::Gps, 0x0005, 1, 1, std::string("\0", 1))
                             .rationals(Dir::Gps, 0x0006, {{345, 10}})
                             .build(),
                         true, recordFor(o)};
             exif::Info& w = c.want;
             w.ImageDescription = std::string("Harbour\0", 8);
             w.Make = std::string("FUJIFILM\0", 9);
             w.Model = std::string("X-T5\0", 5);
             w.Orientation = 6;
             // The first of three SHORTs, reached through an offset because they take 6 bytes.
             w.BitsPerSample = 8;
             w.Software = std::string("Digital Camera X-T5 Ver2.00\0", 28);
             w.DateTime = std::string("2024:06:01 10:11:12\0", 20);
             w.Copyright = std::string("A. Photographer\0", 16);
             w.ExposureTime = 0.004;
             w.FNumber = 5.6;
             w.ISOSpeedRatings = 320;
             w.DateTimeOriginal = std::string("2024:06:01 10:11:12\0", 20);
             w.DateTimeDigitized = std::string("2024:06:01 10:11:13\0", 20);
             w.ShutterSpeedValue = 7.97;
             w.ApertureValue = 4.97;
             w.ExposureBiasValue = -1.0 / 3;
             w.SubjectDistance = 3.5;
             w.MeteringMode = 5;
             w.Flash = 16;
             w.FocalLength = 23;
             w.SubSecTimeOriginal = std::string("07\0", 3);
             // The width comes from a LONG and the height from a SHORT, so the two types are mixed
             // in one directory.
             w.PixelXDimension = 7728;
             w.PixelYDimension = 5152;
             w.FocalLengthIn35mmFilm = 35;
             w.Geolocation.LatitudeParts = {52, 31, 12.34, 'N'};
             // The seconds are the rational 1234 / 100, so they keep their fraction.
             w.Geolocation.Latitude = 52 + 31 / 60.0 + 12.34 / 3600;
             w.Geolocation.LongitudeParts = {13, 24, 0, 'E'};
             // 13 degrees and 24 minutes: 13 + 24 / 60 = 13.4.
             w.Geolocation.Longitude = 13.4;
             // The altitude reference byte is 0, so the value stays positive.
             w.Geolocation.Altitude = 34.5;
             return c;
         }},
    };
    return cases;
}

// A block whose IFD0 links to a second directory (the thumbnail's) that holds other tags: from
// IFD1 only the thumbnail's place is read, never a text or a sub-directory.
std::string blockWithIfd1(exif::Endian o)
{
    BlockBuilder b(o);
    std::string block = b.text(Dir::Ifd0, 0x010F, std::string("A\0", 2)).build();
    // Mark, TIFF header, entry count and one 12-byte entry: IFD0's link is at position 28. This
    // holds only for exactly one entry in IFD0.
    const std::size_t link = 6 + 8 + 2 + 12;
    // The second directory is appended below, so its place is the block's present end. The size
    // has to be taken before the appending starts: 32 bytes give offset 26.
    block = patched32(block, link, o, static_cast<std::uint32_t>(block.size() - 6));
    // Two entries follow; the first is a maker text "B" whose two bytes lie in the value field,
    // padded to four. If it were decoded it would replace the "A" of IFD0.
    block += b.u16(2) + b.u16(0x010F) + b.u16(2) + b.u32(2) + std::string("B\0\0\0", 4);
    // The second is an EXIF pointer with offset 8, which leads back to IFD0, and after it comes
    // the closing link of 0.
    block += b.u16(0x8769) + b.u16(4) + b.u32(1) + b.u32(8) + b.u32(0);
    return block;
}

// Single values where the rules give another result than the reference, and why.
struct Deviation {
    QString file;
    // A column name of reference.tsv, matched exactly against the name corpus() uses.
    QString field;
    // The value expected in place of the reference. A std::string because it may hold a NUL in its
    // middle, which a plain C string would cut off.
    std::string ours;
    const char* reason;
};

// Looked up by corpus() per file and field. An entry replaces the expected value and does not skip
// the check, so our result for these files is pinned too.
const std::vector<Deviation>& deviations()
{
    static const std::vector<Deviation> rows = {
        {"kodak_cx7530_a002count2_gps.jpg", "ExifImageWidth", "100",
         "SHORT with count 2: the first value is taken, the reference prints both"},
        {"kodak_cx7530_a002count2_gps.jpg", "ExifImageHeight", "78",
         "SHORT with count 2: the first value is taken, the reference prints both"},
        {"malformed_exifoffset_as_string.jpg", "DateTimeOriginal", "2013:07:05 03:18:27",
         "the EXIF pointer is typed ASCII; its value is read as an offset whatever the type and a sound "
         "EXIF directory lies there, while the reference refuses the type"},
        {"malformed_exifoffset_as_string.jpg", "ExifImageWidth", "3872", "as DateTimeOriginal"},
        {"malformed_exifoffset_as_string.jpg", "ExifImageHeight", "2403", "as DateTimeOriginal"},
        {"wwl_ion230_futuredate.jpg", "Model", std::string("ION230\0F", 8),
         "the text keeps every byte counted, here a stray byte after its NUL; the reference stops at the "
         "NUL"},
        {"hmd_nokia83_gps.jpg", "GPSLatitude", "0",
         "latitude stored as SRATIONAL; only three RATIONALs are decoded"},
        {"hmd_nokia83_gps.jpg", "GPSLongitude", "0",
         "longitude stored as SRATIONAL; only three RATIONALs are decoded"},
    };
    return rows;
}

// A file in memory as the source of the bytes beyond a head; counts what is asked of it.
class MemorySource final : public exif::Source {
public:
    // Keeps a reference and no copy, so the string has to outlive the source.
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}

    // Returns how many bytes were delivered: fewer than n when the data ends first and 0 from the
    // end on, the way a read from a file runs out.
    std::size_t readAt(std::uint64_t offset, unsigned char* buf, std::size_t n) override
    {
        ++calls;
        asked += n;
        // Records the end of the request and not of what was delivered, so a request that reaches
        // past the block, or past the file, is noticed.
        farthest = std::max<std::uint64_t>(farthest, offset + n);
        if (offset >= bytes_.size()) {
            return 0;
        }
        // The subtraction cannot wrap, because an offset at or past the end has returned above.
        const std::size_t k = std::min<std::size_t>(n, bytes_.size() - offset);
        std::memcpy(buf, bytes_.data() + offset, k);
        return k;
    }

    int calls = 0;
    // The sum of the requested sizes, which shows whether the bodies of skipped segments were
    // fetched.
    std::size_t asked = 0;
    std::uint64_t farthest = 0;

private:
    const std::string& bytes_;
};

// Strips NULs and spaces at the end only, so padding does not count as a difference from the
// reference. A NUL inside stays: in "ION230", NUL, "F" nothing is removed.
QString trimmedText(QString s)
{
    while (!s.isEmpty() && (s.back() == QChar('\0') || s.back() == QChar(' '))) {
        s.chop(1);
    }
    return s;
}

} // namespace

// Qt Test runs a slot named like a test plus "_data" before that test and then calls the test once
// per row. As the class with Q_OBJECT is in a source file, its generated code has to be included
// at the end of this file.
class TestExif : public QObject {
    Q_OBJECT

private slots:
    void extract_data();
    void extract();
    // Shares the rows of extract(), so every file layout is tried both as a stream and as a head
    // with a source behind it.
    void extractFromHead_data() { extract_data(); }
    void extractFromHead();
    void extractKind();
    void extractUnreadable_data();
    void extractUnreadable();
    void numbers();
    void parse_data();
    void parse();
    void bothByteOrdersAlike();
    void ifd1OnlyForTheThumbnail();
    void corpus_data();
    void corpus();
    void corpusThumbnails_data();
    void corpusThumbnails();
    void parseOfAHead_data();
    void parseOfAHead();
};

// Builds JPEG files around one small block. Each row gives the file, the block that must come out,
// empty if none, and the position where a successful read has to stop.
void TestExif::extract_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("want");
    QTest::addColumn<qint64>("headEnd"); // where reading stops on success, -1 on failure

    using exiftest::segment;
    using exiftest::SOI;
    const std::string block = BlockBuilder(exif::BigEndian).shorts(Dir::Exif, 0xA002, {640}).build();
    const std::string app0 = segment(0xE0, exiftest::JFIF_BODY);
    const std::string app1 = segment(0xE1, block);
    // A table segment, a start-of-scan marker, some data and the end marker: what follows the
    // header segments in a picture. The walk has to give up here.
    const std::string image = segment(0xDB, std::string(65, '\1')) + "\xFF\xDA\0\x02...\xFF\xD9";
    // The image is appended after the head, and the head ends with the EXIF segment. The head's
    // size is therefore the position at which reading must stop, with further bytes there to be
    // read by mistake.
    auto found = [&](const char* name, const std::string& head) {
        QTest::newRow(name) << qbytes(head + image) << qbytes(block) << qint64(head.size());
    };
    auto none = [](const char* name, const std::string& file) {
        QTest::newRow(name) << qbytes(file) << QByteArray() << qint64(-1);
    };
    found("APP1 first", SOI + app1);
    found("APP0 then APP1", SOI + app0 + app1);
    found("empty APP0 then APP1", SOI + segment(0xE0, {}) + app1);
    // No image follows, so a walk that tried to read on after the block would run into the end of
    // the stream.
    QTest::newRow("APP1 ends the file")
        << qbytes(SOI + app1) << qbytes(block) << qint64(SOI.size() + app1.size());
    // The largest body a segment can have: the 16-bit length counts its own two bytes, so 65535
    // leaves 65533, here 6 + 65527.
    const std::string largest = std::string("Exif\0\0", 6) + std::string(65527, 'x');
    // The segment in the file is two marker bytes longer than its length says, 65535 + 2 = 65537.
    QTest::newRow("APP1 of 65535") << qbytes(SOI + segment(0xE1, largest) + image) << qbytes(largest)
                                   << qint64(SOI.size() + 65537);

    // Where cameras and phones put other segments before the block.
    const std::string icc = segment(0xE2, std::string("ICC_PROFILE\0\1\1", 14) + std::string(3000, '\7'));
    const std::string jfxx = segment(0xE0, std::string("JFXX\0\x10", 6) + std::string(200, '\0'));
    const std::string photoshop = segment(0xED, "Photoshop 3.0" + std::string(1, '\0') + "8BIM");
    const std::string comment = segment(0xFE, "hello");
    const std::string xmp = segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
    found("APP0, APP2 ICC, APP1", SOI + app0 + icc + app1);
    found("APP0, APP0 JFXX, APP1", SOI + app0 + jfxx + app1);
    found("APP13 first", SOI + photoshop + app1);
    found("comment first", SOI + comment + app1);
    found("XMP APP1 before the EXIF APP1", SOI + app0 + xmp + app1);
    // A body of 4 bytes cannot hold the 6-byte mark. The segment has to be passed over without
    // comparing bytes of the next one.
    found("APP1 too short for the mark, then the EXIF APP1", SOI + segment(0xE1, "Exif") + app1);
    found("APP1 of another kind, then the EXIF APP1", SOI + segment(0xE1, "QVCI\0\0\0\0") + app1);
    // Length 2 is the smallest valid one, covering just the length field. The walk has to move on
    // to the next marker and not take this for an error.
    found("APP15 and APP0 of length 2 first", SOI + segment(0xEF, {}) + segment(0xE0, {}) + app1);
    std::string many;
    // The markers run from 0xE2 to 0xEF and start over, which leaves out 0xE0 and 0xE1, so none of
    // them is a candidate for the block.
    for (int i = 0; i < 63; ++i) {
        many += segment(static_cast<unsigned char>(0xE2 + i % 14), "app");
    }
    // With the EXIF segment this makes 64 segments, the most the walk looks at; the next row has
    // one more and finds nothing. The bound keeps a file of endless small segments from being
    // walked to its end.
    found("63 APPn segments, then APP1", SOI + many + app1);
    none("64 APPn segments, then APP1", SOI + many + segment(0xE2, "app") + app1);
    // The block comes only after the table segment and the scan. Segments behind the first one
    // that is neither APPn nor a comment are not searched.
    none("APP1 after DQT", SOI + image + app1);
    none("APP1 holding only XMP", SOI + xmp + image);
    none("APP1 of another kind only", SOI + app0 + segment(0xE1, "QVCI\0\0\0\0") + image);
    // The file ends within the 3000 profile bytes. Skipping by the stored length leads past the
    // end, which must give no block.
    none("truncated inside a skipped segment", SOI + app0 + icc.substr(0, 1000));
    none("truncated after a skipped segment", SOI + app0 + icc);
    // A length below 2 is impossible, since it counts itself; following it would put the walk back
    // onto bytes it has already read. The explicit size of 4 keeps the NULs in the literal.
    none("APP2 length 0", SOI + std::string("\xFF\xE2\x00\x00", 4) + app1);
    none("comment length 1", SOI + std::string("\xFF\xFE\x00\x01", 4) + app1);

    none("empty file", {});
    none("PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
    none("SOI only", SOI);
    none("no marker after SOI", SOI + "\x00\xE1" + app1.substr(2));
    none("APP0 length 0", SOI + std::string("\xFF\xE0\x00\x00", 4) + app1);
    none("APP0 length 1", SOI + std::string("\xFF\xE0\x00\x01", 4) + app1);
    none("APP0 length cut", SOI + std::string("\xFF\xE0\x00", 3));
    // The stored length of 0xFFF0 is 65520 bytes, far more than the file has. The EXIF segment
    // that really follows must not be found by searching for it.
    none("APP0 longer than the file", SOI + std::string("\xFF\xE0\xFF\xF0", 4) + app1);
    none("APP0 ends the file", SOI + app0);
    none("APP1 length 0", SOI + std::string("\xFF\xE1\x00\x00", 4) + block);
    none("APP1 length 1", SOI + std::string("\xFF\xE1\x00\x01", 4) + block);
    none("APP1 length cut", SOI + app0 + std::string("\xFF\xE1\x01", 3));
    // Eight bytes are marker, length and the four letters of the mark without its two NULs.
    none("APP1 mark cut", SOI + app1.substr(0, 8));
    // A block is given whole or not at all: with its last byte missing the result is empty and not
    // a shortened block.
    none("APP1 one byte short", SOI + app1.substr(0, app1.size() - 1));
    none("APP0 then APP1 one byte short", SOI + app0 + app1.substr(0, app1.size() - 1));
}

void TestExif::extract()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, want);
    QFETCH(qint64, headEnd);

    // The stream form is tested first because its read position can be looked at afterwards; the
    // path form then gets the same bytes from a real file.
    std::istringstream stream(sbytes(file));
    const std::string got = exif::extract_exif(stream);
    QCOMPARE(qbytes(got), want);
    // After a failure the position has no defined meaning for the row, so it is checked on success
    // only.
    if (headEnd >= 0) {
        QCOMPARE(qint64(stream.tellg()), headEnd); // nothing after the APP1 segment was read
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath("picture.jpg").toStdString();
    QVERIFY(testsupport::writeFile(path, sbytes(file)));
    QCOMPARE(qbytes(exif::extract_exif(path)), want);
}

// The form over bytes already read gives the same block wherever the head ends, asks nothing
// when the head holds the block, never reads a skipped segment's body and nothing after
// the block.
void TestExif::extractFromHead()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, want);
    QFETCH(qint64, headEnd);
    const std::string bytes = sbytes(file);

    std::vector<std::size_t> cuts;
    // Tries every head length up to 700, which covers each boundary between the small segments,
    // and then steps of 997 to keep the 65535-byte row quick. Going past 700 the cuts are 700,
    // 1697, 2694 and so on.
    for (std::size_t cut = 0; cut <= bytes.size(); cut += (cut < 700 ? 1 : 997)) {
        cuts.push_back(cut);
    }
    // The steps need not land on the file's full size, and the check that nothing is asked of the
    // source depends on that cut.
    cuts.push_back(bytes.size());
    // One string is reused for all cuts and starts with unrelated text, so read_exif() has to
    // replace the old content and, where there is no block, empty it.
    std::string block = "left from an earlier file";
    for (std::size_t cut : cuts) {
        // A new source per cut, so the counters cover just this one call.
        MemorySource rest(bytes);
        // The head as a scan has it: exactly the bytes read, nothing after them.
        const std::unique_ptr<unsigned char[]> head = exactCopy(bytes, cut);
        const exif::Location::Kind kind = exif::read_exif(head.get(), cut, &rest, block);
        QVERIFY2(qbytes(block) == want, qPrintable(QString("head of %1 bytes").arg(cut)));
        QCOMPARE(kind == exif::Location::Found, !want.isEmpty());
        if (headEnd >= 0) {
            // The reads may end with the block but not go past it, even where a single larger read
            // would have been convenient.
            QVERIFY(rest.farthest <= std::uint64_t(headEnd));
        }
        if (cut == bytes.size() && !want.isEmpty()) {
            QCOMPARE(rest.calls, 0); // the head holds the whole block: nothing is asked
        }
        if (cut == 0) {
            // With an empty head everything comes from the source. The bound allows 2 bytes for
            // the start marker, 10 for each of 64 segments (marker, length and 6 bytes of mark)
            // and the block itself. A 3000-byte profile read along the way would exceed it in the
            // row with a small block.
            QVERIFY(rest.asked <= 2 + 10 * 64 + std::size_t(want.size()));
        }
    }

    // The whole file as the head, without a source for more: the walk reads nothing past it.
    const std::unique_ptr<unsigned char[]> whole = exactCopy(bytes, bytes.size());
    const exif::Location where = exif::locate_exif(whole.get(), bytes.size(), nullptr);
    // The kind depends on the first two bytes alone: a broken or cut-off JPEG is still one and
    // must not be reported as another format.
    QCOMPARE(where.kind == exif::Location::NotJpeg, !file.startsWith("\xFF\xD8"));
    if (!want.isEmpty()) {
        QCOMPARE(where.kind, exif::Location::Found);
        // With the whole file in memory, offset and length are enough to find the block, so no
        // copy is needed.
        QCOMPARE(qbytes(bytes.substr(where.offset, where.length)), want);
        // ... and parses it where it lies, as the scan does.
        exif::Info inPlace, copied;
        // The in-place parse has more file bytes behind the block, the copied one has none. Equal
        // results show that the parser keeps to the length it is given.
        QCOMPARE(inPlace.parse(whole.get() + where.offset, where.length), copied.parse(sbytes(want)));
        QVERIFY(differences(inPlace, copied).isEmpty());
    }
}

// The kind tells a file that is no JPEG at all from a JPEG without a block.
void TestExif::extractKind()
{
    using exiftest::segment;
    using exiftest::SOI;
    const std::string block = BlockBuilder(exif::LittleEndian).shorts(Dir::Exif, 0xA002, {640}).build();
    // Covers the three kinds, with two causes for NoBlock, no EXIF segment and one that ends
    // early, and files too short to show the start marker.
    const struct {
        const char* name;
        std::string file;
        exif::Location::Kind kind;
    } rows[] = {
        {"EXIF JPEG", SOI + segment(0xE1, block), exif::Location::Found},
        {"JPEG without EXIF", SOI + segment(0xDB, "table"), exif::Location::NoBlock},
        {"JPEG ending inside the block", SOI + segment(0xE1, block).substr(0, 20), exif::Location::NoBlock},
        {"TIFF RAW", std::string("II*\0\x08\0\0\0", 8), exif::Location::NotJpeg},
        {"one byte", "\xFF", exif::Location::NotJpeg},
        {"empty", {}, exif::Location::NotJpeg},
    };
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto& row : rows) {
        // The row's name doubles as the file name, so the names have to be unique and valid as
        // such.
        const std::string path = dir.filePath(row.name).toStdString();
        QVERIFY(testsupport::writeFile(path, row.file));
        // Old content that has to be gone after the call, whatever kind it returns.
        std::string got = "stale";
        QVERIFY2(exif::extract_exif(path, got) == row.kind, row.name);
        QCOMPARE(got.empty(), row.kind != exif::Location::Found);
    }
    std::string got = "stale";
    // A file that cannot be opened counts as no JPEG, and the output is emptied as for the others.
    QCOMPARE(exif::extract_exif(dir.filePath("missing").toStdString(), got), exif::Location::NotJpeg);
    QCOMPARE(got, std::string());
}

void TestExif::extractUnreadable_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << "missing.jpg";
    QTest::newRow("directory") << "drawer.jpg";
    QTest::newRow("empty name") << "";
}

void TestExif::extractUnreadable()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Creates the directory that the second row names: a path that exists and carries a picture's
    // extension but has no bytes to read.
    QVERIFY(QDir(dir.path()).mkdir("drawer.jpg"));
    // An empty name is passed on as an empty path. Joined to the temporary directory it would name
    // that directory and repeat the row before it.
    const std::string path = name.isEmpty() ? std::string() : dir.filePath(name).toStdString();
    QCOMPARE(exif::extract_exif(path), std::string());
}

void TestExif::numbers()
{
    // Four different bytes show any wrong order; the four zeros behind them serve as a denominator
    // for to_rational(), which is expected to answer 0 instead of dividing.
    const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00};
    QCOMPARE(exif::to_uint16(bytes, exif::LittleEndian), std::uint16_t(0x0201));
    QCOMPARE(exif::to_uint16(bytes, exif::BigEndian), std::uint16_t(0x0102));
    QCOMPARE(exif::to_uint32(bytes, exif::LittleEndian), std::uint32_t(0x04030201));
    QCOMPARE(exif::to_uint32(bytes, exif::BigEndian), std::uint32_t(0x01020304));
    QCOMPARE(exif::to_rational(bytes, exif::BigEndian), 0.0);
    // The numerator has its top bit set, so a signed reading would give -1 / 4.
    const unsigned char big[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x04};
    QCOMPARE(exif::to_rational(big, exif::BigEndian), 4294967295.0 / 4);

    const exif::Info::Geolocation_t::Coord_t coord{48, 30, 36, 'N'};
    // 48 + 30 / 60 + 36 / 3600 = 48 + 0.5 + 0.01 = 48.51.
    QCOMPARE(coord.to_rational(), 48.51);
    const exif::Info fresh;
    // The other tests compare against fresh records, which works only if two of them are equal and
    // no field is left uninitialized.
    QVERIFY2(differences(fresh, exif::Info()).isEmpty(), "a new record is empty");
    QCOMPARE(fresh.Make, std::string());
    QCOMPARE(fresh.Geolocation.LongitudeParts.ref, '\0');
}

void TestExif::parse_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<exif::Info>("want");
    // Two rows per case, one for each byte order, with the order's letters at the end of the row
    // name.
    for (const auto& [name, make] : parseCases()) {
        for (exif::Endian order : {exif::LittleEndian, exif::BigEndian}) {
            const ParseCase c = make(order);
            QTest::addRow("%s %s", name, orderName(order)) << qbytes(c.block) << c.ok << c.want;
        }
    }
}

void TestExif::parse()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, ok);
    QFETCH(exif::Info, want);

    exif::Info got;
    // The result is checked before the record, and the record also when the parse is meant to
    // fail.
    QCOMPARE(got.parse(sbytes(block)), ok);
    const QStringList diff = differences(got, want);
    QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));

    // The pointer form reads exactly the bytes given: a copy on the heap without any slack lets
    // the address sanitizer see a read past the block.
    const std::unique_ptr<unsigned char[]> exact =
        exactCopy(sbytes(block), static_cast<std::size_t>(block.size()));
    exif::Info again;
    // Goes through the form with pointer and length and has to agree with the string form in
    // result and in every field.
    QCOMPARE(again.parse(exact.get(), static_cast<unsigned>(block.size())), ok);
    QVERIFY(differences(again, got).isEmpty());
}

// The same content in either byte order has to give the same record. This compares the two results
// with each other and not with a table, so it holds even for a case whose expected record left
// something out.
void TestExif::bothByteOrdersAlike()
{
    for (const auto& [name, make] : parseCases()) {
        const ParseCase little = make(exif::LittleEndian), big = make(exif::BigEndian);
        exif::Info a, b;
        QCOMPARE(a.parse(little.block), b.parse(big.block));
        // The byte order is the one field meant to differ, so it is made equal before comparing.
        b.ByteOrder = a.ByteOrder;
        const QStringList diff = differences(a, b);
        QVERIFY2(diff.isEmpty(), qPrintable(QString(name) + ": " + diff.join("; ")));
    }
}

void TestExif::ifd1OnlyForTheThumbnail()
{
    for (exif::Endian order : {exif::LittleEndian, exif::BigEndian}) {
        exif::Info got;
        QVERIFY(got.parse(blockWithIfd1(order)));
        // Still the text from IFD0. Had IFD1 been decoded like it, the maker would now be "B".
        QCOMPARE(got.Make, std::string("A\0", 2));
        exif::Info want = recordFor(order);
        want.Make = std::string("A\0", 2);
        // The whole record is compared as well, since following IFD1's EXIF pointer could set
        // other fields than the maker.
        QVERIFY(differences(got, want).isEmpty());
    }
}

void TestExif::corpus_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QStringList>("row");

    QFile tsv(QString(BF_CORPUS_DIR) + "/jpeg/reference.tsv");
    if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // Without the table a placeholder row lets corpus() start and reach its own check for the
        // corpus files.
        QTest::newRow("no corpus") << QString() << QStringList() << QStringList();
        return;
    }
    // The header's line break is removed here, or it would become part of the last column's name
    // and lookups by that name would fail.
    const QStringList header = QString::fromUtf8(tsv.readLine()).chopped(1).split('\t');
    while (!tsv.atEnd()) {
        QString line = QString::fromUtf8(tsv.readLine());
        // The last line of the file may have no line break, so one is removed only if present.
        // Trimming all white space would also eat trailing tabs and with them empty columns at the
        // end.
        if (line.endsWith('\n')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        // Empty columns are kept, which is what lets row and header be matched by position.
        const QStringList row = line.split('\t');
        QTest::newRow(qPrintable(row.value(0))) << row.value(0) << header << row;
    }
}

void TestExif::corpus()
{
    QFETCH(QString, file);
    QFETCH(QStringList, header);
    QFETCH(QStringList, row);
    BF_REQUIRE_CORPUS("jpeg/reference.tsv");
    BF_REQUIRE_CORPUS("jpeg/" + file);
    // A row with a column too many or too few would shift values under wrong names; it also keeps
    // the index in the loop below within the row.
    QCOMPARE(row.size(), header.size());
    std::map<QString, QString> ref;
    for (qsizetype i = 0; i < header.size(); ++i) {
        ref[header[i]] = row[i];
    }

    const std::string block = exif::extract_exif((QString(BF_CORPUS_DIR) + "/jpeg/" + file).toStdString());
    exif::Info info;
    // Called for an empty block too, so files without EXIF check that the parser turns that down.
    const bool parsed = info.parse(block);

    // The walk finds the block wherever the corpus's own marker walk did.
    QCOMPARE(block.empty(), ref["exif_app1_segment_no"].isEmpty());
    // A filled byte order in the reference marks a file whose EXIF header was readable; the block
    // can be present and still unusable.
    const bool hasExif = !ref["byte_order"].isEmpty();
    QCOMPARE(parsed, hasExif);
    if (!hasExif) {
        // A refused block must leave no trace in the record, the byte order included.
        QVERIFY(differences(info, exif::Info()).isEmpty());
        return;
    }
    QCOMPARE(info.ByteOrder, ref["byte_order"] == "MM" ? 1 : 0);

    // The value to compare with: the reference, unless the deviations list this file and field.
    // The text is converted with its size, so a NUL inside it survives.
    auto expected = [&](const QString& field) {
        for (const Deviation& d : deviations()) {
            if (d.file == file && d.field == field) {
                return QString::fromLatin1(d.ours.data(), static_cast<qsizetype>(d.ours.size()));
            }
        }
        return ref[field];
    };
    QStringList mismatches;
    auto text = [&](const QString& field, const std::string& got) {
        // Latin-1 maps each byte to one character, so no byte is lost or joined with its neighbour
        // before the comparison.
        const QString g = trimmedText(QString::fromLatin1(got.data(), static_cast<qsizetype>(got.size())));
        if (g != trimmedText(expected(field))) {
            mismatches << QString("%1: got %2, want \"%3\"").arg(field, shown(got), expected(field));
        }
    };
    // An empty reference means the tag is absent. With always set the field is then expected to be
    // 0; without it the check is left out, as for the coordinates, where the reference may be
    // blank.
    auto number = [&](const QString& field, double got, bool always) {
        const QString want = expected(field);
        if (want.isEmpty() && !always) {
            return;
        }
        bool ok = true;
        const double w = want.isEmpty() ? 0.0 : want.toDouble(&ok);
        // A reference that is no number counts as a mismatch and is not passed over. The tolerance
        // is wider than in differences() because the reference holds rounded decimal text.
        if (!ok || !near(got, w, 1e-6)) {
            mismatches << QString("%1: got %2, want \"%3\"").arg(field).arg(got, 0, 'g', 12).arg(want);
        }
    };
    text("Make", info.Make);
    text("Model", info.Model);
    text("DateTimeOriginal", info.DateTimeOriginal);
    number("ExifImageWidth", info.PixelXDimension, true);
    number("ExifImageHeight", info.PixelYDimension, true);
    number("Orientation", info.Orientation, true);
    number("ISO", info.ISOSpeedRatings, true);
    number("FNumber", info.FNumber, true);
    number("ExposureTime", info.ExposureTime, true);
    number("FocalLength", info.FocalLength, true);
    number("GPSLatitude", info.Geolocation.Latitude, false);
    number("GPSLongitude", info.Geolocation.Longitude, false);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join("; ")));
}

void TestExif::corpusThumbnails_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("offset"); // from the start of the file; -1: no thumbnail
    QTest::addColumn<qint64>("length");

    std::map<QString, std::pair<qint64, qint64>> table;
    QFile tsv(QString(BF_TEST_DATA_DIR) + "/corpus_thumbnails.tsv");
    QVERIFY(tsv.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!tsv.atEnd()) {
        const QStringList row = QString::fromUtf8(tsv.readLine()).trimmed().split('\t');
        // Leaves out comment lines, the heading and anything with fewer than three columns.
        if (row.size() >= 3 && !row[0].startsWith('#') && row[0] != "file") {
            table[row[0]] = {row[1].toLongLong(), row[2].toLongLong()};
        }
    }
    // Files missing from the table are expected to have no thumbnail, so a table that was read
    // only in part would produce wrong expectations; this stops the test early instead.
    QVERIFY(table.size() > 40);
    const QStringList files =
        QDir(QString(BF_CORPUS_DIR) + "/jpeg").entryList({"*.jpg"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) { // the first file with a thumbnail, which is then missing
        QTest::newRow("no corpus") << table.begin()->first << table.begin()->second.first
                                   << table.begin()->second.second;
    }
    for (const QString& file : files) {
        const auto it = table.find(file);
        const bool has = it != table.end();
        // Every picture in the directory gets a row, also those the table does not name, which is
        // how a thumbnail reported by mistake is found.
        QTest::newRow(qPrintable(file))
            << file << (has ? it->second.first : -1) << (has ? it->second.second : 0);
    }
}

// Every corpus file with an EXIF thumbnail gives the place exiftool reads, and no other file gives one.
void TestExif::corpusThumbnails()
{
    QFETCH(QString, file);
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    BF_REQUIRE_CORPUS("jpeg/" + file);
    const std::string bytes = testsupport::readFile((QString(BF_CORPUS_DIR) + "/jpeg/" + file).toStdString());
    const std::unique_ptr<unsigned char[]> exact = exactCopy(bytes, bytes.size());
    const unsigned char* data = exact.get();
    // Without a source, the block has to be found within the bytes in memory, which here are the
    // whole file.
    const exif::Location where = exif::locate_exif(data, bytes.size(), nullptr);
    exif::Info info;
    // The block's end is checked before its address is passed on. If there is none the record
    // stays empty, which suits the files expected to have no thumbnail.
    if (where.kind == exif::Location::Found && where.offset + where.length <= bytes.size()) {
        // The result is not looked at; what counts here is whether the record ends up with a
        // thumbnail and where.
        info.parse(data + where.offset, where.length);
    }
    if (offset < 0) {
        QVERIFY2(!info.hasThumbnail(),
                 qPrintable(QString("found %1 bytes").arg(info.JPEGInterchangeFormatLength)));
        return;
    }
    QVERIFY(info.hasThumbnail());
    // The block's offsets count from the TIFF header, 6 bytes into the block.
    QCOMPARE(qint64(where.offset + 6 + info.JPEGInterchangeFormat), offset);
    QCOMPARE(qint64(info.JPEGInterchangeFormatLength), length);
}

void TestExif::parseOfAHead_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("thumbnailUnread"); // the whole parse never reaches the thumbnail's bytes
    for (const exif::Endian order : {exif::LittleEndian, exif::BigEndian}) {
        // The thumbnail is some 30000 bytes and comes last, after small directories and texts. The
        // bytes the parser needs are therefore a small part at the front, which makes a reach near
        // the full length easy to notice.
        const std::string block = BlockBuilder(order)
                                      .text(Dir::Ifd0, 0x010F, std::string("Camera maker\0", 13))
                                      .text(Dir::Exif, 0x9003, std::string("2025:12:24 10:11:12\0", 20))
                                      .longs(Dir::Exif, 0xA002, {4000})
                                      .longs(Dir::Exif, 0xA003, {3000})
                                      .rationals(Dir::Gps, 0x0002, {{48, 1}, {8, 1}, {30, 1}})
                                      .thumbnail("\xFF\xD8" + std::string(30000, '\x22') + "\xFF\xD9")
                                      .build();
        QTest::addRow("built, %s, thumbnail last", order == exif::BigEndian ? "MM" : "II")
            << QByteArray(block.data(), qsizetype(block.size())) << true;
    }
    const QStringList files =
        QDir(QString(BF_CORPUS_DIR) + "/jpeg").entryList({"*.jpg"}, QDir::Files, QDir::Name);
    // An empty block stands for a missing corpus; parseOfAHead() looks for exactly that.
    if (files.isEmpty())
        QTest::newRow("no corpus") << QByteArray() << false;
    for (const QString& file : files) {
        const std::string block =
            exif::extract_exif((QString(BF_CORPUS_DIR) + "/jpeg/" + file).toStdString());
        // Files without a block are left out, since an empty one would be taken for the
        // placeholder.
        if (!block.empty())
            QTest::newRow(qPrintable(file)) << QByteArray(block.data(), qsizetype(block.size())) << false;
    }
}

// The parse of a block's first bytes alone: where it says it reached no further than them, it
// gave the record and the result of the whole block, and one byte fewer than its reach would
// not have done. Each head lies in a buffer of just its size, so that a look beyond it shows
// under the address sanitizer.
void TestExif::parseOfAHead()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, thumbnailUnread);
    if (block.isEmpty())
        BF_REQUIRE_CORPUS("jpeg");
    const std::string bytes = block.toStdString();
    const auto length = static_cast<unsigned>(bytes.size());
    exif::Info whole;
    // The plain parse of the whole block is the standard that every shorter head is measured
    // against.
    const bool wholeResult = whole.parse(bytes);
    std::uint64_t reach = 0;
    exif::Info again;
    // This form takes the bytes at hand, the block's full length and a variable for its reach, the
    // number of leading bytes the result depended on. With all bytes at hand it must agree with
    // the plain form.
    QCOMPARE(again.parse(reinterpret_cast<const unsigned char*>(bytes.data()), length, length, reach),
             wholeResult);
    QVERIFY(sameRecord(again, whole));
    QVERIFY(reach <= length);
    if (thumbnailUnread) {
        QVERIFY(whole.hasThumbnail());
        // The thumbnail starts 6 plus its offset into the block. A reach no larger than that shows
        // that its range was checked by numbers alone, without touching its bytes.
        QVERIFY(reach <= 6 + whole.JPEGInterchangeFormat);
    }
    // Picks the edges: nothing, one byte less than mark and header, exactly those 14 bytes, and
    // both sides of the reach. Should the reach be 0, reach - 1 wraps to a huge value, which the
    // loop below passes over.
    std::vector<std::uint64_t> cuts = {0, 13, 14, reach - 1, reach, reach + 1, length};
    // Further cuts spread over the block, so heads that end inside a directory or a text are tried
    // as well.
    for (std::uint64_t cut = 100; cut < length; cut += 997)
        cuts.push_back(cut);
    for (const std::uint64_t cut : cuts) {
        if (cut > length)
            continue;
        const std::unique_ptr<unsigned char[]> head = exactCopy(bytes, size_t(cut));
        exif::Info info;
        std::uint64_t got = 0;
        // The length passed is that of the whole block and not of the head, so offsets are judged
        // against the real end while the bytes come from the head only.
        const bool result = info.parse(head.get(), unsigned(cut), length, got);
        // Asking for more than the block has would make a caller wait for bytes that do not exist.
        QVERIFY2(got <= length, qPrintable(QString("cut %1").arg(cut)));
        // The parse claims that the head was enough. Then result and record have to equal those of
        // the whole block, and the head may not be shorter than the reach found above.
        if (got <= cut) {
            QVERIFY2(result == wholeResult && sameRecord(info, whole),
                     qPrintable(QString("cut %1").arg(cut)));
            QVERIFY2(cut >= reach, qPrintable(QString("cut %1 below the reach %2").arg(cut).arg(reach)));
        } else {
            // The parse asks for more, which is right only for a head below the reach. Together
            // with the other branch this makes the reach exact: reach - 1 bytes must be refused
            // and reach bytes must do.
            QVERIFY2(cut < reach, qPrintable(QString("cut %1 above the reach %2").arg(cut).arg(reach)));
        }
    }
}

BF_CORPUS_TEST_MAIN(TestExif, QCoreApplication)
#include "test_exif.moc"
