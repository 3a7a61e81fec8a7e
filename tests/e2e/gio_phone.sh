#!/usr/bin/env bash
# A phone that the desktop mounts through GIO: gvfs's daemon with its FUSE folder in a
# private session bus, its writable test backend (localtest, the computer's own files)
# standing in for the phone. The program waits as an icon for the camera path
# localtest:<folder>; the mount arrives, its three pictures are listed, copied byte for byte
# and deleted; the mount leaves. Then the program without a session bus and without gvfs:
# one trace line says so, and a card of the mount table still arrives.
#
# usage: gio_phone.sh BILDFUCHS SOURCE_DIR      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
for tool in dbus-run-session gio; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (Debian: dbus, libglib2.0-bin)"
done
[ -x /usr/libexec/gvfsd ] && [ -x /usr/libexec/gvfsd-fuse ] && [ -x /usr/libexec/gvfsd-localtest ] \
  || skip "gvfs is not installed (Debian: gvfs, gvfs-fuse, gvfs-backends)"
[ -c /dev/fuse ] || skip "there is no /dev/fuse"
# The session bus of this test alone, inside the private mount namespace.
if [ -n "${BF_E2E_INNER:-}" ] && [ -z "${BF_E2E_BUS:-}" ]; then
  BF_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
e2e_begin "" "$@"
bin=$(readlink -f "$1")
src=$(cd "$2" && pwd)
log=$work/out.log

e2e_display
e2e_prepare "$bin" "$src"

step="start gvfs"
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR/gvfs"
chmod 700 "$XDG_RUNTIME_DIR"
export HOME=$work/home
mkdir -p "$HOME"
/usr/libexec/gvfsd --replace >"$work/gvfsd.log" 2>&1 &
pids+=($!)
fuse_at=$XDG_RUNTIME_DIR/gvfs
mounts+=("$fuse_at")
wait_for 20 is_fuse_mount "$fuse_at" || skip "gvfsd did not mount its FUSE folder at $fuse_at"

# The phone: its camera folder, reached by the backend as localtest:<path without the "/">.
phone=$work/phone
stage_pictures "$phone/DCIM/Camera" /nonexistent "$src" a b c
mkdir -p "$work/stage"
cp "$phone"/DCIM/Camera/* "$work/stage/"
campath="localtest:${phone#/}/DCIM/Camera"
python3 "$src/tests/e2e/write_prefs.py" "$prog/Bildfuchs.prefs" "$campath" "$work/download" 1 1 \
  || fail "cannot write the settings file"

# run_bildfuchs ENV...: the program with DEBUG=1, output in $log
run_bildfuchs() {
  cd "$work" || fail "no work folder"
  env "$@" BILDFUCHS_MEDIA="$work/media" LANG=C.UTF-8 LANGUAGE= LC_ALL= BILDFUCHS_VIEWER=true \
    "$prog/Bildfuchs" DEBUG=1 >"$log" 2>&1 &
  bf=$!
  pids+=($bf)
}

step="start Bildfuchs"
run_bildfuchs
wait_for 20 log_has "NAME <localtest>" || fail "the program did not reach its waiting state"
wait_for 10 log_has "GIO: the desktop's volumes are watched (0 mounted)" || fail "no trace of the GIO watch"
wait_for 10 iconic "^Bildfuchs$" || fail "the window is not iconified before the phone came"
main=$(iconic_window "^Bildfuchs$")
log_has "Kamera angesteckt" && fail "the phone counted as there before it was mounted"

step="the phone arrives"
gio mount localtest:/// >>"$work/gio.log" 2>&1 || fail "gio mount localtest:/// failed: $(tail -n 3 "$work/gio.log")"
wait_for 20 main_shows || fail "the window did not open"
log_has "Kamera angesteckt" || fail "no arrival trace"
wait_for 20 listed 3 || fail "the list does not hold the three pictures"
sleep 1
[ "$(log_count 'NODE .* angelegt')" -eq 3 ] || fail "the list holds $(log_count 'NODE .* angelegt') entries, not 3"

step="transfer and delete"
start_transfer
answer_requester alt+j  # delete them from the camera? -> Ja
answer_requester Return # the summary
show_trace
[ "$(log_count 'deleting <')" -eq 3 ] || fail "not three pictures deleted"
for f in "$work"/stage/*; do
  name=$(basename "$f")
  copy=$(find "$work/download" -name "$name" -type f | head -n 1)
  [ -n "$copy" ] || fail "no copy of $name"
  cmp -s "$f" "$copy" || fail "the copy of $name differs from the phone's"
  [ -e "$phone/DCIM/Camera/$name" ] && fail "$name is still on the phone"
done
[ "$(find "$work/download" -name '.*' -type f | wc -l)" -eq 0 ] || fail "temporary files were left"

step="the phone leaves"
gio mount -u localtest:/// >>"$work/gio.log" 2>&1 || fail "gio mount -u localtest:/// failed"
wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified"
log_has "Kamera entfernt" || fail "no removal trace"
e2e_end

# --- no session bus, and a bus without gvfs: as before, through the mount table alone
python3 "$src/tests/e2e/write_prefs.py" "$prog/Bildfuchs.prefs" "CAM:DCIM/100TEST" "$work/download" 0 1 \
  || fail "cannot write the settings file"
for how in "no session bus" "no gvfs"; do
  step="$how"
  rm -f "$prog/Bildfuchs.view"
  if [ "$how" = "no session bus" ]; then
    run_bildfuchs -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/nobus"
  else
    run_bildfuchs GIO_USE_VFS=local
  fi
  wait_for 20 log_has "NAME <CAM>" || fail "the program did not reach its waiting state"
  wait_for 10 log_has "GIO: $how, only the mount table is watched" || fail "no trace saying: $how"
  [ "$(log_count '^GIO: ')" -eq 1 ] || fail "more than one GIO trace line"
  wait_for 10 iconic "^Bildfuchs$" || fail "the window is not iconified"
  main=$(iconic_window "^Bildfuchs$")
  mkdir -p "$work/card/DCIM/100TEST" "$work/media/CAM"
  stage_pictures "$work/card/DCIM/100TEST" /nonexistent "$src" a
  mount --bind "$work/card" "$work/media/CAM" || fail "cannot mount the card"
  wait_listed 1
  umount "$work/media/CAM" || fail "cannot unmount the card"
  wait_for 20 no_visible '^Bildfuchs$' || fail "the window was not iconified"
  e2e_end
done

echo "PASS: a phone through GIO"
exit 0
