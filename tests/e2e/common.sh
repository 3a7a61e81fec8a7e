# Pieces shared by the end-to-end scripts; sourced, never run. The script sets $step as it
# goes, appends what it starts to pids, and may point log at the program's output.
#
# e2e_begin "TOOL..." ARGS...  skips without the tools (the display's and TOOL...) or a private
#                    mount namespace, runs the script (with ARGS) again inside one, there makes
#                    the work folder $work (removed at the end unless BF_E2E_KEEP is set) and
#                    ends what it started
# e2e_namespace "TOOL..." ARGS...  the same without a display's tools
# e2e_display [WxH]  Xvfb (1280x1024 unless given) and openbox on a free display; sets DISPLAY
# e2e_prepare BIN SRC [DELPIC SELECT]  the program in $prog with its icon and a settings file
#                    (prefs.before; the delete option and the automatic selection on unless given)
# e2e_start          the program started with DEBUG=1 (output in $log), waiting as an icon; sets
#                    bf and main
# e2e_end            CTRL-C ends the program with 0
#
# Mounts: what a script mounts it names in mounts (unmounted at the end, the last first), loop
# devices it attaches in loops; FUSE file systems: need_fusecard, mount_fusecard, unmount_fusecard.
step="start"
pids=()
mounts=()
loops=()
log=/dev/null

skip() { echo "SKIP: $*"; exit 77; }

e2e_namespace() {
  local tools=$1 tool
  shift
  if [ -z "${BF_E2E_INNER:-}" ]; then
    for tool in unshare python3 cmp $tools; do
      command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
    done
    unshare --mount --propagation private true 2>/dev/null || skip "cannot make a private mount namespace here"
    BF_E2E_INNER=1 exec unshare --mount --propagation private bash "$0" "$@"
  fi
  work=$(mktemp -d /tmp/bf-e2e.XXXXXX)
  trap cleanup EXIT
  # The program's download history goes to the run's folder, never to the user's.
  export XDG_DATA_HOME="$work/data"
}

e2e_begin() {
  local tools=$1
  shift
  e2e_namespace "Xvfb openbox xdotool xwininfo import $tools" "$@"
}

