#!/usr/bin/env bash
# The installed tool on Wayland alone: a headless sway (no X server, no
# Xwayland) with Qt's Wayland platform. The window must show with the app id
# of its desktop entry, unfold and fold by " Details", build from the
# keyboard (virtual keyboard through wtype), show the result in its list (a
# screenshot with grim, read back), and close with Esc writing the ticks back.
# sway refuses to run as root, so the session runs as nobody, in directories
# of the step's own. Every wait is bounded; sway itself ends after 120 s.
set -euo pipefail
source "$(dirname "$0")/../lib/installed-build.sh"
chmod 755 "$work"

fail() { echo "wayland: $*" >&2; exit 1; }
id=org.forgekit.Forgekit
uid=65534
wl=$work/wayland
mkdir -p "$wl/run" "$wl/home" "$wl/project"
cat > "$wl/project/Forgekit.ini" <<'INI'
[Common]
Project=Wayland check
Author=CI
Comments=Two quick targets
BaseDir=.
Items=2
[Item1]
Component=first
Comments=writes a marker
Command=sh -c 'echo built on wayland; touch first.done'
Select=yes
[Item2]
Component=second
Comments=left unticked
Command=true
Select=no
INI
# FORGEKIT_WAYLAND_SCALE (1 by default) is the output's scale, for a look at
# the window on a HiDPI screen.
printf 'output HEADLESS-1 resolution 2560x2048 scale %s\nseat * fallback false\ndefault_border none\n' \
  "${FORGEKIT_WAYLAND_SCALE:-1}" > "$wl/sway.conf"
chown -R "$uid:$uid" "$wl"
chmod 700 "$wl/run"

# wtype makes a new virtual keyboard each time; its first key would reach the
# window before the window has the keyboard's keymap, so each call waits a
# moment first (-s) and keeps the keys apart (-d).
as_nobody() {
  env -i PATH=/usr/bin:/bin HOME="$wl/home" XDG_RUNTIME_DIR="$wl/run" WAYLAND_DISPLAY=wayland-1 \
    SWAYSOCK="$(ls "$wl"/run/sway-ipc.*.sock 2>/dev/null | head -n1)" \
    setpriv --reuid=$uid --regid=$uid --clear-groups "$@"
}

env -i PATH=/usr/bin:/bin HOME="$wl/home" XDG_RUNTIME_DIR="$wl/run" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  setpriv --reuid=$uid --regid=$uid --clear-groups timeout 120 sway -c "$wl/sway.conf" >"$wl/sway.log" 2>&1 &
sway_pid=$!
trap 'kill $sway_pid 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -S "$wl/run/wayland-1" ] && ls "$wl"/run/sway-ipc.*.sock >/dev/null 2>&1 && break; sleep 0.1; done
[ -S "$wl/run/wayland-1" ] || { cat "$wl/sway.log"; fail "sway did not start"; }

# The tool's window as sway sees it: "app_id width height", nothing when none.
window() {
  as_nobody swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    if n.get("pid") and n.get("visible"):
        print(n.get("app_id"), n["rect"]["width"], n["rect"]["height"])
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}
wait_for() { # SECONDS COMMAND...: until COMMAND succeeds
  local s=$1; shift
  for _ in $(seq $((s * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
window_shows() { [ -n "$(window)" ]; }
height_is_not() { [ -n "$(window)" ] && [ "$(window | awk '{print $3}')" != "$1" ]; }

(cd "$wl/project" && as_nobody env QT_QPA_PLATFORM=wayland "$work/prefix/bin/forgekit" >"$wl/forgekit.log" 2>&1) &
fk_pid=$!
wait_for 20 window_shows || { cat "$wl/forgekit.log"; as_nobody swaymsg -t get_tree | head -c 3000; fail "no window showed"; }
read -r app_id width folded < <(window)
[ "$app_id" = "$id" ] || fail "the window's app id is '$app_id', not $id"
sleep 0.5

# Unfold: the focus starts on Build; Tab goes to Exit, the list, " Details".
as_nobody wtype -s 300 -d 30 -k Tab -k Tab -k Tab -k space
wait_for 10 height_is_not "$folded" || fail "Details did not unfold the window (still $folded high)"
read -r _ _ unfolded < <(window)
[ "$unfolded" -gt "$folded" ] || fail "unfolded the window is $unfolded high, folded $folded"

# Build: Enter presses the default button wherever the focus is not on a button.
as_nobody wtype -s 300 -d 30 -k Return
wait_for 20 test -e "$wl/project/first.done" || { cat "$wl/forgekit.log"; fail "the build did not run the ticked target"; }
sleep 1
as_nobody grim "$wl/built.png" || fail "grim took no screenshot"
# The success image's face colour in the Status column, and the step's line
# in the pane.
green=$(convert "$wl/built.png" -format %c histogram:info:- | awk '/#24A038/ {print $1+0}')
[ "${green:-0}" -ge 20 ] || fail "no success image on the screenshot (${green:-0} pixels of its green)"
if [ -n "${FORGEKIT_WAYLAND_SCREENSHOT:-}" ]; then cp "$wl/built.png" "$FORGEKIT_WAYLAND_SCREENSHOT"; fi

# Fold again: after the build the focus is back on " Details".
as_nobody wtype -s 300 -d 30 -k space
wait_for 10 height_is_not "$unfolded" || fail "Details did not fold the window again (still $unfolded high)"
read -r _ _ refolded < <(window)
[ "$refolded" = "$folded" ] || fail "folded again the window is $refolded high, not $folded"
# Close with Esc: the ticks go back into the script.
as_nobody wtype -s 300 -d 30 -k Escape
wait_for 10 bash -c "! kill -0 $fk_pid 2>/dev/null" || fail "Esc did not close the window"
wait "$fk_pid" || fail "forgekit ended with $?"
grep -qx 'Select=yes' "$wl/project/Forgekit.ini" || fail "the ticks were not written back"
grep -q 'built on wayland' "$wl/forgekit.log" && fail "the step's output went to the terminal, not the pane"
echo "wayland: the window showed natively with app id $id, unfolded from $folded to $unfolded pixels, built the ticked target ($green pixels of the success image on the screenshot), folded back to $refolded and closed with Esc, writing the ticks back"
