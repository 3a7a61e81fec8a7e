#!/usr/bin/env bash
# The FUSE camera card of the tests does what the camera tests rely on: reads of a file named
# with --short-read end early while its size stays whole; a file's inode number is new after
# the kernel forgets it (and stays while it is known); the card is writable; a second card
# mounted at the same place shows its own files.
#
# usage: fusecard_check.sh FUSECARD      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
need_fusecard "$1"
e2e_namespace "findmnt stat" "$@"
need_fusecard "$1"
need_drop_caches

step="prepare"
mkdir -p "$work/a/DCIM/100TEST" "$work/b/DCIM/100TEST" "$work/mnt"
head -c 2500000 /dev/urandom >"$work/a/DCIM/100TEST/IMG_0001.JPG"
head -c 300000 /dev/urandom >"$work/a/DCIM/100TEST/IMG_0002.JPG"
head -c 300000 /dev/urandom >"$work/b/DCIM/100TEST/IMG_0002.JPG"
cam=$work/mnt/DCIM/100TEST

step="mount"
mount_fusecard "$work/mnt" "$work/a" --short-read DCIM/100TEST/IMG_0001.JPG=1048576 \
  || skip "cannot mount a FUSE file system here: $(tail -n 3 "$work/fusecard.log")"
first=$card_pid
[ "$(findmnt -n -o FSTYPE --mountpoint "$work/mnt")" = fuse.bfcard ] || fail "the card is not a fuse.bfcard mount"

step="short read"
[ "$(stat -c %s "$cam/IMG_0001.JPG")" = 2500000 ] || fail "the size is not the whole file's"
got=$(cat "$cam/IMG_0001.JPG" | wc -c)
[ "$got" = 1048576 ] || fail "reads gave $got bytes, not 1048576"
# a reader that reads to the end and then looks again: no error, the size still whole
python3 - "$cam/IMG_0001.JPG" <<'EOF' || fail "the early end is not a quiet one"
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
before = os.fstat(fd).st_size
n = 0
while True:
    b = os.read(fd, 1 << 20)
    if not b:
        break
    n += len(b)
assert os.pread(fd, 4096, 2000000) == b"", "a read past the early end gave bytes"
after = os.fstat(fd).st_size
assert (n, before, after) == (1048576, 2500000, 2500000), (n, before, after)
EOF
cmp -n 1048576 "$cam/IMG_0001.JPG" "$work/a/DCIM/100TEST/IMG_0001.JPG" || fail "the bytes before the early end differ"
cmp -s "$cam/IMG_0002.JPG" "$work/a/DCIM/100TEST/IMG_0002.JPG" || fail "a file without --short-read is not read whole"

step="inode numbers"
one=$(stat -c %i "$cam/IMG_0002.JPG")
two=$(stat -c %i "$cam/IMG_0002.JPG")
[ "$one" = "$two" ] || fail "the inode number changed while the kernel knew the file ($one, $two)"
drop_caches
three=$(stat -c %i "$cam/IMG_0002.JPG")
[ "$three" != "$one" ] || fail "the inode number stayed $one after the kernel forgot the file"
# held open, a file is not forgotten: its number stays
exec 7<"$cam/IMG_0002.JPG"
drop_caches
four=$(stat -c %i "$cam/IMG_0002.JPG")
exec 7<&-
[ "$four" = "$three" ] || fail "the inode number of an open file changed ($three, $four)"
echo "inode numbers: $one $two, after the kernel forgot it $three, held open $four"

step="writable"
mkdir "$work/mnt/NEW" || fail "mkdir"
echo picture >"$work/mnt/NEW/a.jpg" || fail "create and write"
mv "$work/mnt/NEW/a.jpg" "$work/mnt/NEW/b.jpg" || fail "rename"
[ "$(cat "$work/a/NEW/b.jpg")" = picture ] || fail "the written file is not in the backing folder"
touch -d "2024-05-01 12:00:00" "$work/mnt/NEW/b.jpg" || fail "touch"
[ "$(stat -c %Y "$work/a/NEW/b.jpg")" = "$(date -d "2024-05-01 12:00:00" +%s)" ] || fail "the time was not set"
truncate -s 3 "$work/mnt/NEW/b.jpg" || fail "truncate"
[ "$(cat "$work/a/NEW/b.jpg")" = pic ] || fail "the file was not cut"
rm "$work/mnt/NEW/b.jpg" && rmdir "$work/mnt/NEW" || fail "unlink and rmdir"
[ ! -e "$work/a/NEW" ] || fail "the backing folder still holds NEW"
df "$work/mnt" >/dev/null || fail "statfs"

step="another card at the same place"
unmount_fusecard "$work/mnt" "$first" || fail "the card did not leave"
mount_fusecard "$work/mnt" "$work/b" || fail "the second card did not mount"
[ "$(ls "$cam")" = IMG_0002.JPG ] || fail "the second card shows: $(ls "$cam")"
cmp -s "$cam/IMG_0002.JPG" "$work/b/DCIM/100TEST/IMG_0002.JPG" || fail "the second card shows other bytes"
unmount_fusecard "$work/mnt" "$card_pid" || fail "the second card did not leave"

echo "PASS: FUSE card"
exit 0
