#!/usr/bin/env bash
# A copy run ended from outside, through the real program: a logout (SIGTERM) in the middle
# of twenty 16 MiB pictures ends it at the next file (the first k pictures stand whole in the
# download drawer, nothing else, no deletion, exit 0); then a run killed in the middle
# (SIGKILL, as a session manager does after its wait) leaves its temporary files, and the
# next run into the same date drawer removes them before it copies.
#
# usage: transfer_break.sh BILDFUCHS SOURCE_DIR      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
e2e_begin "convert" "$@"
bin=$1
src=$2
count=20

e2e_display
e2e_prepare "$bin" "$src"
today=$(date +%Y-%m-%d)
day=$work/download/$today

step="make the pictures"
"$src/scripts/make-sample-pictures" "$work/made" 1 >/dev/null || fail "cannot make a sample picture"
mkdir -p "$work/stage"
for ((i = 1; i <= count; i++)); do
  name=$(printf 'IMG_%04d.JPG' "$i")
  # a camera JPEG with its EXIF block, made 16 MiB long by bytes of its own behind the picture
  { cat "$work/made/IMG_0001.JPG"; head -c $((16 * 1024 * 1024)) /dev/urandom; } \
    | head -c $((16 * 1024 * 1024)) >"$work/stage/$name"
done
mkdir -p "$work/camsrc"
mount -t tmpfs -o size=400m camsrc "$work/camsrc" || skip "cannot mount a tmpfs"
mkdir -p "$work/camsrc/DCIM/100TEST"
cp "$work"/stage/* "$work/camsrc/DCIM/100TEST/"
mkdir -p "$work/media/CAM"
mount --bind "$work/camsrc" "$work/media/CAM" || fail "cannot mount the camera"

# start_bildfuchs LOG: the program with its trace into LOG; the camera is there already,
# so the window opens with the list, every picture ticked
start_bildfuchs() {
  log=$1
  cd "$work"
  BILDFUCHS_MEDIA="$work/media" LANG=C.UTF-8 LANGUAGE= LC_ALL= \
    "$prog/Bildfuchs" DEBUG=1 >"$log" 2>&1 &
  bf=$!
  pids+=($bf)
  wait_for 30 bash -c "[ \$(grep -c 'NODE .* angelegt' '$log') -ge $count ]" || fail "the list does not hold the $count pictures"
  wait_for 20 has_visible '^Bildfuchs$' 1 || fail "the window did not open"
  sleep 1
  main=$(main_window)
}
start_transfer() {
  xdotool windowactivate --sync "$main" 2>/dev/null
  xdotool key --window "$main" --clearmodifiers ctrl+s
}
# wait_copies N: the run has begun its Nth copy (polled closely: a copy takes tens of ms)
wait_copies() {
  local i
  for ((i = 0; i < 3000; i++)); do
    [ "$(grep -c 'coping <' "$log")" -ge "$1" ] && return 0
    sleep 0.005
  done
  return 1
}
# ended PID SECONDS: the process has ended within that time
ended() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}
temporaries() { find "$day" -maxdepth 1 -name '.*.bildfuchs-part-*' 2>/dev/null | wc -l; }

# --- a logout during the copy run
step="SIGTERM during the copy run"
start_bildfuchs "$work/out1.log"
start_transfer
wait_copies 5 || fail "the copy run did not begin"
t0=$(date +%s.%N)
kill -TERM $bf
ended $bf 10 || fail "the program did not end within 10 s of SIGTERM"
t1=$(date +%s.%N)
wait $bf
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
echo "ended $(awk "BEGIN { printf \"%.2f\", $t1 - $t0 }") s after SIGTERM"
said=$(grep -o 'Die Übertragung wurde abgebrochen: [0-9]* von [0-9]* Bildern wurden kopiert.' "$log")
[ -n "$said" ] || fail "the trace does not say how many were copied"
k=$(echo "$said" | awk '{ print $5 }')
[ "$(echo "$said" | awk '{ print $7 }')" = "$count" ] || fail "not of $count: $said"
[ "$k" -ge 4 ] && [ "$k" -lt "$count" ] || fail "$k copied: the signal did not come during the run"
log_has "deleting <" && fail "a picture was deleted from the camera"
[ "$(temporaries)" -eq 0 ] || fail "temporary files were left: $(ls -A "$day")"
[ "$(ls -A "$day" | wc -l)" -eq "$k" ] || fail "the date drawer holds $(ls -A "$day" | tr '\n' ' '), not $k pictures"
for ((i = 1; i <= k; i++)); do
  name=$(printf 'IMG_%04d.JPG' "$i")
  cmp -s "$work/stage/$name" "$day/$name" || fail "the copy $name differs from the camera's"
done
[ "$(ls "$work/camsrc/DCIM/100TEST" | wc -l)" -eq $count ] || fail "the camera lost pictures"
set -- $(saved_box)
[ "$1" = 656 ] || fail "the settings file holds $1 bytes"
cmp -s -n 640 "$prog/Bildfuchs.prefs" "$work/prefs.before" || fail "the settings changed beyond the window box"

# --- a run killed in the middle leaves its temporary files
step="SIGKILL during the copy run"
start_bildfuchs "$work/out2.log"
start_transfer
wait_copies $((k + 3)) || fail "the copy run did not begin"
kill -KILL $bf
wait $bf 2>/dev/null
left=$(temporaries)
ls -la --time-style=full-iso "$day" | grep bildfuchs-part
[ "$left" -ge 1 ] || fail "the killed run left no temporary file (nothing to sweep)"
echo "the killed run left $left temporary file(s)"

# --- the next run into the same date drawer removes them before it copies
step="the next run"
sleep 1 # its start lies after every file the killed run wrote
start_bildfuchs "$work/out3.log"
start_transfer
answer_requester alt+n  # the deletion question: Nein
answer_requester Return # the summary
removed=$(log_count 'removed the leftover <')
[ "$removed" -eq "$left" ] || fail "$removed, not the $left leftovers were removed"
[ "$(temporaries)" -eq 0 ] || fail "temporary files are left: $(ls -A "$day")"
[ "$(ls -A "$day" | wc -l)" -eq $count ] || fail "the date drawer holds $(ls -A "$day" | wc -l) entries"
for ((i = 1; i <= count; i++)); do
  name=$(printf 'IMG_%04d.JPG' "$i")
  cmp -s "$work/stage/$name" "$day/$name" || fail "the copy $name differs from the camera's"
done
kill -TERM $bf
ended $bf 10 || fail "the program did not end on SIGTERM"
wait $bf
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"

echo "PASS: transfer break"
