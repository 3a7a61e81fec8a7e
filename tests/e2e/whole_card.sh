#!/usr/bin/env bash
# A whole card through the real program: a camera rolled over into 101TEST, a folder a day
# (102_1231), the camera's hidden thumbnails and print orders, a video camera's clip outside
# DCIM, a RAW with its JPEG and their XMP sidecar, a phone's long name; the prefix SKI, every
# picture and video ticked on arrival. The list holds every picture and the video, no
# requester comes; with "delete after transfer" and one picture unticked the summary says that
# one stays; every picture and the video stand byte for byte in the download folder, the
# sidecar beside its picture, the long name with its extension; the card keeps the unticked
# picture and everything that is no picture. With "Nur den Kamera-Ordner lesen" (folders=one
# in Bildfuchs.view) the list is that of the camera folder alone, every file of it.
#
# usage: whole_card.sh BILDFUCHS CORPUS_DIR SOURCE_DIR      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
e2e_begin "xprop" "$@"
bin=$1
corpus=$2
src=$3

e2e_display
e2e_prepare "$bin" "$src" 1 2 # delete after transfer, today's pictures ticked on arrival
python3 "$src/tests/e2e/write_prefs.py" "$prog/Bildfuchs.prefs" "CAM:DCIM/100TEST" "$work/download" 1 2 SKI \
  || fail "cannot write the settings file"
# the RAW reader's module, found beside the program as an installed one finds it
cp "$(dirname "$bin")/bildfuchs-rawmeta.so" "$prog/" || fail "no RAW reader's module beside $bin"

step="the card"
stage_pictures "$work/stage" "$corpus" "$src" canon_eos7d_noA002.jpg nikon_coolpixp6000_gps.jpg sony_hx5v_gps.jpg
mkdir -p "$work/camsrc"
mount -t tmpfs -o size=64m camsrc "$work/camsrc" || skip "cannot mount a tmpfs"
c=$work/camsrc
mkdir -p "$c/DCIM/100TEST" "$c/DCIM/101TEST" "$c/DCIM/102_1231" "$c/DCIM/.thumbnails" "$c/MISC" \
  "$c/PRIVATE/M4ROOT/CLIP"
cp "$work/stage/IMG_0001.JPG" "$c/DCIM/100TEST/IMG_0001.JPG"
cp "$src/tests/data/raw/nikon_d7500.NEF" "$c/DCIM/100TEST/DSC_0002.NEF"
cp "$work/stage/IMG_0002.JPG" "$c/DCIM/100TEST/DSC_0002.JPG"
printf '<x:xmpmeta xmlns:x="adobe:ns:meta/"/>\n' >"$c/DCIM/100TEST/DSC_0002.XMP"
cp "$work/stage/IMG_0003.JPG" "$c/DCIM/101TEST/IMG_0101.JPG"
touch -d "3 days ago" "$c/DCIM/101TEST/IMG_0101.JPG" # not ticked by "today's"
cp "$work/stage/IMG_0001.JPG" "$c/DCIM/102_1231/PXL_20261231_101010123.jpg"
printf 'x' >>"$c/DCIM/102_1231/PXL_20261231_101010123.jpg"
cp "$work/stage/IMG_0001.JPG" "$c/DCIM/.thumbnails/IMG_0001.JPG"
printf '[HDR]\n' >"$c/MISC/AUTPRINT.MRK"
head -c 300000 /dev/urandom >"$c/PRIVATE/M4ROOT/CLIP/C0001.MP4"
cp -a "$c" "$work/card.before"
today=$(date +%Y-%m-%d)

e2e_start

step="camera arrives"
mkdir -p "$work/media/CAM"
mount --bind "$c" "$work/media/CAM" || fail "cannot mount the camera"
wait_listed 6
sleep 1
[ "$(log_count 'NODE .* angelegt')" -eq 6 ] || fail "the list holds $(log_count 'NODE .* angelegt') entries, not 6"
for n in DSC_0002.JPG DSC_0002.NEF IMG_0001.JPG 101TEST/IMG_0101.JPG 102_1231/PXL_20261231_101010123.jpg \
  PRIVATE/M4ROOT/CLIP/C0001.MP4; do
  log_has "NODE .* angelegt <$n>" || fail "$n is not listed"