cleanup() {
  local p i m
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  # what does not end on SIGTERM within 5 s is killed
  for ((i = 0; i < 50; i++)); do
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && break; p=; done
    [ -z "$p" ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null; done
  umount -l "$work/media/CAM" 2>/dev/null
  umount -l "$work/camsrc" 2>/dev/null
  for m in "${loops[@]}"; do losetup -d "$m" 2>/dev/null; done
  [ -n "${BF_E2E_KEEP:-}" ] || rm -rf "$work"
}

fail() {
  echo "FAIL at step '$step': $*"
  import -display "$DISPLAY" -window root "$work/failure.png" 2>/dev/null && echo "screenshot: $work/failure.png"
  echo "--- program output (last 40 lines):"
  tail -n 40 "$log" 2>/dev/null
  BF_E2E_KEEP=1
  exit 1
}

# wait_for SECONDS COMMAND...: polls until the command succeeds
wait_for() {
  local limit=$(($1 * 10)) i
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }
count_visible() { visible "$1" | wc -l; }
has_visible() { [ "$(count_visible "$1")" -ge "$2" ]; }
no_visible() { [ "$(count_visible "$1")" -eq 0 ]; }
log_has() { grep -q -- "$1" "$log"; }
log_count() { grep -c -- "$1" "$log"; }

# The main window is the program's first window: of the visible "Bildfuchs" windows the one
# with the lowest id (ids grow with each window a client makes). A requester that is already
# up when the window opens may lie above or below it, so the order of a search says nothing.
main_window() { visible '^Bildfuchs$' | sort -n | head -n 1; }

# The requester is the visible "Bildfuchs" window that is not the main window ($main).
requester() {
  local w
  for w in $(visible '^Bildfuchs$'); do
    [ "$w" != "$main" ] && { echo "$w"; return 0; }
  done
  return 1
}
answer_requester() { # KEY
  local r
  wait_for 20 requester || fail "no requester appeared"
  r=$(requester)
  sleep 0.3
  xdotool windowactivate --sync "$r" 2>/dev/null || xdotool windowfocus --sync "$r" 2>/dev/null
  xdotool key --clearmodifiers "$1"
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Bildfuchs$' | grep -qx '$r'" || fail "requester $r did not close on $1"
}

e2e_display() {
  step="start Xvfb"
  local n
  for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then export DISPLAY=":$n"; break; fi
  done
  Xvfb "$DISPLAY" -screen 0 "${1:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  wait_for 10 xdpyinfo || skip "Xvfb does not start"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

e2e_prepare() { # BIN SRC [DELPIC SELECT]
  step="prepare"
  prog=$work/prog
  mkdir -p "$prog" "$work/media" "$work/download"
  cp "$1" "$prog/Bildfuchs"
  cp "$2/data/Bildfuchs.png" "$prog/" 2>/dev/null
  python3 "$2/tests/e2e/write_prefs.py" "$prog/Bildfuchs.prefs" "CAM:DCIM/100TEST" "$work/download" \
    "${3:-1}" "${4:-1}" || fail "cannot write the settings file"
  cp "$prog/Bildfuchs.prefs" "$work/prefs.before"
}

# saved_box: the settings file's length and its box (left top width height)
saved_box() {
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); print(len(d), *struct.unpack(">iiii", d[640:656]))' \
    "$prog/Bildfuchs.prefs"
}

# iconic_window NAME: the id of a window of that name in the window manager's iconic state
iconic_window() {
  local w
  for w in $(xdotool search --name "$1" 2>/dev/null); do
    xprop -id "$w" WM_STATE 2>/dev/null | grep -q 'window state: Iconic' && { echo "$w"; return 0; }
  done
  return 1
}
iconic() { iconic_window "$1" >/dev/null; }
# main_shows: the main window ($main, known since the start) is open
main_shows() { visible '^Bildfuchs$' | grep -qx "$main"; }

# The program started as a person starts it, waiting as an icon for the camera.
e2e_start() {
  step="start Bildfuchs"
  log=$work/out.log
  cd "$work" || fail "no work folder"
  BILDFUCHS_MEDIA="$work/media" LANG=C.UTF-8 LANGUAGE= LC_ALL= BILDFUCHS_VIEWER=true \
    "$prog/Bildfuchs" DEBUG=1 >"$log" 2>&1 &
  bf=$!
  pids+=($bf)
  wait_for 20 log_has "PFAD <CAM:DCIM/100TEST>" || fail "the program did not reach its waiting state"
  sleep 1
  kill -0 "$bf" 2>/dev/null || fail "the program ended"
  wait_for 10 iconic "^Bildfuchs$" || fail "the window is not iconified before the camera came"
  main=$(iconic_window "^Bildfuchs$")
}

# wait_listed N: the window is open and its list holds N entries made since the program began
listed() { [ "$(log_count 'NODE .* angelegt')" -ge "$1" ]; }
wait_listed() {
  wait_for 20 main_shows || fail "the window did not open"
  wait_for 20 listed "$1" || fail "the list does not hold $1 files"
  sleep 1
}

start_transfer() {
  xdotool windowactivate --sync "$main" 2>/dev/null
  xdotool key --window "$main" --clearmodifiers ctrl+s
}

# key_main KEY...: keys to the main window
key_main() {
  xdotool windowactivate --sync "$main" 2>/dev/null
  xdotool key --window "$main" --clearmodifiers "$@"
}

e2e_end() {
  step="CTRL-C"
  local i rc
  kill -INT "$bf"
  for ((i = 0; i < 100; i++)); do kill -0 "$bf" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$bf" 2>/dev/null && fail "the program did not end on CTRL-C"
  wait "$bf"
  rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
}

# --- what a requester says: the program's trace (DEBUG=1) shows each one's text, one a line
# ("\n" for a line break), before it opens
requester_line() { grep '^REQUESTER <' "$log" | tail -n 1; }

# read_requester: waits for a requester and puts its text (one line) in req_text; it stays open
read_requester() {
  wait_for 20 requester || fail "no requester appeared"
  req_text=$(requester_line | sed -e 's/^REQUESTER <//' -e 's/> \[[^]]*\]$//' -e 's/\\n/ /g')
  [ -n "$req_text" ] || fail "the trace shows no requester text"
  echo "requester: $req_text"
}

# answer_all_requesters: reads and answers (Return) every requester that comes within 5 s of
# the last; their texts in req_all, one a line
answer_all_requesters() {
  req_all=
  while wait_for 5 requester; do
    read_requester
    req_all+="$req_text"$'\n'
    answer_requester Return
  done
}

# the program's trace of what it did with the files
show_trace() {
  grep -E 'coping <|deleting <|already there <|Kamera ' "$log" | sed 's/^/  trace: /'
}

# --- pictures for a card
# stage_pictures DIR CORPUS SRC FILE...: IMG_0001.JPG ... in DIR, one for each FILE of the
# corpus; without the corpus a picture made by make-sample-pictures
stage_pictures() {
  local dir=$1 corpus=$2 src=$3 n=0 f name
  shift 3
  mkdir -p "$dir"
  for f in "$@"; do
    n=$((n + 1))
    name=$(printf 'IMG_%04d.JPG' "$n")
    if [ -f "$corpus/jpeg/$f" ]; then
      cp "$corpus/jpeg/$f" "$dir/$name"
    else
      "$src/scripts/make-sample-pictures" "$work/made" "$n" >/dev/null || fail "cannot make sample pictures"
      cp "$work/made/$name" "$dir/$name"
    fi
  done
}

# grow_picture FILE BYTES: a picture below BYTES gets bytes after its end up to BYTES (a
# picture too small for an early end at 1 MiB)
grow_picture() {
  local size
  size=$(stat -c %s "$1")
  [ "$size" -lt "$2" ] && head -c $(($2 - size)) /dev/urandom >>"$1"
  return 0
}

# twin_picture SRC DST: a picture of the same size and modification time with other bytes:
# the head up to the picture data stays (the list shows the same), the rest is random
twin_picture() {
  python3 - "$1" "$2" <<'PY' || fail "cannot make a twin of $1"
import os, struct, sys
src, dst = sys.argv[1:3]
d = open(src, "rb").read()
keep = min(1024, len(d) // 2)
if d[:2] == b"\xff\xd8":
    at = 2
    while at + 4 <= len(d) and d[at] == 0xFF:
        marker = d[at + 1]
        length = struct.unpack(">H", d[at + 2:at + 4])[0]
        at += 2 + length
        if marker == 0xDA:  # the picture data follows the scan's header
            keep = at
            break
keep = min(keep, len(d) - 4)
out = bytearray(d[:keep] + os.urandom(len(d) - keep))
out[-2:] = b"\xff\xd9"
assert len(out) == len(d) and out != d
open(dst, "wb").write(out)
PY
  touch -r "$1" "$2"
}

# --- mounts
ended() { ! kill -0 "$1" 2>/dev/null; }

# need_fusecard HELPER: skips unless the test's FUSE card helper was built and FUSE works here
need_fusecard() {
  fusecard=$1
  [ -n "$fusecard" ] && [ "$fusecard" != none ] && [ -x "$fusecard" ] \
    || skip "the FUSE card helper is not built (libfuse3-dev is missing)"
  [ -c /dev/fuse ] || skip "there is no /dev/fuse"
  command -v fusermount3 >/dev/null 2>&1 || skip "fusermount3 is not installed (Debian: fuse3)"
  return 0
}
is_fuse_mount() { findmnt -n -o FSTYPE --mountpoint "$1" 2>/dev/null | grep -q '^fuse'; }

# mount_fusecard MOUNTPOINT BACKING [OPTION...]: the FUSE card over BACKING at MOUNTPOINT;
# sets card_pid; false when it did not mount
mount_fusecard() {
  local at=$1 back=$2
  shift 2
  mkdir -p "$at"
  "$fusecard" ${BF_FUSECARD_DEBUG:+--debug} "$@" "$back" "$at" >>"$work/fusecard.log" 2>&1 &
  card_pid=$!
  pids+=($card_pid)
  wait_for 10 is_fuse_mount "$at" && return 0
  kill "$card_pid" 2>/dev/null
  return 1
}

# unmount_fusecard MOUNTPOINT PID: the card leaves (lazily when it is busy); its helper ends
unmount_fusecard() {
  umount "$1" 2>/dev/null || umount -l "$1" || return 1
  wait_for 10 ended "$2"
}

# need_drop_caches: skips unless the kernel's caches can be dropped (it then forgets every
# inode that nobody holds)
need_drop_caches() {
  (echo 2 >/proc/sys/vm/drop_caches) 2>/dev/null || skip "cannot drop the kernel's caches here (/proc/sys/vm/drop_caches)"
}
drop_caches() {
  sync
  echo 3 >/proc/sys/vm/drop_caches || fail "cannot drop the kernel's caches"
}

# inodes FILE...: their inode numbers, in one line
inodes() { stat -c %i "$@" | tr '\n' ' '; }

# attach_loop IMAGE: a loop device for the image in loopdev (detached at the end); skips when
# none can be had
attach_loop() {
  command -v losetup >/dev/null 2>&1 || skip "losetup is not installed"
  loopdev=$(losetup -f --show "$1" 2>"$work/losetup.log") || skip "cannot have a loop device: $(cat "$work/losetup.log")"
  loops+=("$loopdev")
}

# mount_exfat DEVICE MOUNTPOINT: the exFAT card through exfat-fuse; its driver is ended at the end
mount_exfat() {
  mkdir -p "$2"
  mount.exfat-fuse "$1" "$2" >>"$work/exfat.log" 2>&1 || return 1
  mounts+=("$2")
  pids+=($(pgrep -f "^mount.exfat-fuse $1 $2\$"))
}

# frame_on_screen W H: the main window ($main) with its frame lies wholly on a W x H screen
# and is not squeezed below 300 pixels of height; prints its place
frame_on_screen() {
  local info X Y WIDTH HEIGHT extents fl fr ft fb left top right bottom
  info=$(xwininfo -id "$main")
  X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
  extents=$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  [ -n "$extents" ] || fail "the window manager gives no frame extents"
  IFS=, read -r fl fr ft fb <<<"$extents"
  left=$((X - fl)); top=$((Y - ft)); right=$((X + WIDTH + fr)); bottom=$((Y + HEIGHT + fb))
  echo "window $X,$Y ${WIDTH}x$HEIGHT, frame $extents: $left,$top .. $right,$bottom"
  [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le "$1" ] && [ "$bottom" -le "$2" ] ||
    fail "the frame $left,$top .. $right,$bottom lies outside the $1x$2 screen"
  [ "$HEIGHT" -ge 300 ] || fail "the window is squeezed to $HEIGHT pixels"
}
