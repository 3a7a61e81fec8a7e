#!/usr/bin/env python3
"""Writes the small TIFF-structured camera RAW files that the picture reader is tested with.

Each has the header and the directories of its maker's layout (IFD0, the EXIF directory and, for
NEF and DNG, a sub-IFD holding the full-size image; CR3: the boxes that hold them), and only a few bytes of image data in place of
the sensor data: the directories are what is read. Run it in this folder; the HEIC and AVIF files
beside it were made with heif-enc from JPEGs whose EXIF data exiftool wrote (see README.md).
"""
import struct

SHORT, LONG, ASCII, RATIONAL, BYTE = 3, 4, 2, 5, 1
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8}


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
        if typ == BYTE:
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
                n = len(self.pack(typ, values if not callable(values) else [0]))
                if n > 4:
                    size += n + (n & 1)
            pos += size
        data_pos = pos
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


if __name__ == "__main__":
    files = {"nikon_d7500.NEF": nef(), "canon_5d4.CR2": cr2(), "olympus_em10.ORF": orf(),
             "pixel7.DNG": dng(), "canon_eosr6.CR3": cr3()}
    for name, data in files.items():
        with open(name, "wb") as f:
            f.write(data)
    # A NEF that ends inside its first directory, as a copy broken off early leaves it.
    with open("truncated_inside_ifd0.NEF", "wb") as f:
        f.write(files["nikon_d7500.NEF"][:60])
