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
frame_on_screen 1024 768

e2e_end
echo "PASS"
