#!/usr/bin/env bash
# A card swapped while the deletion question waits, through the real program. Two cards of
# the same shape: the same picture names, sizes and modification times, other bytes (card B's
# pictures keep A's heads, the rest differs). Card A is mounted as CAM and its pictures are
# transferred with "delete after transfer"; while the deletion question waits, A leaves and B
# is mounted at the same place; "Ja": card B keeps every picture, the download folder holds
# A's pictures byte-identical, and the program says that the camera changed.
#
# MODE ext4: two ext4 images (one block group, the same UUID and hash seed: the same inode
#   numbers) on the same loop device, so that device, inode, size and time all match.
# MODE fuse: two mounts of the tests' FUSE card over two backing folders.
#
# usage: swapped_card.sh BILDFUCHS CORPUS_DIR SOURCE_DIR MODE [FUSECARD]      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
mode=$4
case "$mode" in
  ext4) e2e_begin "xprop findmnt mkfs.ext4 losetup truncate" "$@" ;;
  fuse) need_fusecard "$5"; e2e_begin "xprop findmnt" "$@"; need_fusecard "$5" ;;
  *) echo "usage: swapped_card.sh BILDFUCHS CORPUS_DIR SOURCE_DIR ext4|fuse [FUSECARD]"; exit 2 ;;
esac
bin=$1
corpus=$2
src=$3
names="IMG_0001.JPG IMG_0002.JPG IMG_0003.JPG"

e2e_display
e2e_prepare "$bin" "$src" 1 1 # delete after transfer, everything ticked on arrival

step="two cards of the same shape"
stage_pictures "$work/stageA" "$corpus" "$src" canon_eos7d_noA002.jpg nikon_coolpixp6000_gps.jpg sony_hx5v_gps.jpg
mkdir -p "$work/stageB"
when=$(date -d "today 08:00" +%s)
for f in $names; do
  touch -d "@$when" "$work/stageA/$f"
  twin_picture "$work/stageA/$f" "$work/stageB/$f"
  when=$((when + 60))
done

# fill_card FOLDER STAGE: the card's pictures, written in name order with the stage's times
fill_card() {
  local f
  mkdir -p "$1/DCIM/100TEST" || fail "cannot make the card's drawer"
  for f in $names; do
    cp "$2/$f" "$1/DCIM/100TEST/$f" || fail "cannot fill the card"
    touch -r "$2/$f" "$1/DCIM/100TEST/$f"
  done
}
# detach_loop DEVICE: the loop device is let go (and no longer detached at the end)
detach_loop() {
  local i
  losetup -d "$1" || fail "cannot detach $1"
  for i in "${!loops[@]}"; do [ "${loops[i]}" = "$1" ] && unset 'loops[i]'; done
}

case "$mode" in
  ext4)
    uuid=6c0b7a2e-1f4d-4c5e-9a51-3b7d2f1e8a90
    for card in A B; do
      truncate -s 32M "$work/card$card.img" || fail "cannot make an image"
      mkfs.ext4 -F -q -b 4096 -L CAMCARD -U "$uuid" -E "hash_seed=$uuid" "$work/card$card.img" \
        >"$work/mkfs.log" 2>&1 || fail "mkfs.ext4: $(tail -n 3 "$work/mkfs.log")"
      attach_loop "$work/card$card.img"
      mkdir -p "$work/fill"
      mount "$loopdev" "$work/fill" || skip "cannot mount an ext4 image here"
      fill_card "$work/fill" "$work/stage$card"
      umount "$work/fill" || fail "cannot unmount the filled card"
      detach_loop "$loopdev"
    done
    ;;
  fuse)
    fill_card "$work/cardA" "$work/stageA"
    fill_card "$work/cardB" "$work/stageB"
    ;;
esac

e2e_start

step="card A arrives"
case "$mode" in
  ext4)
    attach_loop "$work/cardA.img"
    camdev=$loopdev
    mkdir -p "$work/media/CAM"
    mount "$camdev" "$work/media/CAM" || fail "cannot mount card A"
    mounts+=("$work/media/CAM")
    ;;
  fuse)
    mount_fusecard "$work/media/CAM" "$work/cardA" \
      || skip "cannot mount a FUSE file system here: $(tail -n 3 "$work/fusecard.log")"
    ;;
esac
cam=$work/media/CAM/DCIM/100TEST
wait_listed 3
log_has "Kamera angesteckt" || fail "no arrival trace"

# identities FILE...: device, inode, size and modification time of each
identities() { (cd "$cam" && stat -c '%d:%i %s %.9Y' "$@" | tr '\n' ' '); }

step="transfer"
start_transfer
read_requester
case "$req_text" in
  *"von der Kamera gelöscht werden"*) ;;
  *) show_trace; fail "no deletion question: $req_text" ;;
esac

step="swap the cards while the question waits"
ids_a=$(identities $names)
case "$mode" in
  ext4)
    umount "$work/media/CAM" || umount -l "$work/media/CAM" || fail "card A did not leave"
    detach_loop "$camdev"
    if losetup "$camdev" "$work/cardB.img" 2>/dev/null; then
      loops+=("$camdev")
    else
      echo "NOTE: $camdev was taken meanwhile: card B comes on another loop device"
      attach_loop "$work/cardB.img"
      camdev=$loopdev
    fi
    mount "$camdev" "$work/media/CAM" || fail "cannot mount card B"
    ;;
  fuse)
    unmount_fusecard "$work/media/CAM" "$card_pid" || fail "card A did not leave"
    mount_fusecard "$work/media/CAM" "$work/cardB" || fail "cannot mount card B"
    ;;
esac
ids_b=$(identities $names)
echo "card A: $ids_a"
echo "card B: $ids_b"
if [ "$ids_a" = "$ids_b" ]; then
  echo "card B's pictures have card A's device, inode numbers, sizes and times"
else
  echo "NOTE: card B's pictures differ from A's in device or inode numbers (the ext4 mode has them equal)"
fi
for f in $names; do
  cmp -s "$work/stageB/$f" "$cam/$f" || fail "card B does not show its own $f"
done
sleep 1

step="answer Ja"
answer_requester alt+j
answer_all_requesters
show_trace
grep -c -- '--- DosList notify signal' "$log" | sed 's/^/  mount table changes the program noticed: /'

step="check card B and the download folder"
left=$(ls "$cam" | tr '\n' ' ')
[ "$left" = "$names " ] || fail "card B holds: ${left:-nothing} (of $names); requesters after Ja: $(echo "$req_all" | tr '\n' ' ')"
for f in $names; do
  cmp -s "$work/stageB/$f" "$cam/$f" || fail "card B's $f changed"
done
today=$(date +%Y-%m-%d)
for f in $names; do
  cmp -s "$work/stageA/$f" "$work/download/$today/$f" || fail "the copy $today/$f is missing or is not card A's"
done
[ "$(find "$work/download" -type f | wc -l)" -eq 3 ] || fail "the download folder holds: $(find "$work/download" -type f)"
case "$req_all" in
  *"und gelöscht"*) fail "the program says the pictures were deleted: $(echo "$req_all" | tr '\n' ' ')" ;;
esac
said=$(echo "$req_all" | grep -v '^Alle [0-9]* Bilder wurden kopiert' | grep .) \
  || fail "no requester said that the camera changed: $(echo "$req_all" | tr '\n' ' ')"
echo "the program said: $said"

step="card B leaves"
umount "$work/media/CAM" || umount -l "$work/media/CAM" || fail "cannot unmount card B"
wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified"
e2e_end
echo "PASS: a card swapped while the deletion question waits ($mode)"
exit 0
