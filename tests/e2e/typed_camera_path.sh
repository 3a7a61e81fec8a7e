#!/usr/bin/env bash
# The real program on a 1024x768 screen with large thumbnails: the window with its frame lies
# on the screen; a camera path on another volume, typed into the settings dialog while that
# volume is not there, counts at once: the old card's list goes, and the new volume is
# listed when it is mounted afterwards, without a restart. The settings file holds the
# typed path.
#
# usage: typed_camera_path.sh BILDFUCHS SOURCE_DIR      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
e2e_begin "xprop" "$@"
bin=$1
src=$2
log=$work/out.log

e2e_display 1024x768
e2e_prepare "$bin" "$src" 0 1
printf 'thumbnails=large\nfolders=card\n' > "$prog/Bildfuchs.view"
"$src/scripts/make-sample-pictures" "$work/made" 2 >/dev/null || fail "cannot make sample pictures"
"$src/scripts/make-sample-pictures" "$work/other" 3 --first 10 >/dev/null || fail "cannot make sample pictures"

e2e_start

step="the first camera arrives"
mkdir -p "$work/camsrc" "$work/media/CAM"
mount -t tmpfs -o size=16m camsrc "$work/camsrc" || skip "cannot mount a tmpfs"
mkdir -p "$work/camsrc/DCIM/100TEST"
cp "$work"/made/* "$work/camsrc/DCIM/100TEST/"
mount --bind "$work/camsrc" "$work/media/CAM" || fail "cannot mount the camera"
wait_listed 2

step="the frame on the screen"
sleep 1
frame_on_screen 1024 768

step="the settings dialog"
key_main ctrl+e
wait_for 20 has_visible '^Bildfuchs - Einstellungen$' 1 || fail "the settings dialog did not open"
dialog=$(visible '^Bildfuchs - Einstellungen$' | head -n 1)
sleep 0.5
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog" 2>/dev/null
# The dialog opens with the camera path's line focused: its text replaced by a typed one,
# for a volume that is not mounted.
[ -e "$work/media/OTHER" ] && fail "the other volume is there already"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 'other:DCIM/100OTHR'
before=$(log_count 'PFAD <')
xdotool key --clearmodifiers alt+s
wait_for 20 no_visible '^Bildfuchs - Einstellungen$' || fail "the dialog did not close on Speichern"
import -window root "$work/saved.png" 2>/dev/null

step="the typed path counts at once"
wait_for 10 bash -c "[ \$(grep -c 'PFAD <' '$log') -gt $before ]" || fail "the camera volume was not derived again"
log_has 'PFAD <other:DCIM/100OTHR> .* NAME <other>' || fail "the camera path is not the typed one: $(grep 'PFAD <' "$log" | tail -n 1)"
python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.exit(d[20:321].rstrip(b"\0") != b"other:DCIM/100OTHR")' \
  "$prog/Bildfuchs.prefs" || fail "the settings file does not hold the typed camera path"
main_shows || fail "the window closed"
listed_before=$(log_count 'NODE .* angelegt')

step="the other volume arrives"
mkdir -p "$work/othersrc" "$work/media/OTHER"
mount -t tmpfs -o size=16m othersrc "$work/othersrc" || fail "cannot mount a tmpfs"
mounts+=("$work/othersrc")
mkdir -p "$work/othersrc/DCIM/100OTHR"
cp "$work"/other/* "$work/othersrc/DCIM/100OTHR/"
arrivals=$(log_count 'Kamera angesteckt')
mount --bind "$work/othersrc" "$work/media/OTHER" || fail "cannot mount the other volume"
mounts+=("$work/media/OTHER")
wait_for 20 bash -c "[ \$(grep -c 'Kamera angesteckt' '$log') -gt $arrivals ]" || fail "the other volume was not noticed"
wait_listed $((listed_before + 3))
for n in 10 11 12; do
  log_has "NODE .* angelegt <IMG_00$n.JPG>" || fail "IMG_00$n.JPG of the other volume is not listed"
done
main_shows || fail "the window is not open with the other volume's list"
frame_on_screen 1024 768
import -window root "$work/other.png" 2>/dev/null

step="the first camera is no longer the camera"
umount "$work/media/CAM" || fail "cannot unmount the first camera"
sleep 2
main_shows || fail "the window went to its icon when the old camera left"
log_has 'Kamera entfernt' && fail "the old camera's leaving was taken for the camera's"

step="the other volume leaves"
umount "$work/media/OTHER" || fail "cannot unmount the other volume"
wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified when the other volume left"

e2e_end
echo "PASS"
