#!/usr/bin/env bash
# The real program on a 1024x768 screen with large (or small) thumbnails: when the camera
# arrives the automatic, centred window opens with its whole frame on the screen.
#
# usage: small_screen.sh BILDFUCHS SOURCE_DIR [large|small|none]      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
e2e_begin "xprop" "$@"
bin=$1
src=$2
thumbs=${3:-large}
log=$work/out.log

e2e_display 1024x768
e2e_prepare "$bin" "$src" 0 0
printf 'thumbnails=%s\nfolders=card\n' "$thumbs" > "$prog/Bildfuchs.view"
"$src/scripts/make-sample-pictures" "$work/made" 3 >/dev/null || fail "cannot make sample pictures"

e2e_start

step="camera arrives"
mkdir -p "$work/camsrc" "$work/media/CAM"
mount -t tmpfs -o size=16m camsrc "$work/camsrc" || skip "cannot mount a tmpfs"
mkdir -p "$work/camsrc/DCIM/100TEST"
cp "$work"/made/* "$work/camsrc/DCIM/100TEST/"
mount --bind "$work/camsrc" "$work/media/CAM" || fail "cannot mount the camera"
wait_listed 3

step="the frame on the screen"
sleep 2
# the client's place as the X server has it (xwininfo), its size, the frame's extents
info=$(xwininfo -id "$main")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
extents=$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
[ -n "$extents" ] || fail "the window manager gives no frame extents"
IFS=, read -r fl fr ft fb <<<"$extents"
left=$((X - fl)); top=$((Y - ft)); right=$((X + WIDTH + fr)); bottom=$((Y + HEIGHT + fb))
echo "window $X,$Y ${WIDTH}x$HEIGHT, frame $extents: $left,$top .. $right,$bottom"
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 1024 ] && [ "$bottom" -le 768 ] ||
  fail "the frame $left,$top .. $right,$bottom lies outside the 1024x768 screen"
[ "$HEIGHT" -ge 300 ] || fail "the window is squeezed to $HEIGHT pixels"

e2e_end
echo "PASS"
