#!/usr/bin/env bash
# An exFAT card through exfat-fuse (on a loop device: as root the driver wants a block device),
# through the real program: the card arrives with three
# pictures, all are transferred with "delete after transfer"; while the deletion question
# waits the kernel drops its caches (the FUSE driver then hands out new inode numbers); "Ja":
# every picture is deleted from the card and stands byte-identical in the download folder.
#
# usage: exfat_card.sh BILDFUCHS CORPUS_DIR SOURCE_DIR      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
[ -c /dev/fuse ] || skip "there is no /dev/fuse"
e2e_begin "xprop findmnt mkfs.exfat mount.exfat-fuse truncate losetup pgrep" "$@"
bin=$1
corpus=$2
src=$3
need_drop_caches

e2e_display
e2e_prepare "$bin" "$src" 1 1 # delete after transfer, everything ticked on arrival

step="the card"
stage_pictures "$work/stage" "$corpus" "$src" canon_eos7d_noA002.jpg nikon_coolpixp6000_gps.jpg sony_hx5v_gps.jpg
truncate -s 64M "$work/card.img" || fail "cannot make the card's image"
mkfs.exfat -n CAMCARD "$work/card.img" >"$work/mkfs.log" 2>&1 || fail "mkfs.exfat: $(tail -n 3 "$work/mkfs.log")"
attach_loop "$work/card.img"
mount_exfat "$loopdev" "$work/fill" || skip "cannot mount an exFAT card through FUSE here: $(tail -n 3 "$work/exfat.log")"
mkdir -p "$work/fill/DCIM/100TEST"
cp "$work"/stage/* "$work/fill/DCIM/100TEST/" || fail "cannot fill the card"
umount "$work/fill" || fail "cannot unmount the filled card"
today=$(date +%Y-%m-%d)

e2e_start

step="camera arrives"
mount_exfat "$loopdev" "$work/media/CAM" || fail "cannot mount the card: $(tail -n 3 "$work/exfat.log")"
cam=$work/media/CAM/DCIM/100TEST
echo "the card: $(findmnt -n -o FSTYPE,SOURCE --mountpoint "$work/media/CAM"), $(stat -f -c %T "$work/media/CAM")"
wait_listed 3
log_has "Kamera angesteckt" || fail "no arrival trace"

step="transfer"
names="IMG_0001.JPG IMG_0002.JPG IMG_0003.JPG"
ino_before=$(cd "$cam" && inodes $names)
start_transfer
read_requester
case "$req_text" in
  *"von der Kamera gelöscht werden"*) ;;
  *) show_trace; fail "no deletion question: $req_text" ;;
esac
# the question waits: the kernel forgets every file nobody holds
drop_caches
ino_after=$(cd "$cam" && inodes $names)
echo "inode numbers of $names: before $ino_before, after the kernel forgot them $ino_after"
[ "$ino_before" != "$ino_after" ] || echo "NOTE: the inode numbers did not change"
answer_requester alt+j
answer_all_requesters
show_trace
case "$req_all" in
  *"Alle 3 Bilder wurden kopiert und gelöscht"*) ;;
  *) fail "the pictures were not all deleted: $(echo "$req_all" | tr '\n' ' ')" ;;
esac

step="check the card and the download folder"
left=$(ls "$cam" | tr '\n' ' ')
[ -z "$left" ] || fail "the card still holds: $left"
for f in $names; do
  cmp -s "$work/stage/$f" "$work/download/$today/$f" || fail "the copy $today/$f is missing or differs from the card's"
done
[ "$(find "$work/download" -type f | wc -l)" -eq 3 ] || fail "the download folder holds: $(find "$work/download" -type f)"

step="camera leaves"
umount "$work/media/CAM" || fail "cannot unmount the card"
wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified"
e2e_end
echo "PASS: an exFAT card"
exit 0
