#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed program has its
# catalogs, icons and desktop entry, and finds its icon there.
# usage: install_check.sh BUILD_DIR CMAKE MODULE_RELDIR
set -u
build=$1
cmake=$2
reldir=$3
prefix=$(mktemp -d /tmp/bf-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for f in bin/Bildfuchs share/bildfuchs/catalogs/en/Bildfuchs.catalog share/bildfuchs/catalogs/Bildfuchs.cd \
         share/bildfuchs/Bildfuchs.png share/bildfuchs/Bildfuchs.svg share/applications/bildfuchs.desktop \
         share/icons/hicolor/64x64/apps/bildfuchs.png share/icons/hicolor/scalable/apps/bildfuchs.svg; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
module=$prefix/bin/$reldir/bildfuchs-rawmeta.so
[ -f "$module" ] || fail "not installed: the RAW reader's module (bin/$reldir/bildfuchs-rawmeta.so)"
# libexiv2 is linked into the module only: the program loads it on its first RAW file.
readelf -d "$prefix/bin/Bildfuchs" | grep -q 'NEEDED.*libexiv2' && fail "the program itself links libexiv2"
readelf -d "$module" | grep -q 'NEEDED.*libexiv2' || fail "the module does not link libexiv2"
grep -q '^Categories=Graphics;Photography;' "$prefix/share/applications/bildfuchs.desktop" || fail "desktop entry without its categories"
grep -q '^Exec=Bildfuchs' "$prefix/share/applications/bildfuchs.desktop" || fail "desktop entry without Exec"
command -v desktop-file-validate >/dev/null 2>&1 || fail "desktop-file-validate missing (scripts/setup installs it)"
desktop-file-validate "$prefix/share/applications/bildfuchs.desktop" || fail "desktop entry does not validate"

"$prefix/bin/Bildfuchs" --version | grep -q '^Bildfuchs 1.02 (19.04.2026)' || fail "--version"

# Started from the installed place, the program finds its icon in the installed data folder
# and reaches its waiting state.
src=$(cd "$(dirname "$0")/../.." && pwd)
python3 "$src/tests/e2e/write_prefs.py" "$prefix/bin/Bildfuchs.prefs" "NOCAM:DCIM" "$prefix" 0 0 || fail "cannot write settings"
log=$prefix/out.log
(cd "$prefix" && BILDFUCHS_MEDIA="$prefix/media" QT_QPA_PLATFORM=offscreen exec "$prefix/bin/Bildfuchs" DEBUG=1 \
   >"$log" 2>&1 </dev/null) &
pid=$!
for _ in $(seq 1 100); do grep -q '^PFAD <' "$log" 2>/dev/null && break; sleep 0.1; done
kill -TERM $pid 2>/dev/null
wait $pid
grep -q '^PFAD <' "$log" || { cat "$log"; fail "the installed program did not reach its waiting state"; }
grep -q 'overwrite appicon pos from icon file' "$log" || { cat "$log"; fail "the installed program did not find its icon"; }
# A camera with a RAW file, in a private mount namespace: the installed program finds its
# module and lists the NEF with the size libexiv2 reads from it.
if unshare --mount --propagation private true 2>/dev/null; then
  cam=$prefix/camsrc
  mkdir -p "$cam/DCIM" "$prefix/media/CAM" "$prefix/download"
  cp "$src/tests/data/raw/nikon_d7500.NEF" "$cam/DCIM/"
  python3 "$src/tests/e2e/write_prefs.py" "$prefix/bin/Bildfuchs.prefs" "CAM:DCIM" "$prefix/download" 0 0 \
    || fail "cannot write settings"
  rawlog=$prefix/raw.log
  unshare --mount --propagation private bash -c '
    prefix=$1; log=$2
    cd "$prefix" || exit 1
    BILDFUCHS_MEDIA="$prefix/media" QT_QPA_PLATFORM=offscreen "$prefix/bin/Bildfuchs" DEBUG=1 >"$log" 2>&1 </dev/null &
    pid=$!
    for _ in $(seq 1 100); do grep -q "^PFAD <" "$log" 2>/dev/null && break; sleep 0.1; done
    mount --bind "$prefix/camsrc" "$prefix/media/CAM" || { kill -TERM $pid; wait $pid; exit 1; }
    for _ in $(seq 1 200); do grep -q "5600 x 3728" "$log" 2>/dev/null && break; sleep 0.1; done
    kill -TERM $pid 2>/dev/null
    wait $pid
    umount -l "$prefix/media/CAM"' _ "$prefix" "$rawlog" || { cat "$rawlog"; fail "cannot mount the camera"; }
  grep -q '5600 x 3728' "$rawlog" || { cat "$rawlog"; fail "the installed program did not read the RAW file"; }
else
  echo "(no private mount namespace here: the RAW file through the installed program not tried)"
fi
echo "PASS: install layout"
