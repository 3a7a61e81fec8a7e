#!/usr/bin/env bash
# A slow card, through the real program: the FUSE card serves its reads at 4 MB/s, as a phone
# seen through the desktop's FUSE folder does; three small pictures and then one of 40 MiB
# (ten seconds of reading) are ticked, "delete after transfer" is on.
# 1. While the large picture is read the gauge moves and the window paints: screenshots of
#    the window a second apart differ, and so does the window after it was covered and shown
#    again; then a logout (SIGTERM) ends the program within a second of the signal, exit 0:
#    the pictures proven before it stand whole in the download drawer, nothing of the large
#    one (no temporary file, no half copy), nothing is deleted from the camera.
# 2. The same run again into a fresh download drawer with CTRL-C (SIGINT): the run stops
#    within a second, its requester says that 3 of 4 were copied; answered, the program ends
#    with 0 (CTRL-C ends it once the command is done); the download drawer as after 1.
#
# usage: slow_card.sh BILDFUCHS SOURCE_DIR FUSECARD      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
need_fusecard "$3"
e2e_begin "xprop findmnt compare" "$@"
bin=$1
src=$2
need_fusecard "$3"

RATE=4000000
BIG=IMG_0004.JPG
BIG_SIZE=$((40 * 1024 * 1024))

e2e_display
e2e_prepare "$bin" "$src" 1 1 # delete after transfer, everything ticked on arrival
today=$(date +%Y-%m-%d)
day=$work/download/$today

