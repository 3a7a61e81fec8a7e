# Pieces shared by the end-to-end scripts; sourced, never run. The script sets $step as it
# goes, appends what it starts to pids, and may point log at the program's output.
#
# e2e_begin "TOOL..." ARGS...  skips without the tools or a private mount namespace, runs the
#                    script (with ARGS) again inside one, there makes the work folder $work
#                    (removed at the end unless BF_E2E_KEEP is set) and ends what it started
# e2e_display        Xvfb and openbox on a free display; sets DISPLAY
# e2e_prepare BIN SRC  the program in $prog with its icon and a settings file (prefs.before)
step="start"
pids=()
log=/dev/null

skip() { echo "SKIP: $*"; exit 77; }

e2e_begin() {
  local tools=$1 tool
  shift
  if [ -z "${BF_E2E_INNER:-}" ]; then
    for tool in unshare Xvfb openbox xdotool xwininfo import python3 cmp $tools; do
      command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
    done
    unshare --mount --propagation private true 2>/dev/null || skip "cannot make a private mount namespace here"
    BF_E2E_INNER=1 exec unshare --mount --propagation private bash "$0" "$@"
  fi
  work=$(mktemp -d /tmp/bf-e2e.XXXXXX)
  trap cleanup EXIT
}

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  umount -l "$work/media/CAM" 2>/dev/null
  umount -l "$work/camsrc" 2>/dev/null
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
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  wait_for 10 xdpyinfo || skip "Xvfb does not start"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
}

e2e_prepare() { # BIN SRC
  step="prepare"
  prog=$work/prog
  mkdir -p "$prog" "$work/media" "$work/download"
  cp "$1" "$prog/Bildfuchs"
  cp "$2/data/Bildfuchs.png" "$prog/" 2>/dev/null
  python3 "$2/tests/e2e/write_prefs.py" "$prog/Bildfuchs.prefs" "CAM:DCIM/100TEST" "$work/download" 1 1 \
    || fail "cannot write the settings file"
  cp "$prog/Bildfuchs.prefs" "$work/prefs.before"
}

# saved_box: the settings file's length and its box (left top width height)
saved_box() {
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); print(len(d), *struct.unpack(">iiii", d[640:656]))' \
    "$prog/Bildfuchs.prefs"
}
