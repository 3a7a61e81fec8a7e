#!/usr/bin/env python3
"""Writes the small TIFF-structured camera RAW files that the picture reader is tested with.

Each has the header and the directories of its maker's layout (IFD0, the EXIF directory and, for
NEF and DNG, a sub-IFD holding the full-size image; CR3: the boxes that hold them), and only a few bytes of image data in place of
the sensor data: the directories are what is read. Run it in this folder; the HEIC and AVIF files
beside it were made with heif-enc from JPEGs whose EXIF data exiftool wrote (see README.md), but
for the HEIC without EXIF data, which this script writes box by box. The JPEG previews and the
JPEG without an EXIF thumbnail are drawn by ImageMagick's convert.
"""
import struct
import subprocess

SHORT, LONG, ASCII, RATIONAL, BYTE, UNDEFINED = 3, 4, 2, 5, 1, 7
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1}


class Tiff:
    def __init__(self, order="<", magic=b"II*\0", header_extra=b""):
        self.o = order
        self.magic = magic
        self.extra = header_extra  # bytes after the first IFD offset (CR2: "CR", version, raw IFD)
        self.ifds = []  # (name, entries); entries: [tag, type, values]

    def ifd(self, name, entries):
        self.ifds.append((name, entries))

    def pack(self, typ, values):
        o = self.o
        if typ == ASCII:
            return values.encode() + b"\0"
        if typ in (BYTE, UNDEFINED):
            return bytes(values)
        if typ == SHORT:
            return b"".join(struct.pack(o + "H", v) for v in values)
        if typ == LONG:
            return b"".join(struct.pack(o + "I", v) for v in values)
        if typ == RATIONAL:
            return b"".join(struct.pack(o + "II", n, d) for n, d in values)
        raise ValueError(typ)

    def build(self):
        o = self.o
        head = len(self.magic) + 4 + len(self.extra)
        # Lay out the directories one after another, each followed by its out-of-line values.
        offsets, pos = {}, head
        for name, entries in self.ifds:
            offsets[name] = pos
            size = 2 + 12 * len(entries) + 4
            for tag, typ, values in entries:
                n = len(self.pack(typ, values if not callable(values) else values(Zeros(), 0)))
                if n > 4:
                    size += n + (n & 1)
            pos += size
        data_pos = pos
        self.offsets = offsets
        out = bytearray(self.magic + struct.pack(o + "I", offsets[self.ifds[0][0]]) + self.extra)
        for name, entries in self.ifds:
            assert len(out) == offsets[name]
            body = bytearray(struct.pack(o + "H", len(entries)))
            values_area = bytearray()
            values_pos = offsets[name] + 2 + 12 * len(entries) + 4
            for tag, typ, values in sorted(entries, key=lambda e: e[0]):
                if callable(values):
                    values = values(offsets, data_pos)
                raw = self.pack(typ, values)
                count = len(raw) // SIZES[typ]
                body += struct.pack(o + "HHI", tag, typ, count)
                if len(raw) <= 4:
                    body += raw + b"\0" * (4 - len(raw))
                else:
                    body += struct.pack(o + "I", values_pos + len(values_area))
                    values_area += raw + (b"\0" if len(raw) & 1 else b"")
            body += struct.pack(o + "I", 0)
            out += body + values_area
        return bytes(out)


class Zeros(dict):
    """Offsets that are all 0, for sizing the values of entries that point at directories."""

    def __missing__(self, key):
        return 0


def strips(n):
    """StripOffsets pointing at the image bytes written after the directories."""
    return lambda offsets, data_pos: [data_pos]


IMAGE_BYTES = bytes(64)


def nef():
    t = Tiff("<")
    t.ifd("ifd0", [
        [0x00FE, LONG, [1]], [0x0100, LONG, [160]], [0x0101, LONG, [120]],
        [0x0102, SHORT, [8, 8, 8]], [0x0103, SHORT, [1]], [0x0106, SHORT, [2]],
        [0x010F, ASCII, "NIKON CORPORATION"], [0x0110, ASCII, "NIKON D7500"],
        [0x0111, LONG, strips(1)], [0x0115, SHORT, [3]], [0x0117, LONG, [len(IMAGE_BYTES)]],
        [0x0132, ASCII, "2025:08:03 16:42:10"],
        [0x014A, LONG, lambda off, d: [off["sub"]]],
        [0x8769, LONG, lambda off, d: [off["exif"]]],
    ])
    t.ifd("sub", [
        [0x00FE, LONG, [0]], [0x0100, LONG, [5600]], [0x0101, LONG, [3728]],
        [0x0102, SHORT, [14]], [0x0103, SHORT, [34713]], [0x0106, SHORT, [32803]],
        [0x0111, LONG, strips(1)], [0x0117, LONG, [len(IMAGE_BYTES)]],
    ])
    t.ifd("exif", [
        [0x829A, RATIONAL, [(1, 250)]], [0x829D, RATIONAL, [(56, 10)]],
        [0x9003, ASCII, "2025:08:03 16:42:10"], [0x9004, ASCII, "2025:08:03 16:42:10"],
    ])
    return t.build() + IMAGE_BYTES


