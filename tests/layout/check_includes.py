#!/usr/bin/env python3
"""The folders of src/ are the layers, lowest first:

    platform  exif  core  thumbs  ui  app

A file may include our own headers only from its own layer or a lower one; a file of platform,
exif or core (the libraries without Qt) includes no Qt header; and the subsystem folders
(core/piclist, ui/viewer, ...) include each other without a circle. The folders of ui have an
order of their own, lowest first:

    frame  window  (piclist prefs viewer camera transfer)  control

ui/window declares the controller myGUI and holds the main window's widgets, the subsystems
implement its methods beside their models and windows, ui/control builds the window of them and
runs the loop. A file of ui includes nothing of a ui folder above its own, and every ui folder
has its place in that order. The tests' folders mirror src/ and keep the first rule for what
they include of src/ (a test is a Qt Test program, whatever layer it tests). The files of the scan and the transfer reach the card only
through its picture source (core/card/picturesource.h): they list no folder, open no card file,
delete none and stamp no mount with the platform layer's own calls.

    check_includes.py SOURCE_DIR     checks the tree, exits 1 on a fault and names each
    check_includes.py --self-test    checks that a wrong include in a small tree is caught
"""
import os
import re
import sys
import tempfile

LAYERS = ["platform", "exif", "core", "thumbs", "ui", "app"]
NO_QT = {"platform", "exif", "core"}
# The order of ui's folders, lowest first; folders of one rank may include each other, without
# a circle.
UI_RANKS = {"frame": 0, "window": 1, "piclist": 2, "prefs": 2, "viewer": 2, "camera": 2,
            "transfer": 2, "control": 3}
SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/.*|qt\w*\.h)$")
# The files that read the card, and the platform calls that would reach it past its source.
CARD_READERS = {"core/piclist/cardfolders.cpp", "core/piclist/scanheads.cpp", "ui/piclist/scan.cpp",
                "core/transfer/copyfile.cpp", "core/transfer/transferloop.cpp",
                "core/transfer/transferrun.cpp", "core/transfer/cameracheck.cpp"}
CARD_CALL = re.compile(r"\b(DirContext|DeleteIfSame|ExamineAt|MODE_OLDFILE|stampMount)\b|\.openAt\s*\(")


def source_files(top):
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def folder_of(rel):
    """'core/piclist/scan.cpp' -> ('core', 'core/piclist'); 'app/main.cpp' -> ('app', 'app')."""
    parts = rel.split("/")
    layer = parts[0]
    sub = "/".join(parts[:2]) if len(parts) > 2 else layer
    return layer, sub


def ui_rank(sub):
    """The rank of a ui folder ('ui/window' -> 1), None where it has no place in the order."""
    return UI_RANKS.get(sub.split("/", 1)[1]) if sub.startswith("ui/") else None


def check(root):
    faults = []
    src = os.path.join(root, "src")
    edges = {}  # subsystem folder -> {subsystem folder: first include that ties them}

    def target_of(path, header):
        """The src-relative path an #include "..." names, or None when it is not ours."""
        first = header.split("/")[0]
        if first in LAYERS and os.path.exists(os.path.join(src, header)):
            return header
        local = os.path.normpath(os.path.join(os.path.dirname(path), header))
        if os.path.exists(local) and local.startswith(src + os.sep):
            return os.path.relpath(local, src)
        if first in LAYERS:
            return header  # a header of ours that is not there: still judged by its folder
        return None

    def judge(path, rel_layer, rel_sub, in_src):
        reads_card = in_src and os.path.relpath(path, src) in CARD_READERS
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                if reads_card and not line.lstrip().startswith("//"):
                    call = CARD_CALL.search(line)
                    if call:
                        faults.append(f"{os.path.relpath(path, root)}:{number}: {call.group(0)} "
                                      "reaches the card past its picture source")
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, header = m.groups()
                where = f"{os.path.relpath(path, root)}:{number}"
                if kind == "<":
                    if in_src and rel_layer in NO_QT and QT_HEADER.match(header):
                        faults.append(f"{where}: <{header}> is a Qt header in {rel_layer}/, "
                                      "a layer without Qt")
                    continue
                target = target_of(path, header)
                if target is None:
                    continue
                t_layer, t_sub = folder_of(target)
                if t_layer not in LAYERS:
                    continue
                if LAYERS.index(t_layer) > LAYERS.index(rel_layer):
                    faults.append(f'{where}: "{header}" is of {t_layer}/, a layer above '
                                  f"{rel_layer}/")
                if in_src and t_sub != rel_sub:
                    edges.setdefault(rel_sub, {}).setdefault(t_sub, where)
                    if (rel_layer == t_layer == "ui" and ui_rank(t_sub) is not None
                            and ui_rank(rel_sub) is not None and ui_rank(t_sub) > ui_rank(rel_sub)):
                        faults.append(f'{where}: "{header}" is of {t_sub}/, a ui folder above '
                                      f"{rel_sub}/")

    for path in source_files(src):
        rel = os.path.relpath(path, src)
        layer, sub = folder_of(rel)
        if layer not in LAYERS:
            faults.append(f"src/{rel}: {layer}/ is not a layer ({', '.join(LAYERS)})")
            continue
        if layer == "ui" and ui_rank(sub) is None:
            faults.append(f"src/{rel}: {sub}/ has no place in the order of ui's folders "
                          f"({', '.join(UI_RANKS)})")
        judge(path, layer, sub, True)

    tests = os.path.join(root, "tests")
    for path in source_files(tests):
        rel = os.path.relpath(path, tests)
        layer = rel.split("/")[0]
        if layer in LAYERS:
            judge(path, layer, None, False)

    # Circles between subsystem folders: a depth-first search for a back edge.
    state = {}
    def visit(node, trail):
        state[node] = "open"
        for nxt, where in sorted(edges.get(node, {}).items()):
            if state.get(nxt) == "open":
                loop = trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
                faults.append(f"circle of folders {' -> '.join(loop)} (closed at {where})")
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"
    for node in sorted(edges):
        if node not in state:
            visit(node, [node])
    return faults