step="camera content"
"$src/scripts/make-sample-pictures" "$work/made" 4 >/dev/null || fail "cannot make sample pictures"
mkdir -p "$work/stage"
cp -p "$work"/made/IMG_000[123].JPG "$work/stage/"
# a camera JPEG with its EXIF block and thumbnail, 40 MiB long by bytes of its own behind it
{ cat "$work/made/$BIG"; head -c "$BIG_SIZE" /dev/urandom; } | head -c "$BIG_SIZE" >"$work/stage/$BIG"
touch -r "$work/made/$BIG" "$work/stage/$BIG"
mkdir -p "$work/card/DCIM/100TEST"
cp -p "$work"/stage/* "$work/card/DCIM/100TEST/"
mount_fusecard "$work/media/CAM" "$work/card" --rate "$RATE" \
  || skip "cannot mount a FUSE file system here: $(tail -n 3 "$work/fusecard.log")"

# start_bildfuchs LOG: the program with its trace into LOG; the camera is there already, so
# the window opens with the list, every picture ticked
start_bildfuchs() {
  log=$1
  cd "$work" || fail "no work folder"
  BILDFUCHS_MEDIA="$work/media" LANG=C.UTF-8 LANGUAGE= LC_ALL= BILDFUCHS_VIEWER=true \
    "$prog/Bildfuchs" DEBUG=1 >"$log" 2>&1 &
  bf=$!
  pids+=($bf)
  wait_for 30 listed 4 || fail "the list does not hold the 4 pictures"
  wait_for 20 has_visible '^Bildfuchs$' 1 || fail "the window did not open"
  sleep 2 # the thumbnails come
  main=$(main_window)
}
# big_copy_runs: the large picture's temporary file stands in the date drawer and grows
temporaries() { find "$day" -maxdepth 1 -name '.*.bildfuchs-part-*' 2>/dev/null; }
temp_size() { stat -c %s $(temporaries) 2>/dev/null | sort -n | tail -n 1; }
big_copy_runs() {
  log_has "coping <CAM:DCIM/100TEST/$BIG>" || return 1
  local a b
  a=$(temp_size)
  [ -n "$a" ] && [ "$a" -gt 0 ] || return 1
  sleep 0.5
  b=$(temp_size)
  [ -n "$b" ] && [ "$b" -gt "$a" ]
}
# A second is the promise; a build with the address sanitizer also checks the whole heap for
# leaks on its way out, which alone can take most of a second on a busy machine.
limit=1.0
if nm "$bin" 2>/dev/null | grep -c __asan_init >/dev/null; then limit=2.0; fi
# ended_within PID SECONDS: the process ended within that time; how long it took in took
ended_within() {
  local t0 i
  t0=$(date +%s.%N)
  for ((i = 0; i < $2 * 100; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.01
  done
  took=$(awk "BEGIN { printf \"%.2f\", $(date +%s.%N) - $t0 }")
  ! kill -0 "$1" 2>/dev/null
}
shot() { import -display "$DISPLAY" -window "$main" "$1" 2>/dev/null || fail "no screenshot of the window"; }
differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" != 0 ]; }
# the download drawer holds the three small pictures whole and nothing else; the camera all four
after_break() {
  local f
  [ -z "$(temporaries)" ] || fail "temporary files were left: $(ls -A "$day" | tr '\n' ' ')"
  [ "$(ls -A "$day" | tr '\n' ' ')" = "IMG_0001.JPG IMG_0002.JPG IMG_0003.JPG " ] \
    || fail "the date drawer holds $(ls -A "$day" | tr '\n' ' ')"
  for f in IMG_0001.JPG IMG_0002.JPG IMG_0003.JPG; do
    cmp -s "$work/stage/$f" "$day/$f" || fail "the copy $f differs from the camera's"
  done
  log_has "deleting <" && fail "a picture was deleted from the camera"
  for f in $(ls "$work/stage"); do
    cmp -s "$work/stage/$f" "$work/card/DCIM/100TEST/$f" || fail "the camera lost or changed $f"
  done
}

step="SIGTERM: the slow copy begins"
start_bildfuchs "$work/out1.log"
start_transfer
wait_for 30 big_copy_runs || fail "the copy of $BIG did not begin"
log_count "coping <" | grep -qx 4 || fail "not the fourth copy: $(log_count 'coping <')"

step="SIGTERM: the gauge moves while the large picture is read"
shot "$work/gauge1.png"
sleep 1
shot "$work/gauge2.png"
sleep 1
shot "$work/gauge3.png"
differs "$work/gauge1.png" "$work/gauge2.png" && differs "$work/gauge2.png" "$work/gauge3.png" \
  || fail "the window stood still while $BIG was read (gauge1..3.png)"

step="SIGTERM: the window paints while the large picture is read"
# covered by the window manager (iconified) and shown again, it must paint itself anew
shot "$work/before.png"
xdotool windowminimize --sync "$main" 2>/dev/null || fail "cannot iconify the window"
sleep 0.5
xdotool windowmap --sync "$main" 2>/dev/null
xdotool windowactivate --sync "$main" 2>/dev/null
sleep 0.5
shot "$work/after.png"
# what the window shows again is its own face: at most the gauge differs (a few per cent)
diff=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 | cut -d' ' -f1)
all=$(identify -format '%[fx:w*h]' "$work/after.png")
echo "after the window came back $diff of $all pixels differ"
[ "$diff" -lt $((all / 20)) ] || fail "the window did not paint itself after it came back (before.png, after.png)"
big_copy_runs || fail "the copy of $BIG no longer runs: the checks came too late"

step="SIGTERM during the read of the large picture"
kill -TERM "$bf"
ended_within "$bf" 5 || fail "the program did not end within 5 s of SIGTERM"
wait "$bf"
rc=$?
echo "ended $took s after SIGTERM, exit $rc"
[ "$rc" -eq 0 ] || fail "exit code $rc"
awk "BEGIN { exit !($took <= $limit) }" || fail "the program took $took s to end after SIGTERM"
log_has "Die Übertragung wurde abgebrochen: 3 von 4 Bildern wurden kopiert." \
  || fail "the trace does not say that 3 of 4 were copied"
after_break

step="CTRL-C: the slow copy begins"
# a fresh download drawer and no download history: the pictures count as new, all ticked
rm -rf "$work/data" "$day"
start_bildfuchs "$work/out2.log"
start_transfer
wait_for 30 big_copy_runs || fail "the copy of $BIG did not begin"

step="CTRL-C during the read of the large picture"
t0=$(date +%s.%N)
kill -INT "$bf"
# the run stops: its requester tells how far it came
wait_for 5 requester || fail "no requester within 5 s of CTRL-C"
took=$(awk "BEGIN { printf \"%.2f\", $(date +%s.%N) - $t0 }")
echo "the run stopped $took s after CTRL-C"
read_requester
case "$req_text" in
  *"Die Übertragung wurde abgebrochen: 3 von 4 Bildern wurden kopiert."*) ;;
  *) fail "not the stopped run's requester: $req_text" ;;
esac
awk "BEGIN { exit !($took <= $limit) }" || fail "the run took $took s to stop after CTRL-C"
[ -z "$(temporaries)" ] || fail "a temporary file stands while the requester waits"
answer_requester Return
ended_within "$bf" 5 || fail "the program did not end after the stopped run's requester"
wait "$bf"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
after_break

echo "PASS: a slow card"
exit 0
