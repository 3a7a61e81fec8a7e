#!/usr/bin/env bash
# The real program with a system tray, as a person uses it: it starts into the tray, a
# left click on the icon opens the window, the icon's context menu opens the window, the
# settings dialog (whose Return writes the file at once) and quits; a menu dismissed with
# Escape shows again at the next right click, however soon it comes. Then each other way of ending from the tray (SIGTERM, CTRL-C,
# SIGTERM while the deletion question waits) ends with 0 and leaves the settings file
# holding the window's last box.
#
# usage: tray_visit.sh BILDFUCHS SOURCE_DIR      (exit 77 = skipped)
source "$(dirname "$0")/common.sh"
e2e_begin "trayer" "$@"
bin=$1
src=$2

# The tray's selection is owned: a program started now finds a system tray.
tray_owned() {
  python3 - <<'EOF'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
d = x.XOpenDisplay(None)
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)
EOF
}
# The program's icon: its window embedded (and shown) in the tray's panel.
tray_icon() {
  local w
  for w in $(xwininfo -tree -id "$panel" 2>/dev/null | awk '/"Bildfuchs"/ { print $1 }'); do
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable && { echo "$w"; return 0; }
  done
  return 1
}
in_tray() { tray_icon && no_visible '^Bildfuchs$'; }
# The context menu: a shown popup of the program's that is not the icon.
tray_menu() {
  local w
  for w in $(xdotool search --onlyvisible --class '^Bildfuchs$' 2>/dev/null); do
    [ "$w" = "$(printf '%d' "$icon")" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && { echo "$w"; return 0; }
  done
  return 1
}
menu_closed() { ! tray_menu; }
click_icon() { # BUTTON
  wait_for 30 in_tray || fail "the program is not in the tray"
  icon=$(tray_icon)
  xdotool mousemove --window "$icon" 8 8 click "$1"
}
# A menu asked for in the moment the iconified window loses the focus can be closed again
# at once by that loss (Qt passes it on late); no entry is chosen then, and it is asked for
# once more.
open_menu() {
  local try
  for try in 1 2 3; do
    click_icon 3
    wait_for 10 tray_menu && return 0
    echo "note: no menu at right click $try, once more"
  done
  fail "the tray icon's context menu did not show"
}
# Keys that come before the menu has taken the keyboard are lost: Escape again until it closes.
close_menu() {
  local try
  for try in 1 2 3; do
    xdotool key Escape
    wait_for 10 menu_closed && return 0
    echo "note: the menu took no Escape ($try)"
  done
  fail "the menu stayed open on Escape"
}
# choose N: the menu's Nth entry (separators are skipped by the keys)
choose() {
  local keys=() k try
  for ((k = 0; k < $1; k++)); do keys+=(Down); done
  for try in 1 2 3; do
    open_menu
    # away from the menu, so that no entry is taken by the pointer
    xdotool mousemove 400 900
    sleep 0.3
    xdotool key "${keys[@]}" Return
    wait_for 20 menu_closed && return 0
    echo "note: the menu took no keys ($try)"
    close_menu # nothing was chosen
  done
  fail "the menu took no keys"
}
window_opens() {
  wait_for 30 has_visible '^Bildfuchs$' 1 || fail "the window did not open"
  main=$(main_window)
  sleep 0.5
}
# iconify: the window manager minimizes the window, the program goes into the tray
iconify() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  box_size="$WIDTH $HEIGHT"
  xdotool windowminimize "$main"
  wait_for 30 in_tray || fail "the window did not go into the tray"
  wait_for 30 focus_left || fail "the window in the tray keeps the focus"
}
focus_left() { [ "$(xdotool getwindowfocus 2>/dev/null)" != "$main" ]; }
start_bildfuchs() { # NAME
  step="$1: start"
  cp "$work/prefs.before" "$prog/Bildfuchs.prefs"
  log=$work/$1.log
  (cd "$work" && BILDFUCHS_MEDIA="$work/media" LANG=C.UTF-8 LANGUAGE= LC_ALL= BILDFUCHS_VIEWER=true \
    exec "$prog/Bildfuchs" DEBUG=1 >"$log" 2>&1) &
  bf=$!
  pids+=($bf)
  wait_for 30 log_has "PFAD <CAM:DCIM/100TEST>" || fail "the program did not reach its waiting state"
  wait_for 30 in_tray || fail "the start did not end in the tray"
}
ended() { ! kill -0 "$bf" 2>/dev/null; }
# ends_with_box: the program ends with 0 and the settings file holds the last box
ends_with_box() {
  wait_for 30 ended || fail "the program did not end"
  wait "$bf"
  local rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
  box_is "$box_size"
}
box_is() { # "WIDTH HEIGHT"
  cmp -s -n 640 "$prog/Bildfuchs.prefs" "$work/prefs.before" || fail "the settings changed beyond the window box"
  set -- $(saved_box) $1
  [ "$1" = 656 ] || fail "the settings file holds $1 bytes"
  [ "$4 $5" = "$6 $7" ] || fail "saved box size $4 x $5, the window had $6 x $7"
}