def cr2():
    # "CR", major version 2, minor 0, then the offset of the raw IFD (0: none in this cut).
    t = Tiff("<", header_extra=b"CR\x02\x00" + struct.pack("<I", 0))
    t.ifd("ifd0", [
        [0x0100, SHORT, [1620]], [0x0101, SHORT, [1080]], [0x0102, SHORT, [8, 8, 8]],
        [0x0103, SHORT, [6]], [0x010F, ASCII, "Canon"], [0x0110, ASCII, "Canon EOS 5D Mark IV"],
        [0x0111, LONG, strips(1)], [0x0117, LONG, [len(IMAGE_BYTES)]],
        [0x0132, ASCII, "2024:12:24 18:05:33"],
        [0x8769, LONG, lambda off, d: [off["exif"]]],
    ])
    t.ifd("exif", [
        [0x829A, RATIONAL, [(1, 60)]], [0x9003, ASCII, "2024:12:24 18:05:33"],
        [0xA002, SHORT, [6720]], [0xA003, SHORT, [4480]],
    ])
    return t.build() + IMAGE_BYTES


def orf():
    t = Tiff("<", magic=b"IIRO")
    t.ifd("ifd0", [
        [0x00FE, LONG, [0]], [0x0100, LONG, [5240]], [0x0101, LONG, [3912]],
        [0x0102, SHORT, [12]], [0x0103, SHORT, [1]],
        [0x010F, ASCII, "OLYMPUS CORPORATION"], [0x0110, ASCII, "E-M10MarkIII"],
        [0x0111, LONG, strips(1)], [0x0117, LONG, [len(IMAGE_BYTES)]],
        [0x0132, ASCII, "2021:05:09 07:15:00"],
        [0x8769, LONG, lambda off, d: [off["exif"]]],
    ])
    t.ifd("exif", [[0x9003, ASCII, "2021:05:09 07:15:00"]])
    return t.build() + IMAGE_BYTES


def dng():
    t = Tiff(">", magic=b"MM\0*")
    t.ifd("ifd0", [
        [0x00FE, LONG, [1]], [0x0100, LONG, [256]], [0x0101, LONG, [171]],
        [0x0102, SHORT, [8, 8, 8]], [0x0103, SHORT, [1]], [0x0106, SHORT, [2]],
        [0x010F, ASCII, "Google"], [0x0110, ASCII, "Pixel 7"],
        [0x0111, LONG, strips(1)], [0x0115, SHORT, [3]], [0x0117, LONG, [len(IMAGE_BYTES)]],
        [0x014A, LONG, lambda off, d: [off["sub"]]],
        [0x8769, LONG, lambda off, d: [off["exif"]]],
        [0xC612, BYTE, [1, 4, 0, 0]],
    ])
    t.ifd("sub", [
        [0x00FE, LONG, [0]], [0x0100, LONG, [4080]], [0x0101, LONG, [3072]],
        [0x0102, SHORT, [16]], [0x0103, SHORT, [1]], [0x0106, SHORT, [32803]],
        [0x0111, LONG, strips(1)], [0x0117, LONG, [len(IMAGE_BYTES)]],
    ])
    t.ifd("exif", [[0x9003, ASCII, "2023:10:31 22:01:02"]])
    return t.build() + IMAGE_BYTES


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def cr3():
    # ISO base media file: ftyp "crx ", then in moov Canon's uuid box with the TIFF-structured
    # CMT1 (IFD0) and CMT2 (EXIF directory) boxes; no track, a few bytes of mdat.
    canon = bytes.fromhex("85c0b687820f11e08111f4ce462b6a48")
    ifd0 = Tiff("<")
    ifd0.ifd("ifd0", [[0x010F, ASCII, "Canon"], [0x0110, ASCII, "Canon EOS R6"],
                      [0x0132, ASCII, "2022:06:18 11:22:33"]])
    exif = Tiff("<")
    exif.ifd("exif", [[0x9003, ASCII, "2022:06:18 11:22:33"], [0xA002, SHORT, [5472]],
                      [0xA003, SHORT, [3648]]])
    uuid = box(b"uuid", canon + box(b"CNCV", b"CanonCR3_001/00.09.00/00.00.00") +
               box(b"CMT1", ifd0.build()) + box(b"CMT2", exif.build()))
    return box(b"ftyp", b"crx \0\0\0\1crx isom") + box(b"moov", uuid) + box(b"mdat", bytes(32))


