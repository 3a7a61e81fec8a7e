#!/usr/bin/env python3
"""Writes a Bildfuchs.prefs file: write_prefs.py FILE CAMPATH DOWNLOADPATH DELPIC SELECT [PREFIX]"""
import struct
import sys

path, campath, download, delpic, select = sys.argv[1:6]
prefix = sys.argv[6] if len(sys.argv) > 6 else ""
rec = b"FORM" + struct.pack(">I", 648) + b"PREF" + b"BFX1" + struct.pack(">I", 636)
rec += campath.encode().ljust(301, b"\0")[:301]
rec += download.encode().ljust(301, b"\0")[:301]
rec += prefix.encode().ljust(4, b"\0")[:4]  # prefix: empty or three characters
rec += struct.pack(">BB", int(delpic), int(select))
rec += struct.pack(">iii", 0, 0, 0)     # offset, winpos centred, winsize auto
rec += struct.pack(">iiii", -1, -1, -1, -1)
assert len(rec) == 656
open(path, "wb").write(rec)
