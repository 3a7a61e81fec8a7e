#!/usr/bin/env bash
# One camera visit through the real program, as a person would make it:
# the camera arrives, the window opens with the list, the pictures are ticked, one is
# previewed, they are transferred and deleted, the camera leaves; a second card with the
# same picture names comes and goes, then the same card once more; CTRL-C ends the program.
#
# usage: camera_visit.sh BILDFUCHS CORPUS_DIR SOURCE_DIR      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
e2e_begin "xprop" "$@"
bin=$1
corpus=$2
src=$3
log=$work/out.log

# --- a display with a window manager, the program in a folder of its own with a settings file
e2e_display
e2e_prepare "$bin" "$src"
mkdir -p "$work/camsrc" "$work/stage"

# camera content: three camera JPEGs with EXIF, a PNG and a file that is no picture
n=0
for f in canon_eos7d_noA002.jpg nikon_coolpixp6000_gps.jpg sony_hx5v_gps.jpg; do
  if [ -f "$corpus/jpeg/$f" ]; then
    n=$((n + 1)); cp "$corpus/jpeg/$f" "$work/stage/$(printf 'IMG_%04d.JPG' "$n")"
  fi
done
# The visit does not depend on the corpus: pictures made here stand in for missing ones.
[ $n -lt 3 ] && echo "note: the picture corpus at $corpus lacks pictures of the first card; made ones stand in"
while [ $n -lt 3 ]; do
  n=$((n + 1))
  "$src/scripts/make-sample-pictures" "$work/made" "$n" >/dev/null || fail "cannot make sample pictures"
  cp "$work/made/$(printf 'IMG_%04d.JPG' "$n")" "$work/stage/"
done
convert -size 64x48 xc:steelblue "$work/stage/PIC_0001.PNG" || fail "cannot make a PNG"
printf 'not a picture\n' > "$work/stage/NOTES.TXT"

step="start Bildfuchs"
cd "$work"
BILDFUCHS_MEDIA="$work/media" LANG=C.UTF-8 LANGUAGE= LC_ALL= BILDFUCHS_VIEWER=true \
  "$prog/Bildfuchs" DEBUG=1 >"$work/out.log" 2>&1 &
bf=$!
pids+=($bf)
wait_for 20 log_has "PFAD <CAM:DCIM/100TEST>" || fail "the program did not reach its waiting state"
sleep 1
kill -0 $bf 2>/dev/null || fail "the program ended"
# The start as an icon never shows the window open: it is mapped iconified from the first.
no_visible "^Bildfuchs$" || fail "the window is visible before the camera came"
wait_for 10 iconic "^Bildfuchs$" || fail "the window is not iconified before the camera came"
# The iconified window is the main window for the whole visit: a requester that comes up
# while it opens must never be taken for it.
main=$(iconic_window "^Bildfuchs$")