def jpeg(width, height, colour):
    """A plain JPEG of one colour with a darker band, as convert writes it (no EXIF block)."""
    return subprocess.run(
        ["convert", "-size", f"{width}x{height}", f"xc:{colour}", "-fill", "black",
         "-draw", f"rectangle 0,0 {width // 4},{height}", "-quality", "40", "-strip", "jpg:-"],
        check=True, capture_output=True).stdout


def canon_dng_bad_makernote():
    """A Canon DNG whose maker note claims 16740 entries: libexiv2 logs the directory as invalid
    and reads the rest. IFD0 holds an 8 x 8 thumbnail, the sub-IFD the 3516 x 2328 image."""
    t = Tiff("<")
    t.ifd("ifd0", [
        [0x00FE, LONG, [1]], [0x0100, LONG, [8]], [0x0101, LONG, [8]],
        [0x0102, SHORT, [8, 8, 8]], [0x0103, SHORT, [1]], [0x0106, SHORT, [2]],
        [0x010F, ASCII, "Canon"], [0x0110, ASCII, "Canon EOS 600D"],
        [0x0111, LONG, strips(1)], [0x0115, SHORT, [3]], [0x0117, LONG, [len(IMAGE_BYTES)]],
        [0x014A, LONG, lambda off, d: [off["sub"]]],
        [0x8769, LONG, lambda off, d: [off["exif"]]],
        [0xC612, BYTE, [1, 4, 0, 0]],
    ])
    t.ifd("sub", [
        [0x00FE, LONG, [0]], [0x0100, LONG, [3516]], [0x0101, LONG, [2328]],
        [0x0102, SHORT, [16]], [0x0103, SHORT, [1]], [0x0106, SHORT, [32803]],
        [0x0111, LONG, strips(1)], [0x0117, LONG, [len(IMAGE_BYTES)]],
    ])
    t.ifd("exif", [
        [0x9003, ASCII, "2019:04:20 13:14:15"],
        [0x927C, UNDEFINED, list(struct.pack("<H", 16740)) + [0] * 62],
    ])
    return t.build() + IMAGE_BYTES


def rw2():
    """A Panasonic RW2: the sensor is 3724 x 2754, the picture its crop inside the borders."""
    t = Tiff("<", magic=b"IIU\0")
    t.ifd("ifd0", [
        [0x0001, UNDEFINED, list(b"0310")], [0x0002, SHORT, [3724]], [0x0003, SHORT, [2754]],
        [0x0004, SHORT, [8]], [0x0005, SHORT, [8]], [0x0006, SHORT, [2744]], [0x0007, SHORT, [3656]],
        [0x010F, ASCII, "Panasonic"], [0x0110, ASCII, "DMC-GX7"],
        [0x0111, LONG, strips(1)], [0x0117, LONG, [len(IMAGE_BYTES)]],
        [0x0132, ASCII, "2016:09:10 08:07:06"],
        [0x8769, LONG, lambda off, d: [off["exif"]]],
    ])
    t.ifd("exif", [[0x9003, ASCII, "2016:09:10 08:07:06"]])
    return t.build() + IMAGE_BYTES


def full(kind, version, flags, payload):
    return box(kind, bytes([version]) + flags.to_bytes(3, "big") + payload)


def heic_without_exif():
    """A HEIC with no EXIF item: the primary item 1 is 1596 x 1064 by its 'ispe' property; the
    thumbnail item 2 has its own (320 x 213), listed after it."""
    ftyp = box(b"ftyp", b"heic\0\0\0\0mif1heic")
    hdlr = full(b"hdlr", 0, 0, b"\0" * 4 + b"pict" + b"\0" * 12 + b"\0")
    pitm = full(b"pitm", 0, 0, struct.pack(">H", 1))
    infe1 = full(b"infe", 2, 0, struct.pack(">HH", 1, 0) + b"hvc1" + b"\0")
    infe2 = full(b"infe", 2, 0, struct.pack(">HH", 2, 0) + b"hvc1" + b"\0")
    iinf = full(b"iinf", 0, 0, struct.pack(">H", 2) + infe1 + infe2)
    iref = full(b"iref", 0, 0, box(b"thmb", struct.pack(">HHH", 2, 1, 1)))
    ipco = box(b"ipco", full(b"ispe", 0, 0, struct.pack(">II", 1596, 1064)) +
               full(b"ispe", 0, 0, struct.pack(">II", 320, 213)))
    ipma = full(b"ipma", 0, 0, struct.pack(">I", 2) + struct.pack(">HB", 1, 1) + bytes([0x81]) +
                struct.pack(">HB", 2, 1) + bytes([0x82]))
    iprp = box(b"iprp", ipco + ipma)
    meta = full(b"meta", 0, 0, hdlr + pitm + iinf + iref + iprp)
    return ftyp + meta + box(b"mdat", bytes(32))