def self_test():
    """A tree with one wrong include of each kind must give exactly those faults."""
    # Each case adds its lines to files of the sound tree.
    cases = {
        "upward": ({"src/core/piclist/a.h": '#include "ui/window/w.h"\n'}, "a layer above"),
        "qt in core": ({"src/core/piclist/a.h": "#include <QString>\n"}, "Qt header"),
        "qt module path": ({"src/platform/a.h": "#include <QtCore/QString>\n"}, "Qt header"),
        "circle": ({"src/core/piclist/a.h": '#include "core/transfer/t.h"\n'}, "circle of folders"),
        "test upward": ({"tests/core/piclist/t.cpp": '#include "ui/window/w.h"\n'}, "a layer above"),
        "card past its source": ({"src/core/transfer/copyfile.cpp":
                                  "bool gone = platform::DeleteIfSame(path, id);\n"},
                                 "past its picture source"),
        "mount stamped past its source": ({"src/core/transfer/cameracheck.cpp":
                                           "platform::stampMount(host.c_str(), stamp);\n"},
                                          "past its picture source"),
        "circle in ui": ({"src/ui/prefs/q.h": '#include "ui/piclist/p.h"\n'},
                         "circle of folders ui/piclist -> ui/prefs -> ui/piclist"),
        "ui folder above": ({"src/ui/window/w.h": '#include "ui/prefs/q.h"\n'},
                            "a ui folder above ui/window/"),
        "ui controller below": ({"src/ui/frame/r.h": '#include "ui/control/c.h"\n'},
                                "a ui folder above ui/frame/"),
        "ui folder out of order": ({"src/ui/widgets/x.h": "#include <QWidget>\n"},
                                   "no place in the order"),
    }
    base = {
        "src/ui/window/w.h": '#include "core/piclist/a.h"\n#include <QWidget>\n',
        "src/ui/frame/r.h": "#include <QString>\n",
        "src/ui/piclist/p.h": '#include "ui/window/w.h"\n#include "ui/prefs/q.h"\n',
        "src/ui/prefs/q.h": '#include "ui/window/w.h"\n#include "ui/frame/r.h"\n',
        "src/ui/control/c.h": '#include "ui/piclist/p.h"\n#include "ui/window/w.h"\n',
        "src/core/piclist/a.h": "#include <string>\n",
        "src/core/transfer/t.h": '#include "core/piclist/a.h"\n',
        "src/core/transfer/copyfile.cpp": '#include "core/transfer/t.h"\n// no DeleteIfSame here\n',
        "src/platform/a.h": "#include <cstdio>\n",
        "tests/core/piclist/t.cpp": '#include "core/piclist/a.h"\n#include "support/x.h"\n',
    }
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        def write(files):
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(tmp, rel)), exist_ok=True)
                with open(os.path.join(tmp, rel), "w") as f:
                    f.write(text)
        write(base)
        if check(tmp):
            print("self-test: the sound tree is faulted:", check(tmp))
            ok = False
        for name, (lines, expect) in cases.items():
            write(base)
            write({rel: base.get(rel, "") + line for rel, line in lines.items()})
            faults = check(tmp)
            if not any(expect in f for f in faults):
                print(f"self-test: {name} not caught: {faults}")
                ok = False
            else:
                print(f"self-test: {name} caught: {next(f for f in faults if expect in f)}")
            for rel in lines:
                if rel not in base:
                    os.remove(os.path.join(tmp, rel))
    return ok


def main():
    if sys.argv[1:] == ["--self-test"]:
        return 0 if self_test() else 1
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    faults = check(os.path.abspath(sys.argv[1]))
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) against the layers")
        return 1
    print("every include stays in its layer or goes below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