step="camera arrives"
mount -t tmpfs -o size=64m camsrc "$work/camsrc" || skip "cannot mount a tmpfs"
mkdir -p "$work/camsrc/DCIM/100TEST"
cp "$work"/stage/* "$work/camsrc/DCIM/100TEST/"
mkdir -p "$work/media/CAM"
mount --bind "$work/camsrc" "$work/media/CAM" || fail "cannot mount the camera"
wait_for 20 main_shows || fail "the window did not open"
log_has "Kamera angesteckt" || fail "no arrival trace"
# the PNG has no EXIF block: its requester; the text file is no picture and is not listed
answer_requester Return
wait_for 20 bash -c "[ \$(grep -c 'NODE .* angelegt' '$work/out.log') -ge 4 ]" || fail "the list does not hold the four pictures"
log_has "NODE .* angelegt <NOTES.TXT>" && fail "the text file is listed"
sleep 1
main_shows || fail "the window is not open with its list"
import -window root "$work/list.png" 2>/dev/null

step="preview by click"
eval "$(xdotool getwindowgeometry --shell "$main")"
clicked=0
for pct in 34 38 42 46 50 54 58 62 66 70 74; do
  y=$(( HEIGHT * pct / 100 ))
  xdotool mousemove --window "$main" $(( WIDTH * 40 / 100 )) "$y" click 1
  if wait_for 3 has_visible '^Vorschau: ' 1; then clicked=1; break; fi
done
[ $clicked -eq 1 ] || fail "a click on a row showed no preview"
import -window root "$work/preview.png" 2>/dev/null

step="transfer"
xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key --window "$main" --clearmodifiers ctrl+s
answer_requester alt+j      # "Bilder wurden korrekt kopiert. Sollen sie ... gelöscht werden ?" -> Ja
answer_requester Return     # "Alle 4 Bilder wurden kopiert und gelöscht." (the PNG is a picture too)
log_has "deleting <" || fail "no deletion happened"

step="check the download folder"
today=$(date +%Y-%m-%d)
for i in 1 2 3; do
  name=$(printf 'IMG_%04d.JPG' "$i")
  [ -f "$work/download/$today/$name" ] || fail "missing copy $today/$name"
  cmp -s "$work/stage/$name" "$work/download/$today/$name" || fail "copy $today/$name differs from the camera's"
done
cmp -s "$work/stage/PIC_0001.PNG" "$work/download/$today/PIC_0001.PNG" || fail "the PNG was not copied"
leftovers=$(find "$work/download" -name '.*' -type f | wc -l)
[ "$leftovers" -eq 0 ] || fail "temporary files were left in the download folder"

step="check the camera"
remaining=$(ls "$work/camsrc/DCIM/100TEST" | sort | tr '\n' ' ')
[ "$remaining" = "NOTES.TXT " ] || fail "camera holds: $remaining"

step="camera leaves"
eval "$(xdotool getwindowgeometry --shell "$main")"
box_size="$WIDTH $HEIGHT"
umount "$work/media/CAM" || fail "cannot unmount the camera"
wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified"
log_has "Kamera entfernt" || fail "no removal trace"

# --- a second card with the same picture names, the same day, the same download folder:
# every picture of both cards stays, the second card's under "-2" names; the same card
# once more writes nothing.
step="second card"
mkdir -p "$work/stage2"
n=0
for f in canon_40d_small.jpg fujifilm_e500_mm_tiny.jpg kodak_dc210_mm.jpg; do
  if [ -f "$corpus/jpeg/$f" ]; then
    n=$((n + 1)); cp "$corpus/jpeg/$f" "$work/stage2/$(printf 'IMG_%04d.JPG' "$n")"
  fi
done
[ $n -lt 3 ] && echo "note: the picture corpus at $corpus lacks pictures of the second card; made ones stand in"
while [ $n -lt 3 ]; do
  n=$((n + 1))
  "$src/scripts/make-sample-pictures" "$work/made2" $((n + 3)) >/dev/null || fail "cannot make sample pictures"
  cp "$work/made2/$(printf 'IMG_%04d.JPG' $((n + 3)))" "$work/stage2/$(printf 'IMG_%04d.JPG' "$n")"
done
for i in 1 2 3; do
  name=$(printf 'IMG_%04d.JPG' "$i")
  cmp -s "$work/stage/$name" "$work/stage2/$name" && fail "the second card's $name equals the first's"
done

# insert_card STAGE: a fresh card (a new tmpfs) holding the files of STAGE arrives
insert_card() {
  umount "$work/camsrc" 2>/dev/null
  mount -t tmpfs -o size=64m camsrc "$work/camsrc" || fail "cannot mount a tmpfs"
  mkdir -p "$work/camsrc/DCIM/100TEST"
  cp "$1"/* "$work/camsrc/DCIM/100TEST/"
  mount --bind "$work/camsrc" "$work/media/CAM" || fail "cannot mount the camera"
  wait_for 20 main_shows || fail "the window did not open"
  sleep 1
}
remove_card() {
  umount "$work/media/CAM" || fail "cannot unmount the camera"
  wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified"
}
transfer_and_answer() { # KEY for the deletion question
  local before
  before=$(log_count "coping <")
  xdotool windowactivate --sync "$main" 2>/dev/null
  xdotool key --window "$main" --clearmodifiers ctrl+s
  answer_requester "$1"
  answer_requester Return
  [ "$(log_count "coping <")" -eq $((before + 3)) ] || fail "not three pictures transferred"
}

insert_card "$work/stage2"
transfer_and_answer alt+j
for i in 1 2 3; do
  name=$(printf 'IMG_%04d.JPG' "$i")
  cmp -s "$work/stage/$name" "$work/download/$today/$name" || fail "the first card's $name was not kept"
  cmp -s "$work/stage2/$name" "$work/download/$today/${name%.JPG}-2.JPG" \
    || fail "the second card's $name is not stored as ${name%.JPG}-2.JPG"
done
[ -z "$(ls "$work/camsrc/DCIM/100TEST")" ] || fail "the second card still holds pictures"
remove_card

step="the same card again"
touch "$work/marker"
sleep 1
insert_card "$work/stage2"
transfer_and_answer alt+n
[ "$(log_count "already there <")" -eq 3 ] || fail "not all three pictures were found already there"
[ -z "$(find "$work/download" -newer "$work/marker")" ] || fail "the download folder was written"
[ "$(find "$work/download" -type f | wc -l)" -eq 7 ] || fail "the download folder does not hold seven pictures"
[ "$(ls "$work/camsrc/DCIM/100TEST" | wc -l)" -eq 3 ] || fail "the card lost pictures"
eval "$(xdotool getwindowgeometry --shell "$main")"
box_size="$WIDTH $HEIGHT"
remove_card

step="CTRL-C"
kill -INT $bf
for ((i = 0; i < 100; i++)); do kill -0 $bf 2>/dev/null || break; sleep 0.1; done
kill -0 $bf 2>/dev/null && fail "the program did not end on CTRL-C"
wait $bf
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
# the end saves the box the window had when it was last open; every other byte stays
cmp -s -n 640 "$prog/Bildfuchs.prefs" "$work/prefs.before" || fail "the settings changed beyond the window box"
set -- $(saved_box)
[ "$1" = 656 ] || fail "the settings file holds $1 bytes"
[ "$4 $5" = "$box_size" ] || fail "saved box size $4 x $5, the window had $box_size"

echo "PASS: camera visit"
exit 0