e2e_display
step="start trayer"
trayer --edge top --align right --widthtype request --height 32 --SetDockType true >/dev/null 2>&1 &
pids+=($!)
wait_for 20 tray_owned || skip "trayer does not start"
wait_for 20 xdotool search --classname '^panel$' || skip "trayer shows no panel"
panel=$(xdotool search --classname '^panel$' | head -n 1)
e2e_prepare "$bin" "$src"

start_bildfuchs menu
step="menu: left click"
click_icon 1
window_opens
iconify
step="menu: dismissed and asked for again at once"
open_menu
close_menu
xdotool click 3 # within the double-click time of the first right press
wait_for 20 tray_menu || fail "a second right click at once showed no menu"
close_menu
step="menu: settings"
choose 2
wait_for 30 has_visible 'Einstellungen' 1 || fail "the settings dialog did not open"
dialog=$(visible 'Einstellungen' | head -n 1)
for try in 1 2 3; do # a Return that comes before the dialog has the focus is lost
  sleep 0.5
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog" 2>/dev/null
  xdotool key --clearmodifiers Return
  wait_for 10 no_visible 'Einstellungen' && break
  echo "note: the dialog took no Return ($try)"
done
no_visible 'Einstellungen' || fail "the settings dialog did not close on Return"
wait_for 30 bash -c "! cmp -s '$prog/Bildfuchs.prefs' '$work/prefs.before'" || fail "Return did not write the settings file"
box_is "$box_size"
step="menu: open the window"
choose 1
window_opens
xdotool windowsize --sync "$main" 760 620
sleep 0.5
iconify
step="menu: quit"
choose 3
ends_with_box

# Each other way of ending from the tray, after the window was opened once.
for sig in TERM INT; do
  start_bildfuchs "$sig"
  step="$sig: in the tray"
  click_icon 1
  window_opens
  iconify
  kill -"$sig" "$bf"
  ends_with_box
done

# SIGTERM (a logout) while the deletion question waits: answered "Nein", nothing deleted.
start_bildfuchs requester
step="requester: camera arrives"
mkdir -p "$work/camsrc" "$work/media/CAM"
"$src/scripts/make-sample-pictures" "$work/stage" 3 >/dev/null || fail "cannot make sample pictures"
mount -t tmpfs -o size=16m camsrc "$work/camsrc" || skip "cannot mount a tmpfs"
mkdir -p "$work/camsrc/DCIM/100TEST"
cp "$work"/stage/* "$work/camsrc/DCIM/100TEST/"
mount --bind "$work/camsrc" "$work/media/CAM" || fail "cannot mount the camera"
window_opens
wait_for 30 bash -c "[ \$(grep -c 'NODE .* angelegt' '$log') -ge 3 ]" || fail "the list does not hold the three pictures"
step="requester: transfer"
eval "$(xdotool getwindowgeometry --shell "$main")"
box_size="$WIDTH $HEIGHT"
xdotool windowactivate --sync "$main" 2>/dev/null
xdotool key --window "$main" --clearmodifiers ctrl+s
wait_for 60 requester || fail "the deletion question did not appear"
kill -TERM "$bf"
ends_with_box
log_has "deleting <" && fail "a picture was deleted"
for f in "$work"/stage/*; do
  cmp -s "$f" "$work/camsrc/DCIM/100TEST/${f##*/}" || fail "the camera lost ${f##*/}"
  cmp -s "$f" "$work/download/$(date +%Y-%m-%d)/${f##*/}" || fail "no copy of ${f##*/}"
done

echo "PASS: tray visit"
exit 0
