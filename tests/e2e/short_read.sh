#!/usr/bin/env bash
# A card whose reads end early, through the real program: the camera is a FUSE card on which
# IMG_0002.JPG (2.3 MB) gives only its first 1 MiB while its size stays whole, and whose inode
# numbers are new whenever the kernel forgets a file; "delete after transfer" is on.
# 1. Everything ticked, transfer: the copy of the cut-short picture fails (an error requester,
#    no deletion question); the camera keeps every picture; the download folder holds no file
#    of it (no partial copy, no temporary file), and whatever else it holds is whole.
# 2. Only today's pictures ticked (the cut-short one is older), transfer; while the deletion
#    question waits the kernel drops its caches (every file gets a new inode number); "Ja":
#    the whole pictures are deleted from the camera and stand byte-identical in the download
#    folder, the cut-short one stays on the camera and nothing of it in the download folder.
#
# usage: short_read.sh BILDFUCHS CORPUS_DIR SOURCE_DIR FUSECARD      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
need_fusecard "$4"
e2e_begin "xprop findmnt" "$@"
bin=$1
corpus=$2
src=$3
need_fusecard "$4"
need_drop_caches

SHORT=IMG_0002.JPG
LIMIT=1048576
WHOLE="IMG_0001.JPG IMG_0003.JPG IMG_0004.JPG"

e2e_display
e2e_prepare "$bin" "$src" 1 1 # delete after transfer, everything ticked on arrival

step="camera content"
stage_pictures "$work/stage" "$corpus" "$src" canon_eos7d_noA002.jpg apple_iphone5_o3_gps.jpg \
  nikon_coolpixp6000_gps.jpg sony_hx5v_gps.jpg
grow_picture "$work/stage/$SHORT" 2500000
# the cut-short picture is three days old: "today" ticks the others alone
touch -d "3 days ago 12:00" "$work/stage/$SHORT"
short_size=$(stat -c %s "$work/stage/$SHORT")
mkdir -p "$work/card/DCIM/100TEST"
cp -p "$work"/stage/* "$work/card/DCIM/100TEST/"
today=$(date +%Y-%m-%d)
shortday=$(date -d "3 days ago 12:00" +%Y-%m-%d)

e2e_start

step="camera arrives"
mount_fusecard "$work/media/CAM" "$work/card" --short-read "DCIM/100TEST/$SHORT=$LIMIT" \
  || skip "cannot mount a FUSE file system here: $(tail -n 3 "$work/fusecard.log")"
cam=$work/media/CAM/DCIM/100TEST
[ "$(stat -c %s "$cam/$SHORT")" = "$short_size" ] || fail "the card does not show the whole size"
[ "$(cat "$cam/$SHORT" | wc -c)" = "$LIMIT" ] || fail "the card's reads do not end early"
wait_listed 4
log_has "Kamera angesteckt" || fail "no arrival trace"

# download_files: every file below the download folder, hidden ones too
download_files() { (cd "$work/download" && find . -type f | sed 's|^\./||' | sort); }
# no_copy_of_short: the download folder holds no file of the cut-short picture
no_copy_of_short() {
  local f
  for f in $(download_files); do
    case "$f" in
      */IMG_0002*) fail "the download folder holds $f ($(stat -c %s "$work/download/$f") bytes) of the cut-short picture" ;;
      */.*) fail "a temporary file was left: $f" ;;
    esac
  done
}
# copies_whole: every copy in the download folder is byte-identical to its camera picture
copies_whole() {
  local f
  for f in $(download_files); do
    cmp -s "$work/download/$f" "$work/stage/${f##*/}" || fail "the copy $f differs from the camera's picture"
  done
}

step="first transfer, the cut-short picture ticked"
start_transfer
read_requester
case "$req_text" in
  *"von der Kamera gelöscht werden"*)
    # the copy was taken for whole: say what a person answering "Ja" loses
    answer_requester alt+j
    answer_all_requesters
    show_trace
    size=$(stat -c %s "$work/download/$shortday/$SHORT" 2>/dev/null || echo none)
    left=$(ls "$work/card/DCIM/100TEST" | tr '\n' ' ')
    fail "the copy of the cut-short $SHORT counted as whole: the deletion question came; after \"Ja\" the camera holds: ${left:-nothing}; the copy $shortday/$SHORT has $size of $short_size bytes; requesters: $(echo "$req_all" | tr '\n' ' ')"
    ;;
  *"<$SHORT>"*) answer_requester Return ;; # the copy error ("Fehler ... beim kopieren <...>")
  *) fail "not the copy error of $SHORT: $req_text" ;;
esac
wait_for 5 requester && { read_requester; fail "one more requester after the copy error: $req_text"; }
log_has "deleting <" && fail "a deletion was tried after a failed copy"
for f in $(ls "$work/stage"); do
  cmp -s "$work/stage/$f" "$work/card/DCIM/100TEST/$f" || fail "the camera lost or changed $f"
done
no_copy_of_short
copies_whole
echo "after the failed transfer the download folder holds: $(download_files | tr '\n' ' ')"

step="second transfer, today's pictures ticked"
key_main ctrl+n # nothing ticked
sleep 0.5
key_main alt+b # the menu "Bearbeiten"; "Heute auswählen" is the item before its last, "Neue auswählen"
sleep 0.5
xdotool key --clearmodifiers Up Up Return
sleep 1
before=$(log_count "coping <")
ino_before=$(cd "$cam" && inodes $WHOLE)
start_transfer
read_requester
case "$req_text" in
  *"von der Kamera gelöscht werden"*) ;;
  *) show_trace; fail "no deletion question after the whole pictures: $req_text" ;;
esac
copied=$(($(log_count "coping <") - before))
[ "$copied" -eq 3 ] || { show_trace; fail "$copied pictures transferred, not the three of today"; }
# the question waits: the kernel forgets every file nobody holds
drop_caches
ino_after=$(cd "$cam" && inodes $WHOLE)
echo "inode numbers of $WHOLE: before $ino_before, after the kernel forgot them $ino_after"
[ "$ino_before" != "$ino_after" ] || echo "NOTE: the kernel kept the files (the program holds them?): their numbers did not change"
answer_requester alt+j
answer_all_requesters
show_trace
case "$req_all" in
  *"Alle 3 Bilder wurden kopiert und gelöscht"*) ;;
  *) fail "the whole pictures were not all deleted: $(echo "$req_all" | tr '\n' ' ')" ;;
esac

step="check the camera and the download folder"
left=$(ls "$work/card/DCIM/100TEST" | tr '\n' ' ')
[ "$left" = "$SHORT " ] || fail "the camera holds: ${left:-nothing} (only $SHORT should stay)"
cmp -s "$work/stage/$SHORT" "$work/card/DCIM/100TEST/$SHORT" || fail "the camera's $SHORT changed"
for f in $WHOLE; do
  [ -f "$work/download/$today/$f" ] || fail "missing copy $today/$f"
done
copies_whole
no_copy_of_short
[ "$(download_files | wc -l)" -eq 3 ] || fail "the download folder holds: $(download_files | tr '\n' ' ')"

e2e_end
echo "PASS: a card whose reads end early"
exit 0