def nef_with_previews():
    """A NEF with two JPEG previews: 160 x 120 in IFD1 (red), 640 x 424 in a sub-IFD (blue)."""
    small, large = jpeg(160, 120, "red"), jpeg(640, 424, "blue")
    t = Tiff("<")
    t.ifd("ifd0", [
        [0x00FE, LONG, [1]], [0x0100, LONG, [8]], [0x0101, LONG, [8]],
        [0x0102, SHORT, [8, 8, 8]], [0x0103, SHORT, [1]], [0x0106, SHORT, [2]],
        [0x010F, ASCII, "NIKON CORPORATION"], [0x0110, ASCII, "NIKON D7500"],
        [0x0111, LONG, strips(1)], [0x0115, SHORT, [3]], [0x0117, LONG, [len(IMAGE_BYTES)]],
        [0x0112, SHORT, [1]],
        [0x014A, LONG, lambda off, d: [off["prev"], off["sub"]]],
        [0x8769, LONG, lambda off, d: [off["exif"]]],
    ])
    t.ifd("prev", [
        [0x00FE, LONG, [1]], [0x0103, SHORT, [6]],
        [0x0201, LONG, lambda off, d: [d + len(IMAGE_BYTES) + len(small)]],
        [0x0202, LONG, [len(large)]],
    ])
    t.ifd("sub", [
        [0x00FE, LONG, [0]], [0x0100, LONG, [5600]], [0x0101, LONG, [3728]],
        [0x0102, SHORT, [14]], [0x0103, SHORT, [34713]], [0x0106, SHORT, [32803]],
        [0x0111, LONG, strips(1)], [0x0117, LONG, [len(IMAGE_BYTES)]],
    ])
    t.ifd("exif", [[0x9003, ASCII, "2025:08:03 16:42:10"]])
    t.ifd("ifd1", [
        [0x0103, SHORT, [6]],
        [0x0201, LONG, lambda off, d: [d + len(IMAGE_BYTES)]], [0x0202, LONG, [len(small)]],
    ])
    data = bytearray(t.build())
    # IFD0's next-IFD link to IFD1, which the layout does not write by itself.
    ifd0 = struct.unpack("<I", data[4:8])[0]
    count = struct.unpack("<H", data[ifd0:ifd0 + 2])[0]
    link = ifd0 + 2 + 12 * count
    ifd1 = t.offsets["ifd1"]
    data[link:link + 4] = struct.pack("<I", ifd1)
    return bytes(data) + IMAGE_BYTES + small + large


def jpeg_without_thumbnail():
    """An 800 x 600 JPEG whose EXIF block has a date and the pixel dimensions, but no IFD1."""
    picture = jpeg(800, 600, "lime")
    t = Tiff("<")
    t.ifd("ifd0", [[0x010F, ASCII, "Canon"], [0x0112, SHORT, [1]],
                   [0x8769, LONG, lambda off, d: [off["exif"]]]])
    t.ifd("exif", [[0x9003, ASCII, "2024:05:06 07:08:09"], [0xA002, SHORT, [800]],
                   [0xA003, SHORT, [600]]])
    tiff = t.build()
    app1 = b"\xFF\xE1" + struct.pack(">H", 2 + 6 + len(tiff)) + b"Exif\0\0" + tiff
    return picture[:2] + app1 + picture[2:]


if __name__ == "__main__":
    files = {"nikon_d7500.NEF": nef(), "canon_5d4.CR2": cr2(), "olympus_em10.ORF": orf(),
             "pixel7.DNG": dng(), "canon_eosr6.CR3": cr3(),
             "canon_bad_makernote.DNG": canon_dng_bad_makernote(), "panasonic_gx7.RW2": rw2(),
             "noexif_ispe.HEIC": heic_without_exif(), "nikon_previews.NEF": nef_with_previews(),
             "nothumb_800x600.JPG": jpeg_without_thumbnail()}
    for name, data in files.items():
        with open(name, "wb") as f:
            f.write(data)
    # A NEF that ends inside its first directory, as a copy broken off early leaves it.
    with open("truncated_inside_ifd0.NEF", "wb") as f:
        f.write(files["nikon_d7500.NEF"][:60])