done
log_has "DSC_0002.XMP gehört zu <DSC_0002.JPG>" || fail "the sidecar does not go with its picture"
grep -q '^REQUESTER <' "$log" && fail "a requester came: $(requester_line)"
import -window root "$work/list.png" 2>/dev/null

step="transfer and delete"
start_transfer
read_requester
case "$req_text" in
  *"von der Kamera gelöscht werden"*) ;;
  *) show_trace; fail "no deletion question: $req_text" ;;
esac
answer_requester alt+j
answer_all_requesters
show_trace
case "$req_all" in
  *"Alle 5 Bilder wurden kopiert und gelöscht. 1 nicht ausgewählte Bilder und Videos bleiben auf der Kamera."*) ;;
  *) fail "not all were copied and deleted: $(echo "$req_all" | tr '\n' ' ')" ;;
esac

step="check the download folder and the card"
d=$work/download/$today
cmp -s "$work/card.before/DCIM/100TEST/IMG_0001.JPG" "$d/SKI_0001.JPG" || fail "IMG_0001.JPG not copied as SKI_0001.JPG"
cmp -s "$work/card.before/DCIM/100TEST/DSC_0002.JPG" "$d/SKI_0002.JPG" || fail "DSC_0002.JPG not copied"
cmp -s "$work/card.before/DCIM/100TEST/DSC_0002.NEF" "$d/SKI_0002.NEF" || fail "the RAW not copied"
cmp -s "$work/card.before/DCIM/100TEST/DSC_0002.XMP" "$d/SKI_0002.XMP" || fail "the sidecar is not beside its picture"
cmp -s "$work/card.before/DCIM/102_1231/PXL_20261231_101010123.jpg" "$d/SKI_20261231_101010123.jpg" \
  || fail "the phone's picture did not keep its name's end and extension"
cmp -s "$work/card.before/PRIVATE/M4ROOT/CLIP/C0001.MP4" "$d/SKI_0001.MP4" || fail "the clip not copied"
[ "$(find "$work/download" -type f | wc -l)" -eq 6 ] || fail "the download folder holds: $(find "$work/download" -type f)"
left=$(cd "$work/media/CAM" && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./DCIM/.thumbnails/IMG_0001.JPG ./DCIM/101TEST/IMG_0101.JPG ./MISC/AUTPRINT.MRK " ] \
  || fail "the card holds: $left"

step="camera leaves"
umount "$work/media/CAM" || fail "cannot unmount the camera"
wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified"
e2e_end

step="only the camera folder"
printf 'thumbnails=small\nfolders=one\n' >"$prog/Bildfuchs.view"
umount "$c" || fail "cannot take the first card away"
mount -t tmpfs -o size=64m camsrc "$c" || fail "cannot mount a tmpfs"
cp -a "$work/card.before/." "$c/" || fail "cannot fill the second card"
e2e_start
mount --bind "$c" "$work/media/CAM" || fail "cannot mount the camera"
wait_for 20 main_shows || fail "the window did not open"
answer_all_requesters # the camera folder's files alone, read as always: the sidecar has no EXIF data
wait_listed 4
sleep 1
listed_now=$(grep -o 'NODE .* angelegt <[^>]*>' "$log" | sed 's/.*<//; s/>$//' | tr '\n' ' ')
[ "$listed_now" = "DSC_0002.JPG DSC_0002.NEF DSC_0002.XMP IMG_0001.JPG " ] || fail "the camera folder alone lists: $listed_now"
umount "$work/media/CAM" || fail "cannot unmount the camera"
wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified"
e2e_end
echo "PASS: a whole card"
exit 0
